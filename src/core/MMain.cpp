/*
 * Keeps page field values and visit records in INI files in the data folder, and turns exceptions
 * into reports for the user. URL2INIFile makes a file name from an address, with a prefix that
 * tells the profiles apart. GetValue and SetValue use the address as the section inside that file,
 * and one more file per profile as the fallback. The value and visit functions catch standard
 * exceptions, pass them to ReportError and return a neutral result, whereas GetUserFolder throws.
 * g_sUserFolder must be set before paths are built from it.
 */
#include "MMain.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "Environment.h"
#include "MGeneric.h"
#include "PageAddress.h"
#include "ProfileNames.h"
#include "TextRules.h"
#include "WriteBehind.h"

namespace MMain {

// Read afresh each time a path is built. While it is still empty, the paths come out under the
// root, such as "/zAny.ini".
std::string g_sUserFolder;
std::string g_sProfilesFile;
std::string g_sShortcutsFile;

namespace {

// A function-local static is constructed on first use, so a box can be installed whatever the
// order in which static objects are set up. It is empty until SetReportErrorBox runs.
MessageBoxOperation& ReportBox()
{
    static MessageBoxOperation box;
    return box;
}

std::function<int()>& ProfileSource()
{
    static std::function<int()> source;
    return source;
}

// Goes once from left to right and does not search the replaced text again: "a///b" with "//"
// removed gives "a/b". The text to find must not be empty, as an empty match would never move pos
// forward.
std::string ReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    std::string out;
    out.reserve(text.size());
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = text.find(from, pos);
        if (at == std::string::npos)
            break;
        out.append(text, pos, at - pos).append(to);
        pos = at + from.size();
    }
    out.append(text, pos, std::string::npos);
    return out;
}

std::string PageFile(const std::string& url, int profile = -1) { return g_sUserFolder + "/" + URL2INIFile(url, profile); }

// The lower-case letters in "Any" keep this name apart from page files, which have nothing but
// capitals, digits and signs after the prefix.
std::string FallbackFile(int profile) { return g_sUserFolder + "/" + GetProfilePrefix(profile) + "Any.ini"; }

// Creates the folder and its missing parents, readable by the user alone.
void CreateFolder(const std::string& path)
{
    // The search starts at 1 so that a leading slash does not yield an empty first part.
    // "/home/u/x" makes "/home", "/home/u" and "/home/u/x" in turn, as mkdir creates one level at
    // a time.
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string part = at == std::string::npos ? path : path.substr(0, at);
        if (!part.empty())
            ::mkdir(part.c_str(), 0700);  // failures (the folder exists) are ignored
        if (at == std::string::npos)
            break;
    }
}

// The names in the folder that match `name` without regard to case; an exact match first.
std::vector<std::string> NamesLike(const std::string& folder, std::string_view name)
{
    std::vector<std::string> found;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view entryName = entry->d_name;
        if (TextRules::EqualsNoCase(entryName, name))
            found.emplace_back(entryName);
    }
    ::closedir(dir);
    // readdir gives names in no fixed order; sorting makes the choice among several spellings the
    // same on each run.
    std::sort(found.begin(), found.end());
    const auto exact = std::find(found.begin(), found.end(), name);
    // Moves the exact match to the front and leaves the others in sorted order, since
    // RenameLegacyFile takes the first name.
    if (exact != found.end())
        std::rotate(found.begin(), exact, exact + 1);
    return found;
}

// Renames an earlier edition's file (any letter case) to its profile-1 name, unless a file of
// that name (in any letter case) exists already.
void RenameLegacyFile(std::string_view oldName, std::string_view newName)
{
    const std::vector<std::string> sources = NamesLike(g_sUserFolder, oldName);
    if (sources.empty() || !NamesLike(g_sUserFolder, newName).empty())
        return;
    const std::string from = g_sUserFolder + "/" + sources.front();
    const std::string to = g_sUserFolder + "/" + std::string(newName);
    // RENAME_NOREPLACE: a file that appeared meanwhile is never overwritten.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0 && errno == EINVAL) {
        // EINVAL is the answer of a filesystem that does not know RENAME_NOREPLACE, so stat looks
        // for the target before a plain rename.
        struct stat st {};
        if (::stat(to.c_str(), &st) != 0)
            ::rename(from.c_str(), to.c_str());
    }
}

}  // namespace

