// What happens when the page or the browser does not play along: a script that never ends, a
// dialog box, a write the page refuses, a crashed page, the browser killed, the platform gone.

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "ChromiumFixture.h"
#include "chromium/Launcher.h"

namespace chromiumtest {
namespace {

// Breaks a page or the browser in one particular way per test, then checks what the caller sees:
// which call fails, how soon, and whether the rest goes on. The page tests share the browser set
// up for the suite and keep a second, calm page beside the broken one; the start and shutdown
// tests build a platform of their own. failure() turns a call into its duration and failure text.
// pump() waits while the event loop runs, whereas WaitFor() only sleeps, for tests in which
// nothing may be dispatched behind their back.
constexpr auto kTimeout = std::chrono::milliseconds(1500);

// The state letter of a process of ours ('Z' once it has ended but is not reaped), '\0' once
// it is gone.
char ProcessState(int pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    // Once the process is reaped its /proc entry is gone, the stream does not open and the read
    // fails.
    if (!std::getline(stat, line))
        return '\0';
    // The name in parentheses may itself hold spaces or brackets, so the last ')' counts: in "42
    // (a) b) S 1" the state S stands two places after it.
    auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() ? line[close + 2] : '\0';
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tried before the clock is looked at, so it runs at least once even with a
    // timeout of zero; a slow condition can overrun the deadline.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

std::string Script(const testsupport::TempDir& dir, const std::string& name, const std::string& body)
{
    const std::string path = dir / name;
    // The file must be executable as well as start with the interpreter line, since its path is
    // used as the browser's path.
    testsupport::WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
}

class Failures : public BrowserTest {
public:
    static void SetUpTestSuite()
    {
        StartSuite([](platform::chromium::Options& options) { options.callTimeout = kTimeout; });
    }

protected:
    // The time a call takes to fail, and its failure.
    template <class F>
    std::pair<std::chrono::milliseconds, std::string> failure(F&& call)
    {
        const auto start = std::chrono::steady_clock::now();
        // This text stands for a call that returned normally; the hung-page test compares against
        // it, so change both together.
        std::string what = "(no failure)";
        try {
            call();
        } catch (const Failure& f) {
            // Only Failure is caught; any other exception leaves the helper and fails the test.
            what = f.description();
        }
        return {std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start), what};
    }

    WebBrowserPtr other()
    {
        server().set("/other.html", "<html><head><title>Other</title></head><body></body></html>");
        return open(server().url("/other.html"));
    }
};

TEST_F(Failures, AHungPageFailsWithinTheTimeoutAndRecovers)
{
    server().set("/hang.html", "<html><head><title>spinning</title></head><body>"
                               "<button id=b onclick='while (true) {}'>spin</button></body></html>");
    auto hung = open(server().url("/hang.html"));
    auto calm = other();
    auto doc = hung->Document();
    ChromiumTestAccess(platform()).ClickForTests(hung->HWND(), "#b");
    // The click reaches the page after a moment; the first calls may still be answered.
    std::pair<std::chrono::milliseconds, std::string> result;
    // Each round keeps the latest duration and text, so the loop ends holding the first call that
    // failed. If all 50 succeed, the text stays "(no failure)" and the check of the call's name
    // below fails.
    for (int i = 0; i < 50 && (result = failure([&] { doc->title(); })).second == "(no failure)"; ++i)
        pump([] { return false; }, 20ms);
    auto [took, what] = result;
    EXPECT_NE(what.find("HTMLDocument.title"), std::string::npos) << what;
    // With 1500 ms for the call and 1000 ms of slack, the limit is 2.5 s.
    EXPECT_LT(took, kTimeout + 1000ms) << "the call gives up after its timeout";
    EXPECT_EQ(calm->Document()->title(), "Other") << "the rest of the browser answers meanwhile";
    EXPECT_TRUE(pump(testsupport::Answering([&] { return doc->title() == "spinning"; }), 5s))
        << "the endless script was stopped and the page answers again";
}

TEST_F(Failures, AnOpenDialogFailsCallsToItsPageAtOnce)
{
    // The title changes only after alert() returns, so "after" proves that the blocked script went
    // on.
    server().set("/alert.html", "<html><head><title>before</title></head><body>"
                                "<button id=b onclick='alert(\"Hello\"); document.title=\"after\"'>alert</button></body></html>");
    auto page = open(server().url("/alert.html"));
    auto calm = other();
    auto doc = page->Document();
    // Fetched before the click, because a call to the page would fail once the dialog is open.
    auto field = doc->activeElement();
    ChromiumTestAccess(platform()).ClickForTests(page->HWND(), "#b");
    // Early calls may still succeed or fail for another reason; timing starts only once the
    // failure names the dialog.
    ASSERT_TRUE(pump([&] { return failure([&] { doc->title(); }).second.find("dialog") != std::string::npos; }, 5s))
        << "the dialog is seen";
    auto [took, what] = failure([&] { doc->readyState(); });
    // Far below the 1500 ms timeout, so a call that waited it out cannot pass.
    EXPECT_LT(took, 100ms) << "no waiting for a page that cannot answer: " << what;
    EXPECT_NE(what.find("dialog"), std::string::npos) << what;
    EXPECT_THROW(field->scrollIntoView(), Failure) << "writes fail at once as well";
    EXPECT_EQ(calm->Document()->title(), "Other");
    ChromiumTestAccess(platform()).CallForTests(page->HWND(), "Page.handleJavaScriptDialog", R"({"accept": true})");
    EXPECT_TRUE(pump(testsupport::Answering([&] { return doc->title() == "after"; }), 5s))
        << "the page goes on once the dialog is closed";
}

TEST_F(Failures, ARefusedWriteFailsTheNextCallToThatPage)
{
    server().set("/file.html", "<html><body><input type=file name=f><input name=t></body></html>");
    auto page = open(server().url("/file.html"));
    auto doc = page->Document();
    auto inputs = doc->all()->tags("input");
    // A page's script may only set a file input's value to the empty string, so this path is
    // rejected.
    inputs[0]->setValue("/etc/passwd");  // sent without waiting: the page refuses it
    // Reported by the first call that finds its answer, at the latest by the wait for the writes.
    auto [took, what] = failure([&] {
        inputs[1]->value();
        doc->awaitWrites();
    });
    EXPECT_NE(what.find("HTMLElement.value"), std::string::npos) << "the write's own failure: " << what;
    EXPECT_NO_THROW(doc->awaitWrites()) << "reported once";
    EXPECT_EQ(eval(page, "document.querySelector('[name=t]').value"), "");
    inputs[1]->setValue("typed");
    EXPECT_EQ(inputs[1]->value(), "typed") << "the page answers on";
}

TEST_F(Failures, ACrashedPageFailsItsCalls)
{
    server().set("/crash.html", "<html><head><title>crash</title></head><body></body></html>");
    auto page = open(server().url("/crash.html"));
    auto doc = page->Document();
    auto calm = other();
    failure([&] { ChromiumTestAccess(platform()).CallForTests(page->HWND(), "Page.crash"); });  // never answers
    // A quick successful answer would meet this condition too, which is why the next line checks
    // for the throw.
    ASSERT_TRUE(pump([&] { return failure([&] { doc->title(); }).first < 100ms; }, 5s));
    EXPECT_THROW(doc->title(), Failure);
    EXPECT_EQ(calm->Document()->title(), "Other");
}

TEST_F(Failures, TheBrowserKilledRevokesEveryWindowAndStartsAgain)
{
    struct Revocations : platform::ShellWindowsEvents {
        int revoked = 0;
        void WindowRegistered(std::int32_t) override {}
        void WindowRevoked(std::int32_t) override { ++revoked; }
    } events;
    // Declared after the listener and so destroyed before it.
    auto subscription = shell().listen(events);
    auto page = other();
    auto doc = page->Document();
    const auto count = static_cast<int>(shell().windows().size());
    // Read now, since the window reports 0 once the browser is gone.
    const auto oldHwnd = page->HWND();
    ChromiumTestAccess(platform()).KillBrowserForTests();
    ASSERT_TRUE(pump([&] { return !platform().BrowserRunning(); }, 10s)) << "the pipe's end is seen";
    ASSERT_TRUE(pump([&] { return events.revoked >= count; }, 2s));
    EXPECT_TRUE(shell().windows().empty());
    EXPECT_EQ(page->HWND(), 0);
    EXPECT_THROW(doc->title(), Failure);
    EXPECT_THROW(page->Document(), Failure);
    m_opened.clear();

    auto again = other();  // opening an address starts the browser again
    EXPECT_TRUE(platform().BrowserRunning());
    EXPECT_GT(again->HWND(), oldHwnd) << "handles are never reused, not even across restarts";
    EXPECT_EQ(again->Document()->title(), "Other");
}

TEST_F(Failures, OpeningAnAddressRightAfterTheBrowserDiedStartsItAgain)
{
    other();
    const int pid = ChromiumTestAccess(platform()).BrowserPid();
    ChromiumTestAccess(platform()).KillBrowserForTests();
    // Nothing reads the pipe meanwhile: the opening is the first to find the browser gone.
    ASSERT_TRUE(WaitFor([&] { return ProcessState(pid) == 'Z'; }, 5s)) << "the browser has died";
    m_opened.clear();
    auto again = other();
    EXPECT_NE(ChromiumTestAccess(platform()).BrowserPid(), pid);
    EXPECT_EQ(again->Document()->title(), "Other") << "the opening started the browser again";
}

TEST_F(Failures, ABrowserThatNeverAnswersIsEndedNotLeftRunning)
{
    testsupport::TempDir dir;
    auto options = HeadlessOptions(dir / "profile");
    options.browserPath = Script(dir, "mute-browser", "echo $$ > '" + (dir / "pid") + "'\nexec sleep 30\n");
    options.startTimeout = 500ms;
    ChromiumPlatform mute(options);
    testsupport::TraceOnFailure trace(mute);
    EXPECT_THROW(mute.StartBrowser(), Failure);
    const int pid = std::stoi(testsupport::ReadFile(dir / "pid"));
    EXPECT_EQ(ProcessState(pid), '\0') << "ended and reaped, so that it holds no profile and the next start is free";
}

TEST_F(Failures, ABrowserThatEndsAfterItsPipeIsReapedByAnIdleEventLoop)
{
    auto chromium = platform::chromium::FindBrowser("");
    ASSERT_TRUE(chromium);
    testsupport::TempDir dir;
    auto options = HeadlessOptions(dir / "profile");
    // The process we start hands the pipe to the browser, lets go of it, and ends a moment
    // after the browser: as a browser does that still writes its profile after the pipe ends.
    options.browserPath = Script(dir, "slow-exit", "'" + *chromium + "' \"$@\" &\nexec 3<&- 4>&-\nwait\nsleep 1\n");
    ChromiumPlatform slow(options);
    testsupport::TraceOnFailure trace(slow);
    slow.StartBrowser();
    const int pid = ChromiumTestAccess(slow).BrowserPid();
    std::string children;
    ASSERT_TRUE(WaitFor([&] {
        children = testsupport::ReadFile("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/children");
        return !children.empty();
    },
                        5s));
    ::kill(std::stoi(children), SIGKILL);
    // The event loop dispatches only when the notification descriptor says so.
    const bool reaped = WaitFor([&] {
        pollfd p{slow.NotificationFd(), POLLIN, 0};
        if (::poll(&p, 1, 50) > 0)
            slow.DispatchPending();
        return ProcessState(pid) == '\0';
    },
                                5s);
    EXPECT_FALSE(slow.BrowserRunning());
    EXPECT_TRUE(reaped) << "no zombie is left behind once the browser has ended";
}

TEST_F(Failures, TheBrowserEndsWithThePlatform)
{
    testsupport::TempDir profile;
    auto own = std::make_unique<ChromiumPlatform>(HeadlessOptions(profile.path()));
    own->StartBrowser();
    const int pid = ChromiumTestAccess(*own).BrowserPid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(::kill(pid, 0), 0) << "running";
    own.reset();
    EXPECT_NE(::kill(pid, 0), 0) << "the browser has ended and been reaped";
}

}  // namespace
}  // namespace chromiumtest
