/*
 * Checks how a shortcut row's image is computed from its start, last visit, end, reminder period,
 * last entry and today's day number. Helpers build the date texts relative to a fixed today, so
 * the tables can speak of day T plus an offset and never depend on the clock. Tables of cases fix
 * the rules for expiry, entries, unusable input and month ends. The last test compares
 * ComputeState with a plain count of reminder days over many starts and visits, and at the limit
 * of 10,000 steps. That count shares ReminderDay with the tables, so the month arithmetic is
 * checked against fixed dates first.
 */
#include <gtest/gtest.h>

#include <string>

#include "DateTime.h"
#include "Failure.h"
#include "ShortcutState.h"

using Shortcuts::ComputeState;
using Shortcuts::StateImage;
using Shortcuts::StateInput;

namespace {

// Today is Sunday 1 March 2026 (day T). Computed at first use, not during static
// initialisation, which may run before the date library's own.
DateTime::Date Today() { return DateTime::FromParts(2026, 3, 1); }
// Day numbers are whole days, so offsets such as TodayDay() - 7 are plain integer arithmetic.
long TodayDay() { return DateTime::WholeDay(Today()); }

// A stored date text for day T + offset.
std::string Stored(long offset)
{
    return DateTime::ToStorageText(DateTime::AddDays(Today(), offset));
}

// The last-visit text as the visit records show it: short date, a space, "H:MM AMPM".
std::string Visited(long offset, int hour = 15, int minute = 7)
{
    // A date is a day number whose fraction is the time of day: 15:07 is 907 minutes, and 907 /
    // 1440 is about 0.63.
    const DateTime::Date d = DateTime::AddDays(Today(), offset) + (hour * 60 + minute) / 1440.0;
    return DateTime::FormatShortDate(d) + " " + DateTime::FormatHMMAMPM(d);
}

StateImage State(std::string start, std::string lastVisit, std::string expires, std::string remind,
                 StateImage current = StateImage::None)
{
    // The values are positional and must follow the member order of StateInput. The last entry is
    // left at its default, so tests that need one fill in the structure themselves.
    return ComputeState(StateInput{std::move(start), std::move(lastVisit), std::move(expires), std::move(remind), TodayDay(), current});
}

const char* Name(StateImage image)
{
    // There is no default label, so compilers that check switches over enumerations can point out
    // a new image that has no text here.
    switch (image) {
    case StateImage::None: return "1 white";
    case StateImage::DailyNotDue: return "2 green D";
    case StateImage::WeeklyNotDue: return "3 green W";
    case StateImage::MonthlyNotDue: return "4 green M";
    case StateImage::Due: return "5 red";
    case StateImage::Expired: return "6 grey X";
    case StateImage::EnteredToday: return "7 entered today";
    }
    return "?";
}

}  // namespace

