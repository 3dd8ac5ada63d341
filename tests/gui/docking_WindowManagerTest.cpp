// Docking under a real window manager (openbox on an 800 x 600 Xvfb screen).
#include <gtest/gtest.h>

#include <QWidget>

#include "Docking.h"
#include "Failure.h"
#include "docking_BarWindow.h"
#include "docking_XProbe.h"

namespace docking_test {
namespace {

// Docks a plain window through Docking and compares the rectangle, struts, stacking and work area
// that X reports with exact numbers for this screen. Some tests first reserve an edge with
// AddPanel(); those that dock give the window an outer width of 175, so the expected positions
// follow by subtraction. Window and probe are held by pointer so that TearDown() can undock,
// destroy both and then wait for the whole screen, which the next SetUp() insists on.
const Geometry kFullScreen{0, 0, 800, 600};

class DockingUnderWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Docking::IsAvailable()) << "the tests run on an X11 display";
        ASSERT_EQ(WorkArea(), kFullScreen) << "the session starts with nothing reserved";
    }
    void TearDown() override
    {
        // Undocking comes first, while the window that the record names still exists. The probe
        // follows with the panels it made, whose strips would otherwise keep the work area small.
        Docking::Undock(abd);
        window.reset();
        probe.reset();
        // The next test (when all run in one session) starts from the whole screen again.
        WaitUntil([] { return WorkArea() == kFullScreen; });
    }

    void AddPanel(const std::string& edge, int size, Geometry place, Geometry expectedWorkArea)
    {
        probe->MakePanel(edge, size, place);
        // Waits until the window manager has taken the panel's strip, so that a later Dock()
        // starts from the reduced work area.
        ASSERT_TRUE(WaitUntil([&] { return WorkArea() == expectedWorkArea; }))
            << "the stand-in panel should reserve its strip; work area " << WorkArea();
    }

    std::unique_ptr<XProbe> probe = std::make_unique<XProbe>();
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>(nullptr, BarWindowFlags());
    Docking::APPBARDATA abd;
};

TEST_F(DockingUnderWindowManager, BesideABottomTaskbarTheBarTakesTheRightStripOverTheFullHeight)
{
    AddPanel("bottom", 28, {0, 572, 800, 28}, {0, 0, 800, 572});
    // The wrapper stops the test if the helper failed, since the numbers below hold only for an
    // outer width of 175.
    ASSERT_NO_FATAL_FAILURE(ShowWithOuterWidth(*window, *probe, 175));
    // The main window hides itself right before docking: the window manager is still letting
    // it go when docking asks for its frame.
    window->hide();

    Docking::Dock(Docking::ABE_RIGHT, *window, abd);

    const auto id = window->winId();
    EXPECT_EQ(abd.hWnd, id);
    EXPECT_EQ(abd.cbSize, 36u);
    EXPECT_EQ(abd.uCallbackMessage, 512u);
    EXPECT_EQ(abd.uEdge, Docking::ABE_RIGHT);
    // The right limit is 800 - 175 = 625, and the height stays 572 because the taskbar keeps its
    // 28 pixels. The bar was hidden when docking began, so its strip may be counted only after
    // Dock() returns; hence the polling.
    EXPECT_TRUE(WaitUntil([] { return WorkArea() == Geometry{0, 0, 625, 572}; }))
        << "the window manager takes the bar's strip once the bar is shown: " << WorkArea();
    // The strut runs over the full height, from 0 to the inclusive end 599, and does not stop at
    // the taskbar's 572.
    EXPECT_EQ(WindowCardinals(id, "_NET_WM_STRUT_PARTIAL"),
              (std::vector<long>{0, 175, 0, 0, 0, 0, 0, 599, 0, 0, 0, 0}));
    EXPECT_EQ(WindowCardinals(id, "_NET_WM_STRUT"), (std::vector<long>{0, 175, 0, 0}));
    ASSERT_TRUE(WaitUntil([&] { return probe->OuterGeometry(id) == Geometry{625, 0, 175, 600}; }))
        << "the window, frame included, covers x 625 to 800 over the full height: "
        << probe->OuterGeometry(id);
    EXPECT_TRUE(probe->Viewable(id)) << "docking shows the window";
    EXPECT_NE(Xprop(WindowArg(id) + "_NET_WM_STATE").find("_NET_WM_STATE_ABOVE"), std::string::npos)
        << "the bar stays above other windows";

    // Another program's window brought to the front stays below the bar.
    const auto other = probe->MakeNormalWindow({300, 100, 450, 400});
    // A window has to be on the screen before its activation can mean anything.
    ASSERT_TRUE(WaitUntil([&] { return probe->Viewable(other); }));
    probe->Activate(other);
    char hex[16];
    // xprop prints window ids in lower-case hexadecimal, so the id is put in the same form. Even
    // eight digits with the prefix and the closing zero take only 11 of the 16 bytes.
    std::snprintf(hex, sizeof hex, "0x%x", other);
    // The result is not checked: this only gives the activation time to happen, and the stacking
    // order below is what counts.
    WaitUntil([&] { return Xprop("-root _NET_ACTIVE_WINDOW").find(hex) != std::string::npos; },
              std::chrono::milliseconds(2000));
    EXPECT_TRUE(probe->StackedAbove(id, other)) << "the bar is stacked above a window activated after it";
}

