// What telling the program of an entry costs the page, on a real headless Chromium: a person
// sends a contest's form with Enter, again and again, and the page times the hook's handling of
// each submit event (from the event's creation to the page's own first listener, which runs
// right after the hook's) with the hook telling the program (target: at most 1 ms more) and,
// as the floor in the same run, with its telling turned off.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BrowserWatch.h"
#include "Entries.h"
#include "Figures.h"
#include "ShortcutsFile.h"
#include "WatchedWindow.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "support/HeadlessChromium.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"
#include "watch/WatchTestSupport.h"

namespace {

using benchfigures::Median;
using platform::chromium::ChromiumTestAccess;

const char* const kPage = R"(<!doctype html><title>Contest</title>
<form id=f><input id=email name=email><button>Enter</button></form><script>
window.__times = [];
window.addEventListener('submit', e => { __times.push(performance.now() - e.timeStamp); }, true);
document.getElementById('f').addEventListener('submit', e => e.preventDefault());
</script>)";

}  // namespace

int main(int argc, char** argv)
{
    const int samples = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
    testsupport::DataFolder data;
    data.setProfile(0);
    testsupport::ErrorRecorder errors;
    testsupport::TempDir profile;
    testsupport::TestHttpServer server;
    platform::chromium::ChromiumPlatform browser(testsupport::HeadlessOptions(profile.path()));
    watchtest::TestHost host(browser);
    watch::BrowserWatch watch(host, browser);
    watch.CreateShellWindows();
    watch.ResetIEs();
    ChromiumTestAccess access(browser);

    server.set("/contest.html", kPage);
    const std::string url = server.url("/contest.html");
    Shortcuts::SaveShortcut(MMain::g_sShortcutsFile, 1, {"Contest", url, "1", "", "", "", "", ""});
    browser.OpenAddress(url);
    const std::int32_t hwnd = watchbench::WatchedWindow(watch, browser, url, std::chrono::seconds(20));
    if (!hwnd) {
        std::fprintf(stderr, "the page was not hooked\n");
        return 1;
    }
    const auto eval = [&](const std::string& expression) {
        return nlohmann::json::parse(access.EvaluateForTests(hwnd, expression));
    };
    access.ClickForTests(hwnd, "#email");
    access.InsertTextForTests(hwnd, "jane@example.org");
    std::vector<double> telling, silent;
    for (int i = 0; i < 2 * samples; ++i) {
        const bool tell = i % 2 == 0;
        access.SetSubmitTellingForTests(hwnd, tell);
        const std::size_t before = eval("__times.length").get<std::size_t>();
        access.PressKeyForTests(hwnd, "Enter");
        access.PumpUntil([&] { return eval("__times.length").get<std::size_t>() > before; }, std::chrono::seconds(10));
        const auto times = eval("__times");
        if (times.size() <= before) {
            std::fprintf(stderr, "the form was not sent\n");
            return 1;
        }
        (tell ? telling : silent).push_back(times[before].get<double>());
    }
    access.PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    const bool recorded = Entries::Log::Read(Entries::FileFor(MMain::g_sShortcutsFile)).Of(1).count == 1;
    const auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v)
            sum += x;
        return sum / static_cast<double>(v.size());
    };
    std::printf("medians of %d submits each by Enter (the page's clock counts in steps of 0.1 ms; the means %.3f ms"
                " telling, %.3f ms not)\n",
                samples, mean(telling), mean(silent));
    std::printf("the hook's handling of a submit, telling the program: %.3f ms   [floor: not telling %.3f ms]"
                "   added %.3f ms   target <= 1 ms   (entry recorded: %s)\n",
                Median(telling), Median(silent), Median(telling) - Median(silent), recorded ? "yes" : "no");
    return errors.empty() && recorded ? 0 : 1;
}
