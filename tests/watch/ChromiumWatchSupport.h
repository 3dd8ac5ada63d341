#pragma once
// The watchers on a real headless Chromium: the browser, the pages served on 127.0.0.1, the
// main window double and the window set, started as start-up starts them.

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <string>

#include "BrowserWatch.h"
#include "IEHolder.h"
#include "WatchTestSupport.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "support/HeadlessChromium.h"
#include "support/ProtocolTrace.h"
#include "support/TestHttpServer.h"

namespace watchtest {

using platform::chromium::ChromiumTestAccess;

// The tests' pages are laid out in a window of a known size.
inline platform::chromium::Options HeadlessOptions(const std::string& profileFolder)
{
    auto options = testsupport::HeadlessOptions(profileFolder);
    options.extraArgs.push_back("--window-size=1000,700");
    return options;
}

inline platform::chromium::Options HeadedOptions(const std::string& profileFolder)
{
    auto options = testsupport::HeadlessOptions(profileFolder);
    options.extraArgs = {"--disable-gpu", "--password-store=basic", "--window-size=1000,700"};
    return options;
}

inline platform::chromium::Options WithCallTimeout(platform::chromium::Options options, std::chrono::milliseconds timeout)
{
    options.callTimeout = timeout;
    return options;
}

class ChromiumWatchTest : public ::testing::Test {
protected:
    using ms = std::chrono::milliseconds;

    ChromiumWatchTest() : ChromiumWatchTest(testsupport::kTestCallTimeout) {}
    // For the tests of a page that stops answering: the program's own time-out. `headed`: a
    // browser with windows (on the X server of with-x-session), as the identities need.
    explicit ChromiumWatchTest(ms callTimeout, bool headed = false)
        : browser(WithCallTimeout(headed ? HeadedOptions(profile.path()) : HeadlessOptions(profile.path()), callTimeout)),
          host(browser),
          watch(host, browser)
    {
        // The program's clock of seconds runs with the machine's, plus the moments a person
        // lets pass between the steps (see Open).
        DateTime::SetMonotonicClockForTests([this] {
            return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count() + later;
        });
        host.visible = false;
        watch.CreateShellWindows();
        watch.ResetIEs();
        host.visible = true;
        // The browser answers the program before its own start-up window is there; a person
        // acts once it has come up. (An address opened before it opens in a window of its
        // own, and the start-up window that follows is the one the next new tab goes to.)
        EXPECT_TRUE(Pump([&] { return !browser.CreateShellWindows()->windows().empty(); }))
            << "the browser came up without a window";
    }
    void TearDown() override { testsupport::PrintTraceIfFailed(browser); }

    ~ChromiumWatchTest() override { DateTime::SetMonotonicClockForTests(nullptr); }

    bool Pump(const std::function<bool()>& condition, ms timeout = ms(30000))
    {
        return ChromiumTestAccess(browser).PumpUntil(condition, timeout);
    }
    // Lets events run for a while: the pause of a person between two actions.
    void Settle(ms time)
    {
        ChromiumTestAccess(browser).PumpUntil([] { return false; }, time);
    }
    // Returns once the program has heard and handled all that the window's page told before
    // now, for the checks that something did not happen. The page's hook tells from its task
    // queue, a focus move at most 50 ms after the one told before it: a task queued now to run
    // in 50 ms runs behind them, and its answer comes behind them on the pipe (as do the
    // answers to what the program asked of the page before). Then the program's event loop
    // turns until nothing waits for it, and the values it took are written to the files.
    void Heard(std::int32_t hwnd)
    {
        ChromiumTestAccess(browser).EvaluateForTests(hwnd, "new Promise(done => setTimeout(done, 50))");
        Rest();
    }
    // The same for what the browser itself told of its windows (opened, closed, a dialog box
    // shown), where no page of them can answer: its answer comes behind those on the pipe.
    void Heard()
    {
        ChromiumTestAccess(browser).CallBrowserForTests("Target.getTargets");
        Rest();
    }
    void Rest()
    {
        EXPECT_TRUE(Pump([&] { return ChromiumTestAccess(browser).IdleForTests(); }))
            << "the program's event loop never came to rest";
        EXPECT_TRUE(MMain::FlushValues());
    }

    // The window of the watched holder that shows this address (0: none yet).
    std::int32_t WindowOf(const std::string& url, std::int32_t other = 0)
    {
        for (std::size_t i = 1; i < watch.HolderCount(); ++i) {
            const auto& ie = watch.Holder(i).InternetExplorer();
            try {
                if (ie && ie->HWND() != 0 && ie->HWND() != other && ie->LocationURL() == url &&
                    watch.Holder(i).HTMLHolderCount() > 1)
                    return ie->HWND();
            } catch (const Failure&) {
            }
        }
        return 0;
    }

