// The main window docks and undocks itself under a real window manager (openbox on an
// 800 x 600 Xvfb screen): on its first show, on minimize and restore, on a resize while
// docked, and when it closes.
#include <gtest/gtest.h>

#include <QStatusBar>
#include <QTest>
#include <QTreeWidget>

#include "Help.h"
#include "docking_Program.h"
#include "docking_XProbe.h"
#include "frmShortcut.h"
#include "gui/MainWindowFixture.h"
#include "support/TestSupport.h"

namespace docking_test {
namespace {

using std::chrono::milliseconds;

// The work area when no window reserves a strip, so equality with it means that every strut is
// gone.
const Geometry kFullScreen{0, 0, 800, 600};
// Its values start with left, right, top, bottom, so a bar on the right edge has its width at
// index 1.
constexpr const char* kStrut = "_NET_WM_STRUT_PARTIAL";

// Drives the real window through Qt and checks the result through `probe`, which has its own X
// connection and so sees what the server holds, not what Qt believes. Tests begin with
// ShowAndDock().
class MainWindowDocking : public testsupport::MainWindowFixture {
protected:
    void SetUp() override
    {
        // A strip left over from an earlier test would spoil every comparison below; a fatal
        // failure here keeps the test body from running.
        ASSERT_EQ(WorkArea(), kFullScreen);
        Load();
        // winId() creates the native window if there is none yet, so watching starts before
        // ShowAndDock() and the first docking is counted too.
        id = window->winId();
        probe.WatchProperties(id);
    }

    // Whether the window, frame included, fills the right strip over the full screen height
    // and the work area ends where it begins.
    bool DockedAtRightEdge() const
    {
        const Geometry outer = probe.OuterGeometry(id);
        // QWidget::width() leaves the frame out, so the first condition holds only once a frame
        // adds to the width. Example: an outer geometry of 629,0 171x600 needs a work area of 0,0
        // 629x600.
        return outer.width > window->width() && outer.x + outer.width == 800 && outer.y == 0 &&
               outer.height == 600 && WorkArea() == Geometry{0, 0, outer.x, 600};
    }
    std::string Situation() const
    {
        // Streamed into assertion messages, so it is built only on failure and tells the state
        // after the wait ran out.
        std::ostringstream out;
        out << "window " << probe.OuterGeometry(id) << (probe.Viewable(id) ? " shown" : " not shown")
            << (probe.Framed(id) ? " framed" : " unframed") << ", work area " << WorkArea();
        return out.str();
    }
    bool ListReachesTheBottomPanel() const
    {
        // Each part must end exactly where the next begins, down to the window's lower edge, so a
        // gap fails as well as an overlap.
        return lvShortcuts().y() + lvShortcuts().height() == window->fraBottom->y() &&
               window->fraBottom->y() + window->fraBottom->height() == window->StatusBar->y() &&
               window->StatusBar->y() + window->StatusBar->height() == window->height();
    }
    const QWidget& lvShortcuts() const { return *window->lvShortcuts; }

    void ShowAndDock()
    {
        window->show();
        ASSERT_TRUE(WaitUntil([&] { return DockedAtRightEdge(); })) << Situation();
        // Let the resizes that docking causes run out.
        WaitUntil([] { return false; }, milliseconds(300));
    }

