// The browser identities on a headed browser (run it on an X display, e.g. through
// tests/support/with-x-session), in one run:
//  - opening a page in an identity that has no window yet, from the call the list's Enter key
//    makes to the page's load as the program hears it, against opening a new tab in an
//    identity that has a window (target: at most 2 times);
//  - the browser's memory (proportional set size of its processes, /proc/<pid>/smaps_rollup)
//    with one page in each of the five identities, against one page in one identity (target:
//    at most 2.5 times).
// Run: with-x-session build/bench/bench_identities [rounds]

#include <dirent.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Failure.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "support/HeadlessChromium.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

using Clock = std::chrono::steady_clock;
using platform::chromium::ChromiumPlatform;
using platform::chromium::ChromiumTestAccess;
using namespace std::chrono_literals;

namespace {

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The process and every descendant of it.
std::vector<int> ProcessTree(int root)
{
    std::map<int, std::vector<int>> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const int pid = std::atoi(entry->d_name);
            if (pid <= 0)
                continue;
            std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(line.substr(close + 2));
            char state = 0;
            int parent = 0;
            rest >> state >> parent;
            children[parent].push_back(pid);
        }
        ::closedir(proc);
    }
    std::vector<int> tree = {root};
    for (std::size_t i = 0; i < tree.size(); ++i)
        for (int child : children[tree[i]])
            tree.push_back(child);
    return tree;
}

// The proportional set size of the processes, in MiB.
double PssMiB(const std::vector<int>& pids)
{
    long kib = 0;
    for (int pid : pids) {
        std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
        std::string key;
        long value = 0;
        std::string unit;
        while (rollup >> key) {
            if (key == "Pss:") {
                rollup >> value >> unit;
                kib += value;
                break;
            }
            rollup.ignore(1 << 20, '\n');
        }
    }
    return static_cast<double>(kib) / 1024.0;
}

struct Bench {
    ChromiumPlatform& chromium;
    std::shared_ptr<platform::ShellWindows> shell;

    // Waits until a window of the identity shows the address, complete and no longer busy.
    std::int32_t loaded(const std::string& url, int profile, const std::set<std::int32_t>& before)
    {
        std::int32_t found = 0;
        ChromiumTestAccess(chromium).PumpUntil(
            [&] {
                for (auto& w : shell->windows())
                    try {
                        if (!before.count(w->HWND()) && w->Profile() == profile && w->LocationURL() == url && !w->Busy())
                            if (auto doc = w->Document(); doc && doc->readyState() == "complete")
                                found = w->HWND();
                    } catch (const Failure&) {
                    }
                return found != 0;
            },
            60s);
        if (!found) {
            std::fprintf(stderr, "no page of identity %d came\n", profile);
            std::exit(1);
        }
        return found;
    }
    std::set<std::int32_t> handles()
    {
        std::set<std::int32_t> all;
        for (auto& w : shell->windows())
            all.insert(w->HWND());
        return all;
    }
    double open(const std::string& url, int profile)
    {
        const auto before = handles();
        const auto t0 = Clock::now();
        chromium.OpenAddressIn(url, profile);
        loaded(url, profile, before);
        return Ms(Clock::now() - t0);
    }
    void closeAllOf(int profile)
    {
        for (auto& w : shell->windows())
            if (w->Profile() == profile)
                ChromiumTestAccess(chromium).CloseWindowForTests(w->HWND());
        ChromiumTestAccess(chromium).PumpUntil(
            [&] {
                for (auto& w : shell->windows())
                    if (w->Profile() == profile)
                        return false;
                return true;
            },
            30s);
    }
    // The browser settles: its memory is read once nothing has changed for a while.
    double settledPss()
    {
        ChromiumTestAccess(chromium).PumpUntil([] { return false; }, 3s);
        return PssMiB(ProcessTree(ChromiumTestAccess(chromium).BrowserPid()));
    }
};

}  // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("DISPLAY")) {
        std::fprintf(stderr, "bench_identities needs an X display (tests/support/with-x-session)\n");
        return 2;
    }
    const int rounds = argc > 1 ? std::max(3, std::atoi(argv[1])) : 8;
    testsupport::TestHttpServer server;
    server.set("/contest.html", "<html><head><title>Win a Car</title></head><body><form><input name=a></form></body></html>");
    const std::string url = server.url("/contest.html");
    const testsupport::TempDir profile;
    auto options = testsupport::HeadlessOptions(profile.path());
    options.extraArgs = {"--disable-gpu", "--password-store=basic"};
    int status = 0;
    try {
        ChromiumPlatform chromium(options);
        Bench bench{chromium, chromium.CreateShellWindows()};
        ChromiumTestAccess(chromium).PumpUntil([&] { return !bench.shell->windows().empty(); }, 30s);

        // Memory first, on a browser that has opened nothing else yet: one page in the first
        // identity (the start page closed), then one page in each of the five.
        bench.open(url, 0);
        for (auto& w : bench.shell->windows())
            if (w->LocationURL() != url)
                ChromiumTestAccess(chromium).CloseWindowForTests(w->HWND());
        const double one = bench.settledPss();
        for (int identity = 1; identity < 5; ++identity)
            bench.open(url, identity);
        const double five = bench.settledPss();

        // Opening: in turn each identity but the first loses its windows, and is opened anew
        // (a window of its own), then gets a new tab in that window.
        std::vector<double> newWindow, newTab;
        for (int round = 0; round < rounds; ++round) {
            const int identity = 1 + round % 4;
            bench.closeAllOf(identity);
            newWindow.push_back(bench.open(url, identity));
            newTab.push_back(bench.open(url, identity));
        }
        const double window = Median(newWindow), tab = Median(newTab);
        std::printf("identity without a window, open to load: %8.1f ms  (new tab in one that has one: %.1f ms; "
                    "%.2fx, target <= 2x) %s\n",
                    window, tab, window / tab, window <= 2 * tab ? "ok" : "OVER");
        std::printf("browser memory, one page in each of five identities: %8.1f MiB  (one page in one: %.1f MiB; "
                    "%.2fx, target <= 2.5x) %s\n",
                    five, one, five / one, five <= 2.5 * one ? "ok" : "OVER");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_identities: %s\n", e.what());
        status = 1;
    }
    return status;
}
