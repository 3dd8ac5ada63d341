#pragma once
// Design units of the windows: positions and sizes are given in twips (1/1440 inch), 15 to a
// logical pixel, so that Qt's high-DPI scaling keeps the proportions.

#include <QFont>
#include <QRect>

namespace Design {

inline constexpr double kTwipsPerPixel = 15.0;

constexpr int Px(int twips) { return (twips + 7) / 15; }
inline QRect Rect(int left, int top, int width, int height)
{
    return QRect(Px(left), Px(top), Px(width), Px(height));
}

// Tahoma where it is installed, else the desktop's sans-serif, at the given point size.
QFont Font(double points, bool bold = false);

}  // namespace Design
