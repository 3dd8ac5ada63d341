#pragma once
// The day on the program's clock (DateTime::Now, which tests replace): how long until the
// next local midnight.

#include "DateTime.h"

namespace Clock {

// Milliseconds from `now` to the start of the next day, at least 1.
long long MillisecondsToNextDay(DateTime::Date now);

}  // namespace Clock
