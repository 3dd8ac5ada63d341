// Start-up and shutdown of the main window: caption, settings, the browser checks, and the
// real program refusing to run twice.
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTreeWidget>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "MGeneric.h"
#include "gui/MainWindowFixture.h"
#include "gui/RunningPrograms.h"
#include "gui/UserFolders.h"

namespace {

using StartUp = testsupport::MainWindowFixture;
using MessageBoxes::Icon;

TEST_F(StartUp, CaptionCarriesTheVersionWithoutItsThirdField)
{
    // VERSION_TWEAK fills the third place in the caption. The "+ 0" lets the macro be defined as
    // nothing at all: the argument is then just +0, and the caption ends in ".0".
    Load();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Vandrix v%1.%2.%3")
                                         .arg(VANDRIX_VERSION_MAJOR)
                                         .arg(VANDRIX_VERSION_MINOR)
                                         .arg(VANDRIX_VERSION_TWEAK + 0));
}

TEST_F(StartUp, WithoutSettingsTheFirstProfileAndAutoJumpAreOn)
{
    // One shortcut goes in before the start, so the row count below can tell a loaded list from an
    // empty one.
    Add(1, "Contest", "http://contest.example/");
    Load();
    EXPECT_EQ(window->chkAutoJump->checkState(), Qt::Checked);
    EXPECT_EQ(window->cboProfiles->currentIndex(), 0);
    EXPECT_EQ(RowCount(), 1) << "the first profile's list is shown";
    EXPECT_TRUE(boxes.empty()) << "the in-memory browser is the classic one: no warnings";
    EXPECT_TRUE(errors.empty());
}

TEST_F(StartUp, ADataFolderThatCannotBeCreatedShowsTheBoxAndEnds)
{
    testsupport::TempDir dir;
    // A plain file stands where the data folder's parent should be. Making a folder beneath a file
    // fails whatever the user's rights, so the test does not depend on permissions.
    std::ofstream(dir / "a-file") << "no folder";
    ::setenv("XDG_DATA_HOME", (dir / "a-file").c_str(), 1);  // "Vandrix Data" cannot be made under a file
    // The return value is the result here: false means that start-up ends, and exactly one
    // critical box must have told the user why.
    EXPECT_FALSE(window->Form_Load());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Vandrix is unable to find the application data folder.");
    EXPECT_EQ(boxes[0].icon, Icon::Critical);
}

TEST_F(StartUp, ShutdownSavesTheSettingsThatTheNextStartReads)
{
    Load();
    window->show();
    QApplication::processEvents();
    // Both values differ from what a start without settings gives (profile 0, ticked), so finding
    // them again in the second window proves that they were stored and read back.
    window->cboProfiles->setCurrentIndex(2);
    window->chkAutoJump->setCheckState(Qt::Unchecked);
    window->cmdExit_Click();
    EXPECT_EQ(AppSettings::Read("Profile"), QString("2"));
    EXPECT_EQ(AppSettings::Read("Autojump"), QString("0"));

    // The new window is built before the assignment destroys the old one, so the two exist
    // together for a moment. The settings must already be written by then, which cmdExit_Click
    // above has done.
    window = std::make_unique<frmMain>(platform::memory::CreateMemoryPlatform());
    Load();
    EXPECT_EQ(window->cboProfiles->currentIndex(), 2);
    EXPECT_EQ(window->chkAutoJump->checkState(), Qt::Unchecked);
}

TEST_F(StartUp, EarlierEditionsNamesReachTheProfileBox)
{
    // A fresh process knows only what start-up itself sets.
    MMain::g_sProfilesFile.clear();
    MMain::g_sShortcutsFile.clear();
    // The names and the list share one file here, as the earlier edition kept them. Start-up has
    // to split them: the names go to Profiles.ini and the list becomes the first profile's.
    testsupport::WriteFile(data.file("Shortcuts.ini"),
                           "[Profiles]\r\nProfile1=Me\r\nProfile2=Spouse\r\n"
                           "[Shortcuts]\r\nMax=1\r\n[Shortcut1]\r\nTitle=Old contest\r\n");
    Load();
    EXPECT_EQ(window->cboProfiles->itemText(0), "Me") << "the names move to the names file and show";
    EXPECT_EQ(window->cboProfiles->itemText(1), "Spouse");
    EXPECT_EQ(MGeneric::ReadINI("Profiles", "Profile2", "", data.file("Profiles.ini")), "Spouse");
    // The fallback is "x" and not an empty text, so that a key which is present but empty can be
    // told from one that is missing.
    EXPECT_EQ(MGeneric::ReadINI("Profiles", "Profile1", "x", data.file("zShortcuts.ini")), "")
        << "the moved name is emptied in the shortcuts file";
    ASSERT_EQ(RowCount(), 1) << "the earlier edition's list is the first profile's";
    EXPECT_EQ(Row(0)->text(0), "Old contest");
}

