// The browser engine's parts against a scripted browser at the far end of a real pipe: the
// connection, the target registry and the routing of events, the write batch, and malformed
// events. No browser runs, and time is the scripted browser's clock: it moves only when the
// test moves it or the program waits with nothing to read, so that each test takes
// milliseconds whatever the machine's speed.

#include <poll.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>

#include "Failure.h"
#include "ScriptedBrowser.h"
#include "chromium/Connection.h"
#include "chromium/Driver.h"
#include "chromium/ObjectModel.h"

namespace {

using namespace std::chrono_literals;
using platform::chromium::CallError;
using platform::chromium::ChromeDocument;
using platform::chromium::Clock;
using platform::chromium::Connection;
using platform::chromium::Driver;
using platform::chromium::TabState;
using scripted::Json;
using scripted::ScriptedBrowser;

// ---------------------------------------------------------------- the connection

struct ConnectionTest : ::testing::Test {
    // Members are built in this order and destroyed in reverse. The connection takes its transport
    // and clock from the browser and its handlers write to the two members between them, so it has
    // to stay last.
    ScriptedBrowser browser;
    Clock::time_point now() { return browser.clock().now(); }
    std::vector<Json> events;
    // A count and not a flag, so that an end reported twice would show.
    int closedReports = 0;
    // The first handler collects events, the second hears that the browser has ended. The
    // transport can be taken from the fake only once, as taking it gives away the program's ends
    // of the pipe.
    Connection connection{browser.transport(), [this](const Json& m) { events.push_back(m); },
                          [this] { ++closedReports; }};
};

TEST_F(ConnectionTest, CallsAreNumberedAndEachAnswerFindsItsCallWhateverTheOrder)
{
    // B's answer comes first, then A's: each call gets its own.
    browser.reply("B", [](const Json& call) {
        // A is sent just before B and ids count up by one, so A's id is B's less one: if B has id
        // 8, the script answers 8 and then 7.
        const int id = call["id"].get<int>();
        return std::vector<std::string>{Json{{"id", id}, {"result", {{"of", "B"}}}}.dump(),
                                        Json{{"id", id - 1}, {"result", {{"of", "A"}}}}.dump()};
    });
    // Unscripted, A would be answered at once with an empty result, before B's script could answer
    // for it.
    browser.silence("A");
    std::optional<Json> a;
    // The handler of a posted call gets the whole answer message, while a waiting call returns
    // only its result. That is why the check of A below goes through "result" and the one of B
    // does not.
    connection.post("A", Json::object(), "", [&](const Json& m) { a = m; });
    Json b = connection.call("B", Json::object(), "s1", now() + 2s);
    EXPECT_EQ(b, (Json{{"of", "B"}}));
    // The call returns with B's answer, and A's was sent behind it, so it may still have to be
    // read.
    connection.pumpUntil([&] { return a.has_value(); }, now() + 2s);
    ASSERT_TRUE(a);
    EXPECT_EQ((*a)["result"]["of"], "A");

    const auto calls = browser.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1]["id"].get<int>(), calls[0]["id"].get<int>() + 1) << "ids count up";
    EXPECT_FALSE(calls[0].contains("sessionId")) << "a browser call names no session";
    EXPECT_EQ(calls[1]["sessionId"], "s1");
}

TEST_F(ConnectionTest, AProtocolErrorFailsTheCallWithItsMessageNamingItsMethodAndSession)
{
    browser.fail("Page.reload", "No target");
    try {
        // The text of the failure shortens the session to its first eight characters, 5EB2A1F0,
        // while sessionId() keeps it whole. A shorter id, such as the "s2" of a later test,
        // appears as it is.
        connection.call("Page.reload", Json::object(), "5EB2A1F0C3D44E11A9B7C6D5E4F3A2B1", now() + 2s);
        // FAIL returns from the test and throws nothing, so the handler below cannot swallow it.
        FAIL() << "no failure";
    } catch (const CallError& e) {
        EXPECT_EQ(e.kind(), CallError::Kind::Protocol);
        EXPECT_STREQ(e.what(), "Page.reload on session 5EB2A1F0: No target");
        EXPECT_EQ(e.method(), "Page.reload");
        EXPECT_EQ(e.sessionId(), "5EB2A1F0C3D44E11A9B7C6D5E4F3A2B1");
    }
}

TEST_F(ConnectionTest, ACallTimesOutAndItsLateAnswerGoesToTheLateHandler)
{
    browser.silence("Slow");
    bool late = false;
    const auto start = now();
    try {
        // The last argument hears an answer that comes after the call has given up; the call
        // itself has thrown by then.
        connection.call("Slow", Json::object(), "", now() + 50ms, {}, [&](const Json&) { late = true; });
        FAIL() << "no time-out";
    } catch (const CallError& e) {
        EXPECT_EQ(e.kind(), CallError::Kind::Timeout);
    }
    // An exact comparison works because the clock stands still between taking the start and the
    // deadline, and then jumps straight to the deadline when nothing is left to read.
    EXPECT_EQ(now() - start, 50ms) << "the call gives up at its deadline";
    // The fake kept the call although it left it unanswered, so its id can be used to send the
    // answer by hand.
    const int id = browser.callsOf("Slow").at(0)["id"].get<int>();
    browser.send({{"id", id}, {"result", Json::object()}});
    EXPECT_TRUE(connection.pumpUntil([&] { return late; }, now() + 2s));
    // An answer nobody waits for is dropped.
    browser.send({{"id", id}, {"result", Json::object()}});
    browser.send({{"id", 9999}, {"result", Json::object()}});
    // Both stray answers are in the pipe ahead of this call's own, so its return shows that they
    // were read and passed over without harm.
    EXPECT_EQ(connection.call("Other", Json::object(), "", now() + 2s), Json::object());
}

TEST_F(ConnectionTest, TheBrowserEndingFailsTheWaitingCallAndThePendingOnesInTheirOrder)
{
    browser.silence("Hang");
    std::vector<std::string> heard;
    // What each handler hears, and how many ends had been reported then.
    const auto hear = [&](const Json& answer) {
        // The end of the browser reaches a handler in the form of an answer with an error, so a
        // handler needs no second path for it. The code tells it from an error that the browser
        // sent.
        EXPECT_EQ(answer["error"]["code"], Connection::kClosedCode);
        // Each line reads "id: message, ends reported so far". The last number shows whether the
        // handler ran before or after the report of the end.
        heard.push_back(std::to_string(answer["id"].get<int>()) + ": " + answer["error"]["message"].get<std::string>() +
                        ", " + std::to_string(closedReports));
    };
    const int first = connection.post("Hang", Json::object(), "", hear);
    const int second = connection.post("Hang", Json::object(), "s1", hear);
    // Closing from inside the reply ends the browser while this call waits and the two earlier
    // ones are pending. The fake has taken those in already, since it handles calls in the order
    // they were sent.
    browser.reply("Wait", [this](const Json&) {
        browser.close();
        return std::vector<std::string>{};
    });
    try {
        connection.call("Wait", Json::object(), "s2", now() + 2s);
        FAIL() << "no failure";
    } catch (const CallError& e) {
        EXPECT_EQ(e.kind(), CallError::Kind::Closed);
        EXPECT_STREQ(e.what(), "Wait on session s2: the browser has closed");
    }
    EXPECT_FALSE(connection.isOpen());
    EXPECT_EQ(closedReports, 1);
    // Posting on a closed connection does not throw. It still gives the call an id and runs the
    // handler before returning, with the end already reported, hence the 1 in its line.
    const int late = connection.post("Late", Json::object(), "", hear);
    EXPECT_EQ(heard, (std::vector<std::string>{std::to_string(first) + ": the browser has closed, 0",
                                               std::to_string(second) + ": the browser has closed, 0",
                                               std::to_string(late) + ": the browser has closed, 1"}))
        << "the calls fail in the order they were sent, before the end is reported; one sent after it, at once";
    // A waiting call has no handler to tell, so on a closed connection it throws.
    EXPECT_THROW(connection.call("Again", Json::object(), "", now() + 1s), CallError);
    EXPECT_EQ(closedReports, 1) << "the end is reported once";
}

