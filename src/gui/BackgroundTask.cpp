/*
 * Runs the caller's work on a worker thread while the calling thread waits in a local event loop,
 * so windows stay alive yet the call returns only when the work has ended. Progress comes back
 * through one atomic, polled by a timer, and the stop request goes out through another.
 */
#include "BackgroundTask.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <exception>
#include <memory>

void RunInBackground(QWidget* parent, const QString& label, const std::function<void(const TaskProgress&)>& work)
{
    constexpr int kSteps = 1000;
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    std::exception_ptr error;
    const std::unique_ptr<QThread> thread(QThread::create([&] {
        try {
            work([&](double part) {
                done = static_cast<int>(part * kSteps);
                return !stop;
            });
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is carried
            // across.
            error = std::current_exception();
        }
    }));
    QProgressDialog dialog(label, QStringLiteral("&Stop"), 0, kSteps, parent);
    dialog.setWindowModality(Qt::WindowModal);
    dialog.setMinimumDuration(400);
    // Otherwise reaching 1000 would reset and hide the dialog while the work still runs.
    dialog.setAutoReset(false);
    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] { stop = true; });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] { dialog.setValue(done); });
    poll.start(50);
    QEventLoop loop;
    // Queued to this thread: a worker that ends before the loop runs still ends it.
    QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    thread->start();
    loop.exec();
    // Joins the worker before error is read and the QThread destroyed.
    thread->wait();
    if (error)
        std::rethrow_exception(error);
}
