/*
 * Converts the part of the day left into milliseconds: 18:00 leaves 0.25, giving 21,600,000.
 */
#include "Clock.h"

#include <algorithm>
#include <cmath>

namespace Clock {

long long MillisecondsToNextDay(DateTime::Date now)
{
    const double left = static_cast<double>(DateTime::WholeDay(now) + 1) - now;
    return std::max(1LL, std::llround(left * 86'400'000.0));
}

}  // namespace Clock
