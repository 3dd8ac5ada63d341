#pragma once
// The reminder state of a shortcut: which of the seven state images its row shows, computed
// from its stored values, its last entry or visit and today. Days are whole day numbers of the
// program's date count (DateTime); a day of 0 or less stands for a missing date.

#include <cstdint>
#include <string>

namespace Shortcuts {

// Indexes of the state images (12 x 12) in the list's image list.
enum class StateImage : int {
    None = 1,           // white ball: no reminder state (as created)
    DailyNotDue = 2,    // green ball, dark D
    WeeklyNotDue = 3,   // green ball, dark W
    MonthlyNotDue = 4,  // green ball, dark M
    Due = 5,            // red ball: a reminder day has come since the last visit
    Expired = 6,        // grey ball, dark X: the end day is before today
    EnteredToday = 7,   // blue ball, white tick: entered today, not due for the rest of the day
};

// Remind values: 1 every day, 2 every week, 3 every month (0 never).
enum ReminderPeriod : std::int32_t { Never = 0,
                                     EveryDay = 1,
                                     EveryWeek = 2,
                                     EveryMonth = 3 };

// The most reminder days a state scan looks at.
inline constexpr int kMaxReminderSteps = 10000;

struct StateInput {
    std::string StartDate;                  // stored "StartDate" text
    std::string LastVisit;                  // MMain::GetLastVisit of the shortcut's URL ("never", or a date)
    std::string Expires;                    // stored "Expires" text
    std::string Remind;                     // stored "Remind" text
    long today = 0;                         // today's whole day number
    StateImage current = StateImage::None;  // the row's image now
    long lastEntry = 0;                     // whole day of the last entry (0: never entered)
};

// The image the row shows next. An entry today makes the row "entered today" (unless the
// contest has expired); the reminder days count from the last entry when there is one, else
// from the last visit. Texts that do not read (dates, Remind) count as missing.
// A Remind above 3 with a start day and no past end day has no date step: Failure 5 is
// thrown, and the caller reports it and keeps the row's current image.
StateImage ComputeState(const StateInput& input);

// Reminder day k of a start day: start + k days, weeks or calendar months, each computed
// from the start directly (a month step keeps the start's day of the month, falling back to
// the month's last day). A period outside 1 to 3: Failure 5.
long ReminderDay(long startDay, std::int32_t period, long k);

// The smallest k of 1 or more whose reminder day lies on or after `day`, found without
// stepping through the periods. 0 when `day` is today or later and reminder day 1 comes
// before it (no such reminder day can be due). A period outside 1 to 3: Failure 5.
long FirstReminderOnOrAfter(long startDay, std::int32_t period, long day, long today);

}  // namespace Shortcuts
