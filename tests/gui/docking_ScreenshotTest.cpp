// A picture for a person to look at: a 1280 x 800 screen (Xvfb and openbox) with the program
// docked beside a maximized headed Chromium window. The browser must not cover the bar.
#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "docking_Program.h"
#include "docking_XProbe.h"
#include "support/TestSupport.h"

namespace docking_test {
namespace {

using std::chrono::milliseconds;

// The first visible window that xdotool finds for the search, or 0.
std::uintptr_t FindWindow(const std::string& search)
{
    // The search goes into a shell command as it is, so callers quote their own patterns.
    std::istringstream ids(RunCommand("xdotool search --onlyvisible " + search + " 2>/dev/null"));
    std::uintptr_t id = 0;
    // Takes the first of several ids; with no output the extraction fails and leaves 0.
    ids >> id;
    return id;
}

// Runs a Chromium for as long as the object lives: the constructor starts it, the destructor ends
// it.
class Browser {
public:
    Browser()
    {
        // A profile folder of its own keeps this start from being handed to a Chromium that is
        // already running, and the data: page needs no network.
        QStringList args = {
            "--no-first-run", "--disable-background-networking", "--disable-component-update",
            "--disable-sync", "--no-default-browser-check", "--disable-default-apps",
            "--disable-domain-reliability", "--disable-client-side-phishing-detection",
            "--disable-breakpad", "--metrics-recording-only", "--no-pings",
            "--password-store=basic", "--use-mock-keychain", "--disable-gpu", "--disable-dev-shm-usage",
            "--disable-features=Translate,OptimizationHints,MediaRouter,AutofillServerCommunication",
            "--start-maximized", "--user-data-dir=" + QString::fromStdString(m_profile.path()),
            "data:text/html,<title>Summer contest</title><body style='font:20px sans-serif'>"
            "<h1>Summer contest</h1><form><p>Name <input name=name value='Alex Doe'></p>"
            "<p>Email <input name=email value='alex@example.com'></p></form></body>"};
        // Chromium refuses to run as root with its sandbox on.
        if (::geteuid() == 0)
            args.prepend("--no-sandbox");
        // Its helpers keep inherited descriptors open: they get none of the test's.
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
        m_process.start("chromium", args);
    }
    ~Browser()
    {
        // Asks first and kills only after ten seconds without an exit.
        m_process.terminate();
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // start() returns at once, so a missing chromium shows up only here.
    bool started() { return m_process.waitForStarted(10000); }

private:
    // Declared before the process, so the folder exists first and is removed last.
    testsupport::TempDir m_profile;
    QProcess m_process;
};

TEST(DockedScreenshot, TheProgramDockedBesideAMaximizedBrowser)
{
    XProbe probe;
    Browser browser;
    ASSERT_TRUE(browser.started()) << "chromium did not start";
    std::uintptr_t browserWindow = 0;
    // Each try stores its result, so the id that ended the wait is the one used below.
    ASSERT_TRUE(WaitUntil([&] { return (browserWindow = FindWindow("--class chromium")) != 0; },
                          milliseconds(30000)))
        << "no browser window appeared";
    // The window can appear before the window manager has maximized it.
    ASSERT_TRUE(WaitUntil([&] {
        return Xprop(WindowArg(browserWindow) + "_NET_WM_STATE").find("MAXIMIZED_HORZ") != std::string::npos;
    })) << "the browser window is not maximized";
    // The starting point: with no bar yet the browser has the full width, so a later loss of width
    // comes from the strip.
    EXPECT_EQ(probe.OuterGeometry(browserWindow).width, 1280) << "maximized over the whole screen";

    testsupport::TempDir home;
    QProcess program;
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, home));
    std::uintptr_t bar = 0;
    EXPECT_TRUE(WaitUntil([&] {
        bar = FindWindow("--name '^Vandrix'");
        // Id 0 means that the window is not there yet, so nothing is asked about it. Example: a
        // bar at x 1109 that is 171 wide ends at 1280 and needs a work area 1109 wide.
        const Geometry outer = bar ? probe.OuterGeometry(bar) : Geometry{};
        return bar && outer.x + outer.width == 1280 && outer.height == 800 && WorkArea().width == outer.x;
    },
                          milliseconds(20000)))
        << "the program docks; work area " << WorkArea();
    const Geometry barGeometry = probe.OuterGeometry(bar);
    // The window manager offers no maximize for the bar.
    const std::string actions = Xprop(WindowArg(bar) + "_NET_WM_ALLOWED_ACTIONS");
    EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;

    // The window manager fits the maximized browser into the smaller work area.
    EXPECT_TRUE(WaitUntil([&] {
        const Geometry b = probe.OuterGeometry(browserWindow);
        // The lower bound rules out a browser that lost its maximized size, and the all-zero
        // geometry of a failed query, which would pass the first condition.
        return b.x + b.width <= barGeometry.x && b.width > 1000;
    })) << "browser "
        << probe.OuterGeometry(browserWindow) << ", bar " << barGeometry;
    EXPECT_TRUE(probe.StackedAbove(bar, browserWindow));

    // Let both windows paint.
    WaitUntil([] { return false; }, milliseconds(1500));
    // Also succeeds when the folder already exists.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(VANDRIX_SCREENSHOT_DIR)));
    const QString path = QStringLiteral(VANDRIX_SCREENSHOT_DIR "/docked.png");
    // Window 0 stands for the whole screen, so the browser, which is not a Qt window, is in the
    // picture too.
    const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_EQ(screen.size(), QSize(1280, 800));
    ASSERT_TRUE(screen.save(path)) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));

    // The browser is still open here; its destructor ends it when the test returns.
    EndProgram(program);
}

}  // namespace
}  // namespace docking_test
