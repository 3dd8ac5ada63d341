#include "ShortcutState.h"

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

StateImage ComputeState(const StateInput& input)
{
    const long start = DayOf(input.StartDate);
    const long lastVisit = DayOf(input.LastVisit);
    const long end = DayOf(input.Expires);
    const std::int32_t period = PeriodOf(input.Remind);
    const long today = input.today;

    // A contest whose end day is today is still open.
    if (end > 0 && end < today)
        return StateImage::Expired;
    if (start <= 0 || period <= 0)
        return input.current;

    const StateImage notDue = NotDueImage(period);
    for (long k = 1; k <= kMaxReminderSteps; ++k) {
        const long day = ReminderDay(start, period, k);
        // A visit on a reminder day does not cover it, and a reminder day that is today is
        // not yet due.
        if (day >= lastVisit && day > start && day < today)
            return StateImage::Due;
        if (day > today)
            break;
    }
    return notDue;
}

}  // namespace Shortcuts
