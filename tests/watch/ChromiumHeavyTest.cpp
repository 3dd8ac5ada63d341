// Heavy pages on a real headless Chromium: a form of 100,000 fields and a page of 1,000 frames
// are filled completely, with no box, while the program's event loop keeps turning and what
// the user types elsewhere lands.
#include <gtest/gtest.h>

#include <thread>

#include "ChromiumWatchSupport.h"

using namespace std::chrono_literals;
using watchtest::ChromiumTestAccess;
using watchtest::ChromiumWatchTest;
using watchtest::PageValue;

namespace {

using SteadyClock = std::chrono::steady_clock;

class Heavy : public ChromiumWatchTest {
protected:
    Heavy()
    {
        // A fill lets the event loop turn after every field: each of those is a turn too.
        host.onDoEvents = [this](int) { Turned(); };
    }

    void Turned()
    {
        const auto now = SteadyClock::now();
        const ChromiumTestAccess access(browser);
        if (now - lastTurn > longest) {
            longest = now - lastTurn;
            longestEnded = now - runStart;
            turnsBeforeLongest = host.doEvents;
            // The traffic of the stretch, which tells what the program waited for.
            longestTraffic = access.ProtocolTraceForTests(100, messagesAtTurn);
        }
        lastTurn = now;
        messagesAtTurn = access.ProtocolMessagesForTests();
        if (onTurn)
            onTurn();
        lastTurn = SteadyClock::now();
    }

