// The in-memory object model's own rules, where the watchers' tests do not reach them.
#include <gtest/gtest.h>

#include "memory/MemoryPlatform.h"

using namespace platform;
using namespace platform::memory;

namespace {

// A document listener that tallies what reaches it. Both click handlers return answer, so a test
// can flip that one field and watch the value travel back to whoever raised or posted the event.
// Double clicks are answered but not counted.
struct CountingDoc : HTMLDocumentEvents {
    int clicks = 0, changes = 0, focus = 0;
    bool answer = true;
    void onactivate() override {}
    bool onclick() override
    {
        // Counted before answering, so a click the handler refuses still shows up in the tally.
        ++clicks;
        return answer;
    }
    bool ondblclick() override { return answer; }
    void onfocusin() override { ++focus; }
    void onpropertychange(const platform::PropertyChange&) override { ++changes; }
    void onreadystatechange() override {}
    void onfieldsadded(const std::vector<platform::ElementPtr>&) override {}
};

// Tallies window arrivals and departures; the cookie passed with each is ignored, so only the
// number of notifications can be checked.
struct CountingShell : ShellWindowsEvents {
    int registered = 0, revoked = 0;
    void WindowRegistered(std::int32_t) override { ++registered; }
    void WindowRevoked(std::int32_t) override { ++revoked; }
};

}  // namespace

TEST(MemoryPlatform, PresentsItselfAsTheClassicBrowser)
{
    auto p = CreateMemoryPlatform();
    EXPECT_EQ(p->Identity().fullName, "Microsoft Internet Explorer");
    EXPECT_EQ(p->Identity().executableMarker, "iexplor");
    EXPECT_EQ(p->GetBrowserVersion(), 6.0);
    EXPECT_NE(p->FindExecutable("/tmp/x.html").find("iexplore.exe"), std::string::npos);
    // No descriptor to poll: a host loop learns of queued notifications through SetWakeup and then
    // calls DispatchPending.
    EXPECT_EQ(p->NotificationFd(), -1);
}

TEST(MemoryPlatform, InputTypesReadAsTheClassicBrowserKnewThem)
{
    MemoryPlatform p;
    auto doc = p.newDocument("http://a/");
    // Pairs of the type as written and the type as read. The first three fall back to text, while
    // the others keep even their letter case, so TEXT does not become text.
    const std::pair<const char*, const char*> cases[] = {
        {"email", "text"}, {"tel", "text"}, {"date", "text"}, {"TEXT", "TEXT"}, {"Password", "Password"}, {"checkbox", "checkbox"}, {"hidden", "hidden"}};
    for (auto [written, read] : cases)
        EXPECT_EQ(doc->addInput({.type = written})->type(), read) << "type written as " << written;
}

TEST(MemoryPlatform, SelectValueRules)
{
    MemoryPlatform p;
    auto doc = p.newDocument("http://a/");
    auto withValues = doc->addSelect({.name = "s", .options = {{"New York", "NY"}, {"Ohio", "OH"}}, .selected = 0});
    withValues->setValue("OH");
    EXPECT_EQ(withValues->selectedIndex(), 1) << "writing an option's value selects it";
    // An unmatched value keeps the old choice, unlike an out-of-range index, which clears it to -1
    // further down.
    withValues->setValue("nowhere");
    EXPECT_EQ(withValues->selectedIndex(), 1) << "a value no option carries changes nothing";
    EXPECT_EQ(withValues->value(), "OH");

    // These options carry a text and no value. Writing the empty string could be taken to match
    // the first of them, so starting at index 1 would expose a wrong jump to 0.
    auto plain = doc->addSelect({.name = "p", .options = {{"one"}, {"two"}}, .selected = 1});
    plain->setValue("");
    EXPECT_EQ(plain->value(), "") << "options without values read empty";
    EXPECT_EQ(plain->selectedIndex(), 1) << "and are never chosen by value";
    plain->setSelectedIndex(5);
    EXPECT_EQ(plain->selectedIndex(), -1) << "a position out of range selects nothing";
    EXPECT_THROW(plain->type(), Failure) << "a select has no type";
    EXPECT_THROW(withValues->checked(), Failure);
}

