#pragma once
// Driving the program's modal dialogs from a test: the action runs from a zero-delay timer
// once the dialog's modal loop is up, and a watchdog closes a dialog the action left open,
// so a broken dialog fails the test instead of hanging it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPixmap>
#include <QTimer>

#include <functional>
#include <string>

namespace dialogtest {

// Runs `show` (which opens `dialog` modally and returns when it closes) with `act` applied to
// the open dialog. Returns whether the dialog was shown at all.
inline bool WhileShown(QDialog& dialog, const std::function<void()>& show, const std::function<void()>& act)
{
    bool shown = false;
    QTimer actor;
    actor.setSingleShot(true);
    QObject::connect(&actor, &QTimer::timeout, [&] {
        if (QApplication::activeModalWidget() != &dialog && !dialog.isVisible())
            return;
        shown = true;
        act();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the dialog was still open after the test's action; closing it";
            dialog.done(QDialog::Rejected);
        }
    });
    actor.start(0);
    watchdog.start(10000);
    show();
    return shown;
}

// Saves a picture of the widget under <build>/screenshots and prints where it is.
inline void SaveScreenshot(QWidget& widget, const QString& name)
{
    const QString folder = QStringLiteral(VANDRIX_SCREENSHOT_DIR);
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name;
    ASSERT_TRUE(widget.grab().save(path)) << "could not save " << path.toStdString();
    std::printf("screenshot: %s\n", path.toLocal8Bit().constData());
}

}  // namespace dialogtest