// A row is due when some reminder day lies after the start, on or after the last visit, and before
// today. A reminder day that falls on today does not count yet.
TEST(ShortcutState, Reminders)
{
    // With a weekly start at T-8 the first reminder day is T-1: a visit at T-1 or T-2 leaves the
    // row due, a visit today does not. A daily start at T-20000 has its last counted day at
    // T-10000, so a visit yesterday ends the matter, but a row never visited is due. Expiry is
    // decided before the period is used, so Remind 7 with a past end gives Expired and no failure.
    // Halves round to the even number: 0.5 to 0, 1.5 and 2.5 to 2.
    const struct {
        const char* name;
        std::string start, lastVisit, expires, remind;
        StateImage expected;
    } cases[] = {
        {"daily, visited yesterday", Stored(-10), Visited(-1), "", "1", StateImage::Due},
        {"daily, visited today", Stored(-10), Visited(0), "", "1", StateImage::DailyNotDue},
        {"daily from yesterday, never visited: the only reminder day is today", Stored(-1), "never", "", "1", StateImage::DailyNotDue},
        {"daily from two days ago, never visited", Stored(-2), "never", "", "1", StateImage::Due},
        {"weekly, visited on the reminder day itself", Stored(-8), Visited(-1), "", "2", StateImage::Due},
        {"weekly, visited the day before the reminder day", Stored(-8), Visited(-2), "", "2", StateImage::Due},
        {"weekly, visited today", Stored(-8), Visited(0), "", "2", StateImage::WeeklyNotDue},
        {"weekly, reminder day today only", Stored(-7), "never", "", "2", StateImage::WeeklyNotDue},
        {"monthly from 31 January, visited 27 February", "2026-01-31", "2/27/2026 9:00 AM", "", "3", StateImage::Due},
        {"monthly from 31 January, visited today", "2026-01-31", Visited(0), "", "3", StateImage::MonthlyNotDue},
        {"monthly from 1 February: reminder day today", "2026-02-01", "never", "", "3", StateImage::MonthlyNotDue},
        {"start after today", Stored(5), "never", "", "1", StateImage::DailyNotDue},
        {"start today", Stored(0), "never", "", "2", StateImage::WeeklyNotDue},
        {"start time of day dropped", Stored(-2) + " 23:59:00", Visited(-1, 0, 1), "", "1", StateImage::Due},
        {"more than 10,000 steps ago, visited yesterday", Stored(-20000), Visited(-1), "", "1", StateImage::DailyNotDue},
        {"more than 10,000 steps ago, never visited", Stored(-20000), "never", "", "1", StateImage::Due},
        {"ends today: not expired", Stored(-10), Visited(0), Stored(0), "1", StateImage::DailyNotDue},
        {"ended yesterday", Stored(-10), Visited(-1), Stored(-1), "1", StateImage::Expired},
        {"ended yesterday, no reminder", "", "never", Stored(-1), "0", StateImage::Expired},
        {"ended yesterday, Remind 7", Stored(-10), "never", Stored(-1), "7", StateImage::Expired},
        {"end not a date: never expires", Stored(-10), Visited(0), "31/31/2026", "1", StateImage::DailyNotDue},
        {"Remind 2.5 reads as weekly", Stored(-8), Visited(0), "", "2.5", StateImage::WeeklyNotDue},
        {"Remind 1.5 reads as weekly", Stored(-8), Visited(0), "", "1.5", StateImage::WeeklyNotDue},
        {"Remind 0.5 reads as never", Stored(-8), Visited(0), "", "0.5", StateImage::None},
        {"Remind with spaces", Stored(-8), Visited(0), "", " 1 ", StateImage::DailyNotDue},
        {"last visit not a date counts as never", Stored(-2), "sometime", "", "1", StateImage::Due},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Name(State(c.start, c.lastVisit, c.expires, c.remind)), Name(c.expected)) << c.name;
}

// Once an entry day is known, it takes the place of the last visit in the reminder rule. An entry
// today wins over the reminder, with or without a start date, but an end date in the past wins
// over the entry.
TEST(ShortcutState, EntriesCountBeforeVisits)
{
    // A daily row entered at T-1 is due although it was visited today, since reminder day T-1 is
    // not before the entry. A weekly row started and entered at T-7 has its next reminder day
    // today, so it is not yet due; moved back to T-8, that day is T-1 and the row is due.
    const struct {
        const char* name;
        std::string start, lastVisit, expires, remind;
        long lastEntry;  // offset from today; 1: never entered
        StateImage expected;
    } cases[] = {
        {"daily, entered today", Stored(-10), Visited(-3), "", "1", 0, StateImage::EnteredToday},
        {"entered today without a reminder", "", "never", "", "0", 0, StateImage::EnteredToday},
        {"entered today, ended yesterday", Stored(-10), Visited(0), Stored(-1), "1", 0, StateImage::Expired},
        {"entered today, ends today", Stored(-10), Visited(0), Stored(0), "1", 0, StateImage::EnteredToday},
        {"daily, entered yesterday, visited today", Stored(-10), Visited(0), "", "1", -1, StateImage::Due},
        {"weekly from Monday, entered on it: due next Monday", Stored(-7), Visited(-1), "", "2", -7, StateImage::WeeklyNotDue},
        {"weekly from Monday, entered on it, a week and a day on", Stored(-8), Visited(0), "", "2", -8, StateImage::Due},
        {"weekly, entered after a reminder day, visited before it", Stored(-8), Visited(-9), "", "2", -1, StateImage::Due},
        {"never entered: the last visit counts", Stored(-10), Visited(0), "", "1", 1, StateImage::DailyNotDue},
    };
    for (const auto& c : cases) {
        StateInput input{c.start, c.lastVisit, c.expires, c.remind, TodayDay(), StateImage::None};
        // The table's 1 becomes 0, the value for a row never entered. Other offsets become day
        // numbers, so 0 in the table means today and must not be passed on as it is.
        input.lastEntry = c.lastEntry == 1 ? 0 : TodayDay() + c.lastEntry;
        EXPECT_STREQ(Name(ComputeState(input)), Name(c.expected)) << c.name;
    }
}

