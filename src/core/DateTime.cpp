/*
 * Converts between calendar dates, text and a floating-point day count, whose whole part is days
 * from 30 December 1899 and whose fraction is the time of day. Adding and formatting first split
 * that number into a day and whole seconds, so rounding is settled in one place. Parsing cuts the
 * text into tokens, collects numbers, names and a clock from them, and then decides which number
 * is day, month or year. Field order, separators and names come from a cached description of the
 * current locale, reloaded when the locale's name changes. Overrides for the clocks and the locale
 * sit in static state until replaced.
 */
#include "DateTime.h"

#include <langinfo.h>
#include <locale.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>

#include "TextRules.h"

namespace DateTime {

namespace {

constexpr long kSecondsPerDay = 86400;

// The static lives inside the function, so it is constructed on first use, whatever the order in
// which other static objects start up.
std::function<Date()>& ClockOverride()
{
    static std::function<Date()> clock;
    return clock;
}

std::function<double()>& MonotonicOverride()
{
    static std::function<double()> clock;
    return clock;
}

// Days from 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
long DaysFromCivil(long y, int m, int d)
{
    // January and February count as months of the previous year, so a leap day falls at the very
    // end of the shifted year.
    y -= m <= 2;
    // Division in C++ rounds towards zero; taking 399 off first makes negative years round down,
    // which keeps yoe within 0 to 399.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    // March is month 0 here, and 153 days per five months reproduces the 31 and 30 day pattern. 1
    // January gives (153 * 10 + 2) / 5 = 306.
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in 400 years, and 719468 moves the zero point to 1970-01-01.
    // That date has era 4 and doe 135080, and 584388 + 135080 - 719468 is 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: it finds the 400-year era, the year in it and the day of a year
// starting in March, then shifts back to January years.
void CivilFromDays(long z, int& y, int& m, int& d)
{
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    // Takes the leap days out of doe before dividing by 365; without these terms the last days of
    // a year would slip into the next one.
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    // mp counts from March, so 0 to 9 are March to December and 10 and 11 are January and
    // February, which the next line puts in the following year.
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// Day 0 of a Date, 25569 days before 1970-01-01. Subtract it to turn a count from 1970 into a
// Date's day, add it to go back.
const long kEpochDays = DaysFromCivil(1899, 12, 30);

bool IsLeap(long y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// The month must be 1 to 12, because it indexes the table directly.
int DaysInMonth(long y, int m)
{
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (m == 2 && IsLeap(y)) ? 29 : kDays[m - 1];
}

// A date as its day number and the seconds of its time of day, rounded to the second. Days
// before 30 December 1899 count negative while their time of day still counts forward.
struct Split {
    long day;
    long seconds;
};

// Truncation, not rounding down, matches Compose: -1.25 is day -1 at 06:00, since the fraction is
// taken without its sign.
Split SplitDate(Date d)
{
    const double whole = std::trunc(d);
    const double fraction = std::fabs(d - whole);
    Split s{static_cast<long>(whole), std::lround(fraction * kSecondsPerDay)};
    // Rounding can reach a full 86400 seconds, as for 23:59:59.6. That is midnight of the next
    // day, so the day moves on and the seconds stay below 86400.
    if (s.seconds >= kSecondsPerDay) {
        s.day += 1;
        s.seconds -= kSecondsPerDay;
    }
    return s;
}

// Before day 0 the time is subtracted, so day -1 at 06:00 becomes -1.25 and SplitDate gets the
// same pair back. Expects seconds from 0 to 86399.
Date Compose(long day, long seconds)
{
    const double time = static_cast<double>(seconds) / kSecondsPerDay;
    return day >= 0 ? day + time : day - time;
}

// --- Regional settings ---------------------------------------------------------------

Regional UnitedStates() { return Regional{}; }

// Reads the order of the fields, the first separator and the padding of a D_FMT text.
void ReadDateFormat(std::string_view fmt, Regional& r)
{
    // One letter per field in order of appearance. "%d.%m.%Y" builds "DMY" and collects "." as the
    // separator.
    std::string order;
    std::string separator;
    bool collectingSeparator = false;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
        if (fmt[i] != '%') {
            if (collectingSeparator)
                separator += fmt[i];
            continue;
        }
        bool unpadded = false;
        // Steps over flags and modifiers between the percent sign and the field letter; "%-d" asks
        // for a day without a leading zero.
        while (i + 1 < fmt.size() && std::strchr("-_0^#EO", fmt[i + 1])) {
            unpadded = unpadded || fmt[i + 1] == '-';
            ++i;
        }
        if (i + 1 >= fmt.size())
            break;
        const char field = fmt[++i];
        char kind = 0;
        switch (field) {
        case 'd':
            kind = 'D';
            r.padDay = !unpadded;
            break;
        case 'e':
            kind = 'D';
            r.padDay = false;
            break;
        case 'm':
            kind = 'M';
            r.padMonth = !unpadded;
            break;
        case 'y':
        case 'Y':
        case 'C': kind = 'Y'; break;
        case 'F':
            order = "YMD";
            separator = "-";
            r.padDay = r.padMonth = true;
            break;
        case 'D':
            order = "MDY";
            separator = "/";
            r.padDay = r.padMonth = true;
            break;
        default: break;
        }
        // Only the first sighting of a field counts, and the literal text is collected just after
        // the first field. Text before it or after later fields is ignored.
        if (kind && order.find(kind) == std::string::npos) {
            order += kind;
            collectingSeparator = order.size() == 1;
        } else {
            collectingSeparator = false;
        }
        if (order.size() >= 3)
            break;
    }
    // An order that is neither of these two, or is incomplete, becomes month, day, year.
    if (order == "DMY")
        r.order = Regional::Order::DMY;
    else if (order == "YMD")
        r.order = Regional::Order::YMD;
    else
        r.order = Regional::Order::MDY;
    // ". " is reduced to "."; a separator made of blanks alone becomes one space, and a format
    // without separator gets "/".
    const std::string_view sep = TextRules::TrimBlanks(separator);
    r.dateSeparator = sep.empty() ? (separator.empty() ? "/" : " ") : std::string(sep);
}

// The plain C locales, US English and names the system cannot load end up with the default
// Regional. For others, fields the locale does not supply keep their defaults.
Regional LoadRegional(const std::string& name)
{
    if (name.empty() || name == "C" || name == "POSIX" || name.rfind("C.", 0) == 0 || name.rfind("en_US", 0) == 0)
        return UnitedStates();
    // The character set of the names belongs to LC_CTYPE: without it the names read as ASCII.
    locale_t loc = newlocale(LC_TIME_MASK | LC_CTYPE_MASK, name.c_str(), static_cast<locale_t>(nullptr));
    if (loc == static_cast<locale_t>(nullptr))
        return UnitedStates();
    Regional r;
    ReadDateFormat(nl_langinfo_l(D_FMT, loc), r);
    const std::string timeFormat = nl_langinfo_l(T_FMT, loc);
    // Skips the letters and flags of the time fields and takes the first other character, so
    // "%H.%M.%S" gives ".". With "%r" nothing is left and the default stays.
    if (const std::size_t at = timeFormat.find_first_not_of("%-_0EOHIlkMSTrp"); at != std::string::npos && timeFormat[at] != ' ')
        r.timeSeparator = std::string(1, timeFormat[at]);
    // Names are taken only in UTF-8. Otherwise the lists stay empty, which is why the lookups
    // below check their sizes before indexing.
    const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, loc), "UTF-8") == 0;
    if (utf8) {
        const std::string am = nl_langinfo_l(AM_STR, loc);
        const std::string pm = nl_langinfo_l(PM_STR, loc);
        // Many 24-hour locales define no designators. Both are replaced together or not at all, so
        // the pair stays consistent.
        if (!am.empty() && !pm.empty()) {
            r.am = am;
            r.pm = pm;
        }
        for (int i = 0; i < 12; ++i) {
            r.monthNames.emplace_back(nl_langinfo_l(static_cast<nl_item>(MON_1 + i), loc));
            r.monthAbbreviations.emplace_back(nl_langinfo_l(static_cast<nl_item>(ABMON_1 + i), loc));
        }
        for (int i = 0; i < 7; ++i) {
            r.dayNames.emplace_back(nl_langinfo_l(static_cast<nl_item>(DAY_1 + i), loc));
            r.dayAbbreviations.emplace_back(nl_langinfo_l(static_cast<nl_item>(ABDAY_1 + i), loc));
        }
    }
    // The strings from nl_langinfo_l belong to the locale object, so it may be freed only after
    // they have been copied into r.
    freelocale(loc);
    return r;
}

// The forced settings win while present. Otherwise `loaded` is used, valid for the locale named in
// `loadedFor`; `everLoaded` makes the first request load whatever the name is.
struct RegionalState {
    std::optional<Regional> forced;
    std::string loadedFor;
    Regional loaded = UnitedStates();
    bool everLoaded = false;
};

RegionalState& TheRegionalState()
{
    static RegionalState state;
    return state;
}

// --- Reading ---------------------------------------------------------------------------

constexpr const char* kEnglishMonths[] = {"january", "february", "march", "april", "may", "june",
                                          "july", "august", "september", "october", "november",
                                          "december"};
constexpr const char* kEnglishDays[] = {"sunday", "monday", "tuesday", "wednesday", "thursday",
                                        "friday", "saturday"};

// Dots at the end of a locale's abbreviation are dropped, because Tokenize delivers a typed dot as
// a token of its own: "janv" has to match "janv.". An empty name matches nothing.
bool SameWord(std::string_view word, std::string_view name)
{
    while (!name.empty() && name.back() == '.')
        name.remove_suffix(1);
    return !name.empty() && TextRules::EqualsNoCase(word, name);
}

// 1 to 12 for a month name or its abbreviation, else 0.
int MonthOfWord(std::string_view word, const Regional& r)
{
    // English names and their first three letters are accepted in all locales, next to the
    // locale's own names.
    for (int i = 0; i < 12; ++i) {
        const std::string_view english = kEnglishMonths[i];
        if (SameWord(word, english) || SameWord(word, english.substr(0, 3)))
            return i + 1;
        if (i < static_cast<int>(r.monthNames.size()) && SameWord(word, r.monthNames[i]))
            return i + 1;
        if (i < static_cast<int>(r.monthAbbreviations.size()) && SameWord(word, r.monthAbbreviations[i]))
            return i + 1;
    }
    // The four-letter short form is not covered by the three-letter rule above.
    if (SameWord(word, "sept"))
        return 9;
    return 0;
}

bool IsDayWord(std::string_view word, const Regional& r)
{
    for (int i = 0; i < 7; ++i) {
        const std::string_view english = kEnglishDays[i];
        if (SameWord(word, english) || SameWord(word, english.substr(0, 3)))
            return true;
        if (i < static_cast<int>(r.dayNames.size()) && SameWord(word, r.dayNames[i]))
            return true;
        if (i < static_cast<int>(r.dayAbbreviations.size()) && SameWord(word, r.dayAbbreviations[i]))
            return true;
    }
    return false;
}

// 1 for a morning designator, 2 for an afternoon one, else 0.
int DesignatorOfWord(std::string_view word, const Regional& r)
{
    if (SameWord(word, r.am) || SameWord(word, "AM") || SameWord(word, "A"))
        return 1;
    if (SameWord(word, r.pm) || SameWord(word, "PM") || SameWord(word, "P"))
        return 2;
    return 0;
}

// The text is a view into the string given to Tokenize, so that string must outlive the tokens.
// Its length matters later: it tells a two-digit year from a full one.
struct Token {
    enum Kind { Number,
                Word,
                Separator,
                Colon,
                Point } kind;
    std::string_view text;
    long value = 0;  // numbers
};

// Bytes from 0x80 up are parts of multi-byte UTF-8 characters; counting them as letters keeps a
// name such as "März" in one word.
bool IsWordByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80;
}

// Splits the text into numbers, words and separators; nothing when a character fits none.
std::optional<std::vector<Token>> Tokenize(std::string_view s, const Regional& r)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < s.size()) {
        const char c = s[i];
        const std::string_view rest = s.substr(i);
        std::size_t j = i + 1;
        if (c >= '0' && c <= '9') {
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j;
            // Nine digits at most, so the value fits even a 32-bit long.
            if (j - i > 9)
                return std::nullopt;
            Token t{Token::Number, s.substr(i, j - i)};
            for (char digit : t.text)
                t.value = t.value * 10 + (digit - '0');
            tokens.push_back(t);
        } else if (!r.timeSeparator.empty() && rest.substr(0, r.timeSeparator.size()) == r.timeSeparator) {
            j = i + r.timeSeparator.size();
            tokens.push_back({Token::Colon, s.substr(i, j - i)});
        } else if (c == ':') {
            tokens.push_back({Token::Colon, s.substr(i, 1)});
        } else if (c == '.') {
            tokens.push_back({Token::Point, s.substr(i, 1)});
        } else if (c == '/' || c == '-' || c == ',' || c == ' ' || c == '\t') {
            tokens.push_back({Token::Separator, s.substr(i, 1)});
        } else if (!r.dateSeparator.empty() && rest.substr(0, r.dateSeparator.size()) == r.dateSeparator) {
            j = i + r.dateSeparator.size();
            tokens.push_back({Token::Separator, s.substr(i, j - i)});
        } else if (IsWordByte(c)) {
            while (j < s.size() && IsWordByte(s[j]))
                ++j;
            tokens.push_back({Token::Word, s.substr(i, j - i)});
        } else {
            return std::nullopt;
        }
        i = j;
    }
    return tokens;
}

