#include "ShortcutState.h"

#include <algorithm>
#include <optional>

#include "DateTime.h"
#include "Failure.h"
#include "MGeneric.h"

namespace Shortcuts {

namespace {

// The whole day of a stored date text; 0 when it does not read as a date or lies before
// day 1 (a missing date).
long DayOf(const std::string& text)
{
    try {
        const std::optional<DateTime::Date> date = DateTime::Parse(text);
        if (!date)
            return 0;
        const long day = DateTime::WholeDay(*date);
        return day > 0 ? day : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

std::int32_t PeriodOf(const std::string& text)
{
    try {
        return MGeneric::ValLong(text);
    } catch (const std::exception&) {
        return 0;  // a number past 32 bits reads as no period
    }
}

StateImage NotDueImage(std::int32_t period)
{
    switch (period) {
    case EveryDay: return StateImage::DailyNotDue;
    case EveryWeek: return StateImage::WeeklyNotDue;
    case EveryMonth: return StateImage::MonthlyNotDue;
    default: throw Failure(Failure::InvalidCall);
    }
}

}  // namespace

long ReminderDay(long startDay, std::int32_t period, long k)
{
    switch (period) {
    case EveryDay: return startDay + k;
    case EveryWeek: return startDay + 7 * k;
    case EveryMonth: return DateTime::WholeDay(DateTime::AddMonths(static_cast<DateTime::Date>(startDay), k));
    default: throw Failure(Failure::InvalidCall);
    }
}

long FirstReminderOnOrAfter(long startDay, std::int32_t period, long day, long today)
{
    if (ReminderDay(startDay, period, 1) >= day)
        return 1;
    // A reminder day on or after a day from today on can never be due: no need to find it.
    if (day >= today)
        return 0;
    long k = 1;
    switch (period) {
    case EveryDay: k = day - startDay; break;
    case EveryWeek: k = (day - startDay + 6) / 7; break;
    case EveryMonth: {
        // Whole months between the two dates; the month step may fall back to a shorter
        // month's last day, so the first reminder day on or after `day` is this month's or the
        // next one's.
        const DateTime::Parts from = DateTime::ToParts(static_cast<DateTime::Date>(startDay));
        const DateTime::Parts to = DateTime::ToParts(static_cast<DateTime::Date>(day));
        k = std::max(1L, (static_cast<long>(to.year) - from.year) * 12 + (to.month - from.month));
        while (k > 1 && ReminderDay(startDay, period, k - 1) >= day)
            --k;
        while (ReminderDay(startDay, period, k) < day)
            ++k;
        break;
    }
    default: throw Failure(Failure::InvalidCall);
    }
    return std::max(1L, k);
}

StateImage ComputeState(const StateInput& input)
{
    const long start = DayOf(input.StartDate);
    // A weekly contest entered on Monday is due again next Monday, whatever was visited since.
    const long lastVisit = input.lastEntry > 0 ? input.lastEntry : DayOf(input.LastVisit);
    const long end = DayOf(input.Expires);
    const std::int32_t period = PeriodOf(input.Remind);
    const long today = input.today;

    // A contest whose end day is today is still open.
    if (end > 0 && end < today)
        return StateImage::Expired;
    if (input.lastEntry > 0 && input.lastEntry == today)
        return StateImage::EnteredToday;
    if (start <= 0 || period <= 0)
        return input.current;

    const StateImage notDue = NotDueImage(period);
    // Reminder days grow with k, and every one of them lies after the start, so the row is
    // due exactly when the first reminder day on or after the last visit comes before today
    // and is among the first kMaxReminderSteps. A visit on a reminder day does not cover it,
    // and a reminder day that is today is not yet due.
    const long first = FirstReminderOnOrAfter(start, period, lastVisit, today);
    if (first > 0 && first <= kMaxReminderSteps && ReminderDay(start, period, first) < today)
        return StateImage::Due;
    return notDue;
}

}  // namespace Shortcuts
