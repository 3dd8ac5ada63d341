/*
 * Keeps a log of the first entry per contest and day in an INI file and answers questions about
 * it. Record writes one key under the day's section. Log::Read and LogCache::Get load the file,
 * FromDocument turns its sections and keys into entries, and Log::FromEntries sorts them and
 * builds the day lists per shortcut. The queries rely on both orders: entries newest first, days
 * ascending. SameContest and ShortcutOf work apart from the log and find the shortcut a page
 * belongs to.
 */
#include "Entries.h"

#include <algorithm>
#include <charconv>

#include "Failure.h"
#include "IniFile.h"
#include "MGeneric.h"
#include "PageAddress.h"
#include "ShortcutsFile.h"
#include "TextRules.h"

namespace Entries {

namespace {

constexpr std::string_view kShortcutsName = "Shortcuts.ini";
constexpr std::string_view kEntriesName = "Entries.ini";
constexpr std::string_view kKeyPrefix = "shortcut";

// Exactly `digits` decimal digits at `at` of the text.
std::optional<int> Digits(std::string_view text, std::size_t at, std::size_t digits)
{
    if (at + digits > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + digits; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Holds for 0 to 99 only; a larger value would give a first character beyond the digits.
std::string TwoDigits(int value) { return std::string{static_cast<char>('0' + value / 10), static_cast<char>('0' + value % 10)}; }

// The number of a "Shortcut<n>" key (any letter case); nothing for another key.
std::optional<std::int32_t> NumberOfKey(std::string_view key)
{
    if (key.size() <= kKeyPrefix.size() || !TextRules::EqualsNoCase(key.substr(0, kKeyPrefix.size()), kKeyPrefix))
        return std::nullopt;
    const std::string_view digits = key.substr(kKeyPrefix.size());
    std::int32_t number = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The digits must run to the key's end: Shortcut12 gives 12, while Shortcut12x, Shortcut0 and
    // a number too large for 32 bits give nothing.
    if (error != std::errc() || end != digits.data() + digits.size() || number <= 0)
        return std::nullopt;
    return number;
}

}  // namespace

std::string FileFor(const std::string& shortcutsFile)
{
    std::string file = shortcutsFile;
    // Only the tail of the path is replaced, so a prefix survives: WorkShortcuts.ini becomes
    // WorkEntries.ini. A path with another ending gets the log's name appended.
    if (file.size() >= kShortcutsName.size() &&
        TextRules::EqualsNoCase(std::string_view(file).substr(file.size() - kShortcutsName.size()), kShortcutsName))
        file.resize(file.size() - kShortcutsName.size());
    return file.append(kEntriesName);
}

std::string DayText(long day) { return DateTime::ToStorageText(static_cast<DateTime::Date>(day)); }

std::optional<long> ReadDay(std::string_view text)
{
    text = TextRules::TrimBlanks(text);
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    const auto year = Digits(text, 0, 4), month = Digits(text, 5, 2), day = Digits(text, 8, 2);
    // The day has no upper limit here; the round trip through FromParts and ToParts settles it: 30
    // February 2027 comes back as 2 March, and 2 differs from 30.
    if (!year || !month || !day || *month < 1 || *month > 12 || *day < 1 || *year < 100)
        return std::nullopt;
    const DateTime::Date date = DateTime::FromParts(*year, *month, *day);
    // FromParts carries a day past the month's end into the next month: such a text is no date.
    if (DateTime::ToParts(date).day != *day)
        return std::nullopt;
    return DateTime::WholeDay(date);
}

std::string TimeText(int second)
{
    // For 50602, the hours are 50602 / 3600 = 14, the minutes 843 % 60 = 3 and the seconds 50602 %
    // 60 = 22, giving 14:03:22.
    return TwoDigits(second / 3600) + ":" + TwoDigits(second / 60 % 60) + ":" + TwoDigits(second % 60);
}

std::optional<int> ReadTime(std::string_view text)
{
    text = TextRules::TrimBlanks(text);
    if (text.size() != 8 || text[2] != ':' || text[5] != ':')
        return std::nullopt;
    const auto h = Digits(text, 0, 2), m = Digits(text, 3, 2), s = Digits(text, 6, 2);
    if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59)
        return std::nullopt;
    return *h * 3600 + *m * 60 + *s;
}

bool Record(const std::string& file, std::int32_t number, DateTime::Date now)
{
    const DateTime::Parts parts = DateTime::ToParts(now);
    const std::string day = DayText(DateTime::WholeDay(now));
    const std::string key = Shortcuts::SectionName(number);
    // Only a readable time counts as an entry; a missing or damaged value is overwritten below.
    if (ReadTime(MGeneric::ReadINI(day, key, "", file)))
        return false;
    if (MGeneric::WriteINI(day, key, TimeText(parts.hour * 3600 + parts.minute * 60 + parts.second), file) == 0)
        throw Failure(Failure::PathFileAccess, "The entry log " + file + " cannot be written");
    return true;
}

namespace {

Log FromDocument(const IniFile::LoadResult& loaded);

}  // namespace

Log Log::Read(const std::string& file) { return FromDocument(IniFile::Load(file)); }

const Log& LogCache::Get(const std::string& file)
{
    IniFile::LoadResult loaded = IniFile::Load(file);
    // Load hands out the same document while the file is unchanged, so an equal pointer means the
    // log still holds. Keeping the document in m_keep stops its address from being reused by a
    // later one, which would then pass for the old. Without a document (file missing or
    // unreadable) the log is rebuilt, empty, at every call.
    if (file != m_file || loaded.doc.get() != m_doc || !m_doc) {
        m_log = FromDocument(loaded);
        m_file = file;
        m_doc = loaded.doc.get();
        m_keep = std::move(loaded.doc);
    }
    return m_log;
}

namespace {

Log FromDocument(const IniFile::LoadResult& loaded)
{
    if (loaded.state != IniFile::FileState::Read)
        return {};
    std::vector<Entry> entries;
    std::string_view lastSection;
    std::optional<long> day;
    for (const IniFile::Document::Entry& e : loaded.doc->Entries()) {
        // Compares where the views point, not their characters, so the date is parsed once for a
        // run of keys sharing a section view.
        if (e.section.data() != lastSection.data() || e.section.size() != lastSection.size()) {
            lastSection = e.section;
            day = ReadDay(e.section);
        }
        if (!day)
            continue;
        const auto number = NumberOfKey(e.key);
        const auto second = number ? ReadTime(e.value) : std::nullopt;
        if (second)
            entries.push_back({*day, *number, *second});
    }
    return Log::FromEntries(std::move(entries));
}

}  // namespace

Log Log::FromEntries(std::vector<Entry> entries)
{
    Log log;
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.day != b.day)
            return a.day > b.day;
        if (a.second != b.second)
            return a.second > b.second;
        return a.number < b.number;
    });
    // One entry per shortcut and day (a repeated section of a hand-edited file is not counted twice).
    entries.erase(std::unique(entries.begin(), entries.end(),
                              [](const Entry& a, const Entry& b) { return a.day == b.day && a.number == b.number; }),
                  entries.end());
    // Walking from the oldest entry makes each day list ascending, and the check against back()
    // keeps it free of repeats. The binary searches and LongestRun depend on that.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        std::vector<long>& days = log.m_days[it->number];
        if (days.empty() || days.back() != it->day)
            days.push_back(it->day);
    }
    log.m_entries = std::move(entries);
    return log;
}

