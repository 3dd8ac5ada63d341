#pragma once
// Registers a window as a desktop bar on one edge of the screen, and removes it again.
// On X11 the window manager reserves the strip through the EWMH strut properties.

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
    std::uintptr_t hWnd = 0;          // the native window id
    std::uint32_t uCallbackMessage = 0;
    std::uint32_t uEdge = 0;
    RECT rc;
    std::int32_t lParam = 0;
};

void Dock(std::uint32_t edge, QWidget& window, APPBARDATA& abd);
void Undock(APPBARDATA& abd);
void GetWorkArea(RECT& rc);

}  // namespace Docking