    XProbe probe;
    std::uintptr_t id = 0;
};

TEST_F(MainWindowDocking, TheFirstShowDocksOnceAndTheListReachesTheBottomPanel)
{
    ShowAndDock();

    // The server reports every write of the property, even one with an unchanged value, so a
    // repeated registration would raise this count.
    EXPECT_EQ(probe.ValuesGiven(id, kStrut), 1)
        << "docking resizes the window several times but registers the bar once";
    EXPECT_EQ(window->width(), 169) << "the window keeps its designed width";
    EXPECT_TRUE(ListReachesTheBottomPanel()) << "list ends at " << lvShortcuts().y() + lvShortcuts().height()
                                             << ", panel starts at " << window->fraBottom->y();
    EXPECT_NE(Xprop(WindowArg(id) + "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos);
    // The window manager offers no maximize (from its menu, keys or a title bar double-click): a
    // bar fills its strip.
    const std::string actions = Xprop(WindowArg(id) + "_NET_WM_ALLOWED_ACTIONS");
    // Matches the horizontal and the vertical maximize action alike.
    EXPECT_EQ(actions.find("MAXIMIZE"), std::string::npos) << actions;
    // Also shows that xprop really returned a list; an empty answer would satisfy the check before
    // it.
    EXPECT_NE(actions.find("_NET_WM_ACTION_MINIMIZE"), std::string::npos) << actions;
    EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindowDocking, MinimizingGivesTheStripBackAndRestoringDocksAgain)
{
    ShowAndDock();
    window->resize(window->width(), 300);  // restoring must stretch the list again
    // A condition that is never true makes WaitUntil() a plain pause that keeps Qt's events
    // running.
    WaitUntil([] { return false; }, milliseconds(200));

    window->showMinimized();
    EXPECT_TRUE(WaitUntil([] { return WorkArea() == kFullScreen; })) << "minimized: " << Situation();
    // Twelve zeros would still count as values here: the property has to be removed, not just
    // cleared.
    EXPECT_TRUE(WindowCardinals(id, kStrut).empty()) << "no strip is reserved while minimized";

    window->showNormal();
    EXPECT_TRUE(WaitUntil([&] { return DockedAtRightEdge(); })) << "restored: " << Situation();
    WaitUntil([] { return false; }, milliseconds(300));
    // The total since SetUp(): one from the first show and one from the restore. Removing the
    // property does not count.
    EXPECT_EQ(probe.ValuesGiven(id, kStrut), 2) << "restoring registers the bar once more";
    EXPECT_TRUE(ListReachesTheBottomPanel());
    EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindowDocking, AResizeWhileDockedStretchesTheListWithoutDockingAgain)
{
    ShowAndDock();
    const int listHeight = lvShortcuts().height();

    window->resize(window->width(), 450);
    ASSERT_TRUE(WaitUntil([&] { return window->height() == 450; })) << Situation();
    // The next checks are about something that must not happen, so a second docking gets time to
    // show itself first.
    WaitUntil([] { return false; }, milliseconds(300));

    EXPECT_EQ(probe.ValuesGiven(id, kStrut), 1) << "a docked window does not dock again";
    EXPECT_EQ(window->height(), 450) << "nor is it put back to the screen's height";
    EXPECT_LT(lvShortcuts().height(), listHeight);
    EXPECT_TRUE(ListReachesTheBottomPanel());
}

TEST_F(MainWindowDocking, DraggingTheFreeEdgeWidensTheBarAndItsStrip)
{
    ShowAndDock();
    const Geometry before = probe.OuterGeometry(id);
    QWidget* grip = window->findChild<QWidget*>("fraWidthGrip");
    // findChild() gives null when no child has that object name, and the lines below dereference
    // it.
    ASSERT_NE(grip, nullptr);
    // A person's drag: press on the edge, move left in steps, release.
    const QPoint start = grip->mapToGlobal(QPoint(1, 300));
    // The path is kept in screen coordinates because the grip moves along with the edge it drags.
    // Each step is mapped back to wherever the grip is at that moment.
    QTest::mousePress(grip, Qt::LeftButton, {}, grip->mapFromGlobal(start));
    for (int dx = 10; dx <= 60; dx += 10)
        QTest::mouseMove(grip, grip->mapFromGlobal(start - QPoint(dx, 0)));
    QTest::mouseRelease(grip, Qt::LeftButton, {}, grip->mapFromGlobal(start - QPoint(60, 0)));

    ASSERT_TRUE(WaitUntil([&] { return DockedAtRightEdge() && probe.OuterGeometry(id).width == before.width + 60; }))
        << Situation();
    const std::vector<long> strut = WindowCardinals(id, kStrut);
    // Fatal, because index 1 is read next.
    ASSERT_GE(strut.size(), 2u);
    EXPECT_EQ(strut[1], before.width + 60) << "the strut follows the new width";
    EXPECT_EQ(WorkArea(), (Geometry{0, 0, 800 - before.width - 60, 600}));
    // The frame keeps its thickness, so the inside grows by the same 60 pixels as the outside: 169
    // becomes 229.
    EXPECT_EQ(window->width(), 169 + 60);
    EXPECT_EQ(window->lvShortcuts->width(), 161 + 60) << "the controls stretch";
    // A missing setting reads as an empty text and fails the comparison.
    EXPECT_EQ(AppSettings::Read("Width").value_or(""), "229") << "remembered";
    AppSettings::Write("Width", "169");

    // A maximize from the window manager is undone: the bar keeps its strip.
    window->showMaximized();
    // Right after the call the window may still look docked. Without this pause the next wait
    // could succeed before the maximize has taken effect.
    WaitUntil([] { return false; }, milliseconds(300));
    EXPECT_TRUE(WaitUntil([&] { return DockedAtRightEdge(); })) << "after maximize: " << Situation();
    EXPECT_FALSE(window->isMaximized());
    EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindowDocking, HelpFromADialogShowsAboveIt)
{
    ShowAndDock();
    frmShortcut dialog(window.get());
    dialog.show();
    // StackedAbove() compares top-level windows, which are the frames once they exist, so the
    // dialog must be framed first.
    ASSERT_TRUE(WaitUntil([&] { return probe.Viewable(dialog.winId()) && probe.Framed(dialog.winId()); }));
    Help::ShowTopic(3, &dialog);
    QWidget* help = Help::HelpWindow();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(WaitUntil([&] {
        return probe.Viewable(help->winId()) && probe.StackedAbove(help->winId(), dialog.winId());
    })) << "the help lies above the dialog that opened it";
    EXPECT_TRUE(probe.StackedAbove(help->winId(), window->winId()));
    dialog.close();
    delete Help::HelpWindow();
}

TEST_F(MainWindowDocking, ClosingTheWindowGivesTheStripBack)
{
    ShowAndDock();

    window->close();

    EXPECT_TRUE(WaitUntil([] { return WorkArea() == kFullScreen; })) << Situation();
    EXPECT_TRUE(WindowCardinals(id, kStrut).empty()) << "the window gave up its strip before closing";
    // The older four-value form of the strut reserves space too, so it must be gone as well.
    EXPECT_TRUE(WindowCardinals(id, "_NET_WM_STRUT").empty());
}

// The program itself, on the in-memory browser: it docks when it starts and leaves no strip
// reserved when it ends.
TEST(ProgramDocking, TheProgramDocksAtStartAndLeavesNoStripWhenItEnds)
{
    ASSERT_EQ(WorkArea(), kFullScreen);
    testsupport::TempDir home;
    QProcess program;
    // An ASSERT inside StartProgram() returns only from that function; this wrapper stops the test
    // as well.
    ASSERT_NO_FATAL_FAILURE(StartProgram(program, home));

    // Not fatal, so that EndProgram() still runs when the program never docks.
    EXPECT_TRUE(WaitUntil([] { return WorkArea().width < 800; }, milliseconds(15000)))
        << "the program docks: work area " << WorkArea();
    EXPECT_EQ(WorkArea().height, 600);

    EndProgram(program);
    // A program that a signal ends, as kill() does, reports CrashExit instead.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(WaitUntil([] { return WorkArea() == kFullScreen; })) << "work area " << WorkArea();
}

}  // namespace
}  // namespace docking_test
