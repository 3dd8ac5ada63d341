// A page of many same-site frames on a real headless Chromium, each frame with a remembered
// field: the time from the page's start to the last frame filled (timed by the frames), beside
// the time the browser alone needs to load the same page (its load event, which waits for every
// frame) in a browser nobody watches, in the same run; and the longest stretch in which the
// program's event loop did not turn (no turn of its own loop, no DoEvents of a fill), target
// 100 ms. The benchmark's own look at the page (has every frame been filled?) is left out of
// the stretches: it is no work of the program's.
//
//   bench_frames [samples] [frames]     prints medians in milliseconds (defaults: 3, 1000)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BrowserWatch.h"
#include "Figures.h"
#include "IEHolder.h"
#include "MMain.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "support/HeadlessChromium.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"
#include "watch/WatchTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::chromium::ChromiumTestAccess;

using benchfigures::Median;
using benchfigures::Ms;

// The main window as the watchers see it, noting every turn of the event loop a fill makes
// (DoEvents) and every fill begun (a fill first asks whether the watch is paused).
struct TurnsHost : watchtest::TestHost {
    using watchtest::TestHost::TestHost;
    bool IsPaused() const override
    {
        ++fills;
        return false;
    }
    void SetStatus(const std::string&) override {}
    void DoEvents() override
    {
        turn();
        watchtest::TestHost::DoEvents();
    }
    void turn()
    {
        const auto now = Clock::now();
        longest = std::max(longest, now - last);
        last = now;
    }
    void reset()
    {
        fills = 0;
        longest = {};
        last = Clock::now();
    }
    mutable int fills = 0;
    Clock::duration longest{};
    Clock::time_point last = Clock::now();
};

// The frame notes in the top page when its field was given its value: the first time only.
const char* const kFrame = R"(<!doctype html><title>Frame</title><input name=f><script>
const n = new URLSearchParams(location.search).get('n');
addEventListener('input', () => {
  if (!(n in top.__filled)) top.__filled[n] = performance.timeOrigin + performance.now();
}, true);
</script>)";

std::string FramesPage(int sample, int frames)
{
    std::string page = "<!doctype html><title>Frames</title><script>window.__filled = {};</script>";
    for (int i = 0; i < frames; ++i)
        page += "<iframe width=60 height=30 src=\"/frame.html?s=" + std::to_string(sample) + "&n=" + std::to_string(i) +
                "\"></iframe>";
    return page;
}

// The top's load event (after every frame's), from its start.
const char* const kLoaded = "document.readyState === 'complete' && performance.getEntriesByType('navigation')[0]"
                            " && performance.getEntriesByType('navigation')[0].loadEventEnd > 0"
                            " ? performance.getEntriesByType('navigation')[0].loadEventEnd : null";

// A tab of the browser, for the pages to be opened in (0: none came).
std::int32_t OpenTab(platform::chromium::ChromiumPlatform& browser, const std::string& url)
{
    browser.OpenAddress(url);
    std::int32_t hwnd = 0;
    auto windows = browser.CreateShellWindows();
    ChromiumTestAccess(browser).PumpUntil([&] {
        for (const auto& w : windows->windows())
            try {
                if (w->LocationURL() == url)
                    hwnd = w->HWND();
            } catch (const Failure&) {
            }
        return hwnd != 0;
    },
                                          std::chrono::seconds(20));
    return hwnd;
}

}  // namespace