TEST_F(ConnectionTest, MessagesOfNoUseAreSkippedAndEventsArriveWhileACallWaits)
{
    // Five messages of no use come first: text that is no JSON, an array, an id that is text, an
    // id that is a fraction, and an empty message, which is a bare NUL on the pipe. The event and
    // the real answer follow them.
    browser.reply("Call", [](const Json& call) {
        return std::vector<std::string>{"not json", "[1,2]", R"({"id":"7","result":{}})", R"({"id":1.5})", "",
                                        Json{{"method", "Page.x"}, {"params", {{"n", 1}}}}.dump(),
                                        ScriptedBrowser::Answer(call, {{"ok", true}})};
    });
    EXPECT_EQ(connection.call("Call", Json::object(), "", now() + 2s), (Json{{"ok", true}}));
    // One event only: none of the skipped messages may reach the event handler either.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0]["method"], "Page.x");
    EXPECT_TRUE(connection.isOpen());
}

// ---------------------------------------------------------------- the driver

struct ShellEvents : platform::ShellWindowsEvents {
    // Both kinds go into one list, "+1" for window 1 registered and "-1" for it revoked, so that
    // the order between them can be checked too.
    std::vector<std::string> seen;
    void WindowRegistered(std::int32_t hwnd) override { seen.push_back("+" + std::to_string(hwnd)); }
    void WindowRevoked(std::int32_t hwnd) override { seen.push_back("-" + std::to_string(hwnd)); }
};

// A driver connected to the fake, with a listener for windows. The browser comes first because the
// driver holds a pointer to its clock. The subscription comes last, so that it is destroyed while
// the listener and the driver still exist.
struct DriverTest : ::testing::Test {
    ScriptedBrowser browser;
    std::shared_ptr<Driver> driver;
    ShellEvents shell;
    platform::Subscription shellSubscription;
    // This is time on the fake's clock: waiting it out costs the test no real time, and the tests
    // compare against it exactly.
    static constexpr auto kCallTimeout = 300ms;
    Clock::time_point now() { return browser.clock().now(); }

    // A fixture that overrides this has to call it first, as the helpers below need a connected
    // driver.
    void SetUp() override
    {
        Driver::Settings settings;
        settings.browserPath = "/nonexistent/browser";  // never a real one
        settings.callTimeout = kCallTimeout;
        settings.startTimeout = 2s;
        settings.time = &browser.clock();
        driver = std::make_shared<Driver>(settings);
        // The calls the driver makes to start are not scripted, so the fake answers them with
        // empty results, which is enough for the start to succeed.
        driver->connect(browser.transport());
        shellSubscription = driver->listenShell(shell);
    }

    // The page target `targetId` attached on session `sessionId`.
    std::shared_ptr<TabState> attachPage(const std::string& targetId, const std::string& sessionId,
                                         const std::string& url = "http://a.test/")
    {
        // The event names no session of its own: the new session stands in its parameters, and
        // later events of the page come on that session.
        browser.event("Target.attachedToTarget",
                      {{"sessionId", sessionId},
                       {"targetInfo", {{"type", "page"}, {"targetId", targetId}, {"url", url}}},
                       {"waitingForDebugger", true}});
        // Sending only puts the event into the pipe; the driver knows of the page once it has
        // taken the event in.
        driver->drain();
        for (const auto& tab : driver->liveTabs())
            if (tab->targetId == targetId)
                return tab;
        // Null means that the driver made no window of the target. The tests that depend on the
        // window's details check for it.
        return nullptr;
    }
    // The program's isolated world of frame `frameId` on the session.
    void createContext(const std::string& sessionId, int contextId, const std::string& frameId)
    {
        // The driver finds the frame by the id in "auxData". A context that lacks it, or gives it
        // in another form, creates no document, as the test of malformed events shows. The
        // context's number comes back later as the place where calls are to run.
        browser.event("Runtime.executionContextCreated",
                      {{"context", {{"id", contextId}, {"name", "vandrix"}, {"auxData", {{"frameId", frameId}}}}}},
                      sessionId);
        driver->drain();
    }
    // The frame holds its document weakly, so null stands for an unknown frame and also for one
    // whose document no longer exists.
    std::shared_ptr<ChromeDocument> documentOf(const std::shared_ptr<TabState>& tab, const std::string& frameId)
    {
        auto it = tab->frames.find(frameId);
        return it == tab->frames.end() ? nullptr : it->second.document.lock();
    }
    // A page with its top document, whose location is an HTML address.
    std::shared_ptr<ChromeDocument> pageWithDocument(std::shared_ptr<TabState>& tab)
    {
        // The top frame has the same id as its target, T1, so one name serves for the attachment
        // and for the frame. Tests that use this helper rely on the fixed T1, S1 and context 11.
        tab = attachPage("T1", "S1");
        createContext("S1", 11, "T1");
        auto document = documentOf(tab, "T1");
        // A fatal assertion cannot be used in a function that returns a value, so a missing
        // document is handed on as null for the caller to check.
        if (document)
            document->href = "http://a.test/";
        return document;
    }
};

TEST_F(DriverTest, StartingAsksForTargetsAndAttachingToPages)
{
    // These calls were made while the fixture connected the driver. Only the first two are fixed,
    // and more may follow them.
    const auto calls = browser.calls();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0]["method"], "Target.setDiscoverTargets");
    EXPECT_EQ(calls[1]["method"], "Target.setAutoAttach");
    // With flat sessions each message names its session itself, which is how the fake and the
    // driver tell the pages apart.
    EXPECT_EQ(calls[1]["params"]["flatten"], true);
    EXPECT_TRUE(driver->running());
}

TEST_F(DriverTest, ABrowserThatDoesNotAnswerAtStartFailsTheStart)
{
    // The fixture's driver has already started, so this test needs a browser and a driver of its
    // own, both on the new browser's clock.
    ScriptedBrowser silent;
    silent.silence("Target.setDiscoverTargets");
    Driver::Settings settings;
    settings.browserPath = "/nonexistent/browser";
    // The two limits differ so that the time spent tells which one applied: 100 ms is the limit of
    // the start, 50 ms that of an ordinary call.
    settings.callTimeout = 50ms;
    settings.startTimeout = 100ms;
    settings.time = &silent.clock();
    auto other = std::make_shared<Driver>(settings);
    const auto start = silent.clock().now();
    EXPECT_THROW(other->connect(silent.transport()), Failure);
    EXPECT_EQ(silent.clock().now() - start, settings.startTimeout) << "it is waited for as long as a start may take";
    EXPECT_FALSE(other->running());
}

