// The due contests told to the user while the bar runs all day: the tray icon's count and
// menu, the desktop notices over a real session bus to a notification service of the test's
// own, the recompute at a faked midnight and on resume, and the rule that only the bar's
// close ends the program.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDBusPendingCall>
#include <QDir>
#include <QImage>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTreeWidget>
#include <QWindow>

#include <chrono>
#include <set>

#include "DueWatch.h"
#include "Entries.h"
#include "Lifetime.h"
#include "SingleInstance.h"
#include "TrayIcon.h"
#include "desktop_Bus.h"
#include "docking_XProbe.h"
#include "gui/MainWindowFixture.h"

namespace desktop_test {
namespace {

using docking_test::WaitUntil;
using std::chrono::milliseconds;
// The number frmMain::RowImage gives for a row whose contest is due; the tests compare it with
// RowImageOf.
constexpr int kDue = 5;

// Makes the folder on demand, since saving a picture does not create missing folders; mkpath also
// succeeds when the folder is already there.
QString ScreenshotPath(const QString& name)
{
    QDir().mkpath(QStringLiteral(VANDRIX_SCREENSHOT_DIR));
    return QStringLiteral(VANDRIX_SCREENSHOT_DIR "/") + name;
}

// A notice's text drawn as a desktop would show it: summary and body as plain text.
void SaveNoticePicture(const Notice& notice, int count, const QString& name)
{
    QImage picture(460, 90, QImage::Format_ARGB32);
    picture.fill(QColor(0x30, 0x30, 0x30));
    QPainter p(&picture);
    p.drawPixmap(14, 21, TrayIcon::CountIcon(count).pixmap(48));
    p.setPen(Qt::white);
    QFont bold = p.font();
    bold.setBold(true);
    bold.setPointSize(11);
    p.setFont(bold);
    p.drawText(QRect(76, 14, 370, 24), Qt::AlignLeft | Qt::AlignVCenter, notice.summary);
    QFont plain = bold;
    plain.setBold(false);
    plain.setPointSize(10);
    p.setFont(plain);
    p.drawText(QRect(76, 40, 370, 40), Qt::AlignLeft | Qt::TextWordWrap, notice.body);
    p.end();
    EXPECT_TRUE(picture.save(ScreenshotPath(name)));
}

class DueContests : public testsupport::MainWindowFixture {
protected:
    void SetUp() override
    {
        // A fatal failure here skips the test body, which could otherwise only time out waiting
        // for notices.
        ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon --session did not start";
        ASSERT_TRUE(service->registered);
    }

    // A shortcut visited on day `visited` (0: never), in the current profile's list.
    void AddVisited(std::int32_t number, const std::string& title, const std::string& remind, long start, long visited)
    {
        const std::string url = "http://contest" + std::to_string(number) + ".example/enter";
        Add(number, title, url, remind, Day(start));
        if (visited) {
            const DateTime::Date saved = now;
            now = static_cast<DateTime::Date>(visited) + 0.5;
            MMain::SetLastVisit(url);
            now = saved;
        }
    }
    // The program's clock (the fixture's, which stands still) is moved only by the test.
    void SetClock(DateTime::Date at) { now = at; }
    // Returns once the notification service has handled all the program sent it before now,
    // for the checks that nothing more was sent: the program's waiting events run, and a call
    // of the service from the program's connection is answered behind its earlier messages.
    void Heard()
    {
        QCoreApplication::processEvents();
        QDBusPendingCall asked = programBus.asyncCall(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("GetCapabilities")));
        EXPECT_TRUE(WaitUntil([&] { return asked.isFinished(); }, milliseconds(5000))) << "the bus never answered";
        EXPECT_TRUE(!service || !asked.isError()) << asked.error().message().toStdString();
    }
    QStringList Bodies() const
    {
        QStringList bodies;
        for (const Notice& n : service->received)
            bodies << n.body;
        return bodies;
    }
    int RowImageOf(const QString& title) const { return frmMain::RowImage(*RowTitled(title)); }

