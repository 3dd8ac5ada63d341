// The real program, twice, under openbox: a second start raises the running copy's minimized
// bar and ends; a failure box at start-up, answered, leaves the program running; a polite kill
// ends it with status 0 and its settings written. Its notices go to the test's own bus.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>

#include <csignal>
#include <filesystem>

#include "DateTime.h"
#include "MMain.h"
#include "ShortcutsFile.h"
#include "desktop_Bus.h"
#include "docking_XProbe.h"
#include "gui/RunningPrograms.h"
#include "gui/UserFolders.h"
#include "support/TestSupport.h"

namespace desktop_test {
namespace {

using docking_test::RunCommand;
using docking_test::WaitUntil;
using docking_test::WorkArea;
using std::chrono::milliseconds;

// Runs the built program as a separate process and judges it from outside: by what X tools report,
// its exit status, the notices that reach a private session bus and the settings file it leaves.
// The constructor points the environment at that bus and at folders under a temporary home, so a
// later Start() inherits both. A test starts the program, polls until it has docked, acts on it
// with xdotool or a signal, and calls EndPolitely() before it reads Setting(), because the values
// are expected in the file once the process has ended.
class RealProgram : public ::testing::Test {
protected:
    RealProgram()
    {
        env.insert("VANDRIX_BROWSER_MODEL", "memory");
        env.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        // Each pair is a variable name and the folder made for it; the tests find the same folders
        // again by path, as in home / "XDG_CONFIG_HOME/Vandrix".
        for (const auto& [name, folder] : testsupport::MakeUserFolders(home.path()))
            env.insert(QString::fromStdString(name), QString::fromStdString(folder));
    }
    // Only standard output is forwarded. Standard error stays with the QProcess, which lets a test
    // check that a second start wrote nothing there.
    QProcess& Start() { return programs.Start(QStringLiteral(VANDRIX_PROGRAM), QProcess::ForwardedOutputChannel); }
    // The X window of the bar (its caption begins "Vandrix v"), 0 while there is none.
    static std::string BarWindow()
    {
        const std::string found = RunCommand("xdotool search --onlyvisible --name '^Vandrix v' 2>/dev/null");
        // xdotool prints one id per line and the first is kept. With no match the output is empty,
        // and so is the result, which is what callers test for.
        return found.substr(0, found.find('\n'));
    }
    static bool Viewable(const std::string& window)
    {
        // Error output is read too: for a window that no longer exists the text lacks IsViewable,
        // so the answer is false.
        return RunCommand("xwininfo -id " + window + " 2>&1").find("IsViewable") != std::string::npos;
    }
    // On the 800 pixel wide screen a narrower work area means that a strip at a side edge is
    // reserved.
    static bool Docked() { return WorkArea().width < 800; }
    void EndPolitely(QProcess& p)
    {
        ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
        // ASSERT_TRUE leaves only this helper, so after a timeout the calling test still goes on.
        ASSERT_TRUE(p.waitForFinished(10000)) << "a polite kill ends the program";
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p.exitCode(), 0);
    }
    QString Setting(const char* key) const
    {
        QSettings saved(QString::fromStdString(home / "XDG_CONFIG_HOME/Vandrix/Vandrix.conf"), QSettings::IniFormat);
        return saved.value(QStringLiteral("Settings/") + key).toString();
    }