TEST_F(DriverTest, APageAttachedBecomesAWindowWithItsSessionSetUpInOrder)
{
    auto tab = attachPage("T1", "S1", "http://a.test/form");
    ASSERT_TRUE(tab);
    // Windows are numbered from 1 in the order they appear; a second page becomes 2.
    EXPECT_EQ(tab->hwnd, 1);
    EXPECT_EQ(tab->url, "http://a.test/form");
    ASSERT_TRUE(tab->page);
    EXPECT_EQ(tab->page->id, "S1");
    EXPECT_TRUE(tab->page->isPage);
    EXPECT_EQ(driver->tabByHwnd(1), tab);

    ASSERT_TRUE(browser.received("Runtime.runIfWaitingForDebugger"));
    // Only calls on the page's own session are collected, as those of the start name no session
    // and would disturb the order.
    std::vector<std::string> onSession;
    for (const auto& c : browser.calls())
        if (c.value("sessionId", "") == "S1")
            onSession.push_back(c["method"]);
    // The page was attached waiting, and the last call lets it go on. Everything that has to see
    // or prepare the page from its first script on must therefore be sent ahead of it.
    const std::vector<std::string> expected = {"Runtime.enable", "Page.enable", "Page.setLifecycleEventsEnabled",
                                               "Network.enable", "Runtime.addBinding",
                                               "Page.addScriptToEvaluateOnNewDocument", "Target.setAutoAttach",
                                               "Runtime.runIfWaitingForDebugger"};
    EXPECT_EQ(onSession, expected) << "the hook is in place before the page's first script runs";
    const auto hook = browser.callsOf("Page.addScriptToEvaluateOnNewDocument").at(0);
    EXPECT_EQ(hook["params"]["worldName"], "vandrix");
    EXPECT_EQ(hook["params"]["runImmediately"], true) << "also in the document the page shows already";
    // The script has to use the name under which notifications come back, the same one the later
    // tests put into their binding events.
    EXPECT_NE(hook["params"]["source"].get<std::string>().find("__vxNotify"), std::string::npos);

    EXPECT_TRUE(shell.seen.empty()) << "notifications wait for the event loop";
    // Taking messages in and telling listeners are two steps: draining does the first, and this
    // does the second.
    driver->dispatchPending();
    EXPECT_EQ(shell.seen, (std::vector<std::string>{"+1"}));

    // The same target again (targetCreated after the attach) is the same window.
    browser.event("Target.targetCreated", {{"targetInfo", {{"type", "page"}, {"targetId", "T1"}, {"url", "http://b/"}}}});
    driver->drain();
    EXPECT_EQ(driver->liveTabs().size(), 1u);
    // The later event still counts for what it says: it adds no window, but the address it brings
    // replaces the one known.
    EXPECT_EQ(tab->url, "http://b/");
}

// A tab's first address can commit before the browser has taken in the hook (the browser starts
// it as it creates the tab, whatever waiting was asked for): the program opens the tab empty and
// sends it to the address only once the hook's registration is answered, before or after the
// tab's creation is.
TEST_F(DriverTest, AnOpenedTabGoesToItsAddressOnlyOnceTheHookIsRegistered)
{
    // The fixture is shared by both passes, so the second one uses other ids, T2 and S2, to open a
    // tab the driver has not seen.
    for (const bool registeredFirst : {false, true}) {
        SCOPED_TRACE(registeredFirst ? "registered before the tab's creation is answered" : "registered after it");
        const std::string target = registeredFirst ? "T2" : "T1", session = registeredFirst ? "S2" : "S1";
        // Keeps the registration that is left unanswered, so that the test can answer it at a
        // moment of its choice.
        Json registration;
        browser.reply("Page.addScriptToEvaluateOnNewDocument", [&](const Json& call) {
            if (registeredFirst)
                return std::vector<std::string>{ScriptedBrowser::Answer(call, {{"identifier", "1"}})};
            registration = call;
            // No message leaves the call unanswered, and the driver has to hold back the address.
            return std::vector<std::string>{};
        });
        // The attachment is sent before the answer, so the driver hears of the new session before
        // it learns that the tab was created.
        browser.reply("Target.createTarget", [&](const Json& call) {
            return std::vector<std::string>{
                Json{{"method", "Target.attachedToTarget"},
                     {"params",
                      {{"sessionId", session},
                       {"targetInfo", {{"type", "page"}, {"targetId", target}, {"url", call["params"]["url"]}}},
                       {"waitingForDebugger", true}}}}
                    .dump(),
                ScriptedBrowser::Answer(call, {{"targetId", target}})};
        });
        // The fake keeps the calls of the whole test, so the second pass has to count from what
        // the first one left.
        const auto navigationsBefore = browser.callsOf("Page.navigate").size();
        driver->openAddress("http://a.test/form");
        EXPECT_EQ(browser.callsOf("Target.createTarget").back()["params"]["url"], "about:blank");
        const auto hook = browser.callsOf("Page.addScriptToEvaluateOnNewDocument").back();
        EXPECT_EQ(hook["params"]["runImmediately"], false) << "the empty tab needs no hook";
        if (!registeredFirst) {
            EXPECT_EQ(browser.callsOf("Page.navigate").size(), navigationsBefore) << "not before the hook is in place";
            // The kept call must exist before it is answered, as its id and session go into the
            // answer.
            ASSERT_TRUE(registration.is_object());
            // The answer alone has to set the navigation off: the test makes no further request
            // for the address.
            browser.sendRaw(ScriptedBrowser::Answer(registration, {{"identifier", "1"}}));
            driver->drain();
        }
        const auto navigations = browser.callsOf("Page.navigate");
        ASSERT_EQ(navigations.size(), navigationsBefore + 1);
        EXPECT_EQ(navigations.back()["sessionId"], session);
        EXPECT_EQ(navigations.back()["params"]["url"], "http://a.test/form");
        const auto runs = browser.callsOf("Runtime.runIfWaitingForDebugger");
        EXPECT_EQ(runs.back()["sessionId"], session);
        // Ids count up as calls are sent, so the smaller id was sent first.
        EXPECT_LT(runs.back()["id"].get<int>(), navigations.back()["id"].get<int>()) << "the tab runs before it is sent on";
    }
}

TEST_F(DriverTest, AWorkerIsLetRunAndLeftAlone)
{
    // The driver attaches to targets of any kind, and a service worker arrives by the same event
    // as a page. The type in the event has to keep it from becoming a window.
    browser.event("Target.attachedToTarget",
                  {{"sessionId", "W1"}, {"targetInfo", {{"type", "service_worker"}, {"targetId", "TW"}}}});
    driver->drain();
    ASSERT_TRUE(browser.received("Target.detachFromTarget"));
    // The session to leave is named in the parameters, so the check looks there and not at the
    // session of the call.
    EXPECT_EQ(browser.callsOf("Target.detachFromTarget").at(0)["params"]["sessionId"], "W1");
    EXPECT_TRUE(driver->liveTabs().empty());
}

TEST_F(DriverTest, AFrameOfAnotherSiteIsRoutedToItsPagesWindowAndGoesWithItsSession)
{
    auto tab = attachPage("T1", "S1");
    createContext("S1", 11, "T1");
    // The frame's event comes on the session of the page that holds it, S1, and this ties the new
    // session F1 to the page's window.
    browser.event("Target.attachedToTarget",
                  {{"sessionId", "F1"}, {"targetInfo", {{"type", "iframe"}, {"targetId", "FR"}}}}, "S1");
    driver->drain();
    // The target id of such a frame is also its frame id, so its document is found under FR among
    // the frames of the same tab.
    createContext("F1", 21, "FR");
    auto top = documentOf(tab, "T1");
    auto frame = documentOf(tab, "FR");
    ASSERT_TRUE(top && frame);
    EXPECT_EQ(frame->session().id, "F1");
    EXPECT_FALSE(frame->session().isPage);

    // The frame's document answers through its own session.
    browser.answerValue("Runtime.evaluate", "http://other.test/");
    EXPECT_EQ(driver->documentOf(tab, "FR", "test"), frame);
    EXPECT_EQ(browser.callsOf("Runtime.evaluate").back()["sessionId"], "F1");

    // The event comes on the parent's session and names the one that ends. Only the documents of
    // F1 may go with it; the page's own document on S1 stays.
    browser.event("Target.detachedFromTarget", {{"sessionId", "F1"}}, "S1");
    driver->drain();
    EXPECT_FALSE(frame->alive);
    EXPECT_TRUE(top->alive);
    // The test still holds the document, but a call on one that is no longer alive has to fail.
    EXPECT_THROW(driver->evaluate(*frame, "1", "HTMLDocument.title"), Failure);
}