int main(int argc, char** argv)
{
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const int frames = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1000;
    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
    testsupport::TempDir profile, aloneProfile;
    testsupport::TestHttpServer server;
    server.set("/frame.html", kFrame);
    server.set("/start.html", "<title>Start</title>");
    for (int s = 0; s < 2 * samples; ++s)
        server.set("/frames" + std::to_string(s) + ".html", FramesPage(s, frames));
    // Every frame of the watched samples has a value of its own to come back.
    for (int s = 0; s < samples; ++s)
        for (int i = 0; i < frames; ++i)
            MMain::SetValue(server.url("/frame.html?s=" + std::to_string(2 * s) + "&n=" + std::to_string(i)), "f",
                            "value " + std::to_string(i));
    MMain::FlushValues();

    platform::chromium::ChromiumPlatform browser(testsupport::HeadlessOptions(profile.path()));
    TurnsHost host(browser);
    watch::BrowserWatch watch(host, browser);
    watch.CreateShellWindows();
    watch.ResetIEs();
    // The floor's browser: the same program's driver, with nobody watching its windows.
    platform::chromium::ChromiumPlatform alone(testsupport::HeadlessOptions(aloneProfile.path()));

    const std::int32_t tab = OpenTab(browser, server.url("/start.html"));
    const std::int32_t aloneTab = OpenTab(alone, server.url("/start.html"));
    if (!tab || !aloneTab) {
        std::fprintf(stderr, "no tab came\n");
        return 1;
    }
    ChromiumTestAccess(browser).PumpUntil([] { return false; }, std::chrono::milliseconds(500));

    const auto navigate = [](platform::chromium::ChromiumPlatform& b, std::int32_t hwnd, const std::string& url) {
        ChromiumTestAccess(b).CallForTests(hwnd, "Page.navigate", nlohmann::json{{"url", url}}.dump());
    };
    const auto eval = [](platform::chromium::ChromiumPlatform& b, std::int32_t hwnd, const std::string& expression) {
        return nlohmann::json::parse(ChromiumTestAccess(b).EvaluateForTests(hwnd, expression));
    };

    std::vector<double> filled, floor, watchedLoad, longest;
    int fills = 0;
    for (int s = 0; s < samples; ++s) {
        // The browser alone.
        navigate(alone, aloneTab, server.url("/frames" + std::to_string(2 * s + 1) + ".html"));
        nlohmann::json loaded;
        const auto aloneStart = Clock::now();
        ChromiumTestAccess(alone).PumpUntil([&] {
            try {
                loaded = eval(alone, aloneTab, kLoaded);
            } catch (const Failure&) {
                // a page loading a thousand frames may not answer for seconds
            }
            return loaded.is_number();
        },
                                            std::chrono::seconds(120));
        if (!loaded.is_number()) {
            std::fprintf(stderr, "the page did not load alone within %.0f s\n", Ms(Clock::now() - aloneStart) / 1000);
            return 1;
        }
        floor.push_back(loaded.get<double>());

        // Watched: the program's event loop turns as the program's does, and the frames note
        // when they are filled.
        host.reset();
        navigate(browser, tab, server.url("/frames" + std::to_string(2 * s) + ".html"));
        const auto start = Clock::now();
        nlohmann::json t;
        auto lastAsked = Clock::now();
        const std::string doneExpr = "Object.keys(window.__filled || {}).length >= " + std::to_string(frames) +
                                     " ? [Math.max(...Object.values(__filled)) - performance.timeOrigin, " + kLoaded +
                                     "] : null";
        while (Clock::now() - start < std::chrono::seconds(60)) {
            ChromiumTestAccess(browser).PumpUntil([] { return true; }, std::chrono::milliseconds(0));
            browser.DispatchPending();
            host.turn();
            if (Clock::now() - lastAsked > std::chrono::milliseconds(50)) {
                lastAsked = Clock::now();
                try {
                    t = eval(browser, tab, doneExpr);
                } catch (const Failure&) {
                }
                host.last = Clock::now();  // the look took the loop; the program's stretch begins anew
                if (t.is_array() && t[1].is_number())
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        if (!t.is_array()) {
            std::fprintf(stderr, "not every frame was filled within %.0f s (%s)\n", Ms(Clock::now() - start) / 1000,
                         eval(browser, tab, "Object.keys(window.__filled || {}).length").dump().c_str());
            for (const auto& [report, title] : errors.reports())
                std::fprintf(stderr, "reported: %s\n", report.c_str());
            return 1;
        }
        filled.push_back(t[0].get<double>());
        watchedLoad.push_back(t[1].get<double>());
        longest.push_back(Ms(host.longest));
        fills = host.fills;
        std::fprintf(stderr, "sample %d: filled %.0f ms, alone %.0f ms\n", s, filled.back(), floor.back());
    }
    std::printf("medians of %d samples, a page of %d same-site frames, each with a remembered field\n", samples, frames);
    std::printf("last frame filled: %.0f ms from the page's start (target <= 2x the floor: %.2fx)\n", Median(filled),
                Median(filled) / Median(floor));
    std::printf("floor, the browser alone loading the page: %.0f ms (its load event; watched: %.0f ms)\n",
                Median(floor), Median(watchedLoad));
    const double worst = *std::max_element(longest.begin(), longest.end());
    std::printf("longest stretch without a turn of the event loop: %.0f ms in the worst sample (median %.0f ms;"
                " target <= 100 ms) %s; fills begun in the last sample: %d\n",
                worst, Median(longest), worst <= 100 ? "met" : "MISSED", fills);
    if (!errors.empty())
        std::fprintf(stderr, "reported: %s\n", errors.reports().front().first.c_str());
    return errors.empty() ? 0 : 1;
}
