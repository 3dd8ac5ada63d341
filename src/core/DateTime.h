#pragma once
// Dates as the program keeps them: a day count from 30 December 1899 whose fraction is the
// time of day, in local time. Regional forms follow the process locale (LC_TIME); the
// C/POSIX locale counts as United States English. Stored dates use ISO 8601.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace DateTime {

using Date = double;

// The clock. Tests replace it; an empty function restores the system clock.
Date Now();
Date Today();  // Now() without its time of day
void SetClockForTests(std::function<Date()> now);

// Seconds on a monotonic clock, for "within a second" rules that must not misfire at
// midnight. Tests replace it; an empty function restores the steady clock.
double MonotonicSeconds();
void SetMonotonicClockForTests(std::function<double()> seconds);

// Building and taking apart.
Date FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
struct Parts {
    int year, month, day, hour, minute, second;
};
Parts ToParts(Date d);
long WholeDay(Date d);  // the day number without the time of day

// Date steps: a month step keeps the day of the month, falling back to the month's last day.
Date AddDays(Date d, long days);
Date AddMonths(Date d, long months);

// Reading: ISO 8601, the regional short date with or without a time, month names, two-digit
// years; impossible dates and unknown words give nothing.
std::optional<Date> Parse(std::string_view text);

// Writing.
std::string ToStorageText(Date d);    // "2026-12-18 15:07:00", or "2026-12-18" at midnight
std::string FormatShortDate(Date d);  // regional short date, four-digit year
std::string FormatHMMAMPM(Date d);    // "3:07 PM", "12:30 AM" (regional designators)

// Regional settings, read from LC_TIME at first use (and again when the process locale
// changes); tests may set another locale name (empty: the process locale again). A locale that
// is not installed counts as United States English.
void SetLocaleForTests(const std::string& localeName);

// The regional settings that the readers and writers use.
struct Regional {
    enum class Order { MDY,
                       DMY,
                       YMD };
    Order order = Order::MDY;
    std::string dateSeparator = "/";
    bool padDay = false, padMonth = false;
    std::string timeSeparator = ":";
    std::string am = "AM", pm = "PM";
    // The locale's own names (UTF-8), besides the English names that are always read.
    std::vector<std::string> monthNames, monthAbbreviations;  // January first
    std::vector<std::string> dayNames, dayAbbreviations;      // Sunday first
};
const Regional& CurrentRegional();
// Settings as given, without an installed locale; nothing returns to the process locale.
void SetRegionalForTests(std::optional<Regional> regional);

}  // namespace DateTime