// A frame whose document the page's hook may not read is found by the frame its element holds,
// and waited for while its document is on its way; removed by its page meanwhile, it fails at
// once as gone.
TEST_F(DriverTest, AFrameOfAnotherSiteIsFoundByItsElementAndARemovedOneFailsAtOnce)
{
    std::shared_ptr<TabState> tab;
    auto top = pageWithDocument(tab);
    ASSERT_TRUE(top);
    std::atomic<int> looks{0};
    // One reply serves every evaluation and tells them apart by the text of the expression.
    // Questions about a frame are refused as cross-origin, a frame's owner comes back as an
    // object, and other expressions get the frame's address.
    browser.reply("Runtime.evaluate", [&](const Json& call) {
        const std::string expression = call["params"].value("expression", "");
        Json result = {{"value", "http://other.test/"}};
        if (expression.starts_with("__vx.frame(")) {
            // Frame 1 is removed after its third look.
            const bool gone = expression == "__vx.frame(1)" && ++looks > 3;
            result = {{"value", gone ? Json{{"gone", true}} : Json{{"refused", "cross-origin"}}}};
        } else if (expression.starts_with("__vx.frameOwner(")) {
            // The text "__vx.frameOwner(" is 16 characters long, so the character at 16 is the
            // frame's number: frame 0 gives "owner0" and frame 1 gives "owner1". This works for
            // single digits, which is all the test uses.
            result = {{"type", "object"}, {"subtype", "node"}, {"objectId", "owner" + expression.substr(16, 1)}};
        }
        return std::vector<std::string>{ScriptedBrowser::Answer(call, {{"result", result}})};
    });
    // Frame 0's document arrives while it is waited for.
    std::atomic<int> described{0};
    // For frame 0 the second question brings the attachment and the document's context ahead of
    // its answer, as if the document had just arrived. Frame 1 is said to hold "GONE", for which
    // no document ever comes.
    browser.reply("DOM.describeNode", [&](const Json& call) {
        const bool first = call["params"].value("objectId", "") == "owner0";
        std::vector<std::string> messages;
        // The count passes 2 once, so the attachment is sent a single time however often the
        // driver asks.
        if (first && ++described == 2) {
            messages.push_back(Json{{"method", "Target.attachedToTarget"},
                                    {"sessionId", "S1"},
                                    {"params", {{"sessionId", "F1"}, {"targetInfo", {{"type", "iframe"}, {"targetId", "FR"}}}}}}
                                   .dump());
            messages.push_back(Json{{"method", "Runtime.executionContextCreated"},
                                    {"sessionId", "F1"},
                                    {"params", {{"context", {{"id", 21}, {"name", "vandrix"}, {"auxData", {{"frameId", "FR"}}}}}}}}
                                   .dump());
        }
        messages.push_back(ScriptedBrowser::Answer(call, {{"node", {{"frameId", first ? "FR" : "GONE"}}}}));
        return messages;
    });

    auto frame = std::dynamic_pointer_cast<ChromeDocument>(driver->frameDocument(*top, 0, "FrameWindow.document"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->session().id, "F1");
    EXPECT_EQ(frame->frameId(), "FR");
    EXPECT_GE(described.load(), 2) << "looked at again until the document came";
    // The element that holds the frame belongs to the parent's document, so F1 could not answer
    // for it.
    EXPECT_EQ(browser.callsOf("DOM.describeNode").back()["sessionId"], "S1") << "asked of the parent's session";
    ASSERT_TRUE(browser.received("Runtime.releaseObjectGroup", 2)) << "the element objects are let go";

    try {
        driver->frameDocument(*top, 1, "FrameWindow.document");
        ADD_FAILURE() << "a frame removed while its document was waited for";
    } catch (const Failure& failure) {
        // The kind of failure matters here: a frame that was removed has to be reported as gone,
        // and not as one that was waited for in vain.
        EXPECT_EQ(failure.number(), Failure::Disconnected) << failure.what();
    }
}

// Whether a frame of another site can be seen is asked of the document around each frame in
// turn, as long as that document can only tell that far ("frame"); each in its own session.
TEST_F(DriverTest, AFrameIsJudgedByTheDocumentsAroundItUpToTheTop)
{
    std::shared_ptr<TabState> tab;
    auto top = pageWithDocument(tab);
    ASSERT_TRUE(top);
    // Three documents are nested, each on its own session: T1 on S1 holds MID on F1, which holds
    // IN on F2. Each attachment comes on the session of the document around the new frame.
    browser.event("Target.attachedToTarget", {{"sessionId", "F1"}, {"targetInfo", {{"type", "iframe"}, {"targetId", "MID"}}}},
                  "S1");
    browser.event("Target.attachedToTarget", {{"sessionId", "F2"}, {"targetInfo", {{"type", "iframe"}, {"targetId", "IN"}}}},
                  "F1");
    // These events give each frame its parent, MID in T1 and IN in MID, which is the way up that
    // the judgement has to follow.
    browser.event("Page.frameNavigated", {{"frame", {{"id", "MID"}, {"parentId", "T1"}, {"url", "http://b.test/"}}}}, "F1");
    browser.event("Page.frameNavigated", {{"frame", {{"id", "IN"}, {"parentId", "MID"}, {"url", "http://c.test/"}}}}, "F2");
    driver->drain();
    createContext("F1", 21, "MID");
    createContext("F2", 31, "IN");
    auto inner = documentOf(tab, "IN");
    ASSERT_TRUE(inner);
    browser.answer("DOM.getFrameOwner", {{"backendNodeId", 7}});
    // The object id carries the session it was resolved on, "el-F1" or "el-S1", so that the next
    // reply can tell which document is being asked.
    browser.reply("DOM.resolveNode", [](const Json& call) {
        return std::vector<std::string>{ScriptedBrowser::Answer(call, {{"object", {{"objectId", "el-" + call.value("sessionId", "")}}}})};
    });
    // The reply below reads this at each call, so changing it later changes the top document's
    // answer without a new script.
    Json topSays = false;
    // The middle document answers "frame", which settles nothing beyond its own edge and sends the
    // question one level up. The top document answers with a plain true or false, which ends it.
    browser.reply("Runtime.callFunctionOn", [&](const Json& call) {
        const bool middle = call["params"].value("objectId", "") == "el-F1";
        return std::vector<std::string>{ScriptedBrowser::Answer(call, {{"result", {{"value", middle ? Json("frame") : topSays}}}})};
    });

    // The walk is: IN is judged in the middle document on F1, which says "frame"; then MID is
    // judged in the top document on S1, which says false.
    EXPECT_FALSE(driver->frameSeen(*inner, "HTMLElement.visibleToUser")) << "the middle frame is hidden in the page";
    const auto owners = browser.callsOf("DOM.getFrameOwner");
    // Two questions for three documents: the top one has no document around it to ask.
    ASSERT_EQ(owners.size(), 2u);
    EXPECT_EQ(owners[0]["sessionId"], "F1");
    EXPECT_EQ(owners[0]["params"]["frameId"], "IN");
    EXPECT_EQ(owners[1]["sessionId"], "S1");
    EXPECT_EQ(owners[1]["params"]["frameId"], "MID");
    const auto resolved = browser.callsOf("DOM.resolveNode");
    EXPECT_EQ(resolved[0]["params"]["executionContextId"], 21) << "in the isolated world of the document around it";
    EXPECT_EQ(resolved[1]["params"]["executionContextId"], 11);

    topSays = true;
    // The same two steps as before, with only the last answer changed.
    EXPECT_TRUE(driver->frameSeen(*inner, "HTMLElement.visibleToUser"));
    browser.fail("DOM.getFrameOwner", "Frame with the given id does not belong to the target.");
    EXPECT_FALSE(driver->frameSeen(*inner, "HTMLElement.visibleToUser")) << "a frame that cannot be judged is unseen";
}

TEST_F(DriverTest, ANewDocumentInAFrameReplacesTheOldOne)
{
    auto tab = attachPage("T1", "S1");
    createContext("S1", 11, "T1");
    auto first = documentOf(tab, "T1");
    // A second context for the same frame stands for a new document. No event says that the first
    // one ended, so the driver has to retire it when the new one appears.
    createContext("S1", 12, "T1");
    auto second = documentOf(tab, "T1");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_FALSE(first->alive);
    EXPECT_TRUE(second->alive);
    // The context is named by its number, and 12 is the second document's.
    browser.event("Runtime.executionContextDestroyed", {{"executionContextId", 12}}, "S1");
    driver->drain();
    EXPECT_FALSE(second->alive);
}

TEST_F(DriverTest, AClosedWindowIsRevokedWithItsDocuments)
{
    auto tab = attachPage("T1", "S1");
    createContext("S1", 11, "T1");
    auto document = documentOf(tab, "T1");
    // The test keeps its own pointers to the tab and the document, so their state can still be
    // read after the driver has let go of the window.
    browser.event("Target.targetDestroyed", {{"targetId", "T1"}});
    driver->drain();
    EXPECT_FALSE(tab->alive);
    EXPECT_FALSE(document->alive);
    EXPECT_TRUE(tab->page->detached);
    EXPECT_TRUE(driver->liveTabs().empty());
    // A closed window answers with handle 0, which no window here has, as they count from 1.
    EXPECT_EQ(tab->browser->HWND(), 0);
    driver->dispatchPending();
    // Nothing was dispatched earlier in this test, so both notifications come now. The pair is
    // delivered in order and not cancelled out.
    EXPECT_EQ(shell.seen, (std::vector<std::string>{"+1", "-1"}));
}

TEST_F(DriverTest, TheBrowserEndingRevokesEveryWindowAndFailsCalls)
{
    auto tab = attachPage("T1", "S1");
    attachPage("T2", "S2");
    createContext("S1", 11, "T1");
    auto document = documentOf(tab, "T1");
    browser.close();
    // The driver learns of the end by reading the pipe, so it has to be pumped. The 2 s are only a
    // limit on the fake's clock.
    driver->pumpUntil([&] { return !driver->running(); }, 2s);
    EXPECT_FALSE(driver->running());
    EXPECT_FALSE(document->alive);
    EXPECT_TRUE(driver->liveTabs().empty());
    driver->dispatchPending();
    // Windows are revoked in the order they were registered, after both registrations.
    EXPECT_EQ(shell.seen, (std::vector<std::string>{"+1", "+2", "-1", "-2"}));
    try {
        driver->sessionCall(*tab->page, "Page.reload", Json::object(), "WebBrowser.Refresh");
        FAIL() << "no failure";
    } catch (const Failure& f) {
        // Position 0 means that the text starts with the program's name for the operation, and not
        // with the protocol method that was to be called.
        EXPECT_EQ(std::string(f.what()).find("WebBrowser.Refresh: "), 0u) << f.what();
    }
}

TEST_F(DriverTest, ACrashADialogAndATimeOutEachMakeCallsFailAtOnce)
{
    std::shared_ptr<TabState> tab;
    auto document = pageWithDocument(tab);
    ASSERT_TRUE(document);
    // Each case breaks the page by one event and mends it by another. In between, a call must fail
    // with the reason given and without being sent.
    struct Case {
        const char* name;
        std::function<void()> cause;
        std::function<void()> cure;
        const char* why;
    };
    // The two ways back differ: a crashed page recovers when its top frame navigates, and a dialog
    // is over when its closing is reported.
    const std::vector<Case> cases = {
        {"crash", [&] { browser.event("Inspector.targetCrashed", Json::object(), "S1"); },
         [&] { browser.event("Page.frameNavigated", {{"frame", {{"id", "T1"}, {"url", "http://a.test/"}}}}, "S1"); },
         "the page has crashed"},
        {"dialog", [&] { browser.event("Page.javascriptDialogOpening", {{"message", "?"}}, "S1"); },
         [&] { browser.event("Page.javascriptDialogClosed", {{"result", true}}, "S1"); },
         "the page shows a dialog box"},
    };
    browser.answerValue("Runtime.evaluate", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto epoch = document->currency().epoch();
        c.cause();
        driver->drain();
        EXPECT_GT(document->currency().epoch(), epoch) << "what was read is read again";
        // Counted after the cause and before the call, so that an attempt to evaluate on the
        // broken page would show as one more.
        const auto sent = browser.callsOf("Runtime.evaluate").size();
        try {
            driver->evaluate(*document, "1", "HTMLDocument.title");
            FAIL() << "no failure";
        } catch (const Failure& f) {
            EXPECT_NE(std::string(f.what()).find(c.why), std::string::npos) << f.what();
        }
        EXPECT_EQ(browser.callsOf("Runtime.evaluate").size(), sent) << "nothing is sent";
        c.cure();
        driver->drain();
        // The cure has to lift the block fully, so the same call is now sent and answered.
        EXPECT_EQ(driver->evaluate(*document, "1", "HTMLDocument.title"), 1);
    }

    // A page that does not answer: the call gives up at its time-out, the page's script is
    // stopped, and calls fail at once until a time-out has passed again.
    browser.silence("Runtime.evaluate");
    auto start = now();
    EXPECT_THROW(driver->evaluate(*document, "1", "HTMLDocument.title"), Failure);
    // The clock moves only by the wait itself, so the time spent equals the time-out exactly.
    EXPECT_EQ(now() - start, kCallTimeout);
    ASSERT_TRUE(browser.received("Runtime.terminateExecution"));
    const auto sent = browser.callsOf("Runtime.evaluate").size();
    start = now();
    // The quiet time is as long as the time-out, 300 ms. At 299 ms a call still fails without
    // being sent, and the one millisecond added below ends it.
    browser.clock().advance(kCallTimeout - 1ms);
    EXPECT_THROW(driver->evaluate(*document, "1", "HTMLDocument.title"), Failure);
    EXPECT_EQ(now() - start, kCallTimeout - 1ms) << "no waiting";
    EXPECT_EQ(browser.callsOf("Runtime.evaluate").size(), sent);
    browser.clock().advance(1ms);
    // The answer differs from the 1 used earlier, so an old result cannot pass for a new one.
    browser.answerValue("Runtime.evaluate", 2);
    EXPECT_EQ(driver->evaluate(*document, "1", "HTMLDocument.title"), 2) << "asked again after the quiet time";
}

TEST_F(DriverTest, EventsOfSessionsNobodyKnowsChangeNothing)
{
    auto tab = attachPage("T1", "S1");
    createContext("S1", 11, "T1");
    // With an empty name the event carries no session at all, and S9 was never attached. The
    // driver has to ignore both.
    for (const char* session : {"", "S9"}) {
        browser.event("Page.javascriptDialogOpening", Json::object(), session);
        browser.event("Runtime.executionContextsCleared", Json::object(), session);
        browser.event("Inspector.targetCrashed", Json::object(), session);
        // The frame named here does exist on S1. It must survive because the event does not come
        // from its session.
        browser.event("Page.frameDetached", {{"frameId", "T1"}}, session);
    }
    driver->drain();
    EXPECT_FALSE(tab->dialogOpen);
    EXPECT_FALSE(tab->page->crashed);
    auto document = documentOf(tab, "T1");
    ASSERT_TRUE(document);
    EXPECT_TRUE(document->alive);
}

// A fingerprint of what the program knows of the browser.
std::string StateOf(Driver& driver)
{
    // Only live tabs are listed, one line each, so a window lost by mistake shows as a missing
    // line and one made by mistake as an extra one. Request counts, the session, and each frame's
    // address, life and token follow on the line.
    std::string text;
    for (const auto& tab : driver.liveTabs()) {
        text += std::to_string(tab->hwnd) + " " + tab->url + (tab->dialogOpen ? " dialog" : "") +
                (tab->loading ? " loading" : "") + " req " + std::to_string(tab->requestsStarted.size()) + "/" +
                std::to_string(tab->requestsEnded.size());
        if (tab->page)
            text += std::string(" page ") + tab->page->id + (tab->page->crashed ? " crashed" : "") +
                    (tab->page->detached ? " detached" : "") + " docs " + std::to_string(tab->page->documents.size());
        for (const auto& [id, frame] : tab->frames) {
            auto document = frame.document.lock();
            text += " [" + id + " " + frame.url + (document && document->alive ? " live" : "") +
                    (document ? " " + document->token : "") + "]";
        }
        text += "\n";
    }
    return text;
}

TEST_F(DriverTest, AMalformedEventIsIgnoredWithNothingChanged)
{
    // The state is made rich before it is recorded: a page that is loading and a document with a
    // token. An event wrongly taken as valid then has something to change.
    auto tab = attachPage("T1", "S1");
    createContext("S1", 11, "T1");
    browser.event("Page.frameStartedLoading", {{"frameId", "T1"}}, "S1");
    // This greeting gives the document its token, t1, by which later notifications are matched to
    // it.
    browser.event("Runtime.bindingCalled",
                  {{"name", "__vxNotify"}, {"executionContextId", 11}, {"payload", R"({"k":"hello","tok":"t1"})"}},
                  "S1");
    driver->drain();
    driver->dispatchPending();
    // The window's own registration was just told and must not count against the malformed events.
    shell.seen.clear();
    const std::string before = StateOf(*driver);
    // These two checks guard the test itself: without "loading" and the live token in the text,
    // losing them could not be noticed.
    ASSERT_NE(before.find("loading"), std::string::npos);
    ASSERT_NE(before.find("live t1"), std::string::npos);

    // The messages are whole texts because they break the form on purpose: parameters missing or
    // of another kind, fields absent or of the wrong type, and well-formed events that name a
    // session, token, request or method nobody knows.
    const std::vector<std::string> malformed = {
        R"({"method":"Target.targetCreated","params":{}})",
        R"({"method":"Target.targetCreated"})",
        R"({"method":"Target.targetCreated","params":[]})",
        R"({"method":"Target.targetCreated","params":{"targetInfo":"page"}})",
        R"({"method":"Target.targetCreated","params":{"targetInfo":{"type":"page"}}})",
        R"({"method":"Target.targetCreated","params":{"targetInfo":{"type":7,"targetId":"T2"}}})",
        R"({"method":"Target.targetInfoChanged","params":{"targetInfo":{"type":"page","targetId":"T1","url":5}}})",
        R"({"method":"Target.targetInfoChanged","params":{"targetInfo":null}})",
        R"({"method":"Target.targetDestroyed","params":{"targetId":["T1"]}})",
        R"({"method":"Target.targetDestroyed","params":null})",
        R"({"method":"Target.attachedToTarget","params":{}})",
        R"({"method":"Target.attachedToTarget","params":{"targetInfo":{"type":"page","targetId":"T2"}}})",
        R"({"method":"Target.attachedToTarget","params":{"sessionId":"S2","targetInfo":{"type":"page"}}})",
        R"({"method":"Target.attachedToTarget","params":{"sessionId":{},"targetInfo":{"type":"page","targetId":"T3"}}})",
        R"({"method":"Target.detachedFromTarget","params":{"sessionId":1}})",
        R"({"method":"Target.detachedFromTarget","params":{}})",
        R"({"method":"Target.targetCrashed","params":{"targetId":null}})",
        R"({"method":"Target.targetCrashed","params":{}})",
        R"({"method":"Runtime.executionContextCreated","params":{},"sessionId":"S1"})",
        R"({"method":"Runtime.executionContextCreated","params":{"context":"x"},"sessionId":"S1"})",
        R"({"method":"Runtime.executionContextCreated","params":{"context":{"name":"vandrix","id":"12","auxData":{"frameId":"T1"}}},"sessionId":"S1"})",
        R"({"method":"Runtime.executionContextCreated","params":{"context":{"name":"vandrix","id":12,"auxData":[]}},"sessionId":"S1"})",
        R"({"method":"Runtime.executionContextCreated","params":{"context":{"name":"vandrix","id":12}},"sessionId":"S1"})",
        R"({"method":"Runtime.executionContextDestroyed","params":{"executionContextId":"11"},"sessionId":"S1"})",
        R"({"method":"Runtime.executionContextDestroyed","params":{},"sessionId":"S1"})",
        R"({"method":"Runtime.bindingCalled","params":{},"sessionId":"S1"})",
        R"({"method":"Runtime.bindingCalled","params":{"name":"__vxNotify","executionContextId":11,"payload":7},"sessionId":"S1"})",
        R"({"method":"Runtime.bindingCalled","params":{"name":"__vxNotify","executionContextId":11,"payload":"[1]"},"sessionId":"S1"})",
        R"({"method":"Runtime.bindingCalled","params":{"name":"__vxNotify","executionContextId":11,"payload":"{\"k\":\"hello\",\"tok\":5}"},"sessionId":"S1"})",
        R"({"method":"Runtime.bindingCalled","params":{"name":"__vxNotify","executionContextId":11,"payload":"{\"k\":\"change\",\"tok\":\"t1\",\"recs\":{}}"},"sessionId":"S2"})",
        R"({"method":"Runtime.bindingCalled","params":{"name":"__vxNotify","executionContextId":11,"payload":"{\"k\":[],\"tok\":\"t1\"}"},"sessionId":"S1"})",
        R"({"method":"Runtime.bindingCalled","params":{"name":"__vxNotify","executionContextId":11,"payload":"{\"k\":\"hover\",\"tok\":\"other\"}"},"sessionId":"S1"})",
        R"({"method":"Page.frameNavigated","params":{},"sessionId":"S1"})",
        R"({"method":"Page.frameNavigated","params":{"frame":{"url":"http://x/"}},"sessionId":"S1"})",
        R"({"method":"Page.frameDetached","params":{"frameId":3},"sessionId":"S1"})",
        R"({"method":"Page.frameStartedLoading","params":{"frameId":null},"sessionId":"S1"})",
        R"({"method":"Page.frameStoppedLoading","params":{},"sessionId":"S1"})",
        R"({"method":"Page.frameStoppedLoading","params":{"frameId":false},"sessionId":"S1"})",
        R"({"method":"Network.requestWillBeSent","params":{},"sessionId":"S1"})",
        R"({"method":"Network.requestWillBeSent","params":{"requestId":12},"sessionId":"S1"})",
        R"({"method":"Network.loadingFinished","params":{"requestId":"never-started"},"sessionId":"S1"})",
        R"({"method":"Network.dataReceived","params":{"requestId":"r"},"sessionId":"S1"})",
        R"({"method":"Page.frameNavigated","params":{"frame":{"id":"T1"}},"sessionId":7})",
        R"({"method":17,"params":{}})",
        R"({"method":"Unknown.event","params":{"x":1},"sessionId":"S1"})",
        R"({"method":null})",
    };
    // All texts go to the same driver and are compared with the one state recorded at the start.
    // If one did harm, the trace would name it at its first failure.
    for (const auto& text : malformed) {
        SCOPED_TRACE(text);
        browser.sendRaw(text);
        driver->drain();
        driver->dispatchPending();
        EXPECT_EQ(StateOf(*driver), before);
        EXPECT_TRUE(shell.seen.empty());
        EXPECT_TRUE(driver->running());
    }
    // Well formed, the same events still count.
    browser.event("Target.targetCreated", {{"targetInfo", {{"type", "page"}, {"targetId", "T2"}}}});
    driver->drain();
    EXPECT_EQ(driver->liveTabs().size(), 2u);
}

