#pragma once
// The start-up module: error reporter, data folder and file set, the page field value store
// and the visit records.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "DateTime.h"
#include "Failure.h"

namespace MMain {

// Path globals. Paths use '/'.
extern std::string g_sUserFolder;     // the data folder, no trailing slash
extern std::string g_sProfilesFile;   // g_sUserFolder + "/Profiles.ini"
extern std::string g_sShortcutsFile;  // g_sUserFolder + "/" + prefix + "Shortcuts.ini"

// --- Failures -------------------------------------------------------------------------

// The message-box operation that ReportError uses (text, title). The windows install a Qt
// box with only OK and no icon; tests install a recorder.
using MessageBoxOperation = std::function<void(const std::string& text, const std::string& title)>;
void SetReportErrorBox(MessageBoxOperation box);

// "An error occured in procedure <name>.\r\n\r\n<number> <description>"
std::string ErrorReportText(const Failure& failure, std::string_view procedure);
// Shows the failure, except one of a page that went away (Failure::Disconnected).
void ReportError(const Failure& failure, std::string_view procedure);

// Any exception as a Failure (a Failure passes through unchanged).
Failure ToFailure(const std::exception& e);

// --- Dates ----------------------------------------------------------------------------

// The value as a date when it reads as one, else today at midnight.
DateTime::Date ToDate(std::string_view value);

// --- Data folder and file set ---------------------------------------------------------

// Environment::DataHome() (or, for a user without a home, the program's folder) +
// "/Vandrix Data", created with mode 0700 when missing. A folder that cannot be created: Failure 75.
std::string GetUserFolder();

// At start, once g_sUserFolder is set: puts the values a crashed run held into their files and
// removes the temporary files of saves that were cut short.
void RecoverDataFolder();

// Legacy conversion: step A renames "Any.ini" and "Shortcuts.ini" (any letter case) to the
// first profile's names; step B moves profile names from "zShortcuts.ini" to Profiles.ini.
void ConvertLegacyFileNames();
void ConvertLegacyProfileNames();

// The current profile's index as the profile box shows it (-1 while nothing is selected).
// The main window installs the source; until then the index is -1.
void SetCurrentProfileSource(std::function<int()> source);
int CurrentProfileIndex();

// "z", "v", "w", "x", "y" for indices 0 to 4; a negative index means the current profile.
std::string GetProfilePrefix(int a_iIndex = -1);

// --- Page field value store -----------------------------------------------------------

// Files, sections and visits are kept under PageAddress::ForRecords of the address given. The
// value store and the visit records take `a_iProfile` (0 to 4) as the profile whose files they
// use: the profile of the page the values come from; a negative one means the current profile.
std::string URL2INIFile(std::string a_sURL, int a_iProfile = -1);
// Field names longer than this are not remembered; a stored value is cut to this many bytes.
inline constexpr std::size_t kMaxKeyBytes = 1024;
inline constexpr std::size_t kMaxValueBytes = 64 * 1024;

// With a_bFallback false, only the page's own file is asked.
std::string GetValue(std::string_view a_sURL, std::string_view a_sKey, std::string_view a_sDefault,
                     bool a_bFallback = true);
// The same, with the profile's fallback file read under `a_sFallbackKey` (a field numbered
// among the page's fields sharing its key is found in the fallback file by the plain key).
std::string GetValue(std::string_view a_sURL, std::string_view a_sKey, std::string_view a_sFallbackKey,
                     std::string_view a_sDefault, bool a_bFallback, int a_iProfile = -1);
// Holds the value for the page's file and the fallback file (written within two seconds, or at
// FlushValues; see WriteBehind.h); GetValue sees it at once. Answers whether it is stored:
// false for a name too long and for files that fail to be written.
bool SetValue(std::string_view a_sURL, std::string_view a_sKey, std::string a_sValue);
// The same, with the fallback file written under `a_sFallbackKey`.
bool SetValue(std::string_view a_sURL, std::string_view a_sKey, std::string_view a_sFallbackKey, std::string a_sValue,
              int a_iProfile = -1);
// Writes every held value to its file now (focus leaving a field, a page going, a change of
// profile, pause, exit). False when a file could not be written.
bool FlushValues();

// --- Visit records --------------------------------------------------------------------

void SetLastVisit(std::string a_sURL, int a_iProfile = -1);
std::string GetLastVisit(std::string a_sURL, int a_iProfile = -1);
std::int32_t GetTotalVisits(std::string a_sURL, int a_iProfile = -1);

}  // namespace MMain