// Each stored text is read as a number and turned into a check state: 0, 1 and 2 are the three
// states, and 1.4 comes down to 1. A number outside 0 to 2 is reported as an error and leaves the
// box ticked, without stopping the start.
TEST_F(StartUp, StoredAutoJumpValues)
{
    struct Case {
        const char* stored;
        Qt::CheckState state;
        bool reported;
    };
    const Case cases[] = {
        {"0", Qt::Unchecked, false},
        {"1", Qt::Checked, false},
        {"2", Qt::PartiallyChecked, false},
        {"1.4", Qt::Checked, false},
        {"off", Qt::Unchecked, false},  // text that is no number reads as 0
        {"3", Qt::Checked, true},       // the box cannot take it: reported, then ticked
        {"-1", Qt::Checked, true},
        {"99999999999", Qt::Checked, true},
    };
    for (const Case& c : cases) {
        // The setting must be in place before Form_Load reads it, and the error list is emptied so
        // that a report from an earlier case cannot count for this one.
        AppSettings::Write("Autojump", c.stored);
        errors.clear();
        window = std::make_unique<frmMain>(platform::memory::CreateMemoryPlatform());
        EXPECT_TRUE(window->Form_Load()) << "start-up goes on with " << c.stored;
        EXPECT_EQ(window->chkAutoJump->checkState(), c.state) << "stored " << c.stored;
        EXPECT_EQ(errors.reported("frmMain.Form_Load"), c.reported) << "stored " << c.stored;
    }
    // The window is still the one from the last case, 99999999999. Its box fell back to ticked, so
    // closing it replaces the unusable text with 1.
    window->show();
    window->close();
    EXPECT_EQ(AppSettings::Read("Autojump"), QString("1")) << "shutdown then writes a valid value";
}

TEST_F(StartUp, HandWrittenSettingsAreReadAsTheirText)
{
    // Commas and quotes mean something to the settings file format; the readers see the text.
    const std::string file = QSettings(QStringLiteral("Vandrix"), QStringLiteral("Vandrix")).fileName().toStdString();
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    // QSettings splits an unquoted 1,0 into a list of two texts and strips the quotes from "2". A
    // reader that took either value as a plain string without allowing for this would lose the
    // 1,0.
    testsupport::WriteFile(file, "[Settings]\nAutojump=1,0\nProfile=\"2\"\n");
    ASSERT_TRUE(std::filesystem::exists(file)) << file;
    Load();
    EXPECT_EQ(window->chkAutoJump->checkState(), Qt::Checked) << "\"1,0\" reads as the number 1";
    EXPECT_EQ(window->cboProfiles->currentIndex(), 2);
    EXPECT_TRUE(errors.empty());
}

// The browser layer's answers to the two checks, around the in-memory model.
class CheckedBrowser final : public platform::BrowserPlatform {
public:
    // The fourth and fifth values are the oldest accepted version, as a number to compare and as
    // text for the message. The third is the piece looked for in the default program's path, and
    // the last is the package to install, empty when there is none to name.
    platform::BrowserIdentity identity{"Microsoft Internet Explorer", "Internet Explorer", "iexplor", 5.0, "5.0", ""};
    double version = 6.0;
    // When set, the version query throws instead of answering. The checks treat that like version
    // 0: the browser was not found.
    bool versionFails = false;
    std::string program;
    std::string askedFor;
    // The test file's content is kept at the moment of the question, because the file is deleted
    // before CheckEnvironment returns and could not be read afterwards.
    std::string contentWhenAsked;
    std::vector<std::string> calls;  // CreateShellWindows, and each OpenAddress's address
    std::function<void()> onStart;   // runs when the browser's windows are first asked for