// What the program read of an element answers until a round of notifications tells of its
// document; a round's own records answer for it; any other round makes it read again.
TEST_F(DriverTest, AnElementsRecordAnswersWhileCurrentAndIsReadAgainAfterARound)
{
    std::shared_ptr<TabState> tab;
    auto document = pageWithDocument(tab);
    ASSERT_TRUE(document);
    // The layout has the id first and the value at index 5. The id 5 is what ties later records
    // and the "__vx.info(5)" below to the same element.
    auto record = [](const std::string& value) {
        return Json::array({5, "INPUT", "i", "text", "n", value, false, -1, "", 0});
    };
    // The title is the second entry, which is why title() can answer "A" without a call to the
    // page.
    const Json members = Json::array({"http://a.test/", "A", "complete"});
    // The two kinds of reading get different shapes and values: a list of elements comes with
    // "read", a single element with "read again". The value an element gives thus tells which
    // reading it came from.
    browser.reply("Runtime.evaluate", [&](const Json& call) {
        const std::string expression = call["params"]["expression"];
        Json value = expression.rfind("__vx.part", 0) == 0 ? Json::array({members, Json::array({1, 1, Json::array({record("read")})})})
                                                           : Json::array({members, record("read again")});
        return std::vector<std::string>{ScriptedBrowser::Answer(call, {{"result", {{"value", value}}}})};
    });
    // Plays the part of the page's script: the payload is sent as text through the binding, taken
    // in by the first step and told by the second.
    auto binding = [&](const Json& payload) {
        browser.event("Runtime.bindingCalled",
                      {{"name", "__vxNotify"}, {"executionContextId", 11}, {"payload", payload.dump()}}, "S1");
        driver->drain();
        driver->dispatchPending();
    };
    // Comes first because the document gets its token here, and the later notifications are
    // matched by it.
    binding({{"k", "hello"}, {"tok", "t1"}});
    auto elements = document->all()->tags("input");
    ASSERT_EQ(elements.size(), 1u);
    // Counted after the list was read: from here on, each further evaluation is one that the
    // records could not save.
    const auto reads = browser.callsOf("Runtime.evaluate").size();
    EXPECT_EQ(elements[0]->value(), "read");
    EXPECT_EQ(document->title(), "A");
    EXPECT_EQ(browser.callsOf("Runtime.evaluate").size(), reads) << "answered from the records";

    // The round makes the old record out of date, but it brings a new one for element 5, so the
    // value changes to "typed" without a reading.
    binding({{"k", "change"}, {"tok", "t1"}, {"recs", Json::array({record("typed")})}});
    EXPECT_EQ(elements[0]->value(), "typed");
    EXPECT_EQ(browser.callsOf("Runtime.evaluate").size(), reads) << "the notification brought the record";

    // This round brings no record, so the element has to be read once, and only when its value is
    // asked for.
    binding({{"k", "readystate"}, {"tok", "t1"}});
    EXPECT_EQ(elements[0]->value(), "read again");
    EXPECT_EQ(browser.callsOf("Runtime.evaluate").size(), reads + 1);
    EXPECT_EQ(browser.callsOf("Runtime.evaluate").back()["params"]["expression"], "__vx.info(5)");

    // A notification with another document's token tells of nothing.
    binding({{"k", "readystate"}, {"tok", "t2"}});
    EXPECT_EQ(elements[0]->value(), "read again");
    EXPECT_EQ(browser.callsOf("Runtime.evaluate").size(), reads + 1);
}