TEST_F(DockingUnderWindowManager, APanelAlreadyOnTheRightEdgeKeepsItsStripAndTheBarLandsToItsLeft)
{
    AddPanel("right", 30, {770, 0, 30, 600}, {0, 0, 770, 600});
    ASSERT_NO_FATAL_FAILURE(ShowWithOuterWidth(*window, *probe, 175));

    Docking::Dock(Docking::ABE_RIGHT, *window, abd);

    // The panel leaves 800 - 30 = 770, and the bar takes 175 of that: 770 - 175 = 595. It is read
    // without polling, since Dock() is expected to wait for the shrinking when the window is
    // already shown.
    EXPECT_EQ(WorkArea(), (Geometry{0, 0, 595, 600}));
    const auto id = window->winId();
    ASSERT_TRUE(WaitUntil([&] { return probe->OuterGeometry(id) == Geometry{595, 0, 175, 600}; }))
        << "the bar lies between the work area and the panel: " << probe->OuterGeometry(id);
}

TEST_F(DockingUnderWindowManager, UndockGivesTheStripBackAndDockingAgainTakesItOnceMore)
{
    ASSERT_NO_FATAL_FAILURE(ShowWithOuterWidth(*window, *probe, 175));
    Docking::Dock(Docking::ABE_RIGHT, *window, abd);
    ASSERT_EQ(WorkArea(), (Geometry{0, 0, 625, 600}));
    const auto id = window->winId();

    Docking::Undock(abd);
    EXPECT_TRUE(WaitUntil([] { return WorkArea() == kFullScreen; }))
        << "the work area grows back to the whole screen: " << WorkArea();
    // xprop says "not found" for a property that does not exist, so this tells a removed strut
    // from one merely set to zeros.
    EXPECT_NE(Xprop(WindowArg(id) + "_NET_WM_STRUT_PARTIAL").find("not found"), std::string::npos);
    EXPECT_NE(Xprop(WindowArg(id) + "_NET_WM_STRUT").find("not found"), std::string::npos);

    // Undocking what is not docked changes nothing.
    Docking::Undock(abd);
    // A record that Dock() has never filled has to be accepted as well.
    Docking::APPBARDATA never;
    Docking::Undock(never);
    EXPECT_EQ(WorkArea(), kFullScreen);

    // The same record is used again, so undocking must leave it fit for another docking.
    Docking::Dock(Docking::ABE_RIGHT, *window, abd);
    EXPECT_EQ(WorkArea(), (Geometry{0, 0, 625, 600}));
    EXPECT_TRUE(WaitUntil([&] { return probe->OuterGeometry(id) == Geometry{625, 0, 175, 600}; }))
        << probe->OuterGeometry(id);
}

TEST_F(DockingUnderWindowManager, OnlyTheRightEdgeIsOfferedAndAnotherFailsBeforeChangingAnything)
{
    // The window is sized but not shown, so that the visibility check after the loop can tell
    // whether a refused call showed it.
    window->resize(169, 428);
    for (const auto edge : {Docking::ABE_LEFT, Docking::ABE_TOP, Docking::ABE_BOTTOM}) {
        try {
            Docking::Dock(edge, *window, abd);
            // Reached only if Dock() returns without throwing. The loop goes on after a failure,
            // so the remaining edges are tried too.
            ADD_FAILURE() << "edge " << edge << " should fail";
        } catch (const Failure& f) {
            EXPECT_EQ(f.number(), Failure::InvalidCall);
        }
    }
    EXPECT_FALSE(window->isVisible());
    // The three calls share one record, so a single check covers them all.
    EXPECT_EQ(abd.hWnd, 0u) << "the record is untouched";
    EXPECT_EQ(WorkArea(), kFullScreen);
}

TEST_F(DockingUnderWindowManager, GetWorkAreaReadsTheWindowManagersWorkArea)
{
    // With nothing reserved the work area would equal the screen; the panel makes the two differ,
    // 572 against 600 at the bottom.
    AddPanel("bottom", 28, {0, 572, 800, 28}, {0, 0, 800, 572});
    Docking::RECT rc;
    Docking::GetWorkArea(rc);
    EXPECT_EQ(rc.left, 0);
    EXPECT_EQ(rc.top, 0);
    EXPECT_EQ(rc.right, 800);
    EXPECT_EQ(rc.bottom, 572);
}

}  // namespace
}  // namespace docking_test
