// The fill at load as the user meets it: the program binary runs with its browser (Chromium)
// on an X11 desktop (Xvfb with openbox), and pages of 100 and of 1,000 remembered fields are
// opened the ways a person opens them: an address in an existing tab, a link opened in a new tab
// and in a new window (a second DevTools client's Target.createTarget), and the page restored
// when the program starts again. Each figure is page-timed: from the page's own load event to
// the input event of the last field the fill set. Beside it, its floor in the same run: the
// same writes, with the same events, in one Runtime.evaluate call of that client (its round
// trip; the page's own time for them in brackets). Target: the fill within 3x the floor.
//
// Without a display it runs itself under tests/support/with-x-session --wm.
//
//   bench_fill_at_load [samples]     prints medians in milliseconds (default: 5 samples a way)
//
// VANDRIX_BENCH_PROGRAM names another build of the program to start (an earlier one, to compare).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "MMain.h"
#include "bench/ProgramUnderX.h"
#include "gui/UserFolders.h"
#include "support/DevToolsClient.h"
#include "support/TestHttpServer.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A form of `fields` text fields; the page notes the moment of its load event and of each
// input event. The form is one the browser does not restore by itself (autocomplete off): a
// page restored at start gets its values from the fill, not from the browser's saved session.
std::string FormPage(int fields)
{
    std::string page = "<!doctype html><title>Form</title><script>window.__load = 0; window.__last = 0;"
                       "window.__inputs = 0; addEventListener('load', () => { __load = performance.now(); });"
                       "addEventListener('input', () => { __last = performance.now(); ++__inputs; }, true);"
                       "</script><form autocomplete=off>";
    for (int i = 0; i < fields; ++i)
        page += "<input name=f" + std::to_string(i) + ">";
    return page + "</form>";
}

std::string Value(int i) { return "value " + std::to_string(i); }

// The same writes in one call, with the events a fill sends; answers the page's time for them.
std::string OneCall(int fields)
{
    return "(() => { document.forms[0].reset(); const t0 = performance.now();"
           " const d = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');"
           " for (let i = 0; i < " +
           std::to_string(fields) +
           "; ++i) { const e = document.getElementsByName('f' + i)[0]; d.set.call(e, 'value ' + i);"
           " e.dispatchEvent(new Event('input', {bubbles: true}));"
           " e.dispatchEvent(new Event('change', {bubbles: true})); }"
           " return performance.now() - t0; })()";
}

