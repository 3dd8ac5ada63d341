// Speed of the form memory on a real headless Chromium: capture (the page's input event to the
// value in both files) and the fill of a 100-field form, against a member-by-member baseline.
//
//   bench_watch [samples per round] [rounds]     prints medians in milliseconds
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "MemberByMember.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "support/HeadlessChromium.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"
#include "BrowserWatch.h"
#include "FormMemory.h"
#include "IEHolder.h"
#include "watch/WatchTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::chromium::ChromiumTestAccess;

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

std::string FormPage()
{
    std::string page = "<!doctype html><title>Form</title><form>";
    for (int i = 0; i < 40; ++i)
        page += "<input name=t" + std::to_string(i) + ">";
    for (int i = 0; i < 20; ++i)
        page += "<input type=checkbox name=c" + std::to_string(i) + ">";
    for (int i = 0; i < 10; ++i)
        page += "<input type=radio name=r" + std::to_string(i) + " value=a checked><input type=radio name=r" +
                std::to_string(i) + " value=b>";
    for (int i = 0; i < 10; ++i)
        page += "<select name=s" + std::to_string(i) + "><option value=o1>1<option value=o2>2<option value=o3>3</select>";
    for (int i = 0; i < 10; ++i)
        page += "<textarea name=a" + std::to_string(i) + "></textarea>";
    return page + "</form>";
}

void RememberForm(const std::string& url)
{
    for (int i = 0; i < 40; ++i)
        MMain::SetValue(url, "t" + std::to_string(i), "value " + std::to_string(i));
    for (int i = 0; i < 20; ++i)
        MMain::SetValue(url, "c" + std::to_string(i) + "_on", "True");
    for (int i = 0; i < 10; ++i) {
        MMain::SetValue(url, "r" + std::to_string(i) + "_a", "False");
        MMain::SetValue(url, "r" + std::to_string(i) + "_b", "True");
    }
    for (int i = 0; i < 10; ++i)
        MMain::SetValue(url, "s" + std::to_string(i), "o2");
    for (int i = 0; i < 10; ++i)
        MMain::SetValue(url, "a" + std::to_string(i), "text " + std::to_string(i) + "\nsecond line");
}

struct Bench {
    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
    testsupport::TempDir profile;
    testsupport::TestHttpServer server;
    platform::chromium::ChromiumPlatform browser;
    watchtest::TestHost host;
    watch::BrowserWatch watch;

    Bench() : browser(testsupport::HeadlessOptions(profile.path())), host(browser), watch(host, browser)
    {
        watch.CreateShellWindows();
        watch.ResetIEs();
    }


    // The holder that watches the page, once its document is hooked.
    const watch::IEHolder* Open(const std::string& url)
    {
        browser.OpenAddress(url);
        const watch::IEHolder* found = nullptr;
        ChromiumTestAccess(browser).PumpUntil([&] {
            for (std::size_t i = 1; i < watch.HolderCount(); ++i) {
                const auto& ie = watch.Holder(i).InternetExplorer();
                try {
                    if (ie && ie->HWND() != 0 && ie->LocationURL() == url && watch.Holder(i).HTMLHolderCount() > 1)
                        found = &watch.Holder(i);
                } catch (const Failure&) {
                }
            }
            return found != nullptr;
        }, std::chrono::seconds(20));
        ChromiumTestAccess(browser).PumpUntil([] { return false; }, std::chrono::milliseconds(1000));
        if (!found) {
            std::fprintf(stderr, "the page %s was not hooked\n", url.c_str());
            std::exit(1);
        }
        return found;
    }
};

}  // namespace

