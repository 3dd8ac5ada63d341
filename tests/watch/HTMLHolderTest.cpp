// The document holder: which element a property change reports, focus, clicks, double-clicks
// and the ready state.
#include <gtest/gtest.h>

#include <algorithm>

#include "HTMLHolder.h"
#include "WatchTestSupport.h"
#include "memory/MemoryPlatform.h"

using namespace platform::memory;
using watch::HTMLHolder;

namespace {

// One reported event as it looked on arrival. The value is copied then because the same element
// can change again before the test compares the log.
struct Recorded {
    std::string event;
    platform::ElementPtr element;
    std::string valueThen;  // the element's value when the event came
};

// Appends all events to a single log, which keeps their order. Only a change carries an element
// and a value; the others leave both empty.
struct RecordingEvents : watch::HTMLHolderEvents {
    void HTMLHolder_DocChanged(int, const platform::DocumentPtr&, const platform::ElementPtr& e) override
    {
        std::string value;
        try {
            // Reading the value may fail. The event is then logged with an empty text, and no
            // exception passes back through the holder that raised it.
            value = e->value();
        } catch (const Failure&) {
        }
        log.push_back({"DocChanged", e, value});
    }
    void HTMLHolder_HTMLGotFocus(int, const platform::DocumentPtr&) override { log.push_back({"HTMLGotFocus", {}, {}}); }
    void HTMLHolder_DocComplete(int, const platform::DocumentPtr&) override { log.push_back({"DocComplete", {}, {}}); }
    void HTMLHolder_DocVisited(int, const platform::DocumentPtr&) override { log.push_back({"DocVisited", {}, {}}); }
    void HTMLHolder_FieldsAdded(int, const platform::DocumentPtr&, const std::vector<platform::ElementPtr>&) override
    {
        log.push_back({"FieldsAdded", {}, {}});
    }
    int count(const std::string& event) const
    {
        return static_cast<int>(std::ranges::count_if(log, [&](const Recorded& r) { return r.event == event; }));
    }
    std::vector<Recorded> log;
};

// Gives each test a document with two fields and a holder that watches nothing until SetHTMLDoc is
// called. The holder is declared last and so destroyed first, before the recorder it was built on.
class HTMLHolderTest : public ::testing::Test {
protected:
    HTMLHolderTest()
    {
        doc = p.newDocument("http://contest.example/form");
        a = doc->addInput({.name = "a"});
        b = doc->addInput({.name = "b"});
        holder = std::make_shared<HTMLHolder>(1, events);
    }
    watchtest::Clocks clocks;
    MemoryPlatform p;
    MemoryDocumentPtr doc;
    MemoryElementPtr a, b;
    RecordingEvents events;
    std::shared_ptr<HTMLHolder> holder;
};

}  // namespace

TEST_F(HTMLHolderTest, AChangeReportsTheElementItNamesAndNothingElse)
{
    // The focus is set before the holder listens. The change that follows names no element, and
    // the focused one must not be taken in its place.
    a->userFocus(Delivery::Now);
    holder->SetHTMLDoc(doc);
    doc->raise(DocEvent::PropertyChange);
    EXPECT_EQ(events.count("DocChanged"), 0) << "a change naming no element (the body, a focus move) stores nothing";
    for (const char* text : {"J", "Ja", "Jan"}) {
        a->assign(text);
        doc->raise(DocEvent::PropertyChange, {a, false});
    }
    b->userFocus(Delivery::Now);  // the element left is named once more, then the focus move
    b->assign("x");
    doc->raise(DocEvent::PropertyChange, {b, false});

    std::vector<std::pair<const platform::HTMLElement*, std::string>> got;
    for (const auto& r : events.log)
        if (r.event == "DocChanged")
            got.emplace_back(r.element.get(), r.valueThen);
    // Four texts are assigned but five changes are expected: leaving the first field names it once
    // more, with "Jan" still in it.
    const std::vector<std::pair<const platform::HTMLElement*, std::string>> expected = {
        {a.get(), "J"}, {a.get(), "Ja"}, {a.get(), "Jan"}, {a.get(), "Jan"}, {b.get(), "x"}};
    EXPECT_EQ(got, expected) << "each change names the element that changed, at once";
}