    // Members are destroyed in reverse order, so the service takes its name off the bus before the
    // daemon is stopped. Keep the bus first.
    SessionBus bus;
    // Held by pointer so that a test can remove the service while the bus stays up.
    std::unique_ptr<NotificationService> service =
        std::make_unique<NotificationService>(bus.Connect(QStringLiteral("notification-service")));
    QDBusConnection programBus = bus.Connect(QStringLiteral("program"));
};

TEST_F(DueContests, AtMidnightTheContestsThatBecameDueAreNamedOnceAndCounted)
{
    const long today = Today();
    AddVisited(1, "Weekly Cash Giveaway", "1", today - 5, today);  // due from tomorrow
    AddVisited(2, "Win a Mixer", "2", today - 7, 0);               // its reminder day is today
    AddVisited(3, "Monthly Car", "3", today - 3, 0);               // not due for weeks
    Load();
    SetClock(static_cast<DateTime::Date>(today) + (86400 - 0.6) / 86400);  // 23:59:59.4
    DueWatch watch(*window, programBus, programBus);
    Heard();
    EXPECT_TRUE(service->received.empty()) << "nothing is due yet";
    EXPECT_EQ(watch.Tray().Icon().toolTip(), "Vandrix: No contests are due");
    const QImage plainIcon = watch.Tray().Icon().icon().pixmap(32).toImage();
    EXPECT_TRUE(watch.MidnightTimer().isActive());
    EXPECT_EQ(watch.MidnightTimer().interval(), 600 + 50) << "set for just past midnight";

    // The timer's run with the clock just past midnight.
    SetClock(static_cast<DateTime::Date>(today + 1) + 0.05 / 86400);
    watch.CheckDay();
    ASSERT_TRUE(WaitUntil([&] { return !service->received.empty(); }, milliseconds(5000)))
        << "midnight passes without a notice";
    Heard();
    ASSERT_EQ(Bodies(), QStringList{"2 contests are due: Weekly Cash Giveaway, Win a Mixer"});
    const Notice notice = service->received.front();
    EXPECT_EQ(notice.appName, "Vandrix");
    EXPECT_EQ(notice.hints.value("desktop-entry").toString(), "vandrix");
    EXPECT_TRUE(notice.actions.contains("default"));
    EXPECT_EQ(RowImageOf("Weekly Cash Giveaway"), kDue);
    EXPECT_EQ(RowImageOf("Win a Mixer"), kDue);
    EXPECT_NE(RowImageOf("Monthly Car"), kDue);
    EXPECT_EQ(watch.Tray().Icon().toolTip(), "Vandrix: 2 contests are due");
    EXPECT_NE(watch.Tray().Icon().icon().pixmap(32).toImage(), plainIcon) << "the icon carries the count";

    // Later the same day: a recompute (a resume, a second look) names nothing again.
    watch.Recompute();
    Heard();
    EXPECT_EQ(service->received.size(), 1u) << "nothing is raised twice the same day";

    // A contest added by hand that is due: the resume's recompute finds it and names it alone.
    AddVisited(4, "Holiday Trip", "1", today - 3, 0);
    AnnounceResume(bus.Connect(QStringLiteral("logind")));
    ASSERT_TRUE(WaitUntil([&] { return service->received.size() == 2; }, milliseconds(5000)))
        << "the resume recomputes the states";
    Heard();
    EXPECT_EQ(Bodies().back(), "3 contests are due: Holiday Trip, Weekly Cash Giveaway, Win a Mixer")
        << "all due are counted, the newly due named first";
    EXPECT_EQ(watch.Tray().Icon().toolTip(), "Vandrix: 3 contests are due");
    EXPECT_EQ(service->received.size(), 2u);
    EXPECT_TRUE(errors.empty());

    SaveNoticePicture(notice, 2, QStringLiteral("notification.png"));
}

TEST_F(DueContests, AtStartUpWhatIsDueIsNamedAndAClickOnTheNoticeShowsTheBar)
{
    const long today = Today();
    AddVisited(1, "Weekly Cash Giveaway", "1", today - 5, today - 2);
    AddVisited(2, "Win a Mixer", "1", today - 5, today);
    Load();
    DueWatch watch(*window, programBus, programBus);
    ASSERT_TRUE(WaitUntil([&] { return !service->received.empty(); }, milliseconds(5000)));
    EXPECT_EQ(Bodies(), QStringList{"1 contest is due: Weekly Cash Giveaway"}) << "the singular form for one";
    EXPECT_EQ(watch.Tray().Icon().toolTip(), "Vandrix: 1 contest is due");

    ASSERT_FALSE(window->isVisible());
    // The service numbers notices by how many it has received, so the first one has id 1.
    service->Click(1);
    EXPECT_TRUE(WaitUntil([&] { return window->isVisible(); }, milliseconds(5000))) << "a click shows the bar";

    // A visit makes the row not due: the count follows the list.
    MMain::SetLastVisit("http://contest1.example/enter");
    // The visit is stored first, then the window is told which address changed; the URL is the one
    // AddVisited builds for number 1.
    window->IEHolder_UpdateShortcut(0, "http://contest1.example/enter");
    EXPECT_TRUE(WaitUntil([&] { return watch.Tray().Icon().toolTip() == "Vandrix: No contests are due"; }));
}

// One, three and sixteen due contests at start-up on three days running, the newly due named
// first; then a second start the same day, which tells nothing again until a contest becomes due.
TEST_F(DueContests, NoticesNameAtMostThreeAndTellEachContestOncePerDayAcrossRestarts)
{
    const long first = Today();
    const char* titles[] = {"Apple Pie", "Bike Race", "Car Draw", "Dune Trip", "Egg Hunt", "Fan Club",
                            "Gold Coin", "Hat Trick", "Ice Show", "Jam Jar", "Kite Day", "Lucky Pen",
                            "Moon Walk", "Nut Box", "Oak Tree", "Pot Luck"};
    struct Case {
        int due;
        const char* body;
    };
    const Case cases[] = {
        {1, "1 contest is due: Apple Pie"},
        // The next day: the two newly due first, then the one told of the day before.
        {3, "3 contests are due: Bike Race, Car Draw, Apple Pie"},
        {16, "16 contests are due: Dune Trip, Egg Hunt, Fan Club and 13 more"},
    };
    Load();
    int added = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.due);
        for (; added < c.due; ++added)
            AddVisited(added + 1, titles[added], "1", first - 30, 0);  // daily, never visited: due every day
        SetClock(now + 1);                                             // the next day: everything due is told anew
        window->RequeryShortcuts();
        service->received.clear();
        DueWatch watch(*window, programBus, programBus);
        ASSERT_TRUE(WaitUntil([&] { return !service->received.empty(); }, milliseconds(5000)));
        Heard();
        EXPECT_EQ(Bodies(), QStringList{c.body});
        if (c.due == 3)
            SaveNoticePicture(service->received.front(), 3, QStringLiteral("notification-three.png"));
    }

    // The program is started again the same day: nothing is told again.
    ASSERT_TRUE(MMain::FlushValues()) << "what was told reaches the data folder";
    service->received.clear();
    {
        DueWatch again(*window, programBus, programBus);
        Heard();
        EXPECT_TRUE(service->received.empty()) << "a second start the same day repeats no notice";
        EXPECT_EQ(again.Tray().Icon().toolTip(), "Vandrix: 16 contests are due") << "the tray still counts them";
    }
    // A contest that becomes due later that day is told, with the newly due first.
    AddVisited(17, "Zebra Safari", "1", Today() - 30, 0);
    window->RequeryShortcuts();
    DueWatch third(*window, programBus, programBus);
    ASSERT_TRUE(WaitUntil([&] { return !service->received.empty(); }, milliseconds(5000)));
    Heard();
    EXPECT_EQ(Bodies(), QStringList{"17 contests are due: Zebra Safari, Apple Pie, Bike Race and 14 more"});
    EXPECT_TRUE(errors.empty());
}