TEST(ShortcutState, NoReminderStateKeepsTheImage)
{
    // Each row lacks a usable start or a usable period. A period too large for 32 bits belongs
    // here as well: it counts as no reminder, whereas 4 or 100 with a valid start fails.
    const struct {
        const char* name;
        std::string start;
        std::string remind;
    } cases[] = {
        {"no start date", "", "1"},
        {"start not a date", "31/31/2026", "1"},
        {"start before day 1", "1899-01-01", "1"},
        {"Remind 0", Stored(-10), "0"},
        {"Remind empty", Stored(-10), ""},
        {"Remind -1", Stored(-10), "-1"},
        {"Remind text", Stored(-10), "weekly"},
        {"Remind past 32 bits", Stored(-10), "1e10"},
    };
    // Three different images go in, so a function that returned one fixed image would not pass.
    for (const auto& c : cases)
        for (StateImage current : {StateImage::None, StateImage::Due, StateImage::WeeklyNotDue})
            EXPECT_STREQ(Name(State(c.start, "never", "", c.remind, current)), Name(current))
                << c.name << ": the image is never set back";
}

TEST(ShortcutState, PeriodAboveThreeFails)
{
    // The exception is caught by hand because its number is checked too. ADD_FAILURE is reached
    // only if State returns normally.
    for (const char* remind : {"4", "7", "100"}) {
        try {
            State(Stored(-10), "never", "", remind, StateImage::Due);
            ADD_FAILURE() << "Remind " << remind << " with a start day must fail";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), Failure::InvalidCall) << "Remind " << remind;
        }
    }
    EXPECT_EQ(State("", "never", "", "7"), StateImage::None) << "without a start day there is no date step";
}