// --- Failures ---------------------------------------------------------------------------

void SetReportErrorBox(MessageBoxOperation box) { ReportBox() = std::move(box); }

// For example, number 7 with "Out of memory" in GetValue ends in "7 Out of memory" after the blank
// line.
std::string ErrorReportText(const Failure& failure, std::string_view procedure)
{
    return "An error occured in procedure " + std::string(procedure) + ".\r\n\r\n" + std::to_string(failure.number()) + " " + failure.description();
}

void ReportError(const Failure& failure, std::string_view procedure)
{
    // A page, frame or window that went away while the program worked on it (the user closed
    // it, its page removed it) is nothing the user needs to hear of.
    if (failure.number() == Failure::Disconnected)
        return;
    const std::string text = ErrorReportText(failure, procedure);
    // Until a box is installed, the report goes to the error stream, so failures early in the
    // start are still seen.
    if (const auto& box = ReportBox())
        box(text, "Vandrix");
    else
        std::cerr << "Vandrix: " << text << '\n';
}

Failure ToFailure(const std::exception& e)
{
    // Tested first so that a Failure keeps its own number and text. The tests after it choose a
    // number by exception type, and what matches none of them becomes InvalidCall.
    if (const auto* failure = dynamic_cast<const Failure*>(&e))
        return *failure;
    if (dynamic_cast<const std::bad_alloc*>(&e))
        return Failure(7, "Out of memory");
    if (dynamic_cast<const std::out_of_range*>(&e))
        return Failure(Failure::SubscriptOutOfRange, e.what());
    if (dynamic_cast<const std::overflow_error*>(&e))
        return Failure(Failure::Overflow, e.what());
    // This also takes in std::filesystem::filesystem_error, which derives from std::system_error.
    if (dynamic_cast<const std::system_error*>(&e))
        return Failure(Failure::PathFileAccess, e.what());
    return Failure(Failure::InvalidCall, e.what());
}

// --- Dates ------------------------------------------------------------------------------

DateTime::Date ToDate(std::string_view value)
{
    // Text that is no date counts as today, which SetLastVisit feels: a garbled LastVisit does not
    // raise the visit count on that day.
    if (const auto date = DateTime::Parse(value))
        return *date;
    return DateTime::Today();
}

// --- Data folder and file set -----------------------------------------------------------

std::string GetUserFolder()
{
    std::string base = Environment::DataHome();
    if (base.empty())
        base = Environment::ProgramFolder();
    // Trailing slashes go, but a lone "/" stays, so that the next step can tell the root from an
    // empty base.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // A root base is replaced by nothing; otherwise the path would start with two slashes.
    const std::string folder = (base == "/" ? "" : base) + "/Vandrix Data";
    CreateFolder(folder);
    // A folder that cannot be created (or is no folder) is a failure: nothing could be stored.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw Failure(Failure::PathFileAccess, folder + ": " + std::strerror(errno ? errno : ENOTDIR));
    return folder;
}

void RecoverDataFolder()
{
    WriteBehind::Recover(g_sUserFolder);
}

bool FlushValues()
{
    return WriteBehind::Flush();
}

// Has to come before ConvertLegacyProfileNames, which looks for the old names in zShortcuts.ini, a
// file that may exist only after this rename.
void ConvertLegacyFileNames()
{
    RenameLegacyFile("Any.ini", "zAny.ini");
    RenameLegacyFile("Shortcuts.ini", "zShortcuts.ini");
}

void ConvertLegacyProfileNames()
{
    // The prefix "z" is fixed here, so the conversion does not depend on which profile is
    // selected.
    const std::string shortcuts = g_sUserFolder + "/zShortcuts.ini";
    const std::string names = g_sUserFolder + "/Profiles.ini";
    for (int n = 1; n <= Profiles::kProfileCount; ++n) {
        const std::string key = "Profile" + std::to_string(n);
        const std::string name = MGeneric::ReadINI("Profiles", key, "", shortcuts);
        // A missing name and an empty one read alike. A name that was moved and emptied is
        // therefore skipped on the next start, and the conversion can run each time.
        if (name.empty())
            continue;
        // The old copy is emptied only once the name is safely in the names file.
        if (MGeneric::WriteINI("Profiles", key, name, names) != 0)
            MGeneric::WriteINI("Profiles", key, "", shortcuts);
    }
}

