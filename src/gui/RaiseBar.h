#pragma once
// Brings the bar to the front: restored when minimized, shown, raised and given the focus.

class QWidget;

void RaiseBar(QWidget& bar);