// Reminder day k is counted from the start and not from reminder day k - 1. From 31 January, step
// 1 falls back to 28 February, yet step 2 is 31 March; stepping on from the shortened date would
// give 28 March and lose the 31st for good.
TEST(ShortcutState, ReminderDaysCountFromTheStart)
{
    const auto day = [](int y, int m, int d) { return DateTime::WholeDay(DateTime::FromParts(y, m, d)); };
    const struct {
        const char* name;
        long start;
        std::int32_t period;
        long k;
        long expected;
    } cases[] = {
        {"day step", day(2026, 2, 27), 1, 3, day(2026, 3, 2)},
        {"week step", day(2026, 2, 27), 2, 2, day(2026, 3, 13)},
        {"31 January + 1 month", day(2026, 1, 31), 3, 1, day(2026, 2, 28)},
        {"31 January + 1 month, leap year", day(2024, 1, 31), 3, 1, day(2024, 2, 29)},
        {"31 January + 2 months keeps the 31st", day(2026, 1, 31), 3, 2, day(2026, 3, 31)},
        {"31 January + 3 months", day(2026, 1, 31), 3, 3, day(2026, 4, 30)},
        {"31 August + 13 months", day(2025, 8, 31), 3, 13, day(2026, 9, 30)},
        {"15 November + 3 months crosses the year", day(2025, 11, 15), 3, 3, day(2026, 2, 15)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Shortcuts::ReminderDay(c.start, c.period, c.k), c.expected) << c.name;
    // The valid periods are 1 to 3, and the values next to both ends throw.
    EXPECT_THROW(Shortcuts::ReminderDay(day(2026, 1, 1), 4, 1), Failure);
    EXPECT_THROW(Shortcuts::ReminderDay(day(2026, 1, 1), 0, 1), Failure);
}

namespace {

// The state as the reminder days come one by one, the way a person counts them on a calendar:
// the first reminder day on or after the last visit and before today makes the row due.
StateImage SteppedState(long start, long lastVisit, std::int32_t period, long today)
{
    // A period other than 1 or 2 is taken as monthly; callers pass only 1, 2 and 3.
    const StateImage notDue = period == 1   ? StateImage::DailyNotDue
                              : period == 2 ? StateImage::WeeklyNotDue
                                            : StateImage::MonthlyNotDue;
    // The limit belongs to the rule and is not just a guard: reminder days past it do not make a
    // row due.
    for (long k = 1; k <= Shortcuts::kMaxReminderSteps; ++k) {
        const long day = Shortcuts::ReminderDay(start, period, k);
        // A row never visited has lastVisit 0, which lies before all reminder days used here, so
        // the first comparison then holds by itself.
        if (day >= lastVisit && day > start && day < today)
            return StateImage::Due;
        // Reminder days only move forward, so none after this one can lie before today.
        if (day > today)
            break;
    }
    return notDue;
}

// A whole day number converts to that date at midnight.
std::string DayText(long day) { return DateTime::ToStorageText(static_cast<DateTime::Date>(day)); }

}  // namespace

// Around every period boundary: starts and visits on either side of reminder days, month ends
// that fall back to shorter months, leap days, and the last of the 10,000 reminder days.
TEST(ShortcutState, DueStateMatchesCountingTheReminderDaysOneByOne)
{
    const auto day = [](int y, int m, int d) { return DateTime::WholeDay(DateTime::FromParts(y, m, d)); };
    struct Range {
        std::int32_t period;
        long startFrom, startTo;
    };
    int compared = 0;
    // These days put today just after a short month, on a leap day, at a month's end and at the
    // turn of the year.
    for (const long today : {day(2026, 3, 1), day(2024, 2, 29), day(2024, 3, 31), day(2025, 1, 1)}) {
        const Range ranges[] = {
            {1, today - 20, today + 2},
            {2, today - 60, today + 2},
            {3, today - 430, today + 2},  // every day of the month over more than a year
        };
        for (const Range& r : ranges)
            for (long start = r.startFrom; start <= r.startTo; ++start)
                for (long visit = start - 2; visit <= today + 2; ++visit) {
                    // For a start at day 100, visit 98 becomes 0 for never, while 99 stays a real
                    // visit on the day before the start.
                    const long lastVisit = visit < start - 1 ? 0 : visit;  // start - 2: never
                    const StateImage expected = SteppedState(start, lastVisit, r.period, today);
                    const StateImage got = ComputeState(StateInput{
                        DayText(start), lastVisit ? DayText(lastVisit) : "never", "",
                        std::to_string(r.period), today, StateImage::None});
                    // The assertion stops at the first difference, since one wrong rule could
                    // otherwise print thousands of lines.
                    ASSERT_EQ(static_cast<int>(got), static_cast<int>(expected))
                        << "period " << r.period << ", start " << DayText(start) << ", visit "
                        << (lastVisit ? DayText(lastVisit) : "never") << ", today " << DayText(today);
                    ++compared;
                }
    }
    // Guards against ranges that shrink by mistake and compare almost nothing. As they stand, each
    // today gives 97,291 comparisons, 389,164 in all.
    EXPECT_GT(compared, 100000);

    // The 10,000th reminder day is the last one counted (a today far ahead keeps the starts
    // of the weekly ones after 1900).
    const struct {
        const char* name;
        std::int32_t period;
        // A daily start 10,002 days back puts reminder day 10,000 at two days before today, so a
        // visit on that day leaves the row due. With 10,003 and a visit on day 10,001, the only
        // later candidate is past the limit and the row is not due. Weekly steps reach the limit
        // after 70,000 days, ten days before today, and a visit one day later is past it.
        long startBefore;
        long visitAfterStart;
    } edges[] = {
        {"daily: visit on reminder day 10,000", 1, 10002, 10000},
        {"daily: visit on reminder day 10,001", 1, 10003, 10001},
        {"daily: visit the day after reminder day 9,999", 1, 10002, 10000},
        {"weekly: visit on reminder day 10,000", 2, 70010, 70000},
        {"weekly: visit a day after reminder day 10,000", 2, 70010, 70001},
        {"monthly: a visit far in the past", 3, 70000, 1},
    };
    const long farToday = day(2200, 1, 1);
    for (const auto& e : edges) {
        const long today = farToday;
        const long start = today - e.startBefore;
        const long visit = start + e.visitAfterStart;
        // The expected image comes from SteppedState rather than from the table, so both sides
        // must agree on where counting ends.
        EXPECT_EQ(static_cast<int>(ComputeState(StateInput{DayText(start), DayText(visit), "",
                                                           std::to_string(e.period), today})),
                  static_cast<int>(SteppedState(start, visit, e.period, today)))
            << e.name;
    }
}