Summary Log::Of(std::int32_t number) const
{
    Summary summary;
    const auto it = m_days.find(number);
    if (it == m_days.end())
        return summary;
    summary.count = static_cast<std::int32_t>(it->second.size());
    summary.lastDay = it->second.back();
    // Entries are newest first, so the first match holds the time that belongs to lastDay.
    for (const Entry& e : m_entries)
        if (e.number == number) {
            summary.lastSecond = e.second;
            break;
        }
    return summary;
}

bool Log::EnteredOn(std::int32_t number, long day) const
{
    const auto it = m_days.find(number);
    return it != m_days.end() && std::binary_search(it->second.begin(), it->second.end(), day);
}

std::int32_t Log::CountInLast(std::int32_t number, long today, int days) const
{
    const auto it = m_days.find(number);
    if (it == m_days.end())
        return 0;
    // Both ends count: with today 100 and days 7 the window runs from 94 to 100. With negative
    // days the start can lie past the end, and the max turns the negative distance into 0.
    const auto from = std::lower_bound(it->second.begin(), it->second.end(), today - days + 1);
    const auto to = std::upper_bound(it->second.begin(), it->second.end(), today);
    return static_cast<std::int32_t>(std::max<std::ptrdiff_t>(0, to - from));
}

std::int32_t Log::LongestRun(std::int32_t number) const
{
    const auto it = m_days.find(number);
    if (it == m_days.end())
        return 0;
    std::int32_t longest = 0, run = 0;
    long previous = 0;
    for (long day : it->second) {
        // Days 10, 11, 12 and 20 give runs of 1, 2, 3 and 1, so the result is 3.
        run = run > 0 && day == previous + 1 ? run + 1 : 1;
        longest = std::max(longest, run);
        previous = day;
    }
    return longest;
}

