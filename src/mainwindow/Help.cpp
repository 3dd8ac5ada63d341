// Placeholder until the help window lands.
#include "mainwindow/Help.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace Help {
namespace {
// Built on the first call, so the path exists whenever it is first set or read.
QString& helpFile()
{
    static QString file;
    return file;
}
}  // namespace

void SetHelpFile(const QString& path) { helpFile() = path; }
QString HelpFile() { return helpFile(); }
void ShowTopic(int, QWidget*) {}
void SendF1(QWidget* target)
{
    // The event queue owns and deletes the posted event.
    if (target)
        QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
}

}  // namespace Help
