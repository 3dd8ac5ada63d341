#include "ShortcutsFile.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
#include <string_view>
#include <vector>

#include "Entries.h"
#include "Failure.h"
#include "IniFile.h"
#include "MGeneric.h"
#include "TextRules.h"

namespace Shortcuts {

namespace {

constexpr std::string_view kMaxSection = "Shortcuts";
constexpr std::string_view kMaxKey = "Max";
constexpr std::string_view kSectionPrefix = "Shortcut";

// The numbers of the "Shortcut<n>" sections present in the file, read the way ReadINI reads
// section headers (byte order mark, blanks, CR/LF/CR line ends, letter case). A number without
// such a section has no Title, so it is a free slot without reading it; this keeps a
// hand-edited Max of two billion from turning a listing into two billion reads.
std::set<std::int32_t> SectionNumbers(const std::string& file)
{
    std::set<std::int32_t> numbers;
    const IniFile::LoadResult loaded = IniFile::Load(file);
    if (!loaded.doc)
        return numbers;
    for (const std::string_view name : loaded.doc->SectionNames()) {
        if (name.size() <= kSectionPrefix.size() || !TextRules::EqualsNoCase(name.substr(0, kSectionPrefix.size()), kSectionPrefix))
            continue;
        const std::string_view digits = name.substr(kSectionPrefix.size());
        // Only the plain decimal form names a shortcut's section ("Shortcut007" is another one).
        if (digits.size() > 10 || digits.front() == '0' || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        std::int64_t n = 0;
        for (char c : digits)
            n = n * 10 + (c - '0');
        if (n <= std::numeric_limits<std::int32_t>::max())
            numbers.insert(static_cast<std::int32_t>(n));
    }
    return numbers;
}

// The file's bytes as stored; empty for a missing or unreadable file.
std::string FileBytes(const std::string& file)
{
    const IniFile::LoadResult loaded = IniFile::Load(file);
    return loaded.doc ? std::string(loaded.doc->originalBytes()) : std::string();
}

std::string ReadTitle(const std::string& file, std::int32_t number)
{
    return MGeneric::ReadINI(SectionName(number), "Title", "", file);
}

// The numbers that have entries in the entry log beside the file: a new shortcut does not take
// such a slot, or it would show a removed contest's entries as its own.
std::vector<std::int32_t> EnteredNumbers(const std::string& file)
{
    return Entries::Log::Read(Entries::FileFor(file)).Numbers();
}

bool HasEntries(const std::vector<std::int32_t>& entered, std::int32_t n)
{
    return std::binary_search(entered.begin(), entered.end(), n);
}

// The first `count` numbers from `from` upward whose Title is empty and that have no entries.
std::vector<std::int32_t> Free(const std::string& file, const std::set<std::int32_t>& sections, std::int32_t from,
                               std::size_t count)
{
    const std::vector<std::int32_t> entered = EnteredNumbers(file);
    std::vector<std::int32_t> free;
    for (std::int32_t n = from; free.size() < count; ++n) {
        if ((!sections.contains(n) || ReadTitle(file, n).empty()) && !HasEntries(entered, n))
            free.push_back(n);
        if (free.size() == count)
            break;
        if (n == std::numeric_limits<std::int32_t>::max())
            throw Failure(Failure::Overflow);
    }
    return free;
}

std::int32_t FirstFree(const std::string& file, const std::set<std::int32_t>& sections, std::int32_t from)
{
    return Free(file, sections, from, 1).front();
}

}  // namespace

std::string SectionName(std::int32_t number)
{
    return std::string(kSectionPrefix) + std::to_string(number);
}

std::int32_t ReadMax(const std::string& file)
{
    return MGeneric::ValLong(MGeneric::ReadINI(kMaxSection, kMaxKey, "0", file));
}

void RaiseMax(const std::string& file, std::int32_t number)
{
    if (ReadMax(file) < number)
        MGeneric::WriteINI(kMaxSection, kMaxKey, std::to_string(number), file);
}

std::vector<Listed> ListShortcuts(const std::string& file)
{
    const std::int32_t max = ReadMax(file);
    std::vector<Listed> listed;
    const MGeneric::IniSnapshot snapshot(file);
    for (std::int32_t n : SectionNumbers(file)) {
        if (n > max)
            break;
        std::string title = snapshot.Read(SectionName(n), "Title", "");
        if (!title.empty())
            listed.push_back({n, std::move(title)});
    }
    return listed;
}

std::int32_t FirstFreeNumber(const std::string& file, std::int32_t from)
{
    return FirstFree(file, SectionNumbers(file), std::max<std::int32_t>(from, 1));
}

std::vector<std::int32_t> FreeNumbers(const std::string& file, std::size_t count)
{
    return Free(file, SectionNumbers(file), 1, count);
}

void SaveShortcut(const std::string& file, std::int32_t number, const Fields& fields)
{
    const std::string section = SectionName(number);
    const std::pair<std::string_view, const std::string&> keys[] = {
        {"Title", fields.Title},
        {"URL", fields.URL},
        {"Remind", fields.Remind},
        {"StartDate", fields.StartDate},
        {"Expires", fields.Expires},
        {"LastVisit", fields.LastVisit},
        {"Source", fields.Source},
        {"Notes", fields.Notes},
    };
    for (const auto& [key, value] : keys)
        MGeneric::WriteINI(section, key, value, file);
    RaiseMax(file, number);
}

std::int32_t ReadRemind(std::string_view text)
{
    try {
        const std::int32_t remind = MGeneric::ValLong(text);
        return remind >= -1 && remind <= 3 ? remind : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

Removal RemoveShortcut(const std::string& file, std::int32_t number)
{
    Removal removal{file, number, ReadTitle(file, number), FileBytes(file), {}};
    MGeneric::WriteINI(SectionName(number), "Title", "", file);
    removal.after = FileBytes(file);
    return removal;
}

bool RestoreShortcut(const Removal& removal)
{
    if (removal.title.empty() || !ReadTitle(removal.file, removal.number).empty())
        return false;
    if (FileBytes(removal.file) == removal.after) {
        if (!IniFile::Save(removal.file, removal.before))
            throw Failure(Failure::PathFileAccess);
        return true;
    }
    MGeneric::WriteINI(SectionName(removal.number), "Title", removal.title, removal.file);
    RaiseMax(removal.file, removal.number);
    return true;
}

bool CopyShortcut(const std::string& fromFile, std::int32_t number, const std::string& toFile,
                  const std::optional<std::string>& a_sTitle)
{
    const std::string section = SectionName(number);
    const std::string title = a_sTitle ? *a_sTitle : ReadTitle(fromFile, number);
    // Max + 1 is rounded as a whole: a hand-edited Max of 1.5 scans to 2, one of 2.5 to 4.
    const std::int32_t limit = MGeneric::CLng(MGeneric::Val(MGeneric::ReadINI(kMaxSection, kMaxKey, "0", toFile)) + 1);
    const std::set<std::int32_t> sections = SectionNumbers(toFile);

    std::int32_t target = 0;
    const std::vector<std::int32_t> entered = EnteredNumbers(toFile);
    for (std::int32_t i = 1; i <= limit; ++i) {
        // Numbers without a section are free slots with an empty title.
        const std::string existing = sections.contains(i) ? ReadTitle(toFile, i) : std::string();
        if (MGeneric::SameText(existing, title))
            return false;
        if (target == 0 && existing.empty() && !HasEntries(entered, i))
            target = i;
        if (!sections.contains(i)) {
            // Every later number up to the limit without a section reads empty as well; only
            // the titled ones remain to be checked for the same title.
            for (auto it = sections.upper_bound(i); it != sections.end() && *it <= limit; ++it)
                if (MGeneric::SameText(ReadTitle(toFile, *it), title))
                    return false;
            break;
        }
    }
    // A negative Max, or titled sections above Max filling the whole scan, leave no free slot
    // in it; the copy then goes to the next free number rather than to an unlisted section 0.
    if (target == 0) {
        if (limit == std::numeric_limits<std::int32_t>::max())
            throw Failure(Failure::Overflow);
        target = FirstFree(toFile, sections, limit < 1 ? 1 : limit + 1);
    }

    const std::string targetSection = SectionName(target);
    for (std::string_view key : {"Title", "URL", "Remind", "StartDate", "Expires"})
        MGeneric::WriteINI(targetSection, key, MGeneric::ReadINI(section, key, "", fromFile), toFile);
    RaiseMax(toFile, target);
    return true;
}

bool IsWebScheme(std::string_view scheme)
{
    const std::string lower = TextRules::LowerAscii(std::string(scheme));
    return lower == "http" || lower == "https" || lower == "file";
}

CheckedAddress CheckAddress(std::string_view typed)
{
    const std::string_view text = TextRules::TrimBlanks(typed);
    CheckedAddress checked{std::string(text), {}};
    if (text.empty())
        return checked;
    // A scheme: a letter, then letters, digits, '+', '-' or '.', then ':'. A host name before a
    // port ("localhost:8080", "example.com:81") reads alike: a dot in it, or digits after the
    // colon, make it a host.
    const auto isSchemeChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    };
    std::size_t end = 0;
    while (end < text.size() && isSchemeChar(text[end]))
        ++end;
    const bool hasScheme = end > 0 && end < text.size() && text[end] == ':' && std::isalpha(static_cast<unsigned char>(text[0])) && text.substr(0, end).find('.') == std::string_view::npos && !(end + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[end + 1])));
    if (!hasScheme) {
        checked.url = (text.starts_with("//") ? "http:" : "http://") + checked.url;
        return checked;
    }
    const std::string scheme = TextRules::LowerAscii(std::string(text.substr(0, end)));
    if (!IsWebScheme(scheme))
        checked.refusal = "The address " + checked.url + " cannot be opened: it begins with \"" + scheme + ":\", and only http, https and file addresses are opened.";
    return checked;
}

}  // namespace Shortcuts