// Names come from pages: a service that renders markup in bodies gets them escaped, every
// service gets them without control characters and bidirectional overrides.
TEST_F(DueContests, NoticeBodiesAreEscapedForAServiceThatRendersMarkup)
{
    const long today = Today();
    AddVisited(1, "<b>Win</b> <img src=\"file:///etc/passwd\"> <a href=\"http://x\">&amp;</a>", "1", today - 5, 0);
    AddVisited(2, "Cash\u202Egnp.exe\u2066 \x01\x7F\u0085now", "1", today - 5, 0);
    Load();
    for (const bool markup : {true, false}) {
        SCOPED_TRACE(markup);
        service->capabilities = {QStringLiteral("body"), QStringLiteral("actions")};
        if (markup)
            service->capabilities << QStringLiteral("body-markup");
        service->received.clear();
        SetClock(now + 1);
        window->RequeryShortcuts();
        DueWatch watch(*window, programBus, programBus);
        ASSERT_TRUE(WaitUntil([&] { return !service->received.empty(); }, milliseconds(5000)));
        const QString plain = QStringLiteral(
            "2 contests are due: <b>Win</b> <img src=\"file:///etc/passwd\"> <a href=\"http://x\">&amp;</a>, "
            "Cashgnp.exe now");
        EXPECT_EQ(Bodies(), QStringList{markup ? plain.toHtmlEscaped() : plain});
    }
}

