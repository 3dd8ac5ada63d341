// Placeholder until the desktop bar lands: shows the window where it is.
#include "mainwindow/Docking.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace Docking {

void Dock(std::uint32_t, QWidget& window, APPBARDATA&) { window.show(); }
void Undock(APPBARDATA&) {}
void GetWorkArea(RECT& rc)
{
    const QRect r = QGuiApplication::primaryScreen()->availableGeometry();
    rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

}  // namespace Docking