// Up to two digits are a short year: 49 is 2049 and 50 is 1950. The length decides, not the value,
// so "0049" stays 49 and ValidDate refuses it.
long YearOf(const Token& t)
{
    if (t.text.size() <= 2)
        return t.value < 50 ? 2000 + t.value : 1900 + t.value;
    return t.value;
}

// The month is checked before DaysInMonth is called, since that function indexes a table with it.
bool ValidDate(long y, long m, long d)
{
    return y >= 100 && y <= 9999 && m >= 1 && m <= 12 && d >= 1 && d <= DaysInMonth(y, static_cast<int>(m));
}

struct TimeOfDay {
    long seconds = 0;
    bool present = false;
};

// Reads "H:MM", "H:MM:SS" (seconds may carry a fraction, dropped) at tokens[at]; moves `at`
// past it. Nothing when the numbers are out of range.
std::optional<long> ReadClock(const std::vector<Token>& tokens, std::size_t& at, int designator)
{
    std::vector<long> parts;
    while (true) {
        if (at >= tokens.size() || tokens[at].kind != Token::Number || tokens[at].text.size() > 2)
            return std::nullopt;
        parts.push_back(tokens[at].value);
        ++at;
        // The separator is consumed only when a number follows. In "10:30:" it is left over, and
        // the caller refuses the text because `at` stops short.
        if (parts.size() < 3 && at + 1 < tokens.size() && tokens[at].kind == Token::Colon && tokens[at + 1].kind == Token::Number) {
            ++at;
            continue;
        }
        break;
    }
    // A lone number is no time of day.
    if (parts.size() < 2)
        return std::nullopt;
    if (parts.size() == 3 && at + 1 < tokens.size() && tokens[at].kind == Token::Point && tokens[at + 1].kind == Token::Number)
        at += 2;
    long hour = parts[0];
    const long minute = parts[1];
    const long second = parts.size() == 3 ? parts[2] : 0;
    if (minute > 59 || second > 59)
        return std::nullopt;
    if (designator) {
        if (hour > 12)
            return std::nullopt;
        // 12 counts as 0 before the afternoon's 12 hours are added: 12 AM is hour 0, 12 PM is 12
        // and 9 PM is 21.
        hour = (hour % 12) + (designator == 2 ? 12 : 0);
    } else if (hour > 23) {
        return std::nullopt;
    }
    return hour * 3600 + minute * 60 + second;
}