TEST_F(DueContests, WithoutANotificationServiceOrABusNothingBreaks)
{
    const long today = Today();
    AddVisited(1, "Weekly Cash Giveaway", "1", today - 5, today - 2);
    Load();
    service.reset();
    {
        DueWatch watch(*window, programBus, programBus);
        Heard();
        watch.Recompute();
        Heard();
        EXPECT_EQ(watch.Tray().Icon().toolTip(), "Vandrix: 1 contest is due");
    }
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), "none");
    ASSERT_FALSE(none.isConnected());
    {
        DueWatch watch(*window, none, none);
        Heard();
        watch.Recompute();
        EXPECT_EQ(RowImageOf("Weekly Cash Giveaway"), kDue);
    }
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(boxes.empty()) << "nothing is reported";
}

TEST_F(DueContests, AContestEnteredTodayIsNeitherCountedNorNamed)
{
    const long today = Today();
    AddVisited(1, "Weekly Cash Giveaway", "1", today - 5, today - 2);
    AddVisited(2, "Win a Mixer", "1", today - 5, today - 2);
    Entries::Record(Entries::FileFor(MMain::g_sShortcutsFile), 2, now);
    Load();
    DueWatch watch(*window, programBus, programBus);
    ASSERT_TRUE(WaitUntil([&] { return !service->received.empty(); }, milliseconds(5000)));
    Heard();
    EXPECT_EQ(Bodies(), QStringList{"1 contest is due: Weekly Cash Giveaway"});
    EXPECT_EQ(watch.Tray().Icon().toolTip(), "Vandrix: 1 contest is due");

    // The other one entered: the count follows.
    Entries::Record(Entries::FileFor(MMain::g_sShortcutsFile), 1, now);
    window->IEHolder_UpdateShortcut(0, "http://contest1.example/enter");
    EXPECT_TRUE(WaitUntil([&] { return watch.Tray().Icon().toolTip() == "Vandrix: No contests are due"; }));
    EXPECT_TRUE(errors.empty());
}

TEST_F(DueContests, TheTrayMenuShowsPausesAndExits)
{
    Load();
    DueWatch watch(*window, programBus, programBus);
    TrayIcon& tray = watch.Tray();
    EXPECT_EQ(tray.Icon().contextMenu(), &tray.Menu());
    QStringList captions;
    for (QAction* a : tray.Menu().actions())
        if (!a->isSeparator())
            captions << a->text();
    EXPECT_EQ(captions, (QStringList{"&Show", "&Pause", "&History...", "E&xit"}));

    tray.mnuPause->trigger();
    EXPECT_TRUE(window->m_bPaused);
    EXPECT_EQ(window->cmdPause->text(), "Resume (&paused)");
    EXPECT_EQ(tray.mnuPause->text(), "&Resume");
    window->cmdPause->click();
    EXPECT_EQ(tray.mnuPause->text(), "&Pause") << "the menu follows the bar's button";

    window->show();
    ASSERT_TRUE(WaitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    window->showMinimized();
    ASSERT_TRUE(WaitUntil([&] { return window->isMinimized(); }));
    tray.mnuShow->trigger();
    EXPECT_TRUE(WaitUntil([&] { return !window->isMinimized() && window->windowHandle()->isExposed(); }))
        << "Show restores the minimized bar";

    tray.Menu().popup(QPoint(200, 150));
    ASSERT_TRUE(WaitUntil([&] { return tray.Menu().windowHandle() && tray.Menu().windowHandle()->isExposed(); }));
    EXPECT_TRUE(tray.Menu().grab().save(ScreenshotPath(QStringLiteral("tray-menu.png"))));
    tray.Menu().hide();

    tray.mnuExit->trigger();
    EXPECT_FALSE(window->isVisible()) << "Exit closes the bar";
    EXPECT_EQ(AppSettings::Read(QStringLiteral("Autojump")).value_or(""), "1") << "the settings are written";
}

// A message box closed while the bar is hidden (docking hides it a moment, start-up may not
// have shown it yet) was the last window: Qt ended the program with status 0.
TEST_F(DueContests, ClosingAMessageBoxNeverEndsTheProgramClosingTheBarDoes)
{
    Load();
    // Without an answerer the box really opens and blocks in its own modal loop, so timers have to
    // close it.
    MessageBoxes::SetAnswerer(nullptr);  // real boxes
    Lifetime lifetime(*qApp, *window);
    bool shown = false;
    QTimer::singleShot(50, [&] {
        // Set before Show, which does not return until the box is closed. The box opens at 50 ms
        // and is closed at about 350 ms, well before the exit at 1500 ms.
        QTimer::singleShot(300, [] {
            if (QWidget* box = QApplication::activeModalWidget())
                box->close();
        });
        MessageBoxes::Show(nullptr, "A fill failed.", MessageBoxes::Buttons::OK, MessageBoxes::Icon::None);
        shown = true;
    });
    // The code 7 tells this exit from a quit caused by the closed box, which would end exec
    // earlier with 0.
    QTimer::singleShot(1500, [] { QCoreApplication::exit(7); });
    EXPECT_EQ(QCoreApplication::exec(), 7) << "the program ran on after the box was closed";
    EXPECT_TRUE(shown);

    window->show();
    QTimer::singleShot(300, [&] { window->close(); });
    // A fallback: if closing the bar did not end the loop, exec would return 9 and the test would
    // fail instead of hanging.
    QTimer::singleShot(5000, [] { QCoreApplication::exit(9); });
    EXPECT_EQ(QCoreApplication::exec(), 0) << "closing the bar ends the program";
}

}  // namespace
}  // namespace desktop_test

