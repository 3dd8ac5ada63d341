// Speed of the form memory on a real headless Chromium: capture (the page's input event to the
// value in both files) and the fill of a 100-field form, against a member-by-member baseline.
//
//   bench_watch [samples per round] [rounds]     prints medians in milliseconds
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "BrowserWatch.h"
#include "Figures.h"
#include "FormMemory.h"
#include "IEHolder.h"
#include "MMain.h"
#include "MemberByMember.h"
#include "WriteBehind.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "support/DevToolsClient.h"
#include "support/HeadlessChromium.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"
#include "watch/WatchTestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using platform::chromium::ChromiumTestAccess;

using benchfigures::Median;
using benchfigures::Ms;

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void RawAtomicWrite(const std::string& path, const std::string& text)
{
    const std::string temp = path + ".raw";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::fsync(fd) != 0 ||
        ::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "the raw write of %s failed\n", path.c_str());
        std::exit(1);
    }
}

// Whether the INI text holds the line (key=value) as a line of its own.
bool HoldsLine(const std::string& text, const std::string& line)
{
    for (auto at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        const auto end = at + line.size();
        if ((at == 0 || text[at - 1] == '\n') && (end == text.size() || text[end] == '\r' || text[end] == '\n'))
            return true;
    }
    return false;
}

double WallMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// `timed`: the page notes the moment of its load event, of its pageshow event (once the hook's
// own listener has told the program that the page has loaded) and of every input event after it.
std::string FormPage(bool timed = false)
{
    std::string page = "<!doctype html><title>Form</title>";
    if (timed)
        page += "<script>window.__load = 0; window.__first = 0; window.__last = 0; window.__inputs = 0;"
                "window.__shown = 0; addEventListener('load', () => { __load = performance.now(); });"
                "addEventListener('pageshow', () => { __shown = performance.now(); });"
                "addEventListener('input', () => { const t = performance.now(); if (!__inputs++) __first = t;"
                " __last = t; }, true);</script>";
    page += "<form>";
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

// The main window as the watchers see it, with the moments of the fill's steps: the fill
// starts (asks whether the watch is paused), reads its first field, reads each field after, and
// ends (asks whether to jump to the changed fields).
struct TimedHost : watchtest::TestHost {
    using watchtest::TestHost::TestHost;
    bool IsPaused() const override
    {
        if (!start)
            start = WallMs();
        if (paused && atFillStart)
            std::exchange(atFillStart, nullptr)();
        return paused;
    }
    void SetStatus(const std::string& status) override
    {
        if (status.rfind("retrieving ", 0) == 0) {
            if (!firstField)
                firstField = WallMs();
            lastField = WallMs();
        } else if (!stored && status.find(" = ") != std::string::npos) {
            stored = WallMs();  // a capture tells what it stored
        }
    }
    int AutoJumpValue() const override
    {
        end = WallMs();
        return autoJump;
    }
    void reset() { start = firstField = lastField = end = stored = 0; }
    mutable double start = 0;
    double stored = 0;
    double firstField = 0;
    double lastField = 0;
    mutable double end = 0;
    // Run once, instead of the fill, where a paused watch's fill would start.
    mutable std::function<void()> atFillStart;
};

// The browser opens a port for a second client besides the program's pipe.
platform::chromium::Options Options(const std::string& profile)
{
    auto options = testsupport::HeadlessOptions(profile);
    options.extraArgs.push_back("--remote-debugging-port=0");
    return options;
}

// A second client on the browser's port, attached to one page: it answers the page's load event
// (Page.loadEventFired) with one Runtime.evaluate, as soon as a client can, when armed. It
// reads its socket on a thread of its own, as a client in a process of its own would.
class Rival {
public:
    Rival(const std::string& profile, const std::string& targetId, std::string expression)
        : m_devtools(Connect(profile)), m_expression(std::move(expression))
    {
        m_session = m_devtools.call("Target.attachToTarget", {{"targetId", targetId}, {"flatten", true}})["sessionId"];
        m_devtools.call("Page.enable", nlohmann::json::object(), m_session);
        m_thread = std::thread([this] {
            try {
                for (;;) {
                    m_devtools.event("Page.loadEventFired", m_session);
                    if (m_armed.exchange(false)) {
                        m_devtools.post("Runtime.evaluate", {{"expression", m_expression}}, m_session);
                        m_sent = true;
                    }
                }
            } catch (const std::exception&) {
                // the connection closed: the benchmark is over
            }
        });
    }
    ~Rival()
    {
        m_devtools.stop();
        m_thread.join();
    }
    // The call goes at the next load event.
    void arm()
    {
        m_sent = false;
        m_armed = true;
    }
    bool sent() const { return m_sent; }

private:
    static testsupport::DevTools Connect(const std::string& profile)
    {
        std::ifstream in(profile + "/DevToolsActivePort");
        std::string port, path;
        std::getline(in, port);
        std::getline(in, path);
        if (path.empty()) {
            std::fprintf(stderr, "the browser opened no DevTools port\n");
            std::exit(1);
        }
        return testsupport::DevTools(std::stoi(port), path);
    }

    testsupport::DevTools m_devtools;
    std::string m_expression;
    std::string m_session;
    std::atomic<bool> m_armed{false}, m_sent{false};
    std::thread m_thread;
};

struct Bench {
    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
    testsupport::TempDir profile;
    testsupport::TestHttpServer server;
    platform::chromium::ChromiumPlatform browser;
    TimedHost host;
    watch::BrowserWatch watch;

    Bench() : browser(Options(profile.path())), host(browser), watch(host, browser)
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
        },
                                              std::chrono::seconds(20));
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
    // The page notes the moment of its input event and, from a listener that runs once the
    // event has reached the window (after the hook's own, which sends the notification), the
    // moment the hook is done with it.
    b.server.set("/capture.html", "<title>Capture</title><input id=f name=f><script>window.__t = 0;"
                                  "window.__sent = 0; const now = () => performance.timeOrigin + performance.now();"
                                  "document.getElementById('f').addEventListener('input', () => { __t = now();"
                                  " addEventListener('input', () => { __sent = now(); }, {once: true}); });"
                                  "</script>");
    const std::string captureURL = b.server.url("/capture.html");
    const auto* holder = b.Open(captureURL);
    const std::int32_t hwnd = holder->InternetExplorer()->HWND();
    const std::string pageFile = b.data.file(MMain::URL2INIFile(captureURL));
    const std::string anyFile = b.data.file("zAny.ini");
    const std::string journal = b.data.file(".vandrix-journal");
    ChromiumTestAccess(b.browser).ClickForTests(hwnd, "#f");
    ChromiumTestAccess(b.browser).InsertTextForTests(hwnd, "a");
    // The user leaves the field (its change event fires now, not when the form's page opens
    // while the watch is paused below: a field changed while paused is not captured after).
    ChromiumTestAccess(b.browser).PressKeyForTests(hwnd, "Tab");
    ChromiumTestAccess(b.browser).PumpUntil([] { return false; }, std::chrono::milliseconds(300));
    MMain::FlushValues();
    std::vector<double> visible;
    std::vector<double> journaled;
    std::vector<double> onDisk;
    std::vector<double> writes;
    int typed = 0;
    // The moments the program takes in the page's binding calls: the hook's change
    // notifications, and the raw calls of the floor below.
    double notified = 0, pinged = 0, loadedTaken = 0;
    std::size_t notificationBytes = 0;
    ChromiumTestAccess(b.browser).OnBindingCalledForTests([&](const std::string& name, const std::string& payload) {
        if (name == "__vxBenchPing" && !pinged)
            pinged = WallMs();
        else if (payload.find("\"k\":\"loaded\"") != std::string::npos && !loadedTaken)
            loadedTaken = WallMs();
        else if (payload.find("\"k\":\"change\"") != std::string::npos && !notified) {
            notified = WallMs();
            notificationBytes = payload.size();
        }
    });
    struct CaptureSteps {
        std::vector<double> hook, pipe, delivery, capture, read;
    } captureSteps;
    // The event loop as the program's: it sleeps until the browser's pipe has something or the
    // write-behind's time is up, and then runs what is due.
    auto pumpUntil = [&](const std::function<bool()>& done) {
        const auto deadline = Clock::now() + std::chrono::seconds(10);
        while (Clock::now() < deadline) {
            const auto due = WriteBehind::NextDue();
            auto wait = std::chrono::milliseconds(50);
            if (due)
                wait = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(*due - Clock::now()) +
                                      std::chrono::milliseconds(1),
                                  std::chrono::milliseconds(0), wait);
            if (ChromiumTestAccess(b.browser).PumpUntil(done, wait))
                return true;
            if (due && *due <= Clock::now())
                WriteBehind::Tick();
        }
        return false;
    };
    // The user types a value (one input event) into the focused field; the page notes the
    // moment of its input event.
    // The input is sent without waiting for its answer: the program is in its event loop when
    // the notification comes, as it is when a person types.
    auto timeCapture = [&] {
        const std::string expected = "v" + std::to_string(++typed);
        ChromiumTestAccess(b.browser).EvaluateForTests(hwnd, "document.getElementById('f').select(), 0");
        b.host.reset();
        notified = 0;
        ChromiumTestAccess(b.browser).PostForTests(hwnd, "Input.insertText", nlohmann::json{{"text", expected}}.dump());
        if (!pumpUntil([&] { return MMain::GetValue(captureURL, "f", "") == expected; })) {
            std::fprintf(stderr, "the typed value was not captured\n");
            std::exit(1);
        }
        const double seen = WallMs();
        const auto page = nlohmann::json::parse(ChromiumTestAccess(b.browser).EvaluateForTests(hwnd, "[__t, __sent]"));
        const double input = page[0].get<double>(), sent = page[1].get<double>();
        captureSteps.hook.push_back(sent - input);
        captureSteps.pipe.push_back(notified - sent);
        captureSteps.delivery.push_back(b.host.start - notified);
        captureSteps.capture.push_back(b.host.stored - b.host.start);
        captureSteps.read.push_back(seen - b.host.stored);
        if (!pumpUntil([&] { return ReadFile(journal).find("\tf\t" + expected + "\n") != std::string::npos; })) {
            std::fprintf(stderr, "the typed value did not reach the journal\n");
            std::exit(1);
        }
        const double inJournal = WallMs();
        // On disk is in the INI files themselves, the page's and Any.ini: the journal only keeps
        // the value until they are written.
        if (!pumpUntil([&] { return HoldsLine(ReadFile(pageFile), "f=" + expected) &&
                                    HoldsLine(ReadFile(anyFile), "f=" + expected); })) {
            std::fprintf(stderr, "the typed value did not reach the INI files\n");
            std::exit(1);
        }
        const double stored = WallMs();
        visible.push_back(seen - input);
        journaled.push_back(inJournal - input);
        onDisk.push_back(stored - input);
        // The files themselves, before the next sample starts.
        MMain::FlushValues();
    };
    // The floor of the capture: a binding call of the page's own world with a payload of the
    // notification's size, from the page's moment of the call to the program taking it in, on
    // the same pipe, sent the way the input is (without waiting).
    ChromiumTestAccess(b.browser).CallForTests(hwnd, "Runtime.addBinding", R"({"name": "__vxBenchPing"})");
    std::vector<double> pipeFloor;
    auto timePing = [&] {
        const std::string payload(std::max<std::size_t>(notificationBytes, 1), 'x');
        pinged = 0;
        ChromiumTestAccess(b.browser).PostForTests(
            hwnd, "Runtime.evaluate",
            nlohmann::json{{"expression", "window.__p = performance.timeOrigin + performance.now(); __vxBenchPing(" +
                                              nlohmann::json(payload).dump() + "), 0"}}
                .dump());
        if (!pumpUntil([&] { return pinged != 0; })) {
            std::fprintf(stderr, "the raw binding call did not arrive\n");
            std::exit(1);
        }
        pipeFloor.push_back(pinged - std::stod(ChromiumTestAccess(b.browser).EvaluateForTests(hwnd, "window.__p")));
    };
    // The floor: the two files written raw, each to a temporary file, flushed to disk and
    // renamed over the file.
    auto timeWrites = [&] {
        const std::string page = ReadFile(pageFile), any = ReadFile(anyFile);
        const auto t0 = Clock::now();
        RawAtomicWrite(pageFile, page);
        RawAtomicWrite(anyFile, any);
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
    // The same form at an address with nothing of its own: every value comes from the fallback,
    // for fields a person can see.
    b.server.set("/form-copy.html", FormPage());
    const auto* copyHolder = b.Open(b.server.url("/form-copy.html"));
    const std::int32_t copyHwnd = copyHolder->InternetExplorer()->HWND();
    const platform::DocumentPtr copyDoc = copyHolder->HTMLHolderAt(1).HTMLDoc();
    b.host.paused = false;

    auto timeFillOf = [&](std::int32_t hwnd, const platform::DocumentPtr& document, std::vector<double>& times) {
        ChromiumTestAccess(b.browser).EvaluateForTests(hwnd, "document.forms[0].reset()");
        watch::FormMemory form(b.host);
        const auto t0 = Clock::now();
        form.IEHolder_NewDoc(document);  // returns once the page has every value
        times.push_back(Ms(Clock::now() - t0));
        const std::string last = ChromiumTestAccess(b.browser).EvaluateForTests(hwnd, "document.getElementsByName('a9')[0].value");
        if (last != "\"text 9\\nsecond line\"") {
            std::fprintf(stderr, "the fill did not fill the form (last field %s)\n", last.c_str());
            std::exit(1);
        }
    };
    auto timeFill = [&](const platform::DocumentPtr& document, std::vector<double>& times) {
        timeFillOf(formHwnd, document, times);
    };
    // The same fill with the visibility rule and without it (every field counts as seen).
    auto timeFillWithAndWithoutRule = [&](std::int32_t hwnd, const platform::DocumentPtr& document,
                                          std::vector<double>& with, std::vector<double>& without) {
        timeFillOf(hwnd, document, with);
        ChromiumTestAccess(b.browser).SetVisibilityRuleForTests(hwnd, false);
        timeFillOf(hwnd, document, without);
        ChromiumTestAccess(b.browser).SetVisibilityRuleForTests(hwnd, true);
    };
    const auto memberByMember = std::make_shared<watchbench::MemberByMemberDocument>(b.browser, formHwnd);
    std::vector<double> fills;
    std::vector<double> fillsWithoutRule;
    std::vector<double> fallbackFills;
    std::vector<double> fallbackFillsWithoutRule;
    std::vector<double> baseline;

    // --- fill from the page's own load event, as the user waits for it: the page is opened
    // (navigated to), the watch notices it and fills it. Each sample has an address of its own,
    // all remembered, so that no fill is a repeat within a second of another.
    b.server.set("/timed.html", FormPage(true));
    int opened = 0;
    std::vector<std::string> timedURLs;
    for (int i = 0; i < runs * rounds; ++i) {
        timedURLs.push_back(b.server.url("/timed.html?n=" + std::to_string(i)));
        RememberForm(timedURLs.back());
    }
    // The same in a tab of its own that the program opens, from the opening on: the first fill
    // of a page the user opens.
    constexpr int kOpenedPerRound = 4;
    std::vector<std::string> openedURLs;
    for (int i = 0; i < kOpenedPerRound * rounds; ++i) {
        openedURLs.push_back(b.server.url("/timed.html?opened=" + std::to_string(i)));
        RememberForm(openedURLs.back());
    }
    MMain::FlushValues();
    struct Steps {
        std::vector<double> total, told, taken, notice, read, queue, answer, firstInput, pageWrites;
    } steps;
    const std::string doneExpr = "(document.readyState === 'complete' && __load > 0 &&"
                                 " document.getElementsByName('s9')[0].value === 'o2' &&"
                                 " document.getElementsByName('a9')[0].value === 'text 9\\nsecond line') ?"
                                 " [__load, __first, __last, __inputs, performance.timeOrigin, __shown] : null";
    // The times the page noted once the watch has filled it in `window()` (0: not known yet).
    auto filled = [&](const std::function<std::int32_t()>& window, const std::string& url) {
        nlohmann::json t;
        if (!ChromiumTestAccess(b.browser).PumpUntil([&] {
                const std::int32_t hwnd = window();
                if (hwnd == 0 || !b.host.end)
                    return false;
                t = nlohmann::json::parse(ChromiumTestAccess(b.browser).EvaluateForTests(hwnd, doneExpr));
                return t.is_array();
            },
                                                     std::chrono::seconds(10))) {
            std::fprintf(stderr, "the opened page %s was not filled\n", url.c_str());
            std::exit(1);
        }
        return t;
    };
    auto timeFillFromLoad = [&] {
        b.host.reset();
        loadedTaken = 0;
        const std::string url = timedURLs.at(opened++);
        ChromiumTestAccess(b.browser).CallForTests(formHwnd, "Page.navigate", nlohmann::json{{"url", url}}.dump());
        nlohmann::json t = filled([&] { return formHwnd; }, url);
        // Events of the fill that are still on their way.
        ChromiumTestAccess(b.browser).PumpUntil([] { return false; }, std::chrono::milliseconds(30));
        t = nlohmann::json::parse(ChromiumTestAccess(b.browser).EvaluateForTests(formHwnd, doneExpr));
        const double load = t[0].get<double>(), origin = t[4].get<double>();
        steps.total.push_back(t[2].get<double>() - load);
        steps.firstInput.push_back(t[1].get<double>() - load);
        steps.pageWrites.push_back(t[2].get<double>() - t[1].get<double>());
        const double shown = t[5].get<double>();
        steps.told.push_back(shown - load);
        steps.taken.push_back(loadedTaken - (origin + shown));
        steps.notice.push_back(b.host.start - loadedTaken);
        steps.read.push_back(b.host.firstField - b.host.start);
        steps.queue.push_back(b.host.lastField - b.host.firstField);
        steps.answer.push_back(b.host.end - b.host.lastField);
    };
    std::vector<double> openedFill, openedLoad;
    auto timeFillOfOpened = [&](const std::string& url) {
        b.host.reset();
        const double t0 = WallMs();
        b.browser.OpenAddress(url);
        std::int32_t hwnd = 0;
        const nlohmann::json t = filled([&] {
            for (std::size_t i = 1; hwnd == 0 && i < b.watch.HolderCount(); ++i) {
                const auto& ie = b.watch.Holder(i).InternetExplorer();
                try {
                    if (ie && ie->HWND() != 0 && ie->LocationURL() == url)
                        hwnd = ie->HWND();
                } catch (const Failure&) {
                }
            }
            return hwnd;
        },
                                        url);
        const double origin = t[4].get<double>();
        openedFill.push_back(origin + t[2].get<double>() - t0);
        openedLoad.push_back(origin + t[0].get<double>() - t0);
        ChromiumTestAccess(b.browser).CloseWindowForTests(hwnd);
    };
    // The floor: the same writes, with the same events, made by one call into the page.
    const std::string fillWrites =
        " const set = (e, p, v) => { const d = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(e), p);"
        "   d.set.call(e, v); e.dispatchEvent(new Event('input', {bubbles: true}));"
        "   e.dispatchEvent(new Event('change', {bubbles: true})); };"
        " const by = (n) => document.getElementsByName(n);"
        " for (let i = 0; i < 40; ++i) set(by('t' + i)[0], 'value', 'value ' + i);"
        " for (let i = 0; i < 20; ++i) set(by('c' + i)[0], 'checked', true);"
        " for (let i = 0; i < 10; ++i) { set(by('r' + i)[0], 'checked', false); set(by('r' + i)[1], 'checked', true); }"
        " for (let i = 0; i < 10; ++i) set(by('a' + i)[0], 'value', 'text ' + i + '\\nsecond line');"
        " for (let i = 0; i < 10; ++i) set(by('s' + i)[0], 'value', 'o2');";
    const std::string oneCall = "(() => { const f = document.forms[0]; f.reset(); const t0 = performance.now();" +
                                fillWrites + " return performance.now() - t0; })()";
    // The floor at load: the same writes in one Runtime.evaluate on a fresh copy of the page,
    // timed by the page as the fill is (its load event to the last input event), sent by a
    // second client the moment the browser tells it of the page's load event. It pays what
    // any client pays for a fill at load (the page's own work around its load, hearing of it,
    // one call); the program's own work is what the fill adds to it.
    // For comparison, the same call sent by the program the moment it hears that the page has
    // loaded (where its fill starts): that leaves out only the fill's own work.
    const std::string atLoadWrites = "(() => {" + fillWrites + " return 0; })()";
    const std::string formTarget =
        nlohmann::json::parse(ChromiumTestAccess(b.browser).CallForTests(formHwnd, "Target.getTargetInfo"))
            ["targetInfo"]["targetId"];
    Rival rival(b.profile.path(), formTarget, atLoadWrites);
    std::vector<double> floorAtLoad, floorProgramHeard;
    int atLoadOpened = 0;
    auto timeOneCallAtLoad = [&](bool byRival) {
        b.host.reset();
        b.host.paused = true;
        bool heard = false;
        if (byRival)
            rival.arm();
        else
            b.host.atFillStart = [&] {
                heard = true;
                ChromiumTestAccess(b.browser).PostForTests(formHwnd, "Runtime.evaluate",
                                                           nlohmann::json{{"expression", atLoadWrites}}.dump());
            };
        const auto sent = [&] { return byRival ? rival.sent() : heard; };
        const std::string url = b.server.url("/timed.html?floor=" + std::to_string(atLoadOpened++));
        ChromiumTestAccess(b.browser).CallForTests(formHwnd, "Page.navigate", nlohmann::json{{"url", url}}.dump());
        nlohmann::json t;
        const bool done = ChromiumTestAccess(b.browser).PumpUntil([&] {
            if (!sent())
                return false;
            t = nlohmann::json::parse(ChromiumTestAccess(b.browser).EvaluateForTests(formHwnd, doneExpr));
            return t.is_array();
        },
                                                                  std::chrono::seconds(10));
        b.host.atFillStart = nullptr;
        b.host.paused = false;
        if (!done) {
            std::fprintf(stderr, "the writes at load did not reach %s\n", url.c_str());
            std::exit(1);
        }
        ChromiumTestAccess(b.browser).PumpUntil([] { return false; }, std::chrono::milliseconds(30));
        t = nlohmann::json::parse(ChromiumTestAccess(b.browser).EvaluateForTests(formHwnd, doneExpr));
        (byRival ? floorAtLoad : floorProgramHeard).push_back(t[2].get<double>() - t[0].get<double>());
    };
    std::vector<double> floorCall, floorInPage;
    auto timeOneCall = [&] {
        const auto t0 = Clock::now();
        const std::string inPage = ChromiumTestAccess(b.browser).EvaluateForTests(formHwnd, oneCall);
        floorCall.push_back(Ms(Clock::now() - t0));
        floorInPage.push_back(std::stod(inPage));
    };
    // Each page is measured in front, as the page a person types in or has just opened is.
    for (int round = 0; round < rounds; ++round) {
        ChromiumTestAccess(b.browser).CallForTests(hwnd, "Page.bringToFront");
        for (int i = 0; i < runs; ++i) {
            timeCapture();
            timePing();
        }
        for (int i = 0; i < runs; ++i)
            timeWrites();
        ChromiumTestAccess(b.browser).CallForTests(formHwnd, "Page.bringToFront");
        for (int i = 0; i < runs; ++i)
            timeFillWithAndWithoutRule(formHwnd, doc, fills, fillsWithoutRule);
        timeFill(memberByMember, baseline);
        ChromiumTestAccess(b.browser).CallForTests(copyHwnd, "Page.bringToFront");
        for (int i = 0; i < runs; ++i)
            timeFillWithAndWithoutRule(copyHwnd, copyDoc, fallbackFills, fallbackFillsWithoutRule);
    }
    // Opening pages replaces the hooked document the fills above use: these come last.
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < runs; ++i) {
            timeFillFromLoad();
            timeOneCall();
            timeOneCallAtLoad(true);
            timeOneCallAtLoad(false);
        }
        for (int i = 0; i < kOpenedPerRound; ++i)
            timeFillOfOpened(openedURLs.at(round * kOpenedPerRound + i));
    }

    if (!b.errors.empty())
        std::fprintf(stderr, "reported: %s\n", b.errors.reports().front().first.c_str());
    const double fill = Median(fills);
    std::printf("medians of %d rounds of %d samples each\n", rounds, runs);
    std::printf("capture, the page's input event -> value seen by GetValue: %.2f ms (target <= 1 ms)\n",
                Median(visible));
    std::printf("  floor, a raw binding call of the page (%zu bytes) -> taken in by the program: %.2f ms\n",
                notificationBytes, Median(pipeFloor));
    std::printf("  where it goes: the hook's listeners %.2f ms; the notification on its way to the program %.2f ms;"
                " its delivery %.2f ms; capture until held %.2f ms; held -> seen by GetValue %.2f ms\n",
                Median(captureSteps.hook), Median(captureSteps.pipe), Median(captureSteps.delivery),
                Median(captureSteps.capture), Median(captureSteps.read));
    std::printf("capture, the page's input event -> value on disk (the page's INI file and Any.ini): %.2f ms"
                " (target <= 250 ms + floor)\n",
                Median(onDisk));
    std::printf("  (-> the value in the journal, before the files: %.2f ms)\n", Median(journaled));
    std::printf("  floor, the two files written raw (temporary file, fsync, rename): %.3f ms\n", Median(writes));
    std::printf("fill of 100 fields, NewDoc -> last field set: %.2f ms (target <= 30 ms)\n", fill);
    std::printf("  member-by-member object model (%d samples): %.2f ms; ratio %.1fx\n", rounds, Median(baseline),
                Median(baseline) / fill);
    const double withoutRule = Median(fillsWithoutRule);
    std::printf("  floor, the same fill without the visibility rule (every field counts as seen): %.2f ms; the rule"
                " adds %+.1f %% (target <= 20 %%)\n",
                withoutRule, 100 * (fill / withoutRule - 1));
    const double fromFallback = Median(fallbackFills), fromFallbackWithoutRule = Median(fallbackFillsWithoutRule);
    std::printf("fill of the same 100 fields at another address, all from the fallback: %.2f ms\n", fromFallback);
    std::printf("  floor, the same fill without the visibility rule: %.2f ms; the rule adds %+.1f %%\n",
                fromFallbackWithoutRule, 100 * (fromFallback / fromFallbackWithoutRule - 1));
    const double fromLoad = Median(steps.total);
    const double floor = Median(floorCall);
    std::printf("fill of 100 fields opened, page's load event -> last input event of the fill: %.2f ms\n", fromLoad);
    const double atLoad = Median(floorAtLoad);
    std::printf("  floor at load, the same writes in one Runtime.evaluate sent by a second client when the browser"
                " tells it of the page's load event, page's load event -> last input event: %.2f ms;"
                " ratio %.2fx (target <= 3x)\n",
                atLoad, fromLoad / atLoad);
    std::printf("  for comparison, the same writes in one Runtime.evaluate on an idle page, with no load to answer:"
                " %.2f ms (in the page %.2f ms); ratio %.2fx\n",
                floor, Median(floorInPage), fromLoad / floor);
    std::printf("  (the same call sent by the program when it hears that the page has loaded: %.2f ms)\n",
                Median(floorProgramHeard));
    std::printf("  where it goes: load -> the hook has told of it (pageshow) %.2f ms; -> the program takes it in"
                " %.2f ms; -> the fill starts %.2f ms; reading the form %.2f ms; the fields read and written %.2f ms;"
                " the last answers %.2f ms\n",
                Median(steps.told), Median(steps.taken), Median(steps.notice), Median(steps.read),
                Median(steps.queue), Median(steps.answer));
    std::printf("  as the page sees it: load -> first input event %.2f ms; first -> last input event %.2f ms\n",
                Median(steps.firstInput), Median(steps.pageWrites));
    std::printf("fill of 100 fields in a tab the program opens, OpenAddress -> last input event of the fill:"
                " %.2f ms (%zu samples); -> the page's load event %.2f ms\n",
                Median(openedFill), openedFill.size(), Median(openedLoad));
    return b.errors.empty() ? 0 : 1;
}