// Works in two passes: the loop sorts tokens into numbers, a month name, a weekday and a clock,
// and the code after it decides which number is which. A token that has no place makes the whole
// text refused.
std::optional<Date> ParseTokens(const std::vector<Token>& tokens, const Regional& r)
{
    std::vector<const Token*> numbers;
    int month = 0;
    TimeOfDay time;
    int designator = 0;
    bool weekdaySeen = false;
    // Where the time separator is no colon (a '.' in some settings), it may also stand between
    // the numbers of the date; it starts the time of day only once the date is complete.
    const auto startsClock = [&](const Token& mark) {
        return mark.kind == Token::Colon && (mark.text == ":" || numbers.size() >= (month ? 2u : 3u));
    };
    for (std::size_t i = 0; i < tokens.size();) {
        const Token& t = tokens[i];
        if (t.kind == Token::Separator || t.kind == Token::Point || (t.kind == Token::Colon && !startsClock(t))) {
            ++i;
            continue;
        }
        // The number branch below consumes a clock whole, so a clock separator met here has no
        // number before it to belong to, as in ":30".
        if (t.kind == Token::Colon)
            return std::nullopt;
        if (t.kind == Token::Word) {
            // Months are tried before weekdays, so a short form that could mean either is read as
            // the month if none was found yet.
            if (const int named = MonthOfWord(t.text, r); named && !month && !time.present) {
                month = named;
            } else if (IsDayWord(t.text, r) && !weekdaySeen && !time.present && numbers.empty() && !month) {
                weekdaySeen = true;
            } else if (const int des = DesignatorOfWord(t.text, r); des && !designator) {
                designator = des;
            } else {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        // A number followed by the time separator starts the time of day.
        if (i + 1 < tokens.size() && startsClock(tokens[i + 1])) {
            if (time.present)
                return std::nullopt;
            // Finds the end of the unbroken run of numbers and time marks. ReadClock must use up
            // exactly this run, so "10:30:15:20" is refused instead of losing its last part.
            std::size_t end = i;
            while (end < tokens.size() && (tokens[end].kind == Token::Number || tokens[end].kind == Token::Colon || tokens[end].kind == Token::Point))
                ++end;
            // A designator may follow the clock, after blanks.
            std::size_t word = end;
            while (word < tokens.size() && tokens[word].kind == Token::Separator && tokens[word].text == " ")
                ++word;
            // The designator is looked up before the clock is read because it changes the meaning
            // and the permitted range of the hour.
            const int trailing = word < tokens.size() && tokens[word].kind == Token::Word
                                     ? DesignatorOfWord(tokens[word].text, r)
                                     : 0;
            if (trailing && designator)
                return std::nullopt;
            if (trailing)
                designator = trailing;
            std::size_t at = i;
            const auto seconds = ReadClock(tokens, at, designator);
            if (!seconds || at != end)
                return std::nullopt;
            time = {*seconds, true};
            // Continues behind the designator, which would otherwise be met a second time as a
            // word.
            i = trailing ? word + 1 : end;
            continue;
        }
        if (time.present)
            return std::nullopt;  // a date after the time of day
        numbers.push_back(&t);
        ++i;
    }
    // "5 May 2024 PM" is refused, as there is no hour for the designator to apply to.
    if (designator && !time.present)
        return std::nullopt;

    const Token* yearToken = nullptr;
    const Token* monthToken = nullptr;
    const Token* dayToken = nullptr;
    if (month) {
        if (numbers.size() != 2)
            return std::nullopt;
        const Token& a = *numbers[0];
        const Token& b = *numbers[1];
        // With a named month the other numbers are day and year, the day first by default. "2024
        // May 5" is recognised by length and "75 May 12" by 75 being too large for a day.
        const bool yearFirst = a.text.size() >= 3 || (a.value > 31 && b.value <= 31);
        yearToken = yearFirst ? &a : &b;
        dayToken = yearFirst ? &b : &a;
    } else {
        if (numbers.size() != 3)
            return std::nullopt;
        const Token& a = *numbers[0];
        const Token& b = *numbers[1];
        const Token& c = *numbers[2];
        // A first number of three or more digits is the year in all locales, so "2024-03-05" reads
        // the same everywhere. In a year-first locale "05/03/2024" cannot start with the year and
        // is read as month, day, year.
        if (a.text.size() >= 3 || (r.order == Regional::Order::YMD && c.text.size() <= 2))
            yearToken = &a, monthToken = &b, dayToken = &c;
        else if (r.order == Regional::Order::DMY)
            dayToken = &a, monthToken = &b, yearToken = &c;
        else
            monthToken = &a, dayToken = &b, yearToken = &c;
        if (monthToken->text.size() > 2)
            return std::nullopt;
    }
    if (dayToken->text.size() > 2)
        return std::nullopt;
    const long y = YearOf(*yearToken);
    // In month-first order "25/12/2024" gives month 25 and day 12 here; the exchange below makes
    // it 25 December. "13/13/2024" is not exchanged and fails the check.
    long m = monthToken ? monthToken->value : month;
    long d = dayToken->value;
    // The day comes first when the month would exceed 12.
    if (!month && m > 12 && d <= 12)
        std::swap(m, d);
    if (!ValidDate(y, m, d))
        return std::nullopt;
    // DaysFromCivil counts from 1970, so the epoch is subtracted to get a Date's day. A text
    // without a clock means midnight.
    return Compose(DaysFromCivil(y, static_cast<int>(m), static_cast<int>(d)) - kEpochDays,
                   time.present ? time.seconds : 0);
}

std::string TwoDigits(long n)
{
    std::string s = std::to_string(n);
    return n < 10 ? "0" + s : s;
}

std::string Padded(long n, bool pad) { return pad ? TwoDigits(n) : std::to_string(n); }

// Fills up with zeros, 987 becoming "0987"; longer years are left whole.
std::string FourDigitYear(long y)
{
    std::string s = std::to_string(y);
    return std::string(s.size() < 4 ? 4 - s.size() : 0, '0') + s;
}

}  // namespace

Date Now()
{
    // An empty function tests false, so passing one to SetClockForTests brings the system clock
    // back.
    if (const auto& clock = ClockOverride())
        return clock();
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm local{};
    localtime_r(&ts.tv_sec, &local);
    // tm_year counts from 1900 and tm_mon from 0. Fractions of a second are dropped, and a leap
    // second of 60 carries over in FromParts.
    return FromParts(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                     local.tm_sec);
}

Date Today() { return Compose(SplitDate(Now()).day, 0); }

void SetClockForTests(std::function<Date()> now) { ClockOverride() = std::move(now); }

double MonotonicSeconds()
{
    if (const auto& clock = MonotonicOverride())
        return clock();
    // The steady clock does not follow changes of the system time. Its starting point is
    // unspecified, so only differences between two readings mean something.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void SetMonotonicClockForTests(std::function<double()> seconds) { MonotonicOverride() = std::move(seconds); }

Date FromParts(int year, int month, int day, int hour, int minute, int second)
{
    // Months outside 1 to 12 carry into the year, so callers may step by months freely.
    long months = static_cast<long>(year) * 12 + (month - 1);
    // Rounds down for negative totals too. Month 0 of 2024 gives 24287 months, hence year 2023 and
    // month 12.
    const long y = months >= 0 ? months / 12 : (months - 11) / 12;
    const int m = static_cast<int>(months - y * 12) + 1;
    // Counting from the first of the month lets the day overflow: day 0 is the last day of the
    // month before, and 31 February 2024 is 2 March.
    const long days = DaysFromCivil(y, m, 1) + (day - 1) - kEpochDays;
    const long seconds = static_cast<long>(hour) * 3600 + static_cast<long>(minute) * 60 + second;
    // Rounds down as well, so second -1 gives one day less and 86399 seconds, keeping the range
    // Compose expects.
    const long extraDays = seconds >= 0 ? seconds / kSecondsPerDay : (seconds - kSecondsPerDay + 1) / kSecondsPerDay;
    return Compose(days + extraDays, seconds - extraDays * kSecondsPerDay);
}

// Date and time come from the same split, so a time that rounds up to midnight also shows the next
// day's date.
Parts ToParts(Date d)
{
    const Split s = SplitDate(d);
    Parts p{};
    CivilFromDays(s.day + kEpochDays, p.year, p.month, p.day);
    p.hour = static_cast<int>(s.seconds / 3600);
    p.minute = static_cast<int>(s.seconds / 60 % 60);
    p.second = static_cast<int>(s.seconds % 60);
    return p;
}

// The day after rounding to the second, not the plain truncated number: 23:59:59.6 already counts
// as the next day.
long WholeDay(Date d) { return SplitDate(d).day; }

// Plain addition would go wrong across day 0: -1.25 is 06:00, but -1.25 + 2 = 0.75 is 18:00.
// Splitting first gives day 1 at 06:00, which is 1.25.
Date AddDays(Date d, long days)
{
    const Split s = SplitDate(d);
    return Compose(s.day + days, s.seconds);
}

Date AddMonths(Date d, long months)
{
    const Parts p = ToParts(d);
    long total = static_cast<long>(p.year) * 12 + (p.month - 1) + months;
    const long y = total >= 0 ? total / 12 : (total - 11) / 12;
    const int m = static_cast<int>(total - y * 12) + 1;
    // The day is cut to the length of the target month, where FromParts would carry it over. 31
    // January 2024 plus one month is 29 February, and going back a month gives 29 January.
    const int day = std::min(p.day, DaysInMonth(y, m));
    return Compose(DaysFromCivil(y, m, day) - kEpochDays, SplitDate(d).seconds);
}

std::optional<Date> Parse(std::string_view text)
{
    // An own copy, because the tokens point into it and the ISO 'T' is overwritten in place.
    std::string s(TextRules::TrimBlanks(text));
    if (s.empty())
        return std::nullopt;
    // ISO 8601 joins date and time with a 'T'.
    if (s.size() > 11 && s[10] == 'T' && s[4] == '-' && s[7] == '-')
        s[10] = ' ';
    const Regional& r = CurrentRegional();
    const auto tokens = Tokenize(s, r);
    if (!tokens)
        return std::nullopt;
    return ParseTokens(*tokens, r);
}

// Independent of the locale: the four-digit year in front makes Parse read it as year, month, day
// everywhere. The time is left out at midnight, which Parse supplies by default.
std::string ToStorageText(Date d)
{
    const Parts p = ToParts(d);
    std::string out = FourDigitYear(p.year) + "-" + TwoDigits(p.month) + "-" + TwoDigits(p.day);
    if (p.hour || p.minute || p.second)
        out += " " + TwoDigits(p.hour) + ":" + TwoDigits(p.minute) + ":" + TwoDigits(p.second);
    return out;
}

std::string FormatShortDate(Date d)
{
    const Regional& r = CurrentRegional();
    const Parts p = ToParts(d);
    const std::string day = Padded(p.day, r.padDay);
    const std::string month = Padded(p.month, r.padMonth);
    const std::string year = FourDigitYear(p.year);
    const std::string& sep = r.dateSeparator;
    switch (r.order) {
    case Regional::Order::DMY: return day + sep + month + sep + year;
    case Regional::Order::YMD: return year + sep + month + sep + day;
    case Regional::Order::MDY: break;
    }
    return month + sep + day + sep + year;
}

std::string FormatHMMAMPM(Date d)
{
    const Regional& r = CurrentRegional();
    const Parts p = ToParts(d);
    // Hours 0 and 12 both show as 12, while 13 shows as 1; the designator tells them apart.
    const int hour12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    return std::to_string(hour12) + r.timeSeparator + TwoDigits(p.minute) + " " + (p.hour < 12 ? r.am : r.pm);
}

// The reference points into shared state, so a later call after a locale change can overwrite what
// it refers to. Copy the settings to keep them longer.
const Regional& CurrentRegional()
{
    RegionalState& state = TheRegionalState();
    if (state.forced)
        return *state.forced;
    // With a null pointer setlocale only reports the current locale and changes nothing.
    const char* current = setlocale(LC_TIME, nullptr);
    const std::string name = current ? current : "C";
    // Comparing names picks up a changed locale on the next call without loading its data each
    // time.
    if (!state.everLoaded || name != state.loadedFor) {
        state.loaded = LoadRegional(name);
        state.loadedFor = name;
        state.everLoaded = true;
    }
    return state.loaded;
}

// An empty name ends the override, and an unknown one forces the default settings through
// LoadRegional's fallback.
void SetLocaleForTests(const std::string& localeName)
{
    RegionalState& state = TheRegionalState();
    if (localeName.empty())
        state.forced.reset();
    else
        state.forced = LoadRegional(localeName);
}

// Passing no value ends the override, so the next request follows the program's locale again.
void SetRegionalForTests(std::optional<Regional> regional) { TheRegionalState().forced = std::move(regional); }

}  // namespace DateTime
