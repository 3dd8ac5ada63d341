// The program's event loop hears the browser through the EventPump alone: no explicit pumping.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>

#include "ChromiumFixture.h"
#include "platform/EventPump.h"

namespace chromiumtest {
namespace {

// Counts window notifications while a browser is opened, killed and opened again. The counters
// change only while RunLoopUntil turns the Qt loop, with the EventPump linking that loop to the
// browser. The main function below supplies the application object the loop needs.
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
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    // Asked once more, so a condition met during the last pass counts even when the time is up.
    return condition();
}

TEST(EventPump, DeliversTheBrowsersNotificationsAcrossARestart)
{
    testsupport::TestHttpServer server;
    server.set("/page.html", "<html><head><title>Page</title></head><body></body></html>");
    testsupport::TempDir profile;
    ChromiumPlatform chromium(HeadlessOptions(profile.path()));
    auto shell = chromium.CreateShellWindows();
    platform::EventPump pump(chromium);
    Registrations events;
    // Listening starts before the first page opens, so its registration can't be missed.
    auto subscription = shell->listen(events);

    chromium.OpenAddress(server.url("/page.html"));
    ASSERT_TRUE(RunLoopUntil([&] { return events.registered >= 1; })) << "heard through the event loop";

    chromium.KillBrowserForTests();
    // Compared with registered rather than 1, as more than one window may have been announced.
    ASSERT_TRUE(RunLoopUntil([&] { return events.revoked >= events.registered; })) << "the end of the browser is heard";
    // The counters are never reset, so the restart must raise the count above this value.
    const int before = events.registered;
    chromium.OpenAddress(server.url("/page.html"));
    ASSERT_TRUE(RunLoopUntil([&] { return events.registered > before; })) << "the restarted browser is heard as well";
}

}  // namespace
}  // namespace chromiumtest

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
