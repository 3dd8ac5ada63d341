#pragma once
// Dates and times as the user's locale writes them (QLocale), with a four-digit year. The C
// locale counts as United States English, as it does for the date readers.

#include <QString>

#include <string>

#include "DateTime.h"

namespace LocalDates {

QString DateText(DateTime::Date d);         // "12/28/2026", "28.12.2026"
QString DateAndTimeText(DateTime::Date d);  // "12/28/2026 10:59 PM", "28.12.2026 22:59"
QString TimeText(int second);               // a second of the day: "10:59:07 PM", "22:59:07"
QString DateText(long day);                 // a whole day number

// A date as the program has stored or shown it, in the user's form; a text that is no date
// ("never") as it stands.
QString VisitText(const std::string& text);

}  // namespace LocalDates
