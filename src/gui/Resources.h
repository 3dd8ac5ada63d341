#pragma once
// The program's images are Qt resources compiled into the vandrix_gui static library. A static
// library's resources are registered only when someone asks for them, so every program and test
// that shows the images calls InitVandrixResources() before loading one; calling it again does
// nothing.
//
//   ":/state/1.png" ... ":/state/6.png"   the shortcut list's state images, 12 x 12
//   ":/images/cookie.png"                  the cookie image, 16 x 16
//   ":/icons/vandrix-<n>.png"              the program icon, n = 16, 32, 48, 64, 128, 256

#include <QIcon>

void InitVandrixResources();

// The program icon with every size it comes in (registers the resources first).
QIcon VandrixIcon();
