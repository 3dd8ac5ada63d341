#include "chromium/NotificationQueue.h"

#include <utility>

#include "chromium/EventLoop.h"
#include "chromium/ObjectModel.h"

namespace platform::chromium {

void NotificationQueue::enqueue(std::function<void()> notification, std::weak_ptr<ChromeDocument> document)
{
    const bool wasEmpty = m_queue.empty();
    m_queue.push_back({std::move(notification), std::move(document)});
    if (wasEmpty)
        m_loop.signal();
}

bool NotificationQueue::holds(const ChromeDocument& document) const
{
    for (const auto& queued : m_queue)
        if (!queued.begun && queued.document.lock().get() == &document)
            return true;
    return false;
}

void NotificationQueue::dispatch()
{
    if (m_queue.empty())
        return;
    ++m_rounds;
    for (auto& queued : m_queue)
        if (!std::exchange(queued.begun, true))
            if (auto document = queued.document.lock())
                document->delivering(m_rounds);
    // A round begun inside another (a listener let events run) takes over what is left of the
    // outer one, whose notifications began their round already; each round then stops at the
    // first notification raised after it began.
    while (!m_queue.empty() && m_queue.front().begun) {
        auto notification = std::move(m_queue.front().run);
        m_queue.pop_front();
        try {
            notification();
        } catch (...) {
            // A listener's failure is its own; the others still hear of their events.
        }
    }
    if (!m_queue.empty())
        m_loop.signal();
}

}  // namespace platform::chromium
