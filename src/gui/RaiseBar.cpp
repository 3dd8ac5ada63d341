#include "RaiseBar.h"

#include <QWidget>

void RaiseBar(QWidget& bar)
{
    // Restoring a minimized bar docks it again (its resize handler does that).
    if (bar.isMinimized())
        bar.showNormal();
    else
        bar.show();
    bar.raise();
    bar.activateWindow();
}