TEST_F(HTMLHolderTest, FocusAndClicks)
{
    holder->SetHTMLDoc(doc);
    doc->raise(DocEvent::Activate);
    doc->raise(DocEvent::FocusIn);
    EXPECT_EQ(events.count("HTMLGotFocus"), 2) << "activation and focus-in each raise it";
    EXPECT_TRUE(doc->raise(DocEvent::Click)) << "a click keeps its default action";
    EXPECT_TRUE(doc->raise(DocEvent::Click));
    EXPECT_EQ(events.count("DocVisited"), 2);
    // The activation and the focus-in gave two, and each click adds one more besides its visit.
    EXPECT_EQ(events.count("HTMLGotFocus"), 4) << "a click anywhere in the page (its background too) shows it";
}

TEST_F(HTMLHolderTest, SecondDoubleClickWithinTwoSecondsRefills)
{
    struct Case {
        std::vector<double> gaps;  // seconds before each double-click
        int refills;
    };
    // Three double-clicks one second apart refill twice: the second one ends a pair and also
    // begins the next. A gap of 3 seconds is too long to make a pair.
    const Case cases[] = {
        {{0, 1.5}, 1},
        {{0, 3.0}, 0},
        {{0, 1.0, 1.0}, 2},
        {{0}, 0},
    };
    for (const auto& c : cases) {
        // A new holder for each case starts with no earlier double-click to pair with.
        RecordingEvents rec;
        auto h = std::make_shared<HTMLHolder>(1, rec);
        h->SetHTMLDoc(doc);
        for (double gap : c.gaps) {
            clocks.advance(gap);
            EXPECT_FALSE(doc->raise(DocEvent::DblClick)) << "a double-click's default action is cancelled";
        }
        EXPECT_EQ(rec.count("DocComplete"), c.refills) << "double-clicks " << c.gaps.size() << ", last gap "
                                                       << c.gaps.back();
        // The document is shared by all cases. The old holder has to let go of it, or it would go
        // on hearing the double-clicks of the next case.
        h->SetHTMLDoc(nullptr);
        clocks.advance(10);
    }
}

TEST_F(HTMLHolderTest, DoubleClickRuleIgnoresTheTimeOfDay)
{
    holder->SetHTMLDoc(doc);
    // An unset last time read as midnight would lie one second back, and a single double-click
    // would then count as the second.
    clocks.now = DateTime::FromParts(2026, 12, 18, 0, 0, 1);  // just after midnight
    doc->raise(DocEvent::DblClick);
    EXPECT_EQ(events.count("DocComplete"), 0) << "a lone double-click after midnight is no second one";
    clocks.monotonic += 1.0;
    // The wall clock jumps back to the evening before while one second really passes, so a rule
    // based on it would see a negative gap.
    clocks.now = DateTime::FromParts(2026, 12, 17, 23, 59, 59);
    doc->raise(DocEvent::DblClick);
    EXPECT_EQ(events.count("DocComplete"), 1) << "one second apart on the monotonic clock";
}

TEST_F(HTMLHolderTest, CompleteReadyStateRefills)
{
    // Blanks around the state and its letter case do not matter; any state but complete is passed
    // over.
    const std::pair<const char*, bool> cases[] = {
        {"complete", true}, {"Complete", true}, {"  COMPLETE ", true}, {"interactive", false}, {"loading", false}};
    holder->SetHTMLDoc(doc);
    for (auto [state, refills] : cases) {
        events.log.clear();
        doc->setReadyState(state, Delivery::Now);
        EXPECT_EQ(events.count("DocComplete"), refills ? 1 : 0) << "ready state '" << state << "'";
    }
    events.log.clear();
    // Reading the state now fails inside the event handler, where the failure has to end without a
    // refill.
    doc->failOn("readyState");
    EXPECT_NO_THROW(doc->raise(DocEvent::ReadyStateChange)) << "a document going away is ignored";
    EXPECT_TRUE(events.log.empty());
}

TEST_F(HTMLHolderTest, HandingOverAnotherDocumentStopsListeningToTheFirst)
{
    holder->SetHTMLDoc(doc);
    auto next = p.newDocument("http://contest.example/next");
    holder->SetHTMLDoc(next);
    EXPECT_EQ(doc->listenerCount(), 0u);
    doc->raise(DocEvent::Click);
    EXPECT_EQ(events.count("DocVisited"), 0);
    // Unlike a failure inside an event, one while starting to listen is passed on to the caller of
    // SetHTMLDoc.
    doc->failOn("listen");
    EXPECT_THROW(holder->SetHTMLDoc(doc), Failure) << "a failure to listen reaches the writer";
}