void SetCurrentProfileSource(std::function<int()> source) { ProfileSource() = std::move(source); }

int CurrentProfileIndex()
{
    const auto& source = ProfileSource();
    // Without an installed source the index is -1, which GetProfilePrefix turns into "z".
    return source ? source() : -1;
}

std::string GetProfilePrefix(int a_iIndex)
{
    // A negative argument is looked up once. If the current index is negative too, the default
    // case gives "z", the same as index 0; an index above 4 gives no prefix at all.
    const int index = a_iIndex < 0 ? CurrentProfileIndex() : a_iIndex;
    switch (index) {
    case 1: return "v";
    case 2: return "w";
    case 3: return "x";
    case 4: return "y";
    default: return index <= 0 ? "z" : "";
    }
}

// --- Page field value store -------------------------------------------------------------

std::string URL2INIFile(std::string a_sURL, int a_iProfile)
{
    // Declared outside the try so that the report can show how far the address had been edited
    // when the failure came.
    std::string edited;
    try {
        std::string result = GetProfilePrefix(a_iProfile);
        edited = PageAddress::ForRecords(a_sURL);
        edited = ReplaceAll(std::move(edited), "http://", "");
        edited = ReplaceAll(std::move(edited), "//", "");
        edited = ReplaceAll(std::move(edited), "\\\\", "");
        edited = ReplaceAll(std::move(edited), "/", "!");
        edited = ReplaceAll(std::move(edited), "\\", "!");
        // Remembered::IsPageFileName recognises page files by this same set and by the limit of 40
        // below; a change here must be made there too, or the files are no longer listed.
        static constexpr std::string_view kKept = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789^&'@{}[],$=!-#()%.+~_";
        // Only ASCII letters are raised to capitals. Bytes outside the set, among them those of
        // non-ASCII characters, are dropped.
        for (char c : edited) {
            const char upper = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            if (kKept.find(upper) != std::string_view::npos)
                result += upper;
        }
        // The 40 bytes include the prefix but not ".ini". Long addresses with the same beginning
        // share a file, which is why the field values are also kept apart by section.
        if (result.size() > 40)
            result.resize(40);
        return result + ".ini";
    } catch (const std::exception& e) {
        ReportError(ToFailure(e), "URL2INIFile " + edited);
        return "";
    }
}

std::string GetValue(std::string_view a_sURL, std::string_view a_sKey, std::string_view a_sDefault, bool a_bFallback)
{
    return GetValue(a_sURL, a_sKey, a_sKey, a_sDefault, a_bFallback);
}

std::string GetValue(std::string_view a_sURL, std::string_view a_sKey, std::string_view a_sFallbackKey,
                     std::string_view a_sDefault, bool a_bFallback, int a_iProfile)
{
    try {
        // The section name must be the same form that SetValue writes, so both pass the address
        // through ForRecords.
        const std::string url = PageAddress::ForRecords(a_sURL);
        std::string value = MGeneric::ReadINI(url, a_sKey, "", PageFile(url, a_iProfile));
        // An empty stored value counts as missing, so a field that was cleared on this page is
        // still offered the fallback value.
        if (value.empty() && a_bFallback)
            value = MGeneric::ReadINI("Any", a_sFallbackKey, "", FallbackFile(a_iProfile));
        if (value.empty())
            value = a_sDefault;
        // The default passes through UnmarkLineBreaks as well, not just stored text.
        return MGeneric::UnmarkLineBreaks(value);
    } catch (const std::exception& e) {
        ReportError(ToFailure(e), "GetValue");
        return "";
    }
}

bool SetValue(std::string_view a_sURL, std::string_view a_sKey, std::string a_sValue)
{
    return SetValue(a_sURL, a_sKey, a_sKey, std::move(a_sValue));
}