namespace desktop_test {
namespace {

TEST(OneCopy, TheSocketTakesOnlyTheShowRequestOfTheUsersOwnCopies)
{
    SingleInstance running;
    ASSERT_TRUE(running.Acquire());
    int shown = 0;
    running.Listen([&] { ++shown; });
    // No permission bits for group or others on the socket.
    EXPECT_EQ(testsupport::FileMode(running.SocketPath().toStdString()) & 077, 0u);

    // A wrong word, the right word without its newline, and the request sent twice.
    for (const QByteArray& request : {QByteArray("hello\n"), QByteArray("show"), QByteArray("show\nshow\n")}) {
        QLocalSocket other;
        other.connectToServer(running.SocketPath());
        ASSERT_TRUE(other.waitForConnected(1000));
        other.write(request);
        other.flush();
        // The listener runs in this same process, so it needs this time to handle the request
        // before the socket goes out of scope.
        WaitUntil([] { return false; }, milliseconds(100));
    }
    EXPECT_EQ(shown, 0) << "anything but one \"show\" is dropped";

    // The lock also excludes a second instance within one process, so no other program has to be
    // started.
    SingleInstance second;
    EXPECT_FALSE(second.Acquire()) << "the lock is held";
    second.AskRunningCopyToShow();
    // Exactly 1: the three dropped requests added nothing.
    EXPECT_TRUE(WaitUntil([&] { return shown == 1; }, milliseconds(3000)));
}

TEST(OneCopy, WithoutARuntimeFolderAPrivateFolderOfTheUsersHoldsLockAndSocket)
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    const QByteArray tmp = qgetenv("TMPDIR");
    testsupport::TempDir temporary, cacheHome;
    qputenv("TMPDIR", QByteArray::fromStdString(temporary.path()));
    qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(cacheHome / "cache"));
    qunsetenv("XDG_RUNTIME_DIR");
    // Another user's folders made first in the temporary folder, open to all, one a link: they
    // neither switch the guard off nor are used.
    const std::string planted = temporary / ("vandrix-" + std::to_string(::getuid()));
    std::filesystem::create_directories(planted);
    std::filesystem::permissions(planted, std::filesystem::perms::all);
    std::filesystem::create_directory_symlink(planted, temporary / "vandrix");
    const std::string own = cacheHome / "cache/Vandrix";
    {
        SingleInstance instance;
        EXPECT_EQ(instance.Folder().toStdString(), own);
        EXPECT_EQ(testsupport::FileMode(own), 0700u);
        ASSERT_TRUE(instance.Acquire());
        SingleInstance second;
        EXPECT_FALSE(second.Acquire()) << "the guard is on";
        EXPECT_TRUE(std::filesystem::is_empty(planted));
    }
    // The user's own folder opened to others is closed again; a link in its place is not used.
    std::filesystem::permissions(own, std::filesystem::perms::all);
    {
        SingleInstance instance;
        EXPECT_EQ(instance.Folder().toStdString(), own);
        EXPECT_EQ(testsupport::FileMode(own), 0700u);
    }
    std::filesystem::remove_all(own);
    std::filesystem::create_directory_symlink(planted, own);
    {
        SingleInstance instance;
        EXPECT_TRUE(instance.Folder().isEmpty());
        EXPECT_TRUE(instance.Acquire());
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
    qputenv("XDG_CACHE_HOME", cache);
    qputenv("TMPDIR", tmp);
}

}  // namespace
}  // namespace desktop_test