std::vector<int> Log::DailyTotals(long today, int days) const
{
    std::vector<int> totals(static_cast<std::size_t>(std::max(days, 0)), 0);
    for (const Entry& e : m_entries) {
        if (e.day > today)
            continue;
        const long back = today - e.day;
        if (back >= days)
            break;  // newest first: every later one is older still
        // With days 7, today lands in slot 6 and six days back in slot 0.
        ++totals[static_cast<std::size_t>(days - 1 - back)];
    }
    return totals;
}

std::vector<std::int32_t> Log::Numbers() const
{
    std::vector<std::int32_t> numbers;
    numbers.reserve(m_days.size());
    for (const auto& [number, days] : m_days)
        numbers.push_back(number);
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

bool SameContest(std::string_view shortcutAddress, std::string_view pageAddress)
{
    const std::string shortcut = PageAddress::ForRecords(TextRules::TrimBlanks(shortcutAddress));
    const std::string page = PageAddress::ForRecords(TextRules::TrimBlanks(pageAddress));
    // An empty address is a prefix of every page, so it is refused before the comparisons.
    if (shortcut.empty())
        return false;
    if (MGeneric::SameText(shortcut, page))
        return true;
    if (page.size() <= shortcut.size() || !MGeneric::SameText(std::string_view(page).substr(0, shortcut.size()), shortcut))
        return false;
    const char next = page[shortcut.size()];
    const bool hasQuery = shortcut.find('?') != std::string::npos;
    const bool hasFragment = shortcut.find('#') != std::string::npos;
    // The added part must start at a boundary: /win matches /win?a=1 and /win#top but not /window.
    // With a query already there only & or # may follow, so /win?id=5 matches /win?id=5&b=2 but
    // not /win?id=55. A shortcut with a fragment matches just its equal.
    return next == '#' ? !hasFragment : (next == '?' && !hasQuery && !hasFragment) || (next == '&' && hasQuery && !hasFragment);
}

std::int32_t ShortcutOf(const std::string& shortcutsFile, std::string_view pageAddress)
{
    const MGeneric::IniSnapshot snapshot(shortcutsFile);
    for (const Shortcuts::Listed& shortcut : Shortcuts::ListShortcuts(shortcutsFile))
        if (SameContest(snapshot.Read(Shortcuts::SectionName(shortcut.number), "URL", ""), pageAddress))
            return shortcut.number;
    return 0;
}

}  // namespace Entries