    // Whether the holder of window `hwnd` watches a document (the page or a frame) at `url`.
    bool Watches(std::int32_t hwnd, const std::string& url)
    {
        for (std::size_t i = 1; i < watch.HolderCount(); ++i) {
            const auto& holder = watch.Holder(i);
            try {
                if (!holder.InternetExplorer() || holder.InternetExplorer()->HWND() != hwnd)
                    continue;
                for (std::size_t j = 1; j < holder.HTMLHolderCount(); ++j)
                    if (const auto& doc = holder.HTMLHolderAt(j).HTMLDoc(); doc && doc->url() == url)
                        return true;
            } catch (const Failure&) {
            }
        }
        return false;
    }

    // Opens the address in a new window and waits until a holder has hooked its page, the page
    // has loaded and the program has heard all it told (its fill has run). The person acts
    // there a moment later: two seconds pass on the program's clock, more than the second in
    // which a fill of the same address is skipped as a repeat.
    std::int32_t Open(const std::string& url, std::int32_t other = 0) { return OpenIn(url, -1, other); }
    // The same in the identity of that profile (-1: the browser's most recent window).
    std::int32_t OpenIn(const std::string& url, int profile, std::int32_t other = 0)
    {
        browser.OpenAddressIn(url, profile);
        std::int32_t hwnd = 0;
        EXPECT_TRUE(Pump([&] { return (hwnd = WindowOf(url, other)) != 0; })) << "no watched window shows " << url;
        if (hwnd == 0)
            return 0;
        // Loaded: its window no longer busy (a tab the program opens shows an empty page first),
        // and the page complete.
        const auto loaded = [&] {
            for (const auto& window : browser.CreateShellWindows()->windows())
                if (window->HWND() == hwnd && window->Busy())
                    return false;
            return EvalText(hwnd, "document.readyState") == "complete";
        };
        EXPECT_TRUE(Pump(testsupport::Answering(loaded))) << url << " never loaded";
        Heard(hwnd);
        later += 2.0;
        return hwnd;
    }

    nlohmann::json Eval(std::int32_t hwnd, const std::string& expression)
    {
        return nlohmann::json::parse(ChromiumTestAccess(browser).EvaluateForTests(hwnd, expression));
    }
    std::string EvalText(std::int32_t hwnd, const std::string& expression)
    {
        auto value = Eval(hwnd, expression);
        return value.is_string() ? value.get<std::string>() : value.dump();
    }
    // The same in the frame of another site that `frame` names ("#outer >>> #inner" for one
    // inside another).
    nlohmann::json EvalIn(std::int32_t hwnd, const std::string& frame, const std::string& expression)
    {
        return nlohmann::json::parse(ChromiumTestAccess(browser).EvaluateInFrameForTests(hwnd, frame, expression));
    }
    // The address on the third site the tests use: localhost, beside 127.0.0.1 and 127.0.0.2.
    std::string thirdSiteUrl(const std::string& path) const { return "http://localhost:" + std::to_string(server.port()) + path; }

    // The user's actions, each followed by a moment of the event loop, as between a person's
    // key strokes: the document holder reads the focused element when a change is delivered.
    void Click(std::int32_t hwnd, const std::string& selector)
    {
        ChromiumTestAccess(browser).ClickForTests(hwnd, selector);
        Settle(ms(150));
    }
    void Key(std::int32_t hwnd, const std::string& key)
    {
        ChromiumTestAccess(browser).PressKeyForTests(hwnd, key);
        Settle(ms(150));
    }
    void Insert(std::int32_t hwnd, const std::string& text)
    {
        ChromiumTestAccess(browser).InsertTextForTests(hwnd, text);
        Settle(ms(150));
    }
    void Type(std::int32_t hwnd, const std::string& selector, const std::string& text)
    {
        Click(hwnd, selector);
        Insert(hwnd, text);
    }

    // Waits until the stored value of the key for the address is the expected one.
    bool StoredEventually(const std::string& url, const std::string& key, const std::string& expected)
    {
        return Pump([&] { return PageValue(data, url, key) == expected; }, ms(8000));
    }

    // The reports shown so far, for the message of a failed check.
    std::string Reports() const
    {
        std::string text;
        for (const auto& [report, title] : errors.reports())
            text += "\n" + report;
        return text;
    }

    double later = 0;  // seconds
    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
    testsupport::TempDir profile;
    testsupport::TestHttpServer server;
    platform::chromium::ChromiumPlatform browser;
    TestHost host;
    watch::BrowserWatch watch;
};

}  // namespace watchtest
