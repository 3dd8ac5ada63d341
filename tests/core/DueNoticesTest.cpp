/*
 * Checks the wording of due-contest notices, the memory that stops repeated announcements, and the
 * wait until the next midnight. Announced is stateful: its calls build on one another, so their
 * order matters.
 */
#include <gtest/gtest.h>

#include "Clock.h"
#include "DateTime.h"
#include "DueNotices.h"

using DueNotices::Contest;

TEST(DueNotices, TextsNameTheContestsInTheSingularForOne)
{
    EXPECT_EQ(DueNotices::Text({}), "");
    EXPECT_EQ(DueNotices::Text({{4, "Win a Mixer"}}), "1 contest is due: Win a Mixer");
    EXPECT_EQ(DueNotices::Text({{1, "Weekly Cash Giveaway"}, {4, "Win a Mixer"}}),
              "2 contests are due: Weekly Cash Giveaway, Win a Mixer");
    EXPECT_EQ(DueNotices::CountText(0), "No contests are due");
    EXPECT_EQ(DueNotices::CountText(1), "1 contest is due");
    EXPECT_EQ(DueNotices::CountText(12), "12 contests are due");
}

TEST(DueNotices, EachContestIsAnnouncedOncePerDayAndList)
{
    // Take returns only the contests not yet returned for the same day and list, and remembers
    // them. With A already taken, passing A and B yields just B.
    DueNotices::Announced announced;
    const std::vector<Contest> one{{1, "A"}}, two{{1, "A"}, {2, "B"}};
    EXPECT_EQ(announced.Take(100, "z", one).size(), 1u);
    EXPECT_TRUE(announced.Take(100, "z", one).empty()) << "the same day again";
    const auto fresh = announced.Take(100, "z", two);
    ASSERT_EQ(fresh.size(), 1u);
    EXPECT_EQ(fresh.front().title, "B") << "only the one that became due since";
    EXPECT_EQ(announced.Take(100, "y", one).size(), 1u) << "number 1 of another profile's list is another contest";
    EXPECT_EQ(announced.Take(101, "z", two).size(), 2u) << "a new day announces what is still due";
}

TEST(Clock, MillisecondsToTheNextMidnight)
{
    const DateTime::Date day = DateTime::FromParts(2026, 6, 15);
    // Exactly at midnight the answer is a full day of 24 x 3600 x 1000 ms, not zero; at noon it is
    // half that.
    EXPECT_EQ(Clock::MillisecondsToNextDay(day), 86'400'000);
    EXPECT_EQ(Clock::MillisecondsToNextDay(DateTime::FromParts(2026, 6, 15, 23, 59, 59)), 1000);
    EXPECT_EQ(Clock::MillisecondsToNextDay(day + 0.5), 43'200'000);
    EXPECT_GE(Clock::MillisecondsToNextDay(day + 1 - 1e-12), 1) << "never zero";
}
