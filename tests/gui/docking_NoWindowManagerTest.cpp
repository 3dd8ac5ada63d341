// Docking on an 800 x 600 Xvfb screen with no window manager, or with the test itself
// answering the struts in the window manager's place.
#include <gtest/gtest.h>

#include <QTimer>
#include <QWidget>

#include <chrono>

#include "Desktop.h"
#include "Docking.h"
#include "docking_BarWindow.h"
#include "docking_XProbe.h"

namespace docking_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Docks a bare window on a screen where nobody frames windows or answers struts, to see what
// Docking does when no answer comes and when the test writes the answer itself. SetUp() shows the
// window undocked, and TearDown() gives back whatever abd records. TimedDock() measures how long
// Dock() blocks, which depends on when _NET_WORKAREA shrinks. The last test works one level lower
// and sets struts through Desktop without docking.
class DockingWithoutWindowManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Docking::IsAvailable());
        // With no frame the outer width is this width, so a bar of 175 at the right edge starts at
        // 800 - 175 = 625.
        window.resize(175, 428);
        window.show();
        const auto id = window.winId();
        ASSERT_TRUE(WaitUntil([&] { return probe.Viewable(id); }));
    }
    void TearDown() override { Docking::Undock(abd); }

    milliseconds TimedDock()
    {
        // A steady clock, so that a change of the system time cannot distort the measured wait.
        const auto start = steady_clock::now();
        Docking::Dock(Docking::ABE_RIGHT, window, abd);
        return std::chrono::duration_cast<milliseconds>(steady_clock::now() - start);
    }

    XProbe probe;
    QWidget window{nullptr, BarWindowFlags()};
    Docking::APPBARDATA abd;
};

TEST_F(DockingWithoutWindowManager, DockingGivesUpWaitingAfterTwoSecondsAndShowsTheBarWhereProposed)
{
    Docking::RECT area;
    Docking::GetWorkArea(area);
    EXPECT_EQ(area.right, 800) << "with nothing published the work area is the whole screen";
    EXPECT_EQ(area.bottom, 600);

    const auto took = TimedDock();

    EXPECT_GE(took, milliseconds(2000)) << "nobody shrinks the work area: docking waits its limit";
    EXPECT_LT(took, milliseconds(3500)) << "and then goes on";
    const auto id = window.winId();
    EXPECT_TRUE(probe.Viewable(id));
    EXPECT_TRUE(WaitUntil([&] { return probe.OuterGeometry(id) == Geometry{625, 0, 175, 600}; }))
        << "the proposed rectangle: " << probe.OuterGeometry(id);
    // Index 1 is the right edge's depth, indexes 6 and 7 its first and last y. The last is
    // inclusive, so a strip 600 high ends at 599.
    EXPECT_EQ(WindowCardinals(id, "_NET_WM_STRUT_PARTIAL"),
              (std::vector<long>{0, 175, 0, 0, 0, 0, 0, 599, 0, 0, 0, 0}))
        << "the strip stays asked for, for a window manager that starts later";
}

// The test stands in for a window manager that answers the strut with a work area of its own
// choosing: the bar takes the strip that this work area leaves.
TEST_F(DockingWithoutWindowManager, TheBarTakesTheStripThatTheWindowManagersWorkAreaLeaves)
{
    struct Case {
        std::uint32_t workAreaRight;
        Geometry bar;
    };
    // The window is 175 wide. One answer leaves 800 - 600 = 200 pixels, more than it asks for, the
    // other 800 - 700 = 100, less; the bar has to follow both.
    for (const Case& c : {Case{600, {600, 0, 200, 600}}, Case{700, {700, 0, 100, 600}}}) {
        SCOPED_TRACE("work area answered up to x " + std::to_string(c.workAreaRight));
        // Resets what the previous round published; otherwise its smaller work area would still
        // stand before docking has asked for anything.
        probe.SetRootCardinals("_NET_WORKAREA", {0, 0, 800, 600});
        // Removes the previous round's strut, which the timer would otherwise answer before Dock()
        // sets the new one.
        Docking::Undock(abd);
        const auto id = window.winId();
        QTimer windowManager;
        // It answers only once the strut exists, so the shrinking follows the request. The timer
        // fires from the event loop, so this relies on Dock() handling events while it waits.
        QObject::connect(&windowManager, &QTimer::timeout, [&] {
            if (!probe.WindowCardinalsNow(id, "_NET_WM_STRUT_PARTIAL").empty())
                probe.SetRootCardinals("_NET_WORKAREA", {0, 0, c.workAreaRight, 600});
        });
        windowManager.start(0);

        const auto took = TimedDock();

        EXPECT_LT(took, milliseconds(1000)) << "the wait ends as soon as the work area shrinks";
        // The record holds the adjusted strip, not the proposed one that began at 625.
        EXPECT_EQ(abd.rc.left, std::int32_t(c.workAreaRight));
        EXPECT_EQ(abd.rc.right, 800);
        EXPECT_TRUE(WaitUntil([&] { return probe.OuterGeometry(id) == c.bar; }))
            << "the window covers the adjusted strip: " << probe.OuterGeometry(id);
    }
}

TEST_F(DockingWithoutWindowManager, AStripOnEachEdgeIsReservedAsItsDepthAndItsExtentAlongTheEdge)
{
    using platform::x11::Edge;
    struct Case {
        Edge edge;
        platform::x11::Rect strip;
        std::vector<long> partial;
    };
    // Strips are given as left, top, right, bottom, with right and bottom exclusive. For the left
    // case the depth is 40 - 0 = 40 and the extent runs from y 100 to 300 - 1 = 299; at the bottom
    // the depth is 600 - 572 = 28.
    const Case cases[] = {
        {Edge::Left, {0, 100, 40, 300}, {40, 0, 0, 0, 100, 299, 0, 0, 0, 0, 0, 0}},
        {Edge::Right, {625, 0, 800, 600}, {0, 175, 0, 0, 0, 0, 0, 599, 0, 0, 0, 0}},
        {Edge::Top, {200, 0, 500, 30}, {0, 0, 30, 0, 0, 0, 0, 0, 200, 499, 0, 0}},
        {Edge::Bottom, {0, 572, 800, 600}, {0, 0, 0, 28, 0, 0, 0, 0, 0, 0, 0, 799}},
    };
    // A connection of the test's own will do: X lets one client set properties on another client's
    // window.
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const platform::x11::Desktop desktop(connection, 0);
    const auto id = window.winId();
    for (const Case& c : cases) {
        // The cases share one window with no release between them, so the exact comparison also
        // shows that a new strip replaces the old values.
        desktop.ReserveStrip(id, c.edge, c.strip);
        EXPECT_EQ(WindowCardinals(id, "_NET_WM_STRUT_PARTIAL"), c.partial);
        EXPECT_EQ(WindowCardinals(id, "_NET_WM_STRUT"), std::vector<long>(c.partial.begin(), c.partial.begin() + 4));
    }
    // One release covers both properties, whichever edge was reserved last.
    desktop.ReleaseStrip(id);
    EXPECT_TRUE(WindowCardinals(id, "_NET_WM_STRUT_PARTIAL").empty());
    EXPECT_TRUE(WindowCardinals(id, "_NET_WM_STRUT").empty());
    xcb_disconnect(connection);
}

}  // namespace
}  // namespace docking_test