// ---------------------------------------------------------------- the write batch

struct BatchTest : DriverTest {
    std::shared_ptr<TabState> tab;
    std::shared_ptr<ChromeDocument> document;
    void SetUp() override
    {
        // Overriding hides the base version, so it has to be called by name, and before the page
        // is made, as that needs the connected driver.
        DriverTest::SetUp();
        document = pageWithDocument(tab);
        ASSERT_TRUE(document);
        // Every write of a batch succeeds.
        browser.reply("Runtime.callFunctionOn", [](const Json& call) {
            // The answer has to hold one entry for each write in the batch, so their number is
            // taken from the call. An entry pairs success with a value.
            const std::size_t count = Writes(call).size();
            Json results = Json::array();
            for (std::size_t i = 0; i < count; ++i)
                results.push_back(Json::array({true, nullptr}));
            return std::vector<std::string>{ScriptedBrowser::Answer(call, {{"result", {{"value", results.dump()}}}})};
        });
    }
    // The id makes the writes distinguishable in a batch: write(1) is ["set", [1, "value", "x"],
    // [1]].
    Json write(int id) { return Json::array({"set", Json::array({id, "value", "x"}), Json::array({id})}); }
    // A batch goes, and its answers come back, as JSON text.
    static Json Writes(const Json& call) { return Json::parse(call["params"]["arguments"][0]["value"].get<std::string>()); }
    // Whether the event loop's descriptor is readable: the program's event loop would turn.
    bool loopWakes() const
    {
        // Asks the system directly and without waiting. The fake's clock is left out on purpose,
        // as polling through it would make the browser answer and could move time on, and so
        // change what is being looked at.
        pollfd p{driver->notificationFd(), POLLIN, 0};
        return ::poll(&p, 1, 0) == 1;
    }
};

