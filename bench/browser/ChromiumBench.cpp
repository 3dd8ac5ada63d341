// Speed of the Chromium object model, against a real headless browser, in one run:
//  - one member read through the layer (one the page is asked for at each read, each read checked
//    to have made a round trip) against a bare protocol round trip (Runtime.evaluate "1");
//  - type, name and value of all 100 inputs of a page, as the fill reads them, against the same
//    reads made one protocol call each;
//  - a value written to each of the 100 inputs, until the page has made the writes;
//  - the browser's start to the first page's document.
// Run: build/bench/platform/bench_chromium [rounds]

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Failure.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "support/HeadlessChromium.h"
#include "support/TestHttpServer.h"

using Clock = std::chrono::steady_clock;
using platform::chromium::ChromiumPlatform;
using platform::chromium::ChromiumTestAccess;

namespace {

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double MedianOf(int rounds, const std::function<void()>& f)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        auto t0 = Clock::now();
        f();
        times.push_back(Ms(Clock::now() - t0));
    }
    return Median(times);
}

std::string TempProfile()
{
    std::string pattern = "/tmp/vandrix-bench-XXXXXX";
    if (!mkdtemp(pattern.data()))
        std::exit(2);
    return pattern;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 300;
    testsupport::TestHttpServer server;
    std::string inputs;
    for (int i = 0; i < 100; ++i)
        inputs += "<input name=f" + std::to_string(i) + " value=v" + std::to_string(i) + ">";
    server.set("/form.html", "<html><head><title>Bench</title></head><body><form>" + inputs + "</form></body></html>");

    const std::string profile = TempProfile();
    auto options = testsupport::HeadlessOptions(profile);
    options.startOnCreateShellWindows = false;
    int status = 0;
    try {
        ChromiumPlatform chromium(options);
        auto shell = chromium.CreateShellWindows();  // does not start it yet: measured below
        const auto t0 = Clock::now();
        chromium.StartBrowser();
        const auto started = Clock::now();
        chromium.OpenAddress(server.url("/form.html"));
        platform::DocumentPtr doc;
        platform::WebBrowserPtr browser;
        ChromiumTestAccess(chromium).PumpUntil([&] {
            for (auto& w : shell->windows()) {
                try {
                    if (w->LocationURL() != server.url("/form.html"))
                        continue;
                    auto d = w->Document();
                    if (d) {
                        doc = d;
                        browser = w;
                    }
                } catch (const Failure&) {
                }
            }
            return doc != nullptr;
        },
                                               std::chrono::seconds(30));
        const auto documented = Clock::now();
        if (!doc) {
            std::fprintf(stderr, "the page's document never came\n");
            return 2;
        }
        ChromiumTestAccess(chromium).PumpUntil([&] { return doc->readyState() == "complete"; }, std::chrono::seconds(10));
        const auto hwnd = browser->HWND();

        // The member is one the layer asks the page for at every read: the active element (the
        // title and the cookie come from a snapshot of the document while it is current, which
        // measures no round trip at all). Each read is checked to have made one: the protocol
        // trace has grown by a call and its answer.
        const auto readMember = [&] { doc->activeElement(); };
        MedianOf(50, [&] {
            ChromiumTestAccess(chromium).CallForTests(hwnd, "Runtime.evaluate", R"({"expression":"1"})");
            readMember();
        });  // warm-up
        const double bare = MedianOf(rounds, [&] {
            ChromiumTestAccess(chromium).CallForTests(hwnd, "Runtime.evaluate", R"({"expression":"1"})");
        });
        const std::uint64_t before = ChromiumTestAccess(chromium).ProtocolMessagesForTests();
        const double member = MedianOf(rounds, readMember);
        const std::uint64_t messages = ChromiumTestAccess(chromium).ProtocolMessagesForTests() - before;
        if (messages < 2u * static_cast<std::uint64_t>(rounds)) {
            std::fprintf(stderr, "the member read made %llu protocol messages in %d reads: no round trip each\n",
                         static_cast<unsigned long long>(messages), rounds);
            return 2;
        }

        const int bulkRounds = std::max(5, rounds / 10);
        const double bulk = MedianOf(bulkRounds, [&] {
            for (auto& e : doc->all()->tags("input")) {
                e->type();
                e->name();
                e->value();
            }
        });
        const double oneByOne = MedianOf(std::max(3, bulkRounds / 5), [&] {
            for (int i = 0; i < 100; ++i)
                for (const char* m : {"type", "name", "value"})
                    ChromiumTestAccess(chromium).EvaluateForTests(hwnd, "document.getElementsByTagName('input')[" + std::to_string(i) + "]." + m);
        });

        // Writes are sent without waiting; the figure ends when the page has made them all.
        auto elements = doc->all()->tags("input");
        int round = 0;
        const double writes = MedianOf(bulkRounds, [&] {
            ++round;
            for (auto& e : elements)
                e->setValue("w" + std::to_string(round));
            doc->awaitWrites();
        });

        const double ratio = member / bare;
        std::printf("Chromium object model, headless, %d rounds (medians)\n", rounds);
        std::printf("  bare round trip Runtime.evaluate(\"1\")      %8.3f ms\n", bare);
        std::printf("  member read HTMLDocument.activeElement     %8.3f ms   ratio %.2f (target <= 1.3) %s\n", member,
                    ratio, ratio <= 1.3 ? "ok" : "MISSED");
        std::printf("  type+name+value of 100 inputs, bulk          %8.3f ms   (target <= 10 ms) %s\n", bulk,
                    bulk <= 10.0 ? "ok" : "MISSED");
        std::printf("  the same, one protocol call per member       %8.3f ms   (%.0fx the bulk read)\n", oneByOne,
                    oneByOne / bulk);
        std::printf("  a new value written to each of 100 inputs    %8.3f ms   (until the page has made them)\n", writes);
        std::printf("  browser start to its first answer            %8.1f ms\n", Ms(started - t0));
        std::printf("  browser start to the first page's document   %8.1f ms\n", Ms(documented - t0));
        status = (ratio <= 1.3 && bulk <= 10.0) ? 0 : 1;
    } catch (const Failure& f) {
        std::fprintf(stderr, "failure %d %s\n", f.number(), f.description().c_str());
        status = 2;
    }
    std::string cleanup = profile;
    std::filesystem::remove_all(cleanup);
    return status;
}
