#pragma once
// The start-up module: error reporter, data folder and file set, the page field value store
// and the visit records.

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
void ReportError(const Failure& failure, std::string_view procedure);

// Any exception as a Failure (a Failure passes through unchanged).
Failure ToFailure(const std::exception& e);

// --- Dates ----------------------------------------------------------------------------

// The value as a date when it reads as one, else today at midnight.
DateTime::Date ToDate(std::string_view value);

// --- Data folder and file set ---------------------------------------------------------

// $XDG_DATA_HOME (or ~/.local/share, or the program's folder) + "/Vandrix Data", created
// with mode 0700 when missing.
std::string GetUserFolder();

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

// Files, sections and visits are kept under PageAddress::ForRecords of the address given.
std::string URL2INIFile(std::string a_sURL);
std::string GetValue(std::string_view a_sURL, std::string_view a_sKey, std::string_view a_sDefault);
void SetValue(std::string_view a_sURL, std::string_view a_sKey, std::string a_sValue);
// The same, with the profile's fallback file read and written under `a_sFallbackKey`.
std::string GetValue(std::string_view a_sURL, std::string_view a_sKey, std::string_view a_sFallbackKey,
                     std::string_view a_sDefault);
void SetValue(std::string_view a_sURL, std::string_view a_sKey, std::string_view a_sFallbackKey, std::string a_sValue);

// --- Visit records --------------------------------------------------------------------

void SetLastVisit(std::string a_sURL);
std::string GetLastVisit(std::string a_sURL);
std::int32_t GetTotalVisits(std::string a_sURL);

}  // namespace MMain
