// A page whose data file is huge, opened in a tab of a real headless Chromium as a person opens
// it: the longest turn of the program's event loop (one dispatch of what the browser told, the
// fill included, and the bench's checks) from the address opened until the page is loaded, filled and the program is
// idle again. Three pages, each in a new tab: one without a file (the floor), one whose file
// is 15 MB (as large as the program's own files get, read and filled from), and one whose
// planted file is 200 MB of valid lines (more than the program writes: refused with a report).
//
//   bench_big_files [samples]     prints medians in milliseconds (default: 3)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "Figures.h"
#include "MMain.h"
#include "watch/ChromiumWatchSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using benchfigures::Median;
using benchfigures::Ms;

// The page's file, as the program wrote it with email=found, grown to `bytes` of valid lines.
void PlantPageFile(const std::string& path, std::size_t bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::app);
    const std::string line = "k" + std::string(90, 'x') + "=" + std::string(100, 'v') + "\r\n";
    std::string block;
    for (int i = 0; i < 5000; ++i)
        block += "k" + std::to_string(i) + line;
    for (std::size_t written = 0; written < bytes; written += block.size())
        out << "[s" << written << "]\r\n"
            << block;
}

using watchtest::ChromiumTestAccess;

class Bench : public watchtest::ChromiumWatchTest {
public:
    void TestBody() override {}
    using ChromiumWatchTest::data;
    using ChromiumWatchTest::errors;
    using ChromiumWatchTest::server;

    // The longest dispatch from opening the address until the page is loaded, idle and (when
    // `filled`) its field holds the value.
    double LongestTurn(const std::string& url, bool filled)
    {
        // Each turn: one dispatch of what came, and the bench's own checks (calls into the page,
        // during which what comes is handled too), so the floor holds the checks as well.
        Clock::duration longest{};
        browser.OpenAddress(url);
        std::int32_t hwnd = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        bool done = false;
        while (!done && Clock::now() < deadline) {
            const auto start = Clock::now();
            ChromiumTestAccess(browser).PumpUntil([] { return true; }, ms(0));
            if (!hwnd)
                hwnd = WindowOf(url);
            try {
                done = hwnd && EvalText(hwnd, "document.readyState") == "complete" &&
                       ChromiumTestAccess(browser).IdleForTests() &&
                       (!filled || EvalText(hwnd, "document.querySelector('input').value") == "found");
            } catch (const Failure&) {
            }
            longest = std::max(longest, Clock::now() - start);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!done) {
            std::fprintf(stderr, "%s was not loaded%s within 30 s\n", url.c_str(), filled ? " and filled" : "");
            std::exit(1);
        }
        return Ms(longest);
    }
};

}  // namespace

int main(int argc, char** argv)
{
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    Bench bench;
    const char* const page = "<!doctype html><title>Form</title><input name=email>";
    std::vector<double> none, large, huge;
    std::size_t largeReports = 0, hugeReports = 0;
    for (int s = 0; s < samples; ++s) {
        const std::string n = std::to_string(s);
        for (const char* name : {"none", "large", "huge"})
            bench.server.set("/" + std::string(name) + n + ".html", page);
        const std::string largeUrl = bench.server.url("/large" + n + ".html");
        const std::string hugeUrl = bench.server.url("/huge" + n + ".html");
        for (const auto& url : {largeUrl, hugeUrl})
            MMain::SetValue(url, "email", "found");
        MMain::FlushValues();
        PlantPageFile(bench.data.file(MMain::URL2INIFile(largeUrl)), 15u << 20);
        PlantPageFile(bench.data.file(MMain::URL2INIFile(hugeUrl)), 200u << 20);
        none.push_back(bench.LongestTurn(bench.server.url("/none" + n + ".html"), false));
        std::size_t before = bench.errors.count();
        large.push_back(bench.LongestTurn(largeUrl, true));
        largeReports = bench.errors.count() - before;
        before = bench.errors.count();
        huge.push_back(bench.LongestTurn(hugeUrl, false));
        hugeReports = bench.errors.count() - before;
        std::fprintf(stderr, "sample %d: no file %.1f ms, 15 MB %.1f ms, 200 MB %.1f ms\n", s, none.back(),
                     large.back(), huge.back());
    }
    std::printf("medians of %d samples, the longest turn of the event loop while a page is opened in a new tab\n",
                samples);
    std::printf("floor, a page without a file: %.1f ms\n", Median(none));
    std::printf("a page whose file is 15 MB (read, its field filled, %zu reports): %.1f ms (target <= 100 ms)\n",
                largeReports, Median(large));
    std::printf("a page whose planted file is 200 MB (refused, %zu report): %.1f ms (target <= 100 ms)\n",
                hugeReports, Median(huge));
    return 0;
}