    // Order matters here: service connects through bus, and env refers into programs. Destruction
    // runs backwards, so programs goes before the folders and the bus it used.
    SessionBus bus;
    NotificationService service{bus.Connect(QStringLiteral("notification-service"))};
    testsupport::TempDir home;
    testsupport::RunningPrograms programs;
    QProcessEnvironment& env = programs.env;
};

TEST_F(RealProgram, ASecondStartRaisesTheMinimizedBarAndEnds)
{
    // One due contest in the first profile's list.
    const std::string data = home / "XDG_DATA_HOME/Vandrix Data";
    std::filesystem::create_directories(data);
    const std::string start = DateTime::ToStorageText(DateTime::AddDays(DateTime::Today(), -3));
    Shortcuts::SaveShortcut(data + "/zShortcuts.ini", 1,
                            {"Weekly Cash Giveaway", "http://contest.example/", "1", start, "", "never", "", ""});

    QProcess& first = Start();
    ASSERT_TRUE(WaitUntil([] { return Docked() && !BarWindow().empty(); }, milliseconds(15000)));
    // Kept for later, since the search sees only visible windows and finds nothing once the bar is
    // minimized.
    const std::string bar = BarWindow();
    ASSERT_TRUE(WaitUntil([&] { return !service.received.empty(); }, milliseconds(5000)))
        << "the due contest is announced at start-up";
    EXPECT_EQ(service.received.front().body, "1 contest is due: Weekly Cash Giveaway");
    const unsigned socketMode = testsupport::FileMode(home / "XDG_RUNTIME_DIR/vandrix.socket");
    // 077 picks the permission bits of group and others: mode 0600 gives 0 and passes, 0644 gives
    // 044 and fails.
    EXPECT_EQ(socketMode & 077, 0u) << "the request socket is the user's alone (mode " << std::oct << socketMode << ")";

    RunCommand("xdotool windowminimize " + bar);
    ASSERT_TRUE(WaitUntil([&] { return !Viewable(bar) && !Docked(); })) << "minimized, the strip is given back";

    QProcess& second = Start();
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty()) << "the second start ends without a word";
    EXPECT_TRUE(WaitUntil([&] { return Viewable(bar) && Docked(); }, milliseconds(5000)))
        << "the running copy restores and docks its bar";
    EXPECT_EQ(first.state(), QProcess::Running);
    // A condition that never holds makes this a plain 300 ms pause, time for an unwanted second
    // notice to arrive before the count.
    WaitUntil([] { return false; }, milliseconds(300));
    EXPECT_EQ(service.received.size(), 1u) << "the second start announces nothing";

    EndPolitely(first);
    EXPECT_EQ(Setting("Autojump"), "1");
    EXPECT_EQ(Setting("Profile"), "0");
    // The window manager gives the strip back on its own time after the process has gone, hence
    // the polling.
    EXPECT_TRUE(WaitUntil([] { return !Docked(); }));
}

TEST_F(RealProgram, AFailureBoxAtStartUpAnsweredLeavesTheProgramRunning)
{
    // A stored value the check box cannot take: start-up reports it before the bar is shown.
    const std::string config = home / "XDG_CONFIG_HOME/Vandrix";
    std::filesystem::create_directories(config);
    testsupport::WriteFile(config + "/Vandrix.conf", "[Settings]\nAutojump=5\n");

    QProcess& program = Start();
    std::string box;
    ASSERT_TRUE(WaitUntil([&] {
        // Anchored at both ends, the pattern matches the box's caption and not the bar's, which
        // goes on with " v".
        const std::string found = RunCommand("xdotool search --onlyvisible --name '^Vandrix$' 2>/dev/null");
        box = found.substr(0, found.find('\n'));
        return !box.empty();
    },
                          milliseconds(15000)))
        << "the failure box comes up";
    // --sync waits until the box is active, so that Return reaches it and not the window that had
    // the focus before.
    RunCommand("xdotool windowactivate --sync " + box + " key --clearmodifiers Return 2>/dev/null");

    ASSERT_TRUE(WaitUntil([] { return Docked(); }, milliseconds(15000))) << "the bar comes up after the box";
    WaitUntil([] { return false; }, milliseconds(1000));
    EXPECT_EQ(program.state(), QProcess::Running) << "answering the box did not end the program";
    EndPolitely(program);
    // The file began with 5, so a 1 shows that the program has written its own value over it.
    EXPECT_EQ(Setting("Autojump"), "1") << "the settings are written at the end";
}

}  // namespace
}  // namespace desktop_test