int main(int argc, char** argv)
{
    // Samples are taken in rounds that alternate capture, file writes and fills, so that a
    // moment of load on this machine falls on all figures alike; the medians are of all samples.
    const int runs = argc > 1 ? std::max(3, std::atoi(argv[1])) : 30;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    Bench b;

    // --- capture: the page's input event to the value in the page's file and in Any.ini
    b.server.set("/capture.html", "<title>Capture</title><input id=f name=f><script>window.__t = 0;"
                                  "document.getElementById('f').addEventListener('input', () => "
                                  "{ window.__t = performance.timeOrigin + performance.now(); });</script>");
    const std::string captureURL = b.server.url("/capture.html");
    const auto* holder = b.Open(captureURL);
    const std::int32_t hwnd = holder->InternetExplorer()->HWND();
    const std::string pageFile = b.data.file(MMain::URL2INIFile(captureURL));
    const std::string anyFile = b.data.file("zAny.ini");
    ChromiumTestAccess(b.browser).ClickForTests(hwnd, "#f");
    ChromiumTestAccess(b.browser).InsertTextForTests(hwnd, "a");
    ChromiumTestAccess(b.browser).PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    std::vector<double> capture;
    std::vector<double> writes;
    int typed = 0;
    // The page changes the field and announces it by itself, so that the program waits in its
    // event loop, as it does between a person's key strokes, and not inside a call.
    auto timeCapture = [&] {
        const std::string expected = "v" + std::to_string(++typed);
        ChromiumTestAccess(b.browser).EvaluateForTests(hwnd, "setTimeout(() => { const e = document.getElementById('f'); e.value = '" +
                                             expected + "'; window.__t = performance.timeOrigin + performance.now();"
                                             " e.dispatchEvent(new Event('input', {bubbles: true})); }, 5), 0");
        // The program sleeps until the browser's pipe has something, as its event loop does.
        if (!ChromiumTestAccess(b.browser).PumpUntil([&] {
                return MGeneric::ReadINI(captureURL, "f", "", pageFile) == expected &&
                       MGeneric::ReadINI("Any", "f", "", anyFile) == expected;
            }, std::chrono::seconds(10))) {
            std::fprintf(stderr, "the typed value was not captured\n");
            std::exit(1);
        }
        const double stored = WallMs();
        const double input = std::stod(ChromiumTestAccess(b.browser).EvaluateForTests(hwnd, "window.__t"));
        capture.push_back(stored - input);
    };
    auto timeWrites = [&] {
        const auto t0 = Clock::now();
        MMain::SetValue(captureURL, "f", "w" + std::to_string(++typed));
        writes.push_back(Ms(Clock::now() - t0));
    };

    // --- fill of a 100-field form, all remembered
    b.host.paused = true;  // the watcher's own fill stays out of the measurement
    b.server.set("/form.html", FormPage());
    const std::string formURL = b.server.url("/form.html");
    RememberForm(formURL);
    const auto* formHolder = b.Open(formURL);
    const std::int32_t formHwnd = formHolder->InternetExplorer()->HWND();
    const platform::DocumentPtr doc = formHolder->HTMLHolderAt(1).HTMLDoc();
    b.host.paused = false;

    auto timeFill = [&](const platform::DocumentPtr& document, std::vector<double>& times) {
        ChromiumTestAccess(b.browser).EvaluateForTests(formHwnd, "document.forms[0].reset()");
        watch::FormMemory form(b.host);
        const auto t0 = Clock::now();
        form.IEHolder_NewDoc(document);  // returns once the page has every value
        times.push_back(Ms(Clock::now() - t0));
        const std::string last = ChromiumTestAccess(b.browser).EvaluateForTests(formHwnd, "document.getElementsByName('a9')[0].value");
        if (last != "\"text 9\\nsecond line\"") {
            std::fprintf(stderr, "the fill did not fill the form (last field %s)\n", last.c_str());
            std::exit(1);
        }
    };
    const auto memberByMember = std::make_shared<watchbench::MemberByMemberDocument>(b.browser, formHwnd);
    std::vector<double> fills;
    std::vector<double> baseline;
    // Each page is measured in front, as the page a person types in or has just opened is.
    for (int round = 0; round < rounds; ++round) {
        ChromiumTestAccess(b.browser).CallForTests(hwnd, "Page.bringToFront");
        for (int i = 0; i < runs; ++i)
            timeCapture();
        for (int i = 0; i < runs; ++i)
            timeWrites();
        ChromiumTestAccess(b.browser).CallForTests(formHwnd, "Page.bringToFront");
        for (int i = 0; i < runs; ++i)
            timeFill(doc, fills);
        timeFill(memberByMember, baseline);
    }

    if (!b.errors.empty())
        std::fprintf(stderr, "reported: %s\n", b.errors.reports().front().first.c_str());
    const double fill = Median(fills);
    std::printf("medians of %d rounds of %d samples each\n", rounds, runs);
    std::printf("capture, input event -> value in both files: %.2f ms (target <= 3 ms)\n", Median(capture));
    std::printf("  of which the two file writes (SetValue): %.3f ms\n", Median(writes));
    std::printf("fill of 100 fields, NewDoc -> last field set: %.2f ms (target <= 30 ms)\n", fill);
    std::printf("  member-by-member object model (%d samples): %.2f ms; ratio %.1fx\n", rounds, Median(baseline),
                Median(baseline) / fill);
    return b.errors.empty() ? 0 : 1;
}