    platform::BrowserIdentity Identity() const override { return identity; }
    std::shared_ptr<platform::ShellWindows> CreateShellWindows() override
    {
        // The call is noted before onStart runs, and onStart runs before the inner model makes the
        // windows, so a hook sees the state just ahead of the start.
        calls.push_back("CreateShellWindows");
        if (onStart)
            onStart();
        return m_inner->CreateShellWindows();
    }
    double GetBrowserVersion() override
    {
        if (versionFails)
            throw Failure(Failure::NotSupported);
        return version;
    }
    std::string FindExecutable(const std::string& a_sFile) override
    {
        askedFor = a_sFile;
        contentWhenAsked = testsupport::ReadFile(a_sFile);
        return program;
    }
    void OpenAddress(const std::string& url) override
    {
        calls.push_back(url);
        m_inner->OpenAddress(url);
    }
    void ActivateWindowByTitle(const std::string& title) override { m_inner->ActivateWindowByTitle(title); }
    // This answer is fixed and not passed on to the inner model: -1 is no valid descriptor. The
    // wake-up and the pending work still go to the inner model.
    int NotificationFd() const override { return -1; }
    void SetWakeup(std::function<void()> wakeup) override { m_inner->SetWakeup(std::move(wakeup)); }
    void DispatchPending() override { m_inner->DispatchPending(); }

private:
    // Each CheckedBrowser has a model of its own, so nothing opened in one case is carried into
    // the next.
    std::unique_ptr<platform::BrowserPlatform> m_inner = platform::memory::CreateMemoryPlatform();
};

// The box texts are compared whole, so the two spaces after a full stop count as well.
const std::string kOldBrowserText =
    "Vandrix has determined that you are running a version of Microsoft Internet Explorer older than "
    "5.0.  You should upgrade to the latest version of Internet Explorer in order for Vandrix to work "
    "correctly.";
const std::string kNotFoundText =
    "Internet Explorer was not found.  Vandrix watches your contest pages in Internet Explorer: please "
    "install it and start Vandrix again.";
const std::string kDefaultBrowserText =
    "Internet Explorer is not your default web browser.  Until you set Internet Explorer to be your "
    "default web browser, Vandrix will not work properly.";

TEST_F(StartUp, BrowserChecksWarnAboutAnOldOrNonDefaultBrowser)
{
    struct Case {
        double version;
        bool versionFails;
        const char* program;
        std::vector<std::string> texts;
    };
    const Case cases[] = {
        {6.0, false, "C:\\Program Files\\Internet Explorer\\IEXPLORE.EXE", {}},
        {5.0, false, "/opt/iExplorer/bin/run", {}},
        {4.9, false, "iexplore", {kOldBrowserText}},
        {0, true, "iexplore", {kNotFoundText}},
        {0, false, "iexplore", {kNotFoundText}},
        {6.0, false, "/usr/bin/firefox", {kDefaultBrowserText}},
        {6.0, false, "", {kDefaultBrowserText}},
        {4.0, false, "", {kOldBrowserText, kDefaultBrowserText}},
    };
    // The clock is fixed because the test file is named after the time: 9:05:07 gives
    // Test090507.html, each part padded to two digits.
    now = DateTime::FromParts(2026, 6, 15, 9, 5, 7);
    for (const Case& c : cases) {
        auto checked = std::make_unique<CheckedBrowser>();
        checked->version = c.version;
        checked->versionFails = c.versionFails;
        checked->program = c.program;
        // The reference is taken before the pointer is moved into the window. Moving a unique_ptr
        // leaves the object where it is, so the reference holds for as long as this window lives,
        // which is until the next round.
        CheckedBrowser& browserChecks = *checked;
        window = std::make_unique<frmMain>(std::move(checked));
        boxes.clear();
        window->CheckEnvironment();
        std::vector<std::string> texts;
        for (const auto& box : boxes) {
            texts.push_back(box.text);
            EXPECT_EQ(box.icon, Icon::Exclamation);
            EXPECT_EQ(box.buttons, MessageBoxes::Buttons::OK);
        }
        EXPECT_EQ(texts, c.texts) << "version " << c.version << ", program '" << c.program << "'";
        const std::string expectedFile = QDir::tempPath().toStdString() + "/Test090507.html";
        EXPECT_EQ(browserChecks.askedFor, expectedFile);
        EXPECT_EQ(browserChecks.contentWhenAsked, "\n") << "the test file holds one line break";
        EXPECT_FALSE(std::filesystem::exists(expectedFile)) << "the test file is deleted at once";
    }
}

