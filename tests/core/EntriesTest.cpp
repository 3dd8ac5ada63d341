// The entry log: what a day's entries write, what the list and History read from it, and which
// page addresses belong to a shortcut.
#include <gtest/gtest.h>

#include "DateTime.h"
#include "Entries.h"
#include "MGeneric.h"
#include "ShortcutsFile.h"
#include "support/TestSupport.h"

namespace {

class EntriesTest : public ::testing::Test {
protected:
    ~EntriesTest() override { DateTime::SetClockForTests(nullptr); }
    testsupport::TempDir dir;
    const std::string log = dir / "zEntries.ini";
};

// The day as a whole number, so that tests can count with it, as in today - 40.
long Day(int y, int m, int d) { return DateTime::WholeDay(DateTime::FromParts(y, m, d)); }

}  // namespace

TEST_F(EntriesTest, TheFirstEntryOfADayIsKeptAndMidnightStartsAnother)
{
    // Record returns true when it wrote an entry. The later call on the same day returns false and
    // leaves the first time in the file.
    EXPECT_TRUE(Entries::Record(log, 12, DateTime::FromParts(2027, 1, 3, 14, 3, 22)));
    EXPECT_FALSE(Entries::Record(log, 12, DateTime::FromParts(2027, 1, 3, 18, 0, 0))) << "a later entry the same day";
    EXPECT_TRUE(Entries::Record(log, 3, DateTime::FromParts(2027, 1, 3, 23, 59, 59)));
    EXPECT_TRUE(Entries::Record(log, 3, DateTime::FromParts(2027, 1, 4, 0, 0, 1)));
    // One section for each day, and in it one key for each shortcut with the time of its entry.
    EXPECT_EQ(testsupport::ReadFile(log),
              "[2027-01-03]\r\nShortcut12=14:03:22\r\nShortcut3=23:59:59\r\n[2027-01-04]\r\nShortcut3=00:00:01\r\n");

    const Entries::Log read = Entries::Log::Read(log);
    const std::vector<Entries::Entry> expected = {
        {Day(2027, 1, 4), 3, 1}, {Day(2027, 1, 3), 3, 86399}, {Day(2027, 1, 3), 12, 14 * 3600 + 3 * 60 + 22}};
    EXPECT_EQ(read.entries(), expected) << "newest first";
    EXPECT_EQ(read.Of(3).count, 2);
    EXPECT_EQ(read.Of(3).lastDay, Day(2027, 1, 4));
    EXPECT_EQ(read.Of(12).lastSecond, 14 * 3600 + 3 * 60 + 22);
    EXPECT_EQ(read.Of(99).count, 0);
    // A run counts calendar days, not spans of 24 hours, so two entries two seconds apart make a
    // run of 2.
    EXPECT_EQ(read.LongestRun(3), 2) << "23:59:59 and 00:00:01 are two days in a row";
}

TEST_F(EntriesTest, ARemovedShortcutsEntriesStay)
{
    const std::string shortcuts = dir / "zShortcuts.ini";
    Shortcuts::SaveShortcut(shortcuts, 1, {"Win", "http://a.example/c", "1", "", "", "", "", ""});
    // The log lies beside its list, under the same leading letter.
    EXPECT_EQ(Entries::FileFor(shortcuts), log);
    Entries::Record(log, 1, DateTime::FromParts(2027, 1, 3, 9, 0, 0));
    Shortcuts::RemoveShortcut(shortcuts, 1);
    // The log is written once more after the removal, which must not drop what is recorded for
    // number 1.
    Entries::Record(log, 2, DateTime::FromParts(2027, 1, 3, 9, 5, 0));
    EXPECT_EQ(Entries::Log::Read(log).Of(1).count, 1);
}

TEST_F(EntriesTest, ANewShortcutDoesNotTakeTheSlotOfARemovedOneWithEntries)
{
    const std::string shortcuts = dir / "zShortcuts.ini";
    Shortcuts::SaveShortcut(shortcuts, 1, {"Old", "http://old.example/", "1", "", "", "", "", ""});
    Shortcuts::SaveShortcut(shortcuts, 2, {"Plain", "http://plain.example/", "1", "", "", "", "", ""});
    Shortcuts::SaveShortcut(shortcuts, 3, {"Kept", "http://kept.example/", "1", "", "", "", "", ""});
    // Slots 1 and 2 both become free, but only 1 has an entry. The log knows shortcuts by number
    // alone, so a new contest in slot 1 would inherit the old one's entries.
    Entries::Record(log, 1, DateTime::FromParts(2027, 1, 3, 9, 0, 0));
    Shortcuts::RemoveShortcut(shortcuts, 1);
    Shortcuts::RemoveShortcut(shortcuts, 2);
    EXPECT_EQ(Shortcuts::FirstFreeNumber(shortcuts), 2) << "slot 1 holds the removed contest's entries";

    // A copy from another profile takes the first slot without entries as well.
    const std::string other = dir / "vShortcuts.ini";
    Shortcuts::SaveShortcut(other, 1, {"Copied", "http://copied.example/", "1", "", "", "", "", ""});
    ASSERT_TRUE(Shortcuts::CopyShortcut(other, 1, shortcuts));
    // The copy goes to slot 2 under the same rule, and slot 1 stays empty.
    EXPECT_EQ(MGeneric::ReadINI("Shortcut2", "Title", "", shortcuts), "Copied");
    EXPECT_EQ(MGeneric::ReadINI("Shortcut1", "Title", "", shortcuts), "");
}

