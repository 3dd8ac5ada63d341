// Docking where the program does not run on X11 (Qt's offscreen platform stands in for a
// Wayland session): the window is shown and docks nowhere.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include "Docking.h"

namespace {

TEST(DockingWithoutX11, TheWindowIsShownUndockedAndTheWorkAreaIsTheScreens)
{
    EXPECT_FALSE(Docking::IsAvailable());

    QWidget window;
    window.resize(175, 428);
    Docking::APPBARDATA abd;
    Docking::Dock(Docking::ABE_RIGHT, window, abd);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(abd.hWnd, window.winId());
    EXPECT_EQ(window.size(), QSize(175, 428)) << "nothing is reserved, the window keeps its size";
    Docking::Undock(abd);

    Docking::RECT rc;
    Docking::GetWorkArea(rc);
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(rc.right - rc.left, screen.width());
    EXPECT_EQ(rc.bottom - rc.top, screen.height());
}

}  // namespace