TEST(MemoryPlatform, TickingARadioButtonClearsItsGroupInItsFormOnly)
{
    MemoryPlatform p;
    auto doc = p.newDocument("http://a/");
    auto s = doc->addInput({.type = "radio", .name = "size", .value = "S", .checked = true});
    auto m = doc->addInput({.type = "radio", .name = "size", .value = "M"});
    // Same name and value as the first button but another form, so only the form can keep it
    // ticked.
    auto other = doc->addInput({.type = "radio", .name = "size", .value = "S", .checked = true, .form = 1});
    m->setChecked(true);
    EXPECT_FALSE(s->isChecked());
    EXPECT_TRUE(m->isChecked());
    EXPECT_TRUE(other->isChecked()) << "a group is bounded by its form";
}

TEST(MemoryPlatform, NotificationsQueuedUntilDispatchedOrRaisedAtOnce)
{
    MemoryPlatform p;
    auto doc = p.newDocument("http://a/");
    auto field = doc->addInput({.name = "n"});
    CountingDoc sink;
    // The subscription lives as long as this handle. It is declared after the sink and therefore
    // destroyed first, so no notification can reach a dead listener.
    auto sub = doc->listen(sink);
    int wakeups = 0;
    p.SetWakeup([&] { ++wakeups; });

    // One call queues several notifications: a focus arrival and two property changes, which is
    // why the counts after dispatch are 1 and 2.
    field->userType("x");
    EXPECT_EQ(sink.changes, 0) << "queued notifications wait for the event loop";
    EXPECT_GT(wakeups, 0) << "posting wakes the event loop";
    p.DispatchPending();
    EXPECT_EQ(sink.focus, 1);
    EXPECT_EQ(sink.changes, 2) << "the focus move and the typing";

    sink.answer = false;
    EXPECT_FALSE(doc->raise(DocEvent::Click)) << "raise answers what the handler answered";
    // A posted event has no caller waiting for its result, so the handler's answer is kept in
    // answers(). The click raised just before went straight back to its caller and is not in that
    // list, hence the size of 1.
    doc->post(DocEvent::DblClick);
    p.DispatchPending();
    ASSERT_EQ(doc->answers().size(), 1u);
    EXPECT_FALSE(doc->answers()[0]);

    sub.reset();
    doc->raise(DocEvent::Click);
    // The one click is the earlier raised one; the double click never touched this counter.
    EXPECT_EQ(sink.clicks, 1) << "a cancelled subscription hears nothing";
}

TEST(MemoryPlatform, GoneObjectsFailAndClosedWindowsAnswerNoHandle)
{
    MemoryPlatform p;
    auto doc = p.newDocument("http://a/b%20c");
    EXPECT_EQ(doc->URLUnencoded(), "http://a/b c");
    auto field = doc->addInput({.name = "n"});
    CountingShell shellSink;
    auto sub = p.shell().listen(shellSink);
    // Delivery::Now calls the listener inside open, so the count can be checked without
    // DispatchPending.
    auto w = p.shell().open(doc, Delivery::Now);
    EXPECT_EQ(shellSink.registered, 1);
    EXPECT_NE(w->HWND(), 0);
    EXPECT_EQ(w->Document(), doc);

    // Closing the window also ends its document and the elements in it. The test still holds
    // pointers to all of them: the handle then reads 0, while the other members throw.
    p.shell().close(w, Delivery::Now);
    EXPECT_EQ(shellSink.revoked, 1);
    EXPECT_EQ(w->HWND(), 0);
    EXPECT_THROW(w->Document(), Failure);
    EXPECT_THROW(doc->url(), Failure);
    EXPECT_THROW(field->value(), Failure) << "an element of a gone document fails too";
    EXPECT_TRUE(p.shell().windows().empty());
}

TEST(MemoryPlatform, InjectedFailuresNameTheMember)
{
    MemoryPlatform p;
    auto doc = p.newDocument("http://a/");
    doc->failOn("title");
    try {
        doc->title();
        FAIL() << "title should fail";
    } catch (const Failure& f) {
        EXPECT_EQ(f.description(), "HTMLDocument.title: injected failure");
    }
    // The call that failed is counted too.
    EXPECT_EQ(doc->calls("title"), 1);
    doc->clearFailure("title");
    EXPECT_NO_THROW(doc->title());

    auto frameDoc = p.newDocument("http://other/");
    auto frame = doc->addFrame(frameDoc);
    EXPECT_EQ(frame->document(), frameDoc);
    // The same frame handed out its document a moment ago, so the refusal takes effect on an
    // existing frame object.
    frame->refuseAccess();
    try {
        frame->document();
        FAIL() << "a refused frame must fail";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), Failure::PermissionDenied);
    }
    EXPECT_THROW(frame->browserObject()->HWND(), Failure) << "a frame's browser object has no window";
}
