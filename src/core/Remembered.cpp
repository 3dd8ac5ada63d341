/*
 * Manages what a profile has stored: the rules for single sites, one setting, and the page files
 * with their fields. Rules are kept as words under a site key in one INI file per profile, and
 * GetSiteRule joins those that match an address. For the page files, ListPageFiles finds the
 * names, ReadFields and ReadPageSummary read them, and the edit functions take a path and a Field.
 * The names in a Field come in a decoded and an on-disk form, and DeleteField depends on the
 * latter.
 */
#include "Remembered.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "IniFile.h"
#include "MGeneric.h"
#include "MMain.h"
#include "PageAddress.h"
#include "TextRules.h"

namespace Remembered {

namespace {

constexpr std::string_view kSites = "Sites";
constexpr std::string_view kSettings = "Settings";
constexpr std::string_view kTickKey = "TickCheckBoxesFromOtherPages";
// These words are stored in the rules file, so renaming one makes existing rules lose that flag.
// They must not contain a space, because HasWord splits at spaces.
constexpr std::string_view kNoRemember = "NoRemember";
constexpr std::string_view kNoFill = "NoFill";
constexpr std::string_view kOwnPageOnly = "OwnPageOnly";

std::string Lower(std::string_view text)
{
    std::string out(text);
    // Changes ASCII letters only and leaves the bytes of other characters alone, so UTF-8 text
    // stays intact.
    std::ranges::transform(out, out.begin(), [](char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; });
    return out;
}

bool HasWord(std::string_view words, std::string_view word)
{
    // Compares whole words. In "NoRemember NoFill" the first word spans 0 to 10 and the second 11
    // to 17; doubled spaces give empty words that match none of the flags.
    std::size_t pos = 0;
    while (pos < words.size()) {
        const std::size_t end = std::min(words.find(' ', pos), words.size());
        if (TextRules::EqualsNoCase(words.substr(pos, end - pos), word))
            return true;
        pos = end + 1;
    }
    return false;
}

SiteRule RuleOfWords(std::string_view words)
{
    // The order follows the members of SiteRule. Words that are not known are ignored, and they
    // are gone once SetSiteRule writes the entry again.
    return {HasWord(words, kNoRemember), HasWord(words, kNoFill), HasWord(words, kOwnPageOnly)};
}

std::string WordsOfRule(const SiteRule& rule)
{
    // A rule without flags gives an empty text, which reads back as a rule without flags.
    std::string words;
    for (const auto& [on, word] : {std::pair{rule.noRemember, kNoRemember}, std::pair{rule.noFill, kNoFill},
                                   std::pair{rule.ownPageOnly, kOwnPageOnly}})
        if (on)
            words.append(words.empty() ? "" : " ").append(word);
    return words;
}

// The site as the rules file keys it: lower case, no scheme, no trailing blanks.
std::string NormalSite(std::string_view site)
{
    std::string text = Lower(TextRules::TrimBlanks(site));
    if (const auto scheme = text.find("://"); scheme != std::string::npos)
        text.erase(0, scheme + 3);
    return text;
}

// Host and path of an address (the host through PageAddress::NormalHost, the path lower-cased
// from its first '/', without query).
std::pair<std::string, std::string> HostAndPath(std::string_view address)
{
    std::string_view rest = TextRules::TrimBlanks(address);
    if (const auto scheme = rest.find("://"); scheme != std::string_view::npos)
        rest.remove_prefix(scheme + 3);
    const std::size_t hostEnd = std::min(rest.find_first_of("/?#\\"), rest.size());
    std::string_view host = rest.substr(0, hostEnd);
    std::string_view path = rest.substr(hostEnd);
    path = path.substr(0, std::min(path.find_first_of("?#"), path.size()));
    if (const auto at = host.rfind('@'); at != std::string_view::npos)
        host.remove_prefix(at + 1);
    const std::size_t colon = host.rfind(':');
    // As in PageAddress, a colon before a "]" belongs to an IPv6 literal and is not cut off.
    if (colon != std::string_view::npos && host.find(']', colon) == std::string_view::npos)
        host = host.substr(0, colon);
    return {PageAddress::NormalHost(host), Lower(path)};
}

}  // namespace

// --- Per-site rules and settings ----------------------------------------------------------

std::string SiteRulesFile(int a_iProfile)
{
    // The space and the small letters in this name keep IsPageFileName from taking the rules file
    // for a page file.
    return MMain::g_sUserFolder + "/" + MMain::GetProfilePrefix(a_iProfile) + "Site rules.ini";
}

std::string SiteOfAddress(std::string_view address, bool withPath)
{
    auto [host, path] = HostAndPath(address);
    if (!withPath || host.empty())
        return host;
    const std::size_t slash = path.rfind('/');
    return host + (slash == std::string::npos ? "/" : path.substr(0, slash + 1));
}

bool SiteMatches(std::string_view site, std::string_view address)
{
    const std::string pattern = NormalSite(site);
    const std::size_t slash = pattern.find('/');
    // The host goes through NormalHost on both sides, so an international name matches its
    // punycode form.
    const std::string siteHost = PageAddress::NormalHost(std::string_view(pattern).substr(0, std::min(slash, pattern.size())));
    if (siteHost.empty())
        return false;
    const auto [host, path] = HostAndPath(address);
    // A subdomain matches only at a dot. For "example.com", "shop.example.com" has "." at index 16
    // - 11 - 1 = 4 and matches; "myexample.com" has "y" at index 1 and does not.
    const bool hostMatches = host == siteHost || (host.size() > siteHost.size() && host.ends_with(siteHost) && host[host.size() - siteHost.size() - 1] == '.');
    if (!hostMatches)
        return false;
    if (slash == std::string::npos)
        return true;
    const std::string_view sitePath = std::string_view(pattern).substr(slash);
    // A plain prefix test on lower-cased text: "/shop" also covers "/shopping", while "/shop/"
    // covers only what lies below it.
    return path.starts_with(sitePath) || (path.empty() && sitePath == "/");
}

std::vector<std::pair<std::string, SiteRule>> ListSiteRules(int a_iProfile)
{
    std::vector<std::pair<std::string, SiteRule>> rules;
    const IniFile::LoadResult loaded = IniFile::Load(SiteRulesFile(a_iProfile));
    if (!loaded.doc)
        return rules;
    for (const auto& entry : loaded.doc->Entries()) {
        if (!TextRules::EqualsNoCase(entry.section, kSites))
            continue;
        const SiteRule rule = RuleOfWords(TextRules::TrimBlanks(entry.value));
        // Entries that set no flag are left out, so a rule that was cleared through SetSiteRule
        // disappears from the list although its key may still be in the file.
        if (rule.any())
            rules.emplace_back(IniFile::UnescapeName(entry.key), rule);
    }
    return rules;
}

SiteRule GetSiteRule(std::string_view address, int a_iProfile)
{
    // Flags of the matching rules add up. With NoFill for "example.com" and NoRemember for
    // "shop.example.com", a page on the shop host gets both; a narrower rule cannot switch off a
    // flag of a wider one.
    SiteRule all;
    for (const auto& [site, rule] : ListSiteRules(a_iProfile)) {
        if (!SiteMatches(site, address))
            continue;
        all.noRemember |= rule.noRemember;
        all.noFill |= rule.noFill;
        all.ownPageOnly |= rule.ownPageOnly;
    }
    return all;
}

SiteRule GetSiteRuleOf(std::string_view site, int a_iProfile)
{
    // Reads the one entry stored under this very site, without the subdomain and path matching of
    // GetSiteRule.
    return RuleOfWords(MGeneric::ReadINI(kSites, NormalSite(site), "", SiteRulesFile(a_iProfile)));
}

void SetSiteRule(std::string_view site, const SiteRule& rule, int a_iProfile)
{
    // The same normal form as in GetSiteRuleOf, so that a rule is found again however the site was
    // typed. A site that comes out empty is not stored.
    const std::string key = NormalSite(site);
    if (key.empty())
        return;
    MGeneric::WriteINI(kSites, key, WordsOfRule(rule), SiteRulesFile(a_iProfile));
}

bool GetTickFromOtherPages(int a_iProfile)
{
    const std::string value = MGeneric::ReadINI(kSettings, kTickKey, "True", SiteRulesFile(a_iProfile));
    // On unless the file says "False", in any letter case, or "0"; a missing setting reads as
    // "True".
    return !TextRules::EqualsNoCase(value, "False") && value != "0";
}

void SetTickFromOtherPages(bool a_bOn, int a_iProfile)
{
    MGeneric::WriteINI(kSettings, kTickKey, a_bOn ? "True" : "False", SiteRulesFile(a_iProfile));
}

// --- The profile's files ------------------------------------------------------------------

bool IsPageFileName(std::string_view name, std::string_view prefix)
{
    // The set of characters that MMain::URL2INIFile lets through; the two must stay equal. Having
    // no small letters, it rejects "zAny.ini" and "zShortcuts.ini".
    static constexpr std::string_view kKept = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789^&'@{}[],$=!-#()%.+~_";
    if (prefix.empty() || !name.starts_with(prefix) || !name.ends_with(".ini"))
        return false;
    const std::string_view middle = name.substr(prefix.size(), name.size() - prefix.size() - 4);
    // URL2INIFile cuts prefix and text together to 40 bytes, so the prefix is taken off the limit
    // here.
    return middle.size() <= 40 - prefix.size() && std::ranges::all_of(middle, [](char c) { return kKept.find(c) != std::string_view::npos; });
}

std::vector<std::string> ListPageFiles(const std::string& folder, std::string_view prefix)
{
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return names;
    // Some filesystems do not report the type of an entry and give DT_UNKNOWN; such entries are
    // judged by name alone, or they would be missing from the list.
    while (const dirent* entry = ::readdir(dir))
        if ((entry->d_type == DT_REG || entry->d_type == DT_UNKNOWN) && IsPageFileName(entry->d_name, prefix))
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    std::ranges::sort(names);
    return names;
}

std::vector<Field> ReadFields(const std::string& path, bool fallback)
{
    std::vector<Field> fields;
    const IniFile::LoadResult loaded = IniFile::Load(path);
    if (!loaded.doc)
        return fields;
    for (const auto& entry : loaded.doc->Entries()) {
        const bool isFallback = TextRules::EqualsNoCase(entry.section, "Any");
        // For a fallback file only the "Any" section counts. For a page file every section but
        // "URL" does, since that one holds the visit records.
        if (fallback ? !isFallback : TextRules::EqualsNoCase(entry.section, "URL"))
            continue;
        // Both forms of the names are kept: the decoded ones to show and to write with, the ones
        // on disk so that DeleteField finds the exact entry.
        fields.push_back({IniFile::UnescapeName(entry.section), IniFile::UnescapeName(entry.key),
                          MGeneric::UnmarkLineBreaks(TextRules::TrimBlanks(entry.value)), std::string(entry.section),
                          std::string(entry.key)});
    }
    return fields;
}

PageSummary ReadPageSummary(const std::string& path)
{
    PageSummary summary;
    const IniFile::LoadResult loaded = IniFile::Load(path);
    if (!loaded.doc)
        return summary;
    for (const auto& entry : loaded.doc->Entries()) {
        if (TextRules::EqualsNoCase(entry.section, "URL")) {
            if (TextRules::EqualsNoCase(entry.key, "LastVisit"))
                summary.lastVisit = TextRules::TrimBlanks(entry.value);
            else if (TextRules::EqualsNoCase(entry.key, "Visits"))
                summary.visits = static_cast<std::int32_t>(MGeneric::Val(entry.value));
            continue;
        }
        // Compares with the last address only, so neighbouring entries of a section add it once.
        // Entries in sections A, A and B give the addresses A and B and a count of 3 fields.
        if (summary.addresses.empty() || summary.addresses.back() != IniFile::UnescapeName(entry.section))
            summary.addresses.push_back(IniFile::UnescapeName(entry.section));
        ++summary.fields;
    }
    return summary;
}

FileCopy CopyOfFile(const std::string& path)
{
    const IniFile::LoadResult loaded = IniFile::Load(path);
    if (!loaded.doc)
        return {};
    // Takes the original bytes instead of the parsed text, for RestoreFile to save again.
    return {true, std::string(loaded.doc->originalBytes())};
}

bool RestoreFile(const std::string& path, const FileCopy& copy)
{
    // A copy that holds no file is restored by removing what is at the path now.
    if (!copy.existed)
        return DeletePageFile(path);
    return IniFile::Save(path, copy.bytes);
}

bool SetField(const std::string& path, const Field& field)
{
    return MGeneric::WriteINI(field.section, field.key, field.value, path) != 0;
}

bool DeleteField(const std::string& path, const Field& field)
{
    const IniFile::LoadResult loaded = IniFile::Load(path);
    if (!loaded.doc)
        return loaded.state == IniFile::FileState::Missing;
    const std::string text = loaded.doc->WithoutKey(field.sectionOnDisk, field.keyOnDisk);
    // Unchanged text means that the key was not there, so the call succeeds without writing the
    // file.
    return text == loaded.doc->text() || IniFile::Save(path, text);
}

bool DeletePageFile(const std::string& path)
{
    // ENOENT counts as removed, so deleting twice is no failure.
    const bool removed = ::unlink(path.c_str()) == 0 || errno == ENOENT;
    IniFile::Load(path);  // forgets the parsed copy
    return removed;
}

bool ContainsNoCase(std::string_view text, std::string_view foldedFind)
{
    // An empty search text is found in any text. Otherwise foldedFind must already be folded by
    // the caller, as it goes to EqualsFolded unchanged.
    if (foldedFind.empty())
        return true;
    if (text.size() < foldedFind.size())
        return false;
    for (std::size_t i = 0; i + foldedFind.size() <= text.size(); ++i)
        if (TextRules::EqualsFolded(text.substr(i, foldedFind.size()), foldedFind))
            return true;
    return false;
}

std::string ReplaceNoCase(std::string_view text, std::string_view find, std::string_view replacement)
{
    // An empty search text would match at each position without moving i forward, and the loop
    // would not end.
    if (find.empty())
        return std::string(text);
    const std::string folded = TextRules::FoldCase(find);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        // The result is built apart from the text, so a replacement is not searched again: "Foo
        // foo" with "foo" replaced by "foofoo" gives "foofoo foofoo".
        if (text.size() - i >= folded.size() && TextRules::EqualsFolded(text.substr(i, folded.size()), folded)) {
            out += replacement;
            i += folded.size();
        } else {
            out += text[i++];
        }
    }
    return out;
}

}  // namespace Remembered
