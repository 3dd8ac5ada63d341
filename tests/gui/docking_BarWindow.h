#pragma once
// A plain window shaped like the main window: a title bar with a minimize button and no
// maximize button.

#include <QWidget>

#include "docking_XProbe.h"

namespace docking_test {

inline Qt::WindowFlags BarWindowFlags()
{
    return Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
}

// Shows the window and sizes it so that, frame included, it is `outerWidth` pixels wide.
inline void ShowWithOuterWidth(QWidget& window, const XProbe& probe, int outerWidth)
{
    window.resize(outerWidth, 428);
    window.show();
    const auto id = window.winId();
    ASSERT_TRUE(WaitUntil([&] { return probe.Viewable(id); })) << "the window never appeared";
    // Measured once the window manager has framed the window (if one runs at all).
    WaitUntil([&] { return probe.Framed(id) && !WindowCardinals(id, "_NET_FRAME_EXTENTS").empty(); },
              std::chrono::milliseconds(3000));
    const int frame = probe.OuterGeometry(id).width - probe.InnerGeometry(id).width;
    window.resize(outerWidth - frame, 428);
    ASSERT_TRUE(WaitUntil([&] { return probe.OuterGeometry(id).width == outerWidth; }))
        << "the window did not take the width " << outerWidth << ": " << probe.OuterGeometry(id);
}

}  // namespace docking_test