    // The program's event loop, as the main window runs it, until the condition holds or the
    // time is up; the longest stretch without a turn is kept in `longest`.
    bool Run(const std::function<bool()>& done, std::chrono::seconds timeout)
    {
        runStart = lastTurn = SteadyClock::now();
        longest = {};
        auto lastAsked = runStart;
        while (SteadyClock::now() - runStart < timeout) {
            ChromiumTestAccess(browser).PumpUntil([] { return true; }, 0ms);
            browser.DispatchPending();
            Turned();
            // The test's own look at the page is no part of the program's work.
            if (SteadyClock::now() - lastAsked > 300ms) {
                if (done())
                    return true;
                lastAsked = lastTurn = SteadyClock::now();
            }
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    long LongestMs() const { return std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(); }
    // Where the longest stretch was, for the message of a failed check.
    std::string Longest() const
    {
        return std::to_string(LongestMs()) + " ms without a turn, ending " +
               std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(longestEnded).count()) +
               " ms after the start, after " + std::to_string(turnsBeforeLongest) +
               " turns of the fill\n--- the protocol messages of the stretch (the last 100) ---\n" + longestTraffic;
    }

    // What the user does at a turn of the event loop, also at the turns a fill lets run: the
    // user's work in another window goes on while the program fills a page.
    std::function<void()> onTurn;

    SteadyClock::duration longest{};
    SteadyClock::duration longestEnded{};
    int turnsBeforeLongest = 0;
    std::string longestTraffic;
    std::uint64_t messagesAtTurn = 0;
    SteadyClock::time_point runStart = SteadyClock::now();
    SteadyClock::time_point lastTurn = runStart;
};

}  // namespace

TEST_F(Heavy, AHundredThousandFieldsAreFilledWithoutABox)
{
    // The page times its own longest stretch without running a task (it parses and lays out
    // its fields in long ones).
    std::string page = "<!doctype html><title>Huge</title><script>window.longestGap = 0; let last = performance.now();"
                       " setInterval(() => { const now = performance.now();"
                       " longestGap = Math.max(longestGap, now - last); last = now; }, 20);</script><form>";
    for (int i = 0; i < 100000; ++i)
        page += "<input name=f" + std::to_string(i) + ">";
    server.set("/huge.html", page + "</form>");
    const std::string url = server.url("/huge.html");
    const std::vector<int> remembered = {0, 4999, 50000, 99990, 99995, 99999};
    for (int i : remembered)
        MMain::SetValue(url, "f" + std::to_string(i), "v" + std::to_string(i));
    browser.OpenAddress(url);
    std::int32_t w = 0;
    const std::string values = "[" + [&] {
        std::string list;
        for (int i : remembered)
            list += (list.empty() ? "" : ",") + std::string("document.getElementsByName('f") + std::to_string(i) + "')[0].value";
        return list;
    }() + "]";
    // The event loop is watched from the address's opening on: the fill runs at the page's
    // load, which the test's own looks at the page (every 300 ms) see only after the fill.
    nlohmann::json shown;
    const bool filled = Run([&] {
        if (!w && !(w = WindowOf(url)))
            return false;
        shown = Eval(w, "document.readyState === 'complete' ? " + values + " : null");
        return shown.is_array() && shown.back() == "v99999";
    },
                            300s);
    ASSERT_TRUE(filled) << "the fill reaches the last field; shown " << shown.dump() << Reports();
    nlohmann::json expected = nlohmann::json::array();
    for (int i : remembered)
        expected.push_back("v" + std::to_string(i));
    EXPECT_EQ(shown, expected) << "every remembered field is filled";
    EXPECT_EQ(Eval(w, "document.getElementsByName('f99998')[0].value"), "") << "a field with nothing remembered stays empty";
    // The program waits for the page while the page parses and lays out its 100,000 fields, in
    // tasks no reader of the page can shorten; on a loaded machine one alone can take seconds.
    // So the bound is a second beyond the page's own longest stretch without a task, timed by
    // the page in this run: a longer stall is the program's own.
    const auto pageGap = static_cast<long>(Eval(w, "window.longestGap").get<double>());
    EXPECT_LT(LongestMs(), 1000 + pageGap)
        << "the load and the fill never kept the event loop from turning for a second beyond the page's own "
        << pageGap << " ms without a task: " << Longest();
    EXPECT_TRUE(errors.empty()) << Reports();
}

TEST_F(Heavy, AThousandFramesAreFilledWhileTheUserTypesElsewhere)
{
    server.set("/calm.html", "<title>Calm</title><input id=nick name=nick>");
    server.set("/frame.html", "<title>Frame</title><input name=f>");
    std::string page = "<!doctype html><title>Frames</title>";
    for (int i = 0; i < 1000; ++i)
        page += "<iframe width=40 height=24 src=\"/frame.html?n=" + std::to_string(i) + "\"></iframe>";
    server.set("/frames.html", page);
    const std::vector<int> remembered = {0, 1, 500, 998, 999};
    nlohmann::json expected = nlohmann::json::array();
    std::string values = "[";
    for (int i : remembered) {
        MMain::SetValue(server.url("/frame.html?n=" + std::to_string(i)), "f", "v" + std::to_string(i));
        expected.push_back("v" + std::to_string(i));
        values += std::string(values.size() > 1 ? "," : "") + "document.querySelector('iframe[src=\"/frame.html?n=" +
                  std::to_string(i) + "\"]').contentDocument.querySelector('input').value";
    }
    values += "]";

    // The user works on another site's page in a window of its own; the page of frames opens in a
    // window of its own beside it.
    const std::string calmURL = server.otherSiteUrl("/calm.html");
    const auto openWindow = [&](const std::string& url) {
        ChromiumTestAccess(browser).CallBrowserForTests("Target.createTarget",
                                                        nlohmann::json{{"url", url}, {"newWindow", true}}.dump());
    };
    openWindow(calmURL);
    std::int32_t calm = 0;
    ASSERT_TRUE(Pump([&] { return (calm = WindowOf(calmURL)) != 0; }));
    Heard(calm);
    const auto start = SteadyClock::now();
    openWindow(server.url("/frames.html"));
    std::int32_t w = 0;
    bool typed = false;
    // The user types into the other window while the frames load and are filled: at a turn
    // of the fill too, which on a slow machine holds the event loop for minutes.
    onTurn = [&] {
        if (typed || SteadyClock::now() - start < 2s)
            return;
        typed = true;
        ChromiumTestAccess(browser).ClickForTests(calm, "#nick");
        ChromiumTestAccess(browser).InsertTextForTests(calm, "typed meanwhile");
        ChromiumTestAccess(browser).PressKeyForTests(calm, "Tab");
    };
    nlohmann::json shown;
    // Loading and filling the thousand frames took 100 s with 8 copies at once on 15 cores,
    // about 210 s with two copies on 2 cores and over 220 s on 2 cores among other tests.
    const bool done = Run([&] {
        if (!w && !(w = WindowOf(server.url("/frames.html"))))
            return false;
        try {
            shown = Eval(w, "document.readyState === 'complete' ? " + values + " : null");
        } catch (const Failure&) {
            return false;  // a page loading a thousand frames may not answer for seconds
        }
        return typed && shown == expected && PageValue(data, calmURL, "nick") == "typed meanwhile";
    },
                          420s);
    onTurn = nullptr;
    EXPECT_TRUE(done) << "every remembered frame is filled; shown " << shown.dump() << "; typed "
                      << PageValue(data, calmURL, "nick") << Reports();
    EXPECT_LT(LongestMs(), 1000) << "the event loop never stopped turning for a second: " << Longest();
    EXPECT_TRUE(errors.empty()) << Reports();
}
