// When a record of a document still answers for it: rounds of notifications, the page's own
// reactions (epochs), the program's writes (stamps), and the records notifications bring.

#include <gtest/gtest.h>

#include <functional>

#include "chromium/RecordCurrency.h"

namespace {

using platform::chromium::Moment;
using platform::chromium::RecordCurrency;
using Json = RecordCurrency::Json;

// Every case starts from the same state: round 3 and one write to element 7, with the moment taken
// after both. One thing then happens, and the same moment is judged twice, for element 7 as a
// plain element and as a radio button of group "g".
TEST(RecordCurrency, ARecordStaysCurrentUntilARoundTheEpochOrAWriteItDoesNotReflect)
{
    struct Case {
        const char* name;
        // Runs between taking the moment and judging it, so that what it does is the only
        // difference between the two.
        std::function<void(RecordCurrency&)> meanwhile;
        bool current;
        bool radioCurrent;  // the same for a radio button of group "g"
    };
    // A write made in a case gets stamp 2, while the moment holds 1. Touching element 7 or group
    // "g" with 2 therefore outdates what is asked of them, and touching element 8 or group "h"
    // does not.
    const std::vector<Case> cases = {
        {"nothing happens", [](RecordCurrency&) {}, true, true},
        {"a round of notifications", [](RecordCurrency& c) { c.delivering(c.generation() + 1); }, false, false},
        {"the page reacts", [](RecordCurrency& c) { c.pageReacted(); }, false, false},
        {"a write to the element", [](RecordCurrency& c) { c.touch(7, c.wrote()); }, false, false},
        {"a write to another element", [](RecordCurrency& c) { c.touch(8, c.wrote()); }, true, true},
        {"a write ticking the group", [](RecordCurrency& c) { c.touchRadioGroup("g", c.wrote()); }, true, false},
        {"a write ticking another group", [](RecordCurrency& c) { c.touchRadioGroup("h", c.wrote()); }, true, true},
        {"a write answered", [](RecordCurrency& c) { c.answered(c.wrote()); }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordCurrency currency;
        currency.delivering(3);
        // This write has stamp 1 and the moment counts it, so a record as new as the last write of
        // its element has to pass as current.
        currency.touch(7, currency.wrote());
        const Moment at = currency.now();
        EXPECT_EQ(at.generation, 3u);
        EXPECT_EQ(at.writes, 1u);
        c.meanwhile(currency);
        EXPECT_EQ(currency.isCurrent(at, 7, ""), c.current);
        EXPECT_EQ(currency.isCurrent(at, 7, "g"), c.radioCurrent);
    }
}

TEST(RecordCurrency, AWritesAnswerIsSupersededByALaterWriteOfTheElementOrItsGroup)
{
    RecordCurrency currency;
    const auto first = currency.wrote();
    currency.touch(1, first);
    EXPECT_FALSE(currency.superseded(1, "", first));
    // The middle number is the count of writes the record reflects: 1 matches the stamp of the
    // element, 0 is from before the write.
    EXPECT_TRUE(currency.isCurrent({0, first, 0}, 1, "")) << "a record that reflects the write";
    EXPECT_FALSE(currency.isCurrent({0, first - 1, 0}, 1, ""));

    // Stamp 2 goes to the group alone. Element 1 still stands at stamp 1 when asked without a
    // group, and is superseded only when asked as a member of "g".
    const auto second = currency.wrote();
    currency.touchRadioGroup("g", second);
    EXPECT_FALSE(currency.superseded(1, "", first));
    EXPECT_TRUE(currency.superseded(1, "g", first));
    currency.touch(1, currency.wrote());
    EXPECT_TRUE(currency.superseded(1, "", first));
    // An element never written stands at 0, below the first stamp, which is 1.
    EXPECT_EQ(currency.touchedAt(2), 0u);
}

TEST(RecordCurrency, EveryWriteSentCountsUntilItsAnswerArrives)
{
    RecordCurrency currency;
    EXPECT_TRUE(currency.allAnswered());
    EXPECT_EQ(currency.nextStamp(), 1u);
    const auto a = currency.wrote();
    const auto b = currency.wrote();
    EXPECT_FALSE(currency.allAnswered());
    // With a = 1 and b = 2, the later answer of a must not pull the count back from 2 to 1.
    currency.answered(b);
    currency.answered(a);  // answers in any order: the highest counts
    EXPECT_EQ(currency.answeredWrites(), b);
    EXPECT_TRUE(currency.allAnswered());
}

// The tests rely on two places of the array: the id comes first and has to be a number, and the
// value stands at index 5.
Json Record(int id, const std::string& value)
{
    return Json::array({id, "INPUT", "i", "text", "n", value, false, -1, "", 0});
}

TEST(RecordCurrency, ANotificationsRecordsAnswerForTheRoundThatDeliversThem)
{
    RecordCurrency currency;
    currency.answered(currency.wrote());
    // Both notifications arrive before the round and are merged: record 5 is replaced, record 6 is
    // added, and the active element stays 5 because the second notification does not name one.
    currency.takeNotified({{"recs", Json::array({Record(5, "a")})}, {"act", 5}, {"doc", Json::array({"u", "t", "complete"})}});
    currency.takeNotified({{"recs", Json::array({Record(5, "ab"), Record(6, "x")})},  // the latest word counts
                           {"doc", Json::array({"u", "t2", "complete"})}});
    // No count of writes here reaches 99, so the 1 expected below can only have been filled in by
    // the lookup.
    std::uint64_t writes = 99;
    EXPECT_EQ(currency.notifiedRecord(5, writes), nullptr) << "not before its round";

    const Json* members = currency.delivering(1);
    ASSERT_NE(members, nullptr);
    EXPECT_EQ((*members)[1], "t2");
    const Json* record = currency.notifiedRecord(5, writes);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ((*record)[5], "ab");
    EXPECT_EQ(writes, 1u) << "the writes answered when it arrived";
    const Json* active = currency.notifiedActive(writes);
    ASSERT_NE(active, nullptr);
    EXPECT_EQ((*active)[0], 5);
    EXPECT_EQ(currency.notifiedRecord(9, writes), nullptr);

    currency.pageReacted();
    EXPECT_EQ(currency.notifiedRecord(5, writes), nullptr) << "the page changed things since";
    EXPECT_EQ(currency.delivering(2), nullptr);
    EXPECT_EQ(currency.notifiedRecord(5, writes), nullptr) << "a later round";
}

TEST(RecordCurrency, MembersToldBeforeANotificationThatLeavesThemOutAnswerNot)
{
    // Only the members are lost to the second notification; the record it brought still answers in
    // the round.
    RecordCurrency currency;
    currency.takeNotified({{"recs", Json::array()}, {"doc", Json::array({"u", "", "complete"})}});
    currency.takeNotified({{"recs", Json::array({Record(5, "a")})}});  // a focus move, read after the page retitled
    EXPECT_EQ(currency.delivering(1), nullptr) << "the members are read when they are wanted";
    std::uint64_t writes = 0;
    EXPECT_NE(currency.notifiedRecord(5, writes), nullptr);
}

TEST(RecordCurrency, RecordsThatArrivedBeforeThePageReactedAreDropped)
{
    RecordCurrency currency;
    currency.takeNotified({{"recs", Json::array({Record(5, "old")})}});
    currency.pageReacted();
    std::uint64_t writes = 0;
    currency.delivering(1);
    EXPECT_EQ(currency.notifiedRecord(5, writes), nullptr);

    currency.takeNotified({{"recs", Json::array({Record(5, "old")})}});
    currency.pageReacted();
    // Only what arrives after the reaction counts: record 6 answers and record 5 does not. An
    // "act" of -1 gives a pointer to a JSON null, which differs from the null pointer given when
    // nothing was told.
    currency.takeNotified({{"recs", Json::array({Record(6, "new")})}, {"act", -1}});
    currency.delivering(2);
    EXPECT_EQ(currency.notifiedRecord(5, writes), nullptr);
    EXPECT_NE(currency.notifiedRecord(6, writes), nullptr);
    const Json* active = currency.notifiedActive(writes);
    ASSERT_NE(active, nullptr);
    EXPECT_TRUE(active->is_null()) << "no element is active";
}

TEST(RecordCurrency, NotificationsOfAnotherShapeBringNothing)
{
    // The shapes are a payload that is no object, one without members, records given as an object,
    // and a list whose entries are a string, an empty array and a record with a text id, next to
    // an "act" that is text.
    for (const Json& payload : {Json("recs"), Json::object(), Json{{"recs", {{"5", 1}}}},
                                Json{{"recs", Json::array({"x", Json::array(), Json::array({"5", "INPUT"})})}, {"act", "5"}}}) {
        SCOPED_TRACE(payload.dump());
        RecordCurrency currency;
        currency.takeNotified(payload);
        EXPECT_EQ(currency.delivering(1), nullptr);
        std::uint64_t writes = 0;
        EXPECT_EQ(currency.notifiedRecord(5, writes), nullptr);
        EXPECT_EQ(currency.notifiedActive(writes), nullptr);
    }
}

}  // namespace