TEST_F(EntriesTest, HandEditedKeysThatDoNotReadAreLeftOut)
{
    testsupport::WriteFile(log, "[2027-01-03]\nShortcut1=09:00:00\nshortcut2 = 10:00:00\nShortcut3=25:00:00\n"
                                "Shortcutx=09:00:00\nShortcut-4=09:00:00\nOther=09:00:00\n"
                                "[2027-02-30]\nShortcut1=09:00:00\n[yesterday]\nShortcut1=09:00:00\n"
                                "[2027-01-03]\nShortcut5=09:00:00\n");
    const Entries::Log read = Entries::Log::Read(log);
    // Only two keys read: Shortcut1, and shortcut2 despite its small letter and the blanks around
    // the equals sign. Left out are an hour of 25, numbers that are no positive number, another
    // key, a 30th of February and a section that is no date. Shortcut5 is left out because its
    // section repeats an earlier one.
    EXPECT_EQ(read.Numbers(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(read.entries().size(), 2u);
    // A log that does not exist reads as an empty one.
    EXPECT_TRUE(Entries::Log::Read(dir / "missing.ini").empty());
}

TEST(EntriesLog, CountsRunsAndDailyTotals)
{
    const long today = Day(2027, 1, 31);
    std::vector<Entries::Entry> entries;
    // Shortcut 1: every day of January but the 20th; shortcut 2: today and 40 days ago.
    for (int d = 1; d <= 31; ++d)
        if (d != 20)
            entries.push_back({Day(2027, 1, d), 1, 3600});
    entries.push_back({today, 2, 7200});
    entries.push_back({today - 40, 2, 7200});
    entries.push_back({today + 1, 2, 7200});  // a clock set back: tomorrow's entry
    const Entries::Log log = Entries::Log::FromEntries(entries);
    // The window includes today, so seven days run from the 25th to the 31st.
    EXPECT_EQ(log.CountInLast(1, today, 7), 7);
    EXPECT_EQ(log.CountInLast(1, today, 30), 29) << "the 2nd to the 31st without the 20th";
    // Of shortcut 2's three entries only today's counts: one is 40 days old and the other lies
    // after today.
    EXPECT_EQ(log.CountInLast(2, today, 30), 1);
    // The gap on the 20th splits the month into the 1st to the 19th, 19 days, and the 21st to the
    // 31st, 11 days.
    EXPECT_EQ(log.LongestRun(1), 19);
    EXPECT_EQ(log.LongestRun(2), 2) << "today and tomorrow";
    EXPECT_TRUE(log.EnteredOn(1, today));
    EXPECT_FALSE(log.EnteredOn(1, Day(2027, 1, 20)));
    // One total for each day, oldest first, with today last. Index 29 is the 31st, so 29 - 11 = 18
    // is the 20th, and index 0 is the 2nd. Tomorrow's entry is in none of them.
    const std::vector<int> totals = log.DailyTotals(today, 30);
    ASSERT_EQ(totals.size(), 30u);
    EXPECT_EQ(totals.back(), 2);
    EXPECT_EQ(totals[30 - 1 - 11], 0) << "the 20th";
    EXPECT_EQ(totals.front(), 1);
}

TEST(EntriesTexts, DaysAndTimesReadOnlyInTheirOwnForm)
{
    EXPECT_EQ(Entries::DayText(Day(2027, 1, 3)), "2027-01-03");
    EXPECT_EQ(Entries::ReadDay("2027-01-03"), Day(2027, 1, 3));
    // Some of these have the wrong shape. Others are shaped well but name no day: 2027 is no leap
    // year, and there is no month 13.
    for (const char* text : {"2027-1-03", "2027-02-29", "2027-13-01", "27-01-03", "2027/01/03", ""})
        EXPECT_FALSE(Entries::ReadDay(text)) << text;
    EXPECT_EQ(Entries::TimeText(86399), "23:59:59");
    EXPECT_EQ(Entries::ReadTime("00:00:01"), 1);
    // The hour needs two digits and ends at 23, the seconds may not be missing, and nothing may
    // follow them.
    for (const char* text : {"24:00:00", "9:00:00", "09:60:00", "09:00", "09:00:00 PM"})
        EXPECT_FALSE(Entries::ReadTime(text)) << text;
}

TEST(EntriesAddresses, APageBelongsToTheShortcutOfItsAddress)
{
    // A page belongs when its address is the shortcut's, apart from case and outer blanks, or goes
    // on from it with a query, a further parameter or a fragment. A shared beginning is not
    // enough: id=12 starts with id=1, and contest2 with contest, yet both are other pages. An
    // empty shortcut address matches no page.
    const struct {
        const char* shortcut;
        const char* page;
        bool same;
    } cases[] = {
        {"http://a.example/contest", "http://a.example/contest", true},
        {"http://a.example/contest", "HTTP://A.EXAMPLE/Contest", true},
        {" http://a.example/contest ", "http://a.example/contest", true},
        {"http://a.example/contest", "http://a.example/contest?step=2", true},
        {"http://a.example/contest", "http://a.example/contest#/thanks", true},
        {"http://a.example/contest", "http://a.example/contest#top", true},
        {"http://a.example/contest", "http://a.example/contest?utm_source=mail", true},
        {"http://a.example/c?id=1", "http://a.example/c?id=1&step=2", true},
        {"http://a.example/c?id=1", "http://a.example/c?id=12", false},
        {"http://a.example/contest", "http://a.example/contest2", false},
        {"http://a.example/contest", "http://a.example/contest/other", false},
        {"http://a.example/contest", "http://a.example/", false},
        {"", "http://a.example/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Entries::SameContest(c.shortcut, c.page), c.same) << c.shortcut << " / " << c.page;
}
