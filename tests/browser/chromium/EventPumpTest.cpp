// The program's event loop hears the browser through the EventPump alone: no explicit pumping.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "ChromiumFixture.h"
#include "EventPump.h"

namespace chromiumtest {
namespace {

// Counts are kept in place of handles because the tests compare totals; they are never reset, so a
// later step has to compare with a value noted earlier.
struct Registrations : platform::ShellWindowsEvents {
    int registered = 0;
    int revoked = 0;
    void WindowRegistered(std::int32_t) override { ++registered; }
    void WindowRevoked(std::int32_t) override { ++revoked; }
};

// Runs the Qt event loop until the condition holds or the time is up.
bool RunLoopUntil(const std::function<bool()>& condition, int ms = 10000)
{
    QElapsedTimer timer;
    timer.start();
    // The time is looked at between turns of the loop, so a slow handler can carry the wait past
    // ms. A condition that holds at the start returns without turning the loop at all.
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Asked once more so that a condition met during the last turn still counts. It therefore runs
    // again after a success too and must bear repetition.
    return condition();
}

TEST(EventPump, DeliversTheBrowsersNotificationsAcrossARestart)
{
    testsupport::TestHttpServer server;
    server.set("/page.html", "<html><head><title>Page</title></head><body></body></html>");
    testsupport::TempDir profile;
    ChromiumPlatform chromium(HeadlessOptions(profile.path()));
    testsupport::TraceOnFailure trace(chromium);
    auto shell = chromium.CreateShellWindows();
    platform::EventPump pump(chromium);
    Registrations events;
    auto subscription = shell->listen(events);

    chromium.OpenAddress(server.url("/page.html"));
    ASSERT_TRUE(RunLoopUntil([&] { return events.registered >= 1; })) << "heard through the event loop";

    ChromiumTestAccess(chromium).KillBrowserForTests();
    ASSERT_TRUE(RunLoopUntil([&] { return events.revoked >= events.registered; })) << "the end of the browser is heard";
    const int before = events.registered;
    chromium.OpenAddress(server.url("/page.html"));
    ASSERT_TRUE(RunLoopUntil([&] { return events.registered > before; })) << "the restarted browser is heard as well";
}

TEST(EventPump, WritesHeldForABatchReachThePageWithTheEventLoopAlone)
{
    // The page answers the write of a by raising a change of b on its own a moment later.
    testsupport::TestHttpServer server;
    server.set("/form.html", R"(<html><body><input name=a><input name=b><script>
  document.querySelector('[name=a]').addEventListener('input', () => setTimeout(() =>
    document.querySelector('[name=b]').focus()));
</script></body></html>)");
    testsupport::TempDir profile;
    ChromiumPlatform chromium(HeadlessOptions(profile.path()));
    testsupport::TraceOnFailure trace(chromium);
    auto shell = chromium.CreateShellWindows();
    platform::EventPump pump(chromium);
    chromium.OpenAddress(server.url("/form.html"));
    platform::DocumentPtr doc;
    ASSERT_TRUE(RunLoopUntil([&] {
        for (const auto& w : shell->windows()) {
            try {
                if (w->LocationURL() == server.url("/form.html") && (doc = w->Document()) && doc->readyState() == "complete")
                    return true;
            } catch (const Failure&) {
            }
        }
        return false;
    }));
    DocumentEvents events;
    auto subscription = doc->listen(events);
    doc->all()->tags("input").at(0)->setValue("written");
    EXPECT_TRUE(RunLoopUntil([&] { return events.count("propertychange") >= 1; }))
        << "the write went out without a further call, the event loop turning";
}

}  // namespace
}  // namespace chromiumtest

int main(int argc, char** argv)
{
    // processEvents needs an application object, so it is made before the tests run and lives
    // until they have ended.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
