// Fields a loaded page adds, on a real headless Chromium: the time from the page adding them to
// the last one filled (timed by the page), for one field and for a step of 20, beside the page's
// own time to add them; one field added to pages of 10, 100 and 1,000 fields (the cost of a field
// must not grow with the page's); and what watching for added fields costs a page that adds and removes
// 10,000 unrelated elements, beside the same work on an element outside the document (which is
// not rendered either: the difference bounds the cost from above).
//
//   bench_added_fields [samples]     prints medians in milliseconds
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BrowserWatch.h"
#include "Figures.h"
#include "WatchedWindow.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "support/HeadlessChromium.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"
#include "watch/WatchTestSupport.h"

namespace {

using platform::chromium::ChromiumTestAccess;

using benchfigures::Median;

// addStep(n, run): adds n fields at once and notes when the last of them has its value, and
// when mutation observers of the box are called: one made before the hook's observer (at the
// page's start) and one made after it (at the first step), so that the hook's own callback runs
// between the two;
// churn(where): 100 tasks, each adding 100 unrelated elements to `where` (a document's body, or an
// element outside the document, which no observer of the document sees) and removing them.
const char* const kPage = R"(<!doctype html><title>Later</title><script>
for (let i = 0, n = +new URLSearchParams(location.search).get('fields'); i < n; ++i)
  document.write('<input name=page' + i + '>');
</script><div id=box></div><script>
let t0 = 0, late = null;
new MutationObserver(() => { window.__early = performance.now() - t0; })
  .observe(document.getElementById('box'), {childList: true});
window.addStep = (n, run) => {
  window.__filled = null;
  window.__first = null;
  if (!late) {
    late = new MutationObserver(() => { window.__late = performance.now() - t0; });
    late.observe(document.getElementById('box'), {childList: true});
  }
  t0 = performance.now();
  window.__t0 = performance.timeOrigin + t0;
  let left = n;
  const box = document.getElementById('box');
  for (let i = 0; i < n; ++i) {
    const e = document.createElement('input');
    e.name = 'r' + run + '_' + i;
    e.addEventListener('input', () => {
      if (window.__first === null) window.__first = performance.now() - t0;
      if (--left === 0) window.__filled = performance.now() - t0;
    });
    box.append(e);
  }
  window.__own = performance.now() - t0;
};
window.churn = (doc) => new Promise(done => {
  const t0 = performance.now();
  const where = doc.nodeType === 1 ? doc : doc.body || doc.documentElement;
  doc = doc.ownerDocument || doc;
  let tasks = 0;
  const step = () => {
    const made = [];
    for (let i = 0; i < 100; ++i) { const d = doc.createElement('div'); d.textContent = 'x'; where.append(d); made.push(d); }
    for (const d of made) d.remove();
    if (++tasks < 100) setTimeout(step, 0); else setTimeout(() => done(performance.now() - t0), 0);
  };
  step();
});
</script>)";