TEST_F(StartUp, BrowserChecksNameTheWatchedBrowser)
{
    // Each call empties the boxes and builds a new window, so the expectations after it concern
    // that call alone.
    const auto check = [&](double version, const char* program) {
        boxes.clear();
        auto checked = std::make_unique<CheckedBrowser>();
        checked->identity = {"Chromium", "Chromium", "chrom", 100.0, "100.0", "the Debian package chromium"};
        checked->version = version;
        checked->program = program;
        window = std::make_unique<frmMain>(std::move(checked));
        window->CheckEnvironment();
    };
    // The path holds "chrom", so the default-browser check passes and the missing browser is the
    // only complaint.
    check(0, "/usr/bin/chromium");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text,
              "Chromium was not found.  Vandrix watches your contest pages in Chromium: please install it (the "
              "Debian package chromium) and start Vandrix again.")
        << "a missing browser is named as missing, with what to install";

    // 99.0 is below the 100.0 in the identity and firefox does not hold "chrom", so both warnings
    // come, in the same order as for the other browser.
    check(99.0, "/usr/bin/firefox");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text,
              "Vandrix has determined that you are running a version of Chromium older than 100.0.  You "
              "should upgrade to the latest version of Chromium in order for Vandrix to work correctly.");
    EXPECT_EQ(boxes[1].text,
              "Chromium is not your default web browser.  Until you set Chromium to be your default web "
              "browser, Vandrix will not work properly.");
}

// A window with one shortcut, over a browser that records when it is started.
class BrowserStart : public StartUp {
protected:
    BrowserStart()
    {
        // The shortcut is added before the window exists, so it is there when a test calls
        // Form_Load. The program matches the identity's "iexplor", which keeps the default-browser
        // warning out of these tests.
        Add(1, "Contest", "http://contest.example/");
        auto checked = std::make_unique<CheckedBrowser>();
        checked->program = "iexplore";
        window = std::make_unique<frmMain>(std::move(checked));
    }
    // The cast is unchecked. It holds only while the window is the one built in the constructor: a
    // test that puts in a window over another platform must not call this.
    CheckedBrowser& Started() const { return static_cast<CheckedBrowser&>(*window->Browser()); }
};

