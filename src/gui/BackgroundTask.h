#pragma once
// Bulk file work done on a thread of its own while the program's events go on.

#include <QString>

#include <functional>

class QWidget;

// Told how far the work has come (0 to 1); answers false once the user has asked to stop.
using TaskProgress = std::function<bool(double)>;

// Runs `work` on a worker thread and returns once it has ended, rethrowing what it threw. Until
// then the events of every window are handled, and a progress dialog (modal to `parent`, so the
// window's own commands wait, shown only when the work takes a moment) tells how far it is and
// offers to stop. `work` touches files only, never the program's state.
void RunInBackground(QWidget* parent, const QString& label, const std::function<void(const TaskProgress&)>& work);