double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The main window as the watchers see it, noting when the fill of added fields starts (it asks
// first whether the watch is paused).
struct TimedHost : watchtest::TestHost {
    using watchtest::TestHost::TestHost;
    bool IsPaused() const override
    {
        if (!start)
            start = WallMs();
        return paused;
    }
    mutable double start = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    const int samples = argc > 1 ? std::max(3, std::atoi(argv[1])) : 20;
    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
    testsupport::TempDir profile;
    testsupport::TestHttpServer server;
    platform::chromium::ChromiumPlatform browser(testsupport::HeadlessOptions(profile.path()));
    TimedHost host(browser);
    watch::BrowserWatch watch(host, browser);
    watch.CreateShellWindows();
    watch.ResetIEs();
    ChromiumTestAccess access(browser);

    server.set("/later.html", kPage);
    const std::string url = server.url("/later.html");
    for (int run = 0; run < 2 * samples; ++run)
        for (int i = 0; i < 20; ++i)
            MMain::SetValue(url, "r" + std::to_string(run) + "_" + std::to_string(i), "kept " + std::to_string(i));
    MMain::FlushValues();
    browser.OpenAddress(url);
    const std::int32_t hwnd = watchbench::WatchedWindow(watch, browser, url, std::chrono::seconds(20));
    if (!hwnd) {
        std::fprintf(stderr, "the page was not hooked\n");
        return 1;
    }
    access.PumpUntil([] { return false; }, std::chrono::milliseconds(1000));

    std::int32_t current = hwnd;
    const auto eval = [&](const std::string& expression) {
        return nlohmann::json::parse(access.EvaluateForTests(current, expression));
    };
    int run = 0;
    // Where the time goes, in order: the page adding the fields -> the mutation observers called
    // (and the hook's callback, which announces the fields); -> the program told of them (its fill
    // starts; the page's clock against the program's); -> the first field's input event; -> the
    // last one's.
    struct Steps {
        std::vector<double> observed, hook, told, firstWrite, writes;
    };
    Steps oneSteps, twentySteps;
    const auto step = [&](int n, std::vector<double>& filled, std::vector<double>& own, Steps& steps) {
        host.start = 0;
        eval("addStep(" + std::to_string(n) + ", " + std::to_string(run++) + "), 0");
        // The program waits in its event loop, as between a person's key strokes.
        access.PumpUntil([] { return false; }, std::chrono::milliseconds(200));
        const auto t = eval("[window.__filled, window.__own, window.__first, window.__t0, window.__early, window.__late]");
        if (!t[0].is_number() || !host.start) {
            std::fprintf(stderr, "the added fields were not filled\n");
            std::exit(1);
        }
        filled.push_back(t[0].get<double>());
        own.push_back(t[1].get<double>());
        const double told = host.start - t[3].get<double>();
        steps.observed.push_back(t[4].get<double>());
        steps.hook.push_back(t[5].get<double>() - t[4].get<double>());
        steps.told.push_back(told);
        steps.firstWrite.push_back(t[2].get<double>() - told);
        steps.writes.push_back(t[0].get<double>() - t[2].get<double>());
    };
    std::vector<double> one, oneOwn, twenty, twentyOwn, watched, unwatched;
    for (int i = 0; i < samples; ++i) {
        step(1, one, oneOwn, oneSteps);
        step(20, twenty, twentyOwn, twentySteps);
    }
    for (int i = 0; i < std::max(3, samples / 4); ++i) {
        watched.push_back(eval("churn(document)").get<double>());
        unwatched.push_back(eval("churn(document.createElement('div'))").get<double>());
    }
    // One field added to pages of 10, 100 and 1,000 fields, each in a tab of its own, in turn.
    const std::vector<int> pageSizes{10, 100, 1000};
    std::vector<std::int32_t> tabs;
    const int firstSizedRun = run;
    for (const int size : pageSizes) {
        const std::string sized = url + "?fields=" + std::to_string(size);
        for (int r = firstSizedRun; r < firstSizedRun + static_cast<int>(pageSizes.size()) * samples; ++r)
            MMain::SetValue(sized, "r" + std::to_string(r) + "_0", "kept 0");
        MMain::FlushValues();
        browser.OpenAddress(sized);
        tabs.push_back(watchbench::WatchedWindow(watch, browser, sized, std::chrono::seconds(20)));
        if (!tabs.back()) {
            std::fprintf(stderr, "the page of %d fields was not hooked\n", size);
            return 1;
        }
    }
    access.PumpUntil([] { return false; }, std::chrono::milliseconds(1000));
    std::vector<std::vector<double>> sizedOne(pageSizes.size()), sizedOwn(pageSizes.size());
    std::vector<Steps> sizedSteps(pageSizes.size());
    for (int i = 0; i < samples; ++i)
        for (std::size_t k = 0; k < pageSizes.size(); ++k) {
            current = tabs[k];
            access.CallForTests(current, "Page.bringToFront");
            step(1, sizedOne[k], sizedOwn[k], sizedSteps[k]);
        }
    std::printf("medians of %d samples\n", samples);
    std::printf("one field added -> filled: %.2f ms (target <= 20 ms); the page's own time to add it: %.2f ms\n",
                Median(one), Median(oneOwn));
    std::printf("a step of 20 fields added -> the last filled: %.2f ms (target <= 20 ms); the page's own time: %.2f ms\n",
                Median(twenty), Median(twentyOwn));
    for (const auto& [what, steps] : {std::pair{"one field", &oneSteps}, std::pair{"20 fields", &twentySteps}})
        std::printf("  where it goes (%s): added -> mutation observers called %.2f ms, the hook's callback %.2f ms;"
                    " added -> the program told, its fill starts %.2f ms; -> the first input event %.2f ms; -> the"
                    " last %.2f ms\n",
                    what, Median(steps->observed), Median(steps->hook), Median(steps->told), Median(steps->firstWrite),
                    Median(steps->writes));
    for (std::size_t k = 0; k < pageSizes.size(); ++k)
        std::printf("one field added to a page of %4d fields -> filled: %.2f ms (target <= 20 ms); the page's own time"
                    " to add it: %.2f ms; the program told %.2f ms, -> its input event %.2f ms\n",
                    pageSizes[k], Median(sizedOne[k]), Median(sizedOwn[k]), Median(sizedSteps[k].told),
                    Median(sizedSteps[k].firstWrite));
    const double growth = Median(sizedOne.back()) / Median(sizedOne.front());
    std::printf("  a page of 1000 fields against one of 10: %.2fx (target <= 2x) %s\n", growth,
                growth <= 2 && Median(sizedOne.back()) <= 20 ? "met" : "MISSED");
    const double cost = Median(watched) / Median(unwatched) - 1;
    std::printf("10,000 unrelated elements added and removed in 100 tasks: %.2f ms in the document, %.2f ms"
                " outside it: +%.1f %% (target <= 10 %%)\n",
                Median(watched), Median(unwatched), 100 * cost);
    if (!errors.empty())
        std::fprintf(stderr, "reported: %s\n", errors.reports().front().first.c_str());
    return errors.empty() ? 0 : 1;
}
