/*
 * Leads the descriptor's read notifier and the browser's wakeup callback to the same dispatch.
 * With a negative descriptor only the wakeup remains.
 */
#include "EventPump.h"

#include <QMetaObject>

namespace platform {

EventPump::EventPump(BrowserPlatform& browser, QObject* parent)
    : QObject(parent), m_browser(browser)
{
    if (int fd = m_browser.NotificationFd(); fd >= 0) {
        m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &EventPump::dispatch);
    }
    m_browser.SetWakeup([this] {
        if (m_wakeQueued)
            return;
        // Repeated wakeups fold into one queued call; the flag is cleared before dispatching, so a
        // wakeup during it queues another.
        m_wakeQueued = true;
        QMetaObject::invokeMethod(
            this, [this] {
                m_wakeQueued = false;
                dispatch();
            },
            Qt::QueuedConnection);
    });
}

EventPump::~EventPump()
{
    // The callback captures this and must not outlive it.
    m_browser.SetWakeup(nullptr);
}

void EventPump::dispatch()
{
    m_browser.DispatchPending();
}

}  // namespace platform