TEST_F(BatchTest, WritesGoInOneCallBeforeTheNextCallAndEachHearsItsOwnAnswer)
{
    // Replaces the fixture's script, which lets every write succeed: here the first write succeeds
    // with a value and the second is refused.
    browser.answer("Runtime.callFunctionOn",
                   {{"result", {{"value", Json::array({Json::array({true, "first"}), Json::array({false, "refused"})}).dump()}}}});
    browser.answerValue("Runtime.evaluate", 0);
    std::vector<std::string> heard;
    // A write that failed is told to its handler by a null pointer; the reason is not passed here
    // but comes with the next call.
    auto onAnswer = [&](const Json* value) { heard.push_back(value ? value->get<std::string>() : "failed"); };
    driver->queueWrite(*document, write(1), "HTMLElement.value", onAnswer);
    driver->queueWrite(*document, write(2), "HTMLElement.checked", onAnswer);
    EXPECT_EQ(document->currency().writesSent(), 2u) << "queued writes count at once";
    // Draining takes messages in but must not push out a batch that is neither full nor old.
    driver->drain();
    EXPECT_TRUE(browser.callsOf("Runtime.callFunctionOn").empty()) << "held for the batch";

    try {
        // The evaluation sends the batch ahead of itself. The failure it throws names the write
        // that was refused, HTMLElement.checked, and not the title that was being asked for.
        driver->evaluate(*document, "1", "HTMLDocument.title");
        FAIL() << "the failed write is not reported";
    } catch (const Failure& f) {
        EXPECT_STREQ(f.what(), "HTMLElement.checked: refused") << "the next call reports it";
    }
    const auto calls = browser.calls();
    ASSERT_GE(calls.size(), 2u);
    // The last call is the evaluation, so the one before it has to be the batch, with nothing sent
    // in between.
    EXPECT_EQ(calls[calls.size() - 2]["method"], "Runtime.callFunctionOn") << "the batch goes before the call";
    EXPECT_EQ(calls.back()["method"], "Runtime.evaluate");
    const auto& batch = calls[calls.size() - 2];
    EXPECT_EQ(batch["sessionId"], "S1");
    EXPECT_EQ(batch["params"]["executionContextId"], 11);
    // Both writes are in the one call, in the order they were queued. The answers are matched to
    // them by place.
    EXPECT_EQ(Writes(batch), Json::array({write(1), write(2)}));

    EXPECT_EQ(heard, (std::vector<std::string>{"first", "failed"}));
    EXPECT_NO_THROW(driver->checkWrite(*document, "HTMLElement.value")) << "reported once";
}