bool SetValue(std::string_view a_sURL, std::string_view a_sKey, std::string_view a_sFallbackKey, std::string a_sValue,
              int a_iProfile)
{
    try {
        // Checked before anything is written, so a refused name leaves both files as they were.
        if (a_sKey.size() > kMaxKeyBytes || a_sFallbackKey.size() > kMaxKeyBytes)
            return false;
        const std::string url = PageAddress::ForRecords(a_sURL);
        std::string escaped = MGeneric::MarkLineBreaks(a_sValue);
        // Measured after the line breaks are marked, since that is the text that gets stored.
        if (escaped.size() > kMaxValueBytes) {
            std::size_t cut = kMaxValueBytes;
            // UTF-8 continuation bytes have the form 10xxxxxx. If a three-byte character starts at
            // byte 65535, byte 65536 is a continuation, cut steps back to 65535 and the whole
            // character is left out.
            while (cut > 0 && (static_cast<unsigned char>(escaped[cut]) & 0xC0) == 0x80)
                --cut;  // not inside a character
            escaped.resize(cut);
        }
        bool stored = MGeneric::WriteINILater(url, a_sKey, escaped, PageFile(url, a_iProfile));
        // An empty value or one of spaces alone is written to the page's file but not to the
        // fallback file, so clearing a field on one page does not wipe what other pages are
        // offered.
        const std::size_t first = escaped.find_first_not_of(' ');
        // The write stands before "&& stored" so that the fallback file is still served when the
        // page's file failed.
        if (first != std::string::npos)
            stored = MGeneric::WriteINILater("Any", a_sFallbackKey, escaped, FallbackFile(a_iProfile)) && stored;
        // JournalIfDue comes first in the condition so that it runs even if a write above failed.
        return WriteBehind::JournalIfDue() && stored;
    } catch (const std::exception& e) {
        ReportError(ToFailure(e), "SetValue");
        return false;
    }
}

// --- Visit records ----------------------------------------------------------------------

void SetLastVisit(std::string a_sURL, int a_iProfile)
{
    try {
        const std::string file = PageFile(a_sURL, a_iProfile);
        // Yesterday is the default so that a first visit counts: with no record, last falls on
        // another day than now, and Visits goes from 0 to 1.
        const DateTime::Date yesterday = DateTime::AddDays(DateTime::Today(), -1);
        const DateTime::Date last =
            ToDate(MGeneric::ReadINI("URL", "LastVisit", DateTime::ToStorageText(yesterday), file));
        const DateTime::Date now = DateTime::Now();
        MGeneric::WriteINI("URL", "LastVisit", DateTime::ToStorageText(now), file);
        // The count rises when the day differs from the stored one; further visits on the same day
        // change only LastVisit.
        if (DateTime::WholeDay(now) != DateTime::WholeDay(last)) {
            const std::int32_t visits = MGeneric::ValLong(MGeneric::ReadINI("URL", "Visits", "0", file));
            // At the largest value the count stays as it is and the overflow is reported;
            // LastVisit has been written by then.
            if (visits == INT32_MAX)
                throw Failure(Failure::Overflow);
            MGeneric::WriteINI("URL", "Visits", std::to_string(visits + 1), file);
        }
    } catch (const std::exception& e) {
        ReportError(ToFailure(e), "SetLastVisit");
    }
}

std::string GetLastVisit(std::string a_sURL, int a_iProfile)
{
    try {
        const std::string text = MGeneric::ReadINI("URL", "LastVisit", "never", PageFile(a_sURL, a_iProfile));
        // A text that does not parse is handed back as it stands, which is also how "never"
        // reaches the caller for a page without a record.
        if (const auto date = DateTime::Parse(text))
            return DateTime::FormatShortDate(*date) + " " + DateTime::FormatHMMAMPM(*date);
        return text;
    } catch (const std::exception& e) {
        ReportError(ToFailure(e), "GetLastVisit");
        return "";
    }
}

std::int32_t GetTotalVisits(std::string a_sURL, int a_iProfile)
{
    try {
        // A page without a record reads as "0"; the caller cannot tell that from a failure, which
        // also gives 0.
        return MGeneric::ValLong(MGeneric::ReadINI("URL", "Visits", "0", PageFile(a_sURL, a_iProfile)));
    } catch (const std::exception& e) {
        ReportError(ToFailure(e), "GetTotalVisits");
        return 0;
    }
}

}  // namespace MMain
