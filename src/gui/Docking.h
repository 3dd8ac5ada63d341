#pragma once
// Registers a window as a desktop bar on one edge of the screen, and removes it again.
// On X11 the window manager reserves the strip through the EWMH strut properties; on other
// sessions (Wayland without X11 support) the window is only shown and docks nowhere.

#include <cstdint>

class QWidget;

namespace Docking {

constexpr std::uint32_t ABE_LEFT = 0, ABE_TOP = 1, ABE_RIGHT = 2, ABE_BOTTOM = 3;
constexpr std::uint32_t ABM_NEW = 0, ABM_REMOVE = 1, ABM_QUERYPOS = 2, ABM_SETPOS = 3;

struct RECT {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
};

struct APPBARDATA {
    std::uint32_t cbSize = 0;
    std::uintptr_t hWnd = 0;  // the native window id
    std::uint32_t uCallbackMessage = 0;
    std::uint32_t uEdge = 0;
    RECT rc;
    std::int32_t lParam = 0;
};

// Only the right edge is supported; another edge fails with "Invalid procedure call or
// argument" before anything is changed.
void Dock(std::uint32_t edge, QWidget& window, APPBARDATA& abd);
void Undock(APPBARDATA& abd);
// A new width of the docked window's inside, in logical pixels: the strip keeps its edge at
// the screen side and grows or shrinks at the other, and the window is placed over it again.
// A window that is not docked keeps its right edge.
void Widen(QWidget& window, APPBARDATA& abd, int clientWidth);
void GetWorkArea(RECT& rc);

// Whether the program runs on an X11 display, where docking works. Without it Dock only shows
// the window and Undock does nothing.
bool IsAvailable();

// Call before the application object exists: on a Wayland session that also offers X11
// (XWayland), the program is drawn through X11 so that it can dock. An explicit
// QT_QPA_PLATFORM is left alone.
void PreferX11();

}  // namespace Docking
