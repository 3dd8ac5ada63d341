#pragma once
// The entry log of a profile: which contests the user entered (sent the form of) on which day.
// One INI file beside the profile's shortcuts file (prefix + "Entries.ini"), one section per
// local date in ISO form ("[2027-01-03]"), one key per entered shortcut named by its number
// ("Shortcut12"), its value the local time of the day's first entry ("14:03:22"). Later entries
// the same day leave the value; the log keeps the entries of shortcuts removed since.
//
// Written and read through the INI engine like every other data file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "DateTime.h"

namespace Entries {

// The entry log of the profile whose shortcuts file this is: the same folder and prefix,
// "Entries.ini" in place of "Shortcuts.ini".
std::string FileFor(const std::string& shortcutsFile);

// "2027-01-03" for a whole day number; the day of such a text (nothing for another text).
std::string DayText(long day);
std::optional<long> ReadDay(std::string_view text);
// "14:03:22" for a second of the day; the second of such a text (nothing for another text).
std::string TimeText(int second);
std::optional<int> ReadTime(std::string_view text);

// Records an entry of shortcut `number` at `now` (local time). True when it is the day's first
// entry of that shortcut and was written; false when the day holds one already. A file that
// cannot be written: Failure 75.
bool Record(const std::string& file, std::int32_t number, DateTime::Date now);

struct Entry {
    long day = 0;
    std::int32_t number = 0;
    int second = 0;  // of the day
    bool operator==(const Entry&) const = default;
};

// What the list shows of one shortcut.
struct Summary {
    long lastDay = 0;  // 0: never entered
    int lastSecond = 0;
    std::int32_t count = 0;
};

// The whole log as it stands when read. Keys and sections that do not read as a date, a
// "Shortcut<n>" and a time are left out.
class Log {
public:
    Log() = default;
    static Log Read(const std::string& file);
    static Log FromEntries(std::vector<Entry> entries);

    // Newest first: by day, then by time, both descending; equal times by number.
    const std::vector<Entry>& entries() const noexcept { return m_entries; }
    bool empty() const noexcept { return m_entries.empty(); }

    Summary Of(std::int32_t number) const;
    bool EnteredOn(std::int32_t number, long day) const;
    // Entries in the `days` days up to and including `today`.
    std::int32_t CountInLast(std::int32_t number, long today, int days) const;
    // The most days in a row with an entry.
    std::int32_t LongestRun(std::int32_t number) const;
    // The number of contests entered on each of the `days` days up to `today`, oldest first.
    std::vector<int> DailyTotals(long today, int days) const;
    // The numbers of the shortcuts with entries, ascending.
    std::vector<std::int32_t> Numbers() const;

private:
    std::vector<Entry> m_entries;
    std::unordered_map<std::int32_t, std::vector<long>> m_days;  // per shortcut, ascending
};

// The log of a file, read again only when the file has changed since (the list redraws a row
// at every visit; a year's log is not parsed anew each time).
class LogCache {
public:
    const Log& Get(const std::string& file);

private:
    std::string m_file;
    const void* m_doc = nullptr;  // the parsed file the log was read from (IniFile keeps it)
    std::shared_ptr<const void> m_keep;
    Log m_log;
};

// Whether a page at `pageAddress` belongs to a shortcut at `shortcutAddress`: the same address
// as the list compares them (records form, without regard to case, blanks around dropped), or
// the shortcut's address with a query or a fragment added.
bool SameContest(std::string_view shortcutAddress, std::string_view pageAddress);

// The number of the first shortcut of the shortcuts file whose address is the page's (see
// SameContest); 0 when none is.
std::int32_t ShortcutOf(const std::string& shortcutsFile, std::string_view pageAddress);

}  // namespace Entries