// The bar is shown docked, its list drawn, before the browser starts; the start follows in the
// event loop.
TEST_F(BrowserStart, TheDockedBarIsDrawnBeforeTheBrowserStarts)
{
    // Counts the paint events and lets every event through: returning false leaves the widget to
    // handle it as usual.
    struct Paints : QObject {
        int list = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            list += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    // A Qt item view draws its rows on the viewport, so the filter has to sit there and not on the
    // list widget itself.
    window->lvShortcuts->viewport()->installEventFilter(&paints);
    bool drawnDocked = false;
    // The state is judged inside the hook, at the very moment of the start. Looking after the loop
    // would not show which came first. The lambda refers to locals, so it may run only while this
    // test does.
    Started().onStart = [&] { drawnDocked = paints.list > 0 && window->bDocked && window->isVisible(); };
    ASSERT_TRUE(window->Form_Load());
    // Handling events while the window is still hidden must not start the browser: the start waits
    // for the bar to be shown, not just for the event loop.
    QApplication::processEvents();
    EXPECT_TRUE(Started().calls.empty()) << "Form_Load leaves the browser to the event loop";
    window->show();
    // The start arrives through the event loop at no fixed moment. After five seconds the loop
    // gives up, so a start that never comes fails the next check instead of hanging the test.
    QDeadlineTimer deadline(5000);
    while (Started().calls.empty() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    ASSERT_EQ(Started().calls, std::vector<std::string>{"CreateShellWindows"});
    EXPECT_TRUE(drawnDocked) << "the browser starts once the docked bar and its list have been drawn";
    EXPECT_EQ(RowCount(), 1);
}

// A shortcut opened before the browser's start starts it first: the page opens in a watched browser.
TEST_F(BrowserStart, AShortcutOpenedBeforeTheBrowserStartsWaitsForIt)
{
    // No events are handled between Form_Load and the double click, so the browser's own start is
    // still outstanding when the shortcut is opened.
    ASSERT_TRUE(window->Form_Load());
    Select(1);
    window->lvShortcuts_DblClick();
    // This is a copy, so it can be compared further down with what the event loop may have added.
    const std::vector<std::string> calls = Started().calls;
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls.front(), "CreateShellWindows") << "the browser is started and watched first";
    EXPECT_EQ(calls.back(), "http://contest.example/");
    EXPECT_EQ(std::ranges::count(calls, "http://contest.example/"), 1);
    // Showing the window and handling events gives the ordinary start its chance. It must notice
    // that the browser is already running and add no call.
    window->show();
    QApplication::processEvents();
    EXPECT_EQ(Started().calls, calls) << "the browser starts once";
}

TEST_F(StartUp, TestFileLeftUnderTheNameIsReplacedNotFollowed)
{
    now = DateTime::FromParts(2026, 6, 15, 23, 59, 58);
    const std::string name = QDir::tempPath().toStdString() + "/Test235958.html";
    testsupport::TempDir victimFolder;
    const std::string victim = victimFolder / "victim.txt";
    testsupport::WriteFile(victim, "keep me");
    // create_symlink throws if the name is taken, so a leftover of an earlier run has to go first.
    std::filesystem::remove(name);
    std::filesystem::create_symlink(victim, name);
    window->CheckEnvironment();
    EXPECT_EQ(testsupport::ReadFile(victim), "keep me") << "a link under the test file's name is not written through";
    // symlink_status looks at the link itself. A plain exists would follow it, and so would report
    // on the victim file and not on the name.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(name)));
}

// --- The real program -------------------------------------------------------------------

class Program : public ::testing::Test {
protected:
    Program()
    {
        // The offscreen platform draws into memory, so the program runs on a machine without a
        // display.
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("VANDRIX_BROWSER_MODEL", "memory");
        for (const auto& [name, folder] : testsupport::MakeUserFolders(home.path()))
            env.insert(QString::fromStdString(name), QString::fromStdString(folder));
    }
    QProcess& Start() { return programs.Start(QStringLiteral(VANDRIX_PROGRAM)); }
    // True once the program has taken the single-instance lock and got its window up.
    bool WaitUntilRunning(QProcess& p)
    {
        // The lock file and the data folder together are the outside signs that start-up has come
        // far enough. Both lie in the test's own folders, so a copy run by the user does not
        // interfere.
        const std::string settingsProbe = home / "XDG_RUNTIME_DIR/vandrix.lock";
        // At most 200 waits of 50 ms, about ten seconds. waitForFinished serves as the pause
        // because it returns at once when the program ends and keeps the process state current
        // without an event loop.
        for (int i = 0; i < 200 && p.state() == QProcess::Running; ++i) {
            if (std::filesystem::exists(settingsProbe) && std::filesystem::exists(home / "XDG_DATA_HOME/Vandrix Data")) {
                p.waitForFinished(500);  // let it finish loading
                return p.state() == QProcess::Running;
            }
            p.waitForFinished(50);
        }
        return p.state() == QProcess::Running;
    }

    // The order of these members matters. They are destroyed from last to first, so programs goes
    // before the folder its processes use, and env must come after programs because it refers into
    // it.
    testsupport::TempDir home;
    testsupport::RunningPrograms programs;
    QProcessEnvironment& env = programs.env;
};

TEST_F(Program, SecondCopyEndsSilentlyAndTheFirstRunsOn)
{
    QProcess& first = Start();
    ASSERT_TRUE(WaitUntilRunning(first)) << first.readAllStandardError().toStdString();

    QProcess& second = Start();
    ASSERT_TRUE(second.waitForFinished(10000)) << "a second copy ends at once, with no box to answer";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Anything the second copy printed would show here, which is how "silently" is checked.
    EXPECT_TRUE(second.readAllStandardError().isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running) << "the running copy is not affected";

    // A polite kill closes the window the normal way: the settings are written.
    ::kill(static_cast<pid_t>(first.processId()), SIGTERM);
    // The settings are written during shutdown, so the file may be read only after the process has
    // ended.
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0);
    // The path is given in full because the program ran with its own XDG_CONFIG_HOME, which is not
    // the test process's. The values are those of a first start: ticked, and profile 0.
    QSettings saved(QString::fromStdString(home / "XDG_CONFIG_HOME/Vandrix/Vandrix.conf"), QSettings::IniFormat);
    EXPECT_EQ(saved.value("Settings/Autojump").toString(), "1");
    EXPECT_EQ(saved.value("Settings/Profile").toString(), "0");
}

TEST_F(Program, LockLeftByACrashedCopyDoesNotStopTheNext)
{
    QProcess& crashed = Start();
    ASSERT_TRUE(WaitUntilRunning(crashed));
    crashed.kill();  // SIGKILL: the lock file stays behind
    // The killed copy must really be gone before the next one starts, or the lock would still
    // belong to a living process.
    crashed.waitForFinished(5000);
    ASSERT_TRUE(std::filesystem::exists(home / "XDG_RUNTIME_DIR/vandrix.lock"));

    QProcess& next = Start();
    // The lock file and the data folder are still there from the first copy, so the wait finds
    // both at once. What decides is whether the new process is still running after the half second
    // that follows; a copy turned away by the lock would have ended.
    EXPECT_TRUE(WaitUntilRunning(next)) << "the stale lock is taken over";
}

}  // namespace
