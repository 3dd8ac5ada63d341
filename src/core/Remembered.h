#pragma once
// What the form memory remembers, in the user's hands: the per-site rules and settings of a
// profile, and the reading, editing and deleting of the remembered values of its files.
// Everything goes through the storage core (atomic writes, the same escaping of names and of
// line breaks as the value store).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Remembered {

// --- Per-site rules and settings --------------------------------------------------------

// The profile's rules file: prefix + "Site rules.ini". Page files never hold a lower-case
// letter or a space after their prefix, so no page address can lead to this name.
std::string SiteRulesFile(int a_iProfile = -1);

struct SiteRule {
    bool noRemember = false;   // "Don't remember here": no capture
    bool noFill = false;       // "Don't fill here": no fill at all
    bool ownPageOnly = false;  // "Don't fill other sites' values here": the page's own file only
    bool any() const { return noRemember || noFill || ownPageOnly; }
    bool operator==(const SiteRule&) const = default;
};

// The host of an address, lower-cased, without scheme, user and port ("" when it has none);
// with `withPath`, followed by the folder part of its path ("shop.example/contest/").
std::string SiteOfAddress(std::string_view address, bool withPath = false);

// True when the site (a host, or a host and a path prefix) covers the address: the host or one
// of its subdomains, and a path that begins with the prefix (letter case ignored).
bool SiteMatches(std::string_view site, std::string_view address);

// The rules of every site that covers the address, together.
SiteRule GetSiteRule(std::string_view address, int a_iProfile = -1);
// The rules stored for exactly this site.
SiteRule GetSiteRuleOf(std::string_view site, int a_iProfile = -1);
// Stores the site's rules; a site without rules keeps an empty entry.
void SetSiteRule(std::string_view site, const SiteRule& rule, int a_iProfile = -1);
// Every site with rules, in file order.
std::vector<std::pair<std::string, SiteRule>> ListSiteRules(int a_iProfile = -1);

// "Tick check boxes from other pages" (default on): when off, check boxes and radio buttons
// are filled only from the page's own file.
bool GetTickFromOtherPages(int a_iProfile = -1);
void SetTickFromOtherPages(bool a_bOn, int a_iProfile = -1);

// --- The profile's files ----------------------------------------------------------------

// True for a name that URL2INIFile can give under this prefix letter.
bool IsPageFileName(std::string_view name, std::string_view prefix);

// The page files of a profile in the folder, sorted by name.
std::vector<std::string> ListPageFiles(const std::string& folder, std::string_view prefix);

// One remembered field. Section and key as they were given; the value with its line breaks.
struct Field {
    std::string section;
    std::string key;
    std::string value;
    std::string sectionOnDisk, keyOnDisk;  // the names as the file holds them
};

// What the list shows of a page file.
struct PageSummary {
    std::vector<std::string> addresses;  // its address sections
    std::string lastVisit;               // as stored ("" when never)
    std::int32_t visits = 0;
    std::int32_t fields = 0;
};

// The fields of a page file (every section but "URL") or of a fallback file (section "Any").
std::vector<Field> ReadFields(const std::string& path, bool fallback);
PageSummary ReadPageSummary(const std::string& path);

// The file's bytes (to undo a change) and whether it exists.
struct FileCopy {
    bool existed = false;
    std::string bytes;
};
FileCopy CopyOfFile(const std::string& path);
// Puts the copy back (a copy of a missing file removes the file). False when it failed.
bool RestoreFile(const std::string& path, const FileCopy& copy);

// Edits, each through the storage core. False when the file could not be written.
bool SetField(const std::string& path, const Field& field);
bool DeleteField(const std::string& path, const Field& field);
bool DeletePageFile(const std::string& path);

// Text found without regard to letter case; every occurrence of `find` in `text` replaced.
bool ContainsNoCase(std::string_view text, std::string_view foldedFind);
std::string ReplaceNoCase(std::string_view text, std::string_view find, std::string_view replacement);

}  // namespace Remembered
