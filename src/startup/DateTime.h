#pragma once
// Dates as the program keeps them: a day count from 30 December 1899 whose fraction is the
// time of day, in local time. Regional forms follow the process locale (LC_TIME); the
// C/POSIX locale counts as United States English. Stored dates use ISO 8601.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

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
struct Parts { int year, month, day, hour, minute, second; };
Parts ToParts(Date d);
long WholeDay(Date d);  // the day number without the time of day

// Date steps: a month step keeps the day of the month, falling back to the month's last day.
Date AddDays(Date d, long days);
Date AddMonths(Date d, long months);

// Reading: ISO 8601, the regional short date with or without a time, month names, two-digit
// years; impossible dates and unknown words give nothing.
std::optional<Date> Parse(std::string_view text);

// Writing.
std::string ToStorageText(Date d);   // "2026-12-18 15:07:00", or "2026-12-18" at midnight
std::string FormatShortDate(Date d); // regional short date, four-digit year
std::string FormatHMMAMPM(Date d);   // "3:07 PM", "12:30 AM" (regional designators)

// Regional settings, read from LC_TIME at first use; tests may set another locale name.
void SetLocaleForTests(const std::string& localeName);

}  // namespace DateTime
