/*
 * Pins down how dates are counted, read and displayed under fixed regional settings, so that
 * results do not hang on the machine's locale. The Dates fixture installs default settings before
 * each test and drops the override afterwards; a test that needs other settings or a fixed clock
 * installs them itself. Most parsing checks pass through Show, which turns a result into storage
 * text or a marker for "no date". The settings and clocks are shared state that outlives a single
 * call, so whatever a test replaces has to be put back.
 */
#include <gtest/gtest.h>

#include <locale.h>

#include <array>
#include <optional>
#include <string>

#include "DateTime.h"
#include "MMain.h"

using DateTime::Date;
using DateTime::FromParts;
using DateTime::Parse;
using DateTime::Regional;

namespace {

Regional German()
{
    Regional r;
    r.order = Regional::Order::DMY;
    r.dateSeparator = ".";
    r.padDay = r.padMonth = true;
    // The names are UTF-8 bytes. The escape \xA4 ends at the following 'r' because that is no hex
    // digit; a letter from a to f there would be swallowed into the escape.
    r.monthNames = {"Januar", "Februar", "M\xC3\xA4rz", "April", "Mai", "Juni", "Juli", "August",
                    "September", "Oktober", "November", "Dezember"};
    r.monthAbbreviations = {"Jan", "Feb", "M\xC3\xA4r", "Apr", "Mai", "Jun", "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    r.dayNames = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", "Samstag"};
    r.dayAbbreviations = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
    return r;
}

Regional Swedish()
{
    // Only order, separator and padding differ from the defaults. Month and day names are left
    // alone, as the tests use these settings with numeric dates only.
    Regional r;
    r.order = Regional::Order::YMD;
    r.dateSeparator = "-";
    r.padDay = r.padMonth = true;
    return r;
}

// Day, month and time of day all separated by '.'.
Regional Finnish()
{
    Regional r;
    r.order = Regional::Order::DMY;
    r.dateSeparator = ".";
    r.timeSeparator = ".";
    return r;
}

class Dates : public ::testing::Test {
protected:
    void SetUp() override { DateTime::SetRegionalForTests(Regional{}); }
    // GoogleTest runs this even after a failed fatal assertion, so a test may install settings or
    // a clock and leave the clean-up to the fixture. Passing nullopt makes the process locale
    // count again.
    void TearDown() override
    {
        DateTime::SetRegionalForTests(std::nullopt);
        DateTime::SetClockForTests(nullptr);
    }
};

// Lets one string comparison cover both the value and its absence, and a failure prints a readable
// date instead of a day number.
std::string Show(std::optional<Date> d)
{
    return d ? DateTime::ToStorageText(*d) : std::string("(no date)");
}

TEST_F(Dates, AutomationDayNumbers)
{
    // Whole numbers count days from 30 December 1899, and the fraction is the time of day: 18:00
    // is 18/24, hence .75.
    EXPECT_EQ(FromParts(1899, 12, 30), 0.0);
    EXPECT_EQ(FromParts(1900, 1, 1), 2.0);
    EXPECT_EQ(FromParts(2026, 12, 18), 46374.0);
    EXPECT_DOUBLE_EQ(FromParts(2026, 12, 18, 18, 0, 0), 46374.75);
    // The sign belongs to the day, not the time: day -1 with 6/24 of a day gives -1.25. Plain
    // addition would give -0.75.
    EXPECT_DOUBLE_EQ(FromParts(1899, 12, 29, 6, 0, 0), -1.25) << "before the epoch the time still counts forward";
    // 86399/86400 has no exact binary form, so the last second of a leap day shows whether
    // splitting the number loses a second to rounding.
    const DateTime::Parts p = DateTime::ToParts(FromParts(2024, 2, 29, 23, 59, 59));
    EXPECT_EQ((std::array{p.year, p.month, p.day, p.hour, p.minute, p.second}),
              (std::array{2024, 2, 29, 23, 59, 59}));
    EXPECT_EQ(DateTime::WholeDay(46374.999), 46374);
    // The value is 1e-10 of a day, about 9 microseconds, short of midnight. The .999 above is some
    // 86 seconds short and stays on its day.
    EXPECT_EQ(DateTime::WholeDay(46374.9999999999), 46375) << "a time that rounds to midnight is the next day";
}

TEST_F(Dates, MonthStepsKeepTheDayOrFallBackToTheLastDay)
{
    struct Case {
        Date from;
        long months;
        Date expected;
    };
    // The -13 case crosses two year boundaries: twelve months back from January 2026 is January
    // 2025, one more is December 2024.
    const Case cases[] = {
        {FromParts(2026, 1, 31), 1, FromParts(2026, 2, 28)},
        {FromParts(2024, 1, 31), 1, FromParts(2024, 2, 29)},
        {FromParts(2026, 3, 31), -1, FromParts(2026, 2, 28)},
        {FromParts(2026, 12, 15, 10, 30, 0), 1, FromParts(2027, 1, 15, 10, 30, 0)},
        {FromParts(2026, 1, 15), -13, FromParts(2024, 12, 15)},
        {FromParts(2028, 2, 29), 12, FromParts(2029, 2, 28)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(DateTime::AddMonths(c.from, c.months)), Show(c.expected)) << Show(c.from) << " + " << c.months;
    EXPECT_EQ(DateTime::AddDays(FromParts(2026, 12, 31, 8, 0, 0), 1), FromParts(2027, 1, 1, 8, 0, 0));
}

TEST_F(Dates, ReadsTheAcceptedFormsInUnitedStatesSettings)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Two-digit years split between 49 and 50: 49 reads as 2049, 50 as 1950. With a designator, 12
    // AM is hour 0 and 12 PM is hour 12.
    const Case cases[] = {
        {"2026-12-18", "2026-12-18"},
        {"2026-12-18 15:07:00", "2026-12-18 15:07:00"},
        {"2026-12-18T15:07", "2026-12-18 15:07:00"},
        {"12/18/2026", "2026-12-18"},
        {"  12/18/2026  ", "2026-12-18"},
        {"12/18/2026 3:07 PM", "2026-12-18 15:07:00"},
        {"12/18/2026 3:07:09 pm", "2026-12-18 15:07:09"},
        {"12/18/2026 15:07", "2026-12-18 15:07:00"},
        {"12/18/2026 12:30 AM", "2026-12-18 00:30:00"},
        {"12/18/2026 12:30 PM", "2026-12-18 12:30:00"},
        {"1/2/26", "2026-01-02"},
        {"1/2/49", "2049-01-02"},
        {"1/2/50", "1950-01-02"},
        {"1/2/99", "1999-01-02"},
        {"18/12/2026", "2026-12-18"},  // the day first when the month would exceed 12
        {"12-18-2026", "2026-12-18"},
        {"12 18 2026", "2026-12-18"},
        {"Dec 18, 2026", "2026-12-18"},
        {"December 18, 2026 3:07 PM", "2026-12-18 15:07:00"},
        {"18 December 2026", "2026-12-18"},
        {"Friday, December 18, 2026", "2026-12-18"},
        {"Fri 18 Dec 2026", "2026-12-18"},
        {"2026/12/18", "2026-12-18"},
        {"2/29/2024", "2024-02-29"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Show(Parse(c.text)), c.expected) << "reading \"" << c.text << "\"";
}

TEST_F(Dates, RejectsImpossibleDatesAndOtherText)
{
    // Each entry breaks one rule while looking close to a date: 13/13 fits neither order, 13:00 PM
    // mixes a 24-hour value with a designator, and a time may not come before its date.
    const char* const rejected[] = {
        "",
        "never",
        "2/30/2026",
        "2/29/2026",
        "13/13/2026",
        "12/18/2026 25:00",
        "12/18/2026 3:60",
        "12/18/2026 13:00 PM",
        "12/18/2026 3:07:60",
        "12/18",
        "2026",
        "15:07",
        "12/18/2026 x",
        "Smarch 18, 2026",
        "12/18/2026 3:07 PM PM",
        "1.5",
        "0/10/2026",
        "12/0/2026",
        "12/18/20261",
        "12/18/2026 3:07 4:08",
        "3:07 PM 12/18/2026",
        "12//18/2026x",
    };
    for (const char* text : rejected)
        EXPECT_EQ(Show(Parse(text)), "(no date)") << "\"" << text << "\" is no date";
}

TEST_F(Dates, RegionalOrderAndSeparatorFollowTheSettings)
{
    DateTime::SetRegionalForTests(German());
    EXPECT_EQ(Show(Parse("18.12.2026")), "2026-12-18");
    // Both numbers could be a month, so only the configured order decides: day first gives 3
    // April, where month first would give 4 March.
    EXPECT_EQ(Show(Parse("03.04.2026 15:07:00")), "2026-04-03 15:07:00");
    EXPECT_EQ(Show(Parse("12.18.2026")), "2026-12-18") << "month first when the day cannot be one";
    EXPECT_EQ(Show(Parse("18. Dezember 2026")), "2026-12-18");
    EXPECT_EQ(Show(Parse("Freitag, 18. Dez 2026")), "2026-12-18");
    EXPECT_EQ(Show(Parse("3. M\xC3\xA4rz 2026")), "2026-03-03");
    EXPECT_EQ(Show(Parse("2026-12-18 15:07:00")), "2026-12-18 15:07:00") << "ISO reads in every setting";
    const Date d = FromParts(2026, 4, 3, 15, 7, 0);
    EXPECT_EQ(DateTime::FormatShortDate(d), "03.04.2026");
    EXPECT_EQ(DateTime::FormatHMMAMPM(d), "3:07 PM") << "a 24-hour setting without designators shows AM/PM";

    DateTime::SetRegionalForTests(Swedish());
    // With the year first, 26 is the two-digit year and 18 the day.
    EXPECT_EQ(Show(Parse("26-12-18")), "2026-12-18");
    EXPECT_EQ(DateTime::FormatShortDate(d), "2026-04-03");
}

TEST_F(Dates, DisplayFormsInUnitedStatesSettings)
{
    struct Case {
        Date date;
        const char* shortDate;
        const char* hmm;
        const char* storage;
    };
    // The last case is literally the year 26: FromParts does not move it to 2026, and the short
    // form pads it to four digits.
    const Case cases[] = {
        {FromParts(2026, 12, 18, 15, 7, 0), "12/18/2026", "3:07 PM", "2026-12-18 15:07:00"},
        {FromParts(2026, 1, 5, 0, 30, 0), "1/5/2026", "12:30 AM", "2026-01-05 00:30:00"},
        {FromParts(2026, 1, 5, 12, 0, 0), "1/5/2026", "12:00 PM", "2026-01-05 12:00:00"},
        {FromParts(26, 7, 4), "7/4/0026", "12:00 AM", "0026-07-04"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DateTime::FormatShortDate(c.date), c.shortDate);
        EXPECT_EQ(DateTime::FormatHMMAMPM(c.date), c.hmm);
        EXPECT_EQ(DateTime::ToStorageText(c.date), c.storage) << "midnight stores the date only";
    }
}

TEST_F(Dates, EveryWrittenFormReadsBack)
{
    // Day 9 and month 3 could be swapped without making an impossible date, so a wrong order shows
    // up as another date.
    const Date d = FromParts(2027, 3, 9, 9, 5, 7);
    for (const Regional& r : {Regional{}, German(), Swedish(), Finnish()}) {
        DateTime::SetRegionalForTests(r);
        EXPECT_EQ(Parse(DateTime::ToStorageText(d)), d);
        EXPECT_EQ(Parse(DateTime::FormatShortDate(d)), FromParts(2027, 3, 9)) << DateTime::FormatShortDate(d);
        // The last-visit display form, which the reminder state reads back.
        const std::string shown = DateTime::FormatShortDate(d) + " " + DateTime::FormatHMMAMPM(d);
        // The display form has no seconds, so 9:05:07 comes back as 9:05:00.
        EXPECT_EQ(Parse(shown), FromParts(2027, 3, 9, 9, 5, 0)) << shown;
    }
    DateTime::SetRegionalForTests(Finnish());
    // One character separates both the date and the time here, so the space has to tell 9.3.2027
    // from 9.05.
    EXPECT_EQ(Show(Parse("9.3.2027 9.05")), "2027-03-09 09:05:00");
    EXPECT_EQ(Show(Parse("9.3")), "(no date)") << "a date needs its year";
}

TEST_F(Dates, ToDateGivesTodayAtMidnightForNoDate)
{
    // The fixed time is in the afternoon, so the checks below also prove that the time is cut off
    // for today, yet kept for text that does hold a date.
    DateTime::SetClockForTests([] { return FromParts(2026, 12, 18, 15, 7, 0); });
    EXPECT_EQ(MMain::ToDate("never"), FromParts(2026, 12, 18));
    EXPECT_EQ(DateTime::Today(), FromParts(2026, 12, 18));
    EXPECT_EQ(MMain::ToDate("12/1/2026 3:07 PM"), FromParts(2026, 12, 1, 15, 7, 0));
}

TEST_F(Dates, ProcessLocaleCountsAsUnitedStatesWhenItIsC)
{
    // The fixture's override has to go first, otherwise it would answer in place of the process
    // locale.
    DateTime::SetRegionalForTests(std::nullopt);
    setlocale(LC_TIME, "C");
    EXPECT_EQ(DateTime::FormatShortDate(FromParts(2026, 12, 8)), "12/8/2026");
    DateTime::SetLocaleForTests("xx_NOWHERE.UTF-8");
    EXPECT_EQ(DateTime::FormatShortDate(FromParts(2026, 12, 8)), "12/8/2026") << "an unknown locale is US English";
    DateTime::SetLocaleForTests("");
}

TEST_F(Dates, InstalledLocalesAreRead)
{
    // Created only to learn whether the locale is installed, and freed at once. The skip comes
    // before any setting is changed, so it leaves nothing to undo.
    const locale_t german = newlocale(LC_TIME_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (!german)
        GTEST_SKIP() << "de_DE.UTF-8 is not installed";
    freelocale(german);
    DateTime::SetLocaleForTests("de_DE.UTF-8");
    EXPECT_EQ(DateTime::FormatShortDate(FromParts(2026, 4, 3)), "03.04.2026");
    EXPECT_EQ(Show(Parse("18. Dezember 2026")), "2026-12-18") << "month names of the locale";
    EXPECT_EQ(Show(Parse("Freitag, 18. Dez 2026")), "2026-12-18");
    const Date visit = FromParts(2026, 12, 18, 15, 7);
    // Checks only the way back, not the displayed text, so it holds whatever time designators the
    // installed locale has.
    EXPECT_EQ(Show(Parse(DateTime::FormatShortDate(visit) + " " + DateTime::FormatHMMAMPM(visit))),
              "2026-12-18 15:07:00")
        << "the last-visit text reads back as its date";
    DateTime::SetLocaleForTests("");
}

TEST(MonotonicClock, CanBeReplaced)
{
    // Two readings may be equal, hence "greater or equal". This test does not use the fixture, so
    // it has to remove its replacement clock itself.
    const double before = DateTime::MonotonicSeconds();
    EXPECT_GE(DateTime::MonotonicSeconds(), before);
    DateTime::SetMonotonicClockForTests([] { return 42.5; });
    EXPECT_EQ(DateTime::MonotonicSeconds(), 42.5);
    DateTime::SetMonotonicClockForTests(nullptr);
    EXPECT_GE(DateTime::MonotonicSeconds(), before);
}

}  // namespace
