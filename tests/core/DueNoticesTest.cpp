/*
 * Checks the wording of notices about due contests, the record that stops a contest from being
 * announced twice in a day, and the wait until midnight. TakeUnannounced both answers and records,
 * so the calls in the middle test depend on those before them and cannot be reordered.
 */
#include <gtest/gtest.h>

#include "Clock.h"
#include "DateTime.h"
#include "DueNotices.h"
#include "MGeneric.h"
#include "MMain.h"
#include "support/TestSupport.h"

using DueNotices::Contest;

TEST(DueNotices, TextsNameAtMostThreeContestsAndCountTheRest)
{
    const std::vector<std::string> sixteen{"Newly due", "B", "C", "D", "E", "F", "G", "H",
                                           "I", "J", "K", "L", "M", "N", "O", "P"};
    struct Case {
        std::size_t count;
        const char* text;
    };
    const Case cases[] = {
        {0, ""},
        {1, "1 contest is due: Newly due"},
        {2, "2 contests are due: Newly due, B"},
        {3, "3 contests are due: Newly due, B, C"},
        {4, "4 contests are due: Newly due, B, C and 1 more"},
        {16, "16 contests are due: Newly due, B, C and 13 more"},
    };
    // Each case takes the first names of the list. Four is the first count that shortens the text;
    // sixteen names three and leaves 16 - 3 = 13.
    for (const Case& c : cases)
        EXPECT_EQ(DueNotices::Text({sixteen.begin(), sixteen.begin() + static_cast<long>(c.count)}), c.text);
    EXPECT_EQ(DueNotices::CountText(0), "No contests are due");
    EXPECT_EQ(DueNotices::CountText(1), "1 contest is due");
    EXPECT_EQ(DueNotices::CountText(12), "12 contests are due");
}

TEST(DueNotices, EachContestIsAnnouncedOncePerDayAndListAlsoAfterARestart)
{
    testsupport::DataFolder data;
    const std::string file = DueNotices::AnnouncedFile();
    const std::vector<Contest> one{{1, "A"}}, two{{1, "A"}, {2, "B"}};
    EXPECT_EQ(DueNotices::TakeUnannounced(file, 100, "/d/zShortcuts.ini", one).size(), 1u);
    EXPECT_TRUE(DueNotices::TakeUnannounced(file, 100, "/d/zShortcuts.ini", one).empty()) << "the same day again";
    // A was recorded for day 100 by the first call, so only B is left.
    const auto fresh = DueNotices::TakeUnannounced(file, 100, "/d/zShortcuts.ini", two);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh.front().title, "B") << "only the one that became due since";
    EXPECT_EQ(DueNotices::TakeUnannounced(file, 100, "/d/yShortcuts.ini", one).size(), 1u)
        << "number 1 of another profile's list is another contest";

    // A restart: what reached the file is all the program knows.
    ASSERT_TRUE(MMain::FlushValues());
    // The section is the list's file name without its folder, the key is the contest's number and
    // the value is the day it was last announced.
    EXPECT_EQ(MGeneric::ReadINI("zShortcuts.ini", "2", "", file), "100") << "kept in the data folder as INI";
    EXPECT_TRUE(DueNotices::TakeUnannounced(file, 100, "/d/zShortcuts.ini", two).empty());
    EXPECT_EQ(DueNotices::TakeUnannounced(file, 101, "/d/zShortcuts.ini", two).size(), 2u)
        << "a new day announces what is still due";

    // The next day, a contest due since then comes after one that became due that day.
    std::vector<std::string> order;
    // B and A were announced on day 101 and C never was, so C moves to the front while B and A
    // keep their given order.
    for (const Contest& c : DueNotices::TakeUnannounced(file, 102, "/d/zShortcuts.ini", {{2, "B"}, {3, "C"}, {1, "A"}}))
        order.push_back(c.title);
    EXPECT_EQ(order, (std::vector<std::string>{"C", "B", "A"})) << "newly due first, then in the order given";
}

TEST(Clock, MillisecondsToTheNextMidnight)
{
    const DateTime::Date day = DateTime::FromParts(2026, 6, 15);
    EXPECT_EQ(Clock::MillisecondsToNextDay(day), 86'400'000);
    EXPECT_EQ(Clock::MillisecondsToNextDay(DateTime::FromParts(2026, 6, 15, 23, 59, 59)), 1000);
    // A date counts in days, so 0.5 is noon and half of 86,400,000 milliseconds remain.
    EXPECT_EQ(Clock::MillisecondsToNextDay(day + 0.5), 43'200'000);
    EXPECT_GE(Clock::MillisecondsToNextDay(day + 1 - 1e-12), 1) << "never zero";
}