// The program, started as the user starts it, in a process group of its own.
class Program {
public:
    Program(const std::string& path, const std::string& profile) : m_profile(profile)
    {
        std::filesystem::remove(profile + "/DevToolsActivePort");
        m_pid = ::fork();
        if (m_pid == 0) {
            ::setpgid(0, 0);
            ::execl(path.c_str(), path.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(m_pid, m_pid);
    }
    ~Program()
    {
        ::kill(m_pid, SIGTERM);
        const auto stopping = Clock::now();
        int status = 0;
        while (::waitpid(m_pid, &status, WNOHANG) == 0 && Clock::now() - stopping < std::chrono::seconds(10))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ::kill(-m_pid, SIGKILL);
        ::waitpid(m_pid, &status, 0);
        while (::kill(-m_pid, 0) == 0 && Clock::now() - stopping < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // A second client on the browser's port, once the browser has opened it.
    std::unique_ptr<testsupport::DevTools> Connect() const
    {
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < deadline) {
            std::ifstream in(m_profile + "/DevToolsActivePort");
            std::string port, path;
            std::getline(in, port);
            std::getline(in, path);
            if (!path.empty())
                return std::make_unique<testsupport::DevTools>(std::stoi(port), path);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        std::fprintf(stderr, "the program's browser opened no DevTools port\n");
        std::exit(1);
    }

private:
    std::string m_profile;
    pid_t m_pid = 0;
};

// The page targets of the browser, by address.
std::map<std::string, std::string> Pages(testsupport::DevTools& devtools)
{
    std::map<std::string, std::string> pages;
    const Json targets = devtools.call("Target.getTargets");
    for (const auto& info : targets["targetInfos"])
        if (info.value("type", "") == "page")
            pages[info.value("url", "")] = info.value("targetId", "");
    return pages;
}

struct Figures {
    std::vector<double> fill, floorCall, floorInPage;
};

}  // namespace

int main(int argc, char** argv)
{
    if (const int failed = bench::RunInXSessionIfNoDisplay(argc, argv))
        return failed;
    const int samples = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const std::string program = bench::ProgramToMeasure();

    const auto home = std::filesystem::temp_directory_path() / ("vandrix-bench-fill-" + std::to_string(::getpid()));
    for (const auto& [name, folder] : testsupport::MakeUserFolders(home))
        ::setenv(name.c_str(), folder.c_str(), 1);
    std::ofstream(home / "XDG_CONFIG_HOME" / "mimeapps.list")
        << "[Default Applications]\ntext/html=chromium.desktop\nx-scheme-handler/http=chromium.desktop\n";
    // The user's browser, with a port for the second client.
    const std::string chromium = std::getenv("VANDRIX_BROWSER") ? std::getenv("VANDRIX_BROWSER") : "chromium";
    const auto wrapper = home / "browser-with-port";
    std::ofstream(wrapper) << "#!/bin/sh\nexec " << chromium << " --remote-debugging-port=0 \"$@\"\n";
    std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
    ::setenv("VANDRIX_BROWSER", wrapper.c_str(), 1);
    const std::string profile = (home / "XDG_DATA_HOME" / "Vandrix Browser").string();

    testsupport::TestHttpServer server;
    const std::vector<int> sizes{100, 1000};
    const std::vector<std::string> ways{"an address in an existing tab", "a link opened in a new tab",
                                        "a link opened in a new window", "the page restored at start"};
    // Every sample has an address of its own, all remembered (a fill of the same address within
    // a second of its last is left out).
    MMain::g_sUserFolder = MMain::GetUserFolder();
    MMain::SetCurrentProfileSource([] { return 0; });
    std::map<int, std::vector<std::string>> urls;
    for (const int size : sizes) {
        server.set("/form" + std::to_string(size) + ".html", FormPage(size));
        for (int s = 0; s < samples * static_cast<int>(ways.size()) + 1; ++s) {
            urls[size].push_back(server.url("/form" + std::to_string(size) + ".html?s=" + std::to_string(s)));
            for (int i = 0; i < size; ++i)
                MMain::SetValue(urls[size].back(), "f" + std::to_string(i), Value(i));
        }
    }
    MMain::FlushValues();
    MMain::SetCurrentProfileSource(nullptr);

    std::map<std::pair<int, std::string>, Figures> figures;
    // The page's times once every field has had its input event (null: not yet).
    const auto measure = [&](testsupport::DevTools& devtools, const std::string& targetId, int size,
                             Figures& into, bool withFloor, bool counted = true) {
        const std::string session =
            devtools.call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}})["sessionId"];
        const std::string done = "document.readyState === 'complete' && __load > 0 && __inputs >= " +
                                 std::to_string(counted ? size : 0) + " && document.getElementsByName('f" +
                                 std::to_string(size - 1) + "')[0].value === '" + Value(size - 1) +
                                 "' ? [__load, __last] : null";
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        Json t;
        while (Clock::now() < deadline) {
            t = devtools.call("Runtime.evaluate", {{"expression", done}, {"returnByValue", true}}, session)["result"]
                    .value("value", Json());
            if (t.is_array())
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!t.is_array()) {
            std::fprintf(stderr, "a page of %d fields was not filled: %s\n", size,
                         devtools
                             .call("Runtime.evaluate",
                                   {{"expression", "[location.href, history.length, window.__load, document.getElementsByName('f99')[0].value, document.readyState, window.__inputs,"
                                                   " document.getElementsByName('f0')[0] && document.getElementsByName('f0')[0].value]"},
                                    {"returnByValue", true}},
                                   session)
                             .dump()
                             .c_str());
            std::exit(1);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // input events still on their way
        t = devtools.call("Runtime.evaluate", {{"expression", done}, {"returnByValue", true}}, session)["result"]
                .value("value", Json());
        into.fill.push_back(t[1].get<double>() - t[0].get<double>());
        if (withFloor) {
            const auto t0 = Clock::now();
            const Json inPage =
                devtools.call("Runtime.evaluate", {{"expression", OneCall(size)}, {"returnByValue", true}}, session);
            into.floorCall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            into.floorInPage.push_back(inPage["result"].value("value", 0.0));
        }
        devtools.call("Target.detachFromTarget", {{"sessionId", session}});
    };
    // The fill's end leaves a second before the next address's may start (the repeat rule is
    // per address; the waits keep the samples apart).
    const auto settle = [] { std::this_thread::sleep_for(std::chrono::milliseconds(300)); };

    std::map<int, int> next;
    {
        Program running(program, profile);
        auto devtools = running.Connect();
        // The tab the browser opened with the program.
        std::string tab;
        const auto deadline = Clock::now() + std::chrono::seconds(30);
        while (tab.empty() && Clock::now() < deadline) {
            for (const auto& [url, id] : Pages(*devtools))
                tab = id;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (tab.empty()) {
            std::fprintf(stderr, "the browser opened no tab\n");
            return 1;
        }
        // A warm-up page, not counted: the caches and the program's first fill.
        {
            Figures warmUp;
            devtools->call("Target.activateTarget", {{"targetId", tab}});
            const std::string session =
                devtools->call("Target.attachToTarget", {{"targetId", tab}, {"flatten", true}})["sessionId"];
            devtools->call("Page.navigate", {{"url", urls[100][next[100]++]}}, session);
            devtools->call("Target.detachFromTarget", {{"sessionId", session}});
            measure(*devtools, tab, 100, warmUp, false);
            settle();
        }
        for (int s = 0; s < samples; ++s) {
            for (const int size : sizes) {
                // An address typed into the tab in front.
                {
                    const std::string session =
                        devtools->call("Target.attachToTarget", {{"targetId", tab}, {"flatten", true}})["sessionId"];
                    devtools->call("Page.navigate", {{"url", urls[size][next[size]++]}}, session);
                    devtools->call("Target.detachFromTarget", {{"sessionId", session}});
                    measure(*devtools, tab, size, figures[{size, ways[0]}], true);
                    settle();
                }
                // A link opened in a new tab, and in a new window.
                for (const bool window : {false, true}) {
                    const std::string created = devtools->call(
                        "Target.createTarget", {{"url", urls[size][next[size]++]}, {"newWindow", window}})["targetId"];
                    measure(*devtools, created, size, figures[{size, ways[window ? 2 : 1]}], true);
                    devtools->call("Target.closeTarget", {{"targetId", created}});
                    settle();
                }
            }
        }
    }
    // The page restored when the program starts again: the tab left showing it last time.
    for (int s = 0; s < samples; ++s) {
        for (const int size : sizes) {
            const std::string url = urls[size][next[size]++];
            {
                Program running(program, profile);
                auto devtools = running.Connect();
                std::string tab;
                const auto deadline = Clock::now() + std::chrono::seconds(30);
                while (tab.empty() && Clock::now() < deadline) {
                    for (const auto& [address, id] : Pages(*devtools))
                        tab = id;
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                }
                for (const auto& [address, id] : Pages(*devtools))
                    if (id != tab)
                        devtools->call("Target.closeTarget", {{"targetId", id}});
                const std::string session =
                    devtools->call("Target.attachToTarget", {{"targetId", tab}, {"flatten", true}})["sessionId"];
                devtools->call("Page.navigate", {{"url", url}}, session);
                devtools->call("Target.detachFromTarget", {{"sessionId", session}});
                Figures ignored;
                measure(*devtools, tab, size, ignored, false, false);
                // The browser keeps its session a moment after a navigation.
                std::this_thread::sleep_for(std::chrono::seconds(2));
            }
            Program restarted(program, profile);
            auto devtools = restarted.Connect();
            std::string restored;
            const auto deadline = Clock::now() + std::chrono::seconds(30);
            while (restored.empty() && Clock::now() < deadline) {
                for (const auto& [address, id] : Pages(*devtools))
                    if (address == url)
                        restored = id;
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (restored.empty()) {
                std::fprintf(stderr, "the page was not restored at start\n");
                return 1;
            }
            measure(*devtools, restored, size, figures[{size, ways[3]}], true);
        }
    }

    std::printf("fill at load of the program binary (%s), Xvfb + openbox, page-timed from its load event to the"
                " last field's input event; medians of %d samples a way\n",
                program.c_str(), samples);
    int status = 0;
    for (const int size : sizes) {
        for (const auto& way : ways) {
            const Figures& f = figures[{size, way}];
            const double ratio = Median(f.fill) / Median(f.floorCall);
            std::printf("  %4d fields, %-30s %7.2f ms; floor, the same writes in one Runtime.evaluate %6.2f ms (in the"
                        " page %.2f ms); ratio %.2fx (target <= 3x) %s\n",
                        size, (way + ":").c_str(), Median(f.fill), Median(f.floorCall), Median(f.floorInPage), ratio,
                        ratio <= 3 ? "met" : "MISSED");
            if (ratio > 3)
                status = 1;
        }
    }
    std::filesystem::remove_all(home);
    return status;
}