TEST_F(BatchTest, AFullBatchGoesAtOnceAndAnOldOneWhenTheEventLoopTurns)
{
    using platform::chromium::WriteBatcher;
    // The last write of the loop fills the batch, and that alone has to send it: nothing is
    // dispatched and no time passes.
    for (std::size_t i = 0; i < WriteBatcher::kBatchSize; ++i)
        driver->queueWrite(*document, write(static_cast<int>(i)), "HTMLElement.value", {});
    ASSERT_TRUE(browser.received("Runtime.callFunctionOn", 1)) << "a full batch goes at once";
    EXPECT_EQ(Writes(browser.callsOf("Runtime.callFunctionOn")[0]).size(), WriteBatcher::kBatchSize);

    driver->queueWrite(*document, write(1), "HTMLElement.value", {});
    // One millisecond short of the age limit: turning the loop must not send the batch yet.
    browser.clock().advance(WriteBatcher::kBatchAge - 1ms);
    driver->dispatchPending();
    EXPECT_FALSE(browser.received("Runtime.callFunctionOn", 2)) << "a young batch waits";
    EXPECT_FALSE(loopWakes());
    // The batch is now exactly as old as allowed, which already counts as old. Moving the clock
    // fires the timer.
    browser.clock().advance(1ms);
    EXPECT_TRUE(loopWakes()) << "its age wakes the event loop";
    // Waking and sending are separate: the timer only makes the descriptor readable, and the work
    // is done when the loop dispatches.
    EXPECT_FALSE(browser.received("Runtime.callFunctionOn", 2)) << "and it goes when the loop turns";
    driver->dispatchPending();
    EXPECT_TRUE(browser.received("Runtime.callFunctionOn", 2)) << "the timer sends an old batch";
    // The answer to the batch has to be taken in before the check that the loop sleeps.
    driver->drain();
    EXPECT_FALSE(loopWakes()) << "its answer taken in, the loop sleeps";

    // A batch sent before its time (by the next call) leaves no timer behind.
    browser.answerValue("Runtime.evaluate", 0);
    driver->queueWrite(*document, write(2), "HTMLElement.value", {});
    // This call sends the third batch early, before its timer is due.
    driver->evaluate(*document, "0", "test");
    browser.clock().advance(WriteBatcher::kBatchAge);
    EXPECT_FALSE(loopWakes());
    // One batch went because it was full, one because it was old and one ahead of a call. A timer
    // left behind would have woken the loop above.
    EXPECT_EQ(browser.callsOf("Runtime.callFunctionOn").size(), 3u);
}

// A fill waits for its writes' answers as long as the page goes on telling of its work, and
// gives up on a page silent for a time-out.
TEST_F(BatchTest, WaitingForWritesLastsWhileThePageTellsOfItsWorkAndEndsOnceItIsSilent)
{
    // Neither the writes nor any evaluation get an answer, so the events sent below are the only
    // sign of life from the page.
    browser.silence("Runtime.callFunctionOn");
    browser.silence("Runtime.evaluate");
    driver->queueWrite(*document, write(1), "HTMLElement.value", {});
    const auto start = now();
    int turns = 0;
    // The function passed in runs on each turn of the wait. For the first second it makes the page
    // report something, and after that the page is silent.
    EXPECT_THROW(document->awaitWritesWith([&] {
        ++turns;
        // The request was never started, so the event changes nothing the driver knows about
        // requests. It still has to count as the page telling of its work.
        if (now() - start < 1s)
            browser.event("Network.loadingFinished", {{"requestId", "r"}}, "S1");
    }),
                 Failure);
    const auto waited = now() - start;
    EXPECT_GT(turns, 1);
    // With a time-out of 300 ms the wait must last longer than 1.3 s: a full silent time-out has
    // to pass after the last event, and the age of the write alone must not end it.
    EXPECT_GT(waited, 1s + kCallTimeout) << "a page that tells of its work is waited for";
    // The upper bound is 1.6 s, the second of events and two time-outs.
    EXPECT_LE(waited, 1s + 2 * kCallTimeout) << "a silent one is given up after a time-out, and the last call's";
    EXPECT_TRUE(browser.received("Runtime.terminateExecution"));
}

TEST_F(BatchTest, AWriteToAnotherDocumentSendsTheFirstDocumentsBatchAndAGoneDocumentsWritesAreDropped)
{
    // The second document lives in another frame but on the same session, so only the context, 11
    // or 12, tells the two apart.
    createContext("S1", 12, "child");
    auto other = documentOf(tab, "child");
    ASSERT_TRUE(other);
    driver->queueWrite(*document, write(1), "HTMLElement.value", {});
    // A batch runs in the context of one document. A write for another one therefore has to send
    // what is held for the first, and then starts a batch of its own.
    driver->queueWrite(*other, write(2), "HTMLElement.value", {});
    ASSERT_TRUE(browser.received("Runtime.callFunctionOn", 1));
    EXPECT_EQ(browser.callsOf("Runtime.callFunctionOn")[0]["params"]["executionContextId"], 11);

    // The write for the second document is still held when its context goes, and there is nowhere
    // left for it to run.
    browser.event("Runtime.executionContextDestroyed", {{"executionContextId", 12}}, "S1");
    driver->drain();
    // Asks for the held writes to be sent, so the count below shows that the gone document's write
    // was dropped and not merely late.
    driver->flushWrites();
    browser.answerValue("Runtime.evaluate", 0);
    driver->evaluate(*document, "0", "test");  // a round trip: all that was sent has arrived
    EXPECT_EQ(browser.callsOf("Runtime.callFunctionOn").size(), 1u);
    // Writing to a document known to be gone fails at the time of queueing, without waiting for a
    // batch.
    EXPECT_THROW(driver->queueWrite(*other, write(3), "HTMLElement.value", {}), Failure);
}

TEST_F(BatchTest, TheBrowserEndingBeforeABatchIsAnsweredFailsEachWriteAndNothingWaitsForThem)
{
    // The writes are sent but stay unanswered, so that the browser ends with both of them under
    // way.
    browser.silence("Runtime.callFunctionOn");
    std::vector<std::string> heard;
    auto onAnswer = [&](const Json* value) { heard.push_back(value ? "written" : "failed"); };
    driver->queueWrite(*document, write(1), "HTMLElement.value", onAnswer);
    driver->queueWrite(*document, write(2), "HTMLElement.checked", onAnswer);
    // Sends the batch without waiting for its answer; otherwise it would be held and the end would
    // find nothing under way.
    driver->flushWrites();
    ASSERT_TRUE(browser.received("Runtime.callFunctionOn"));
    browser.close();
    driver->pumpUntil([&] { return !driver->running(); }, 2s);
    // Each write hears of the failure once, although they shared one call.
    EXPECT_EQ(heard, (std::vector<std::string>{"failed", "failed"}));
    try {
        // With the writes already failed there is no answer to wait for, so this has to report the
        // loss of the document.
        document->awaitWrites();
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), Failure::Disconnected) << "the document went with the browser: " << f.what();
    }
}

}  // namespace
