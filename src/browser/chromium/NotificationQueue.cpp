/*
 * Holds listener callbacks in m_queue until dispatch() runs them; enqueue() signals the loop only
 * when the queue was empty, so dispatch() signals again for what it leaves.
 */
#include "chromium/NotificationQueue.h"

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
        if (queued.document.lock().get() == &document)
            return true;
    return false;
}

void NotificationQueue::dispatch()
{
    if (m_queue.empty())
        return;
    ++m_rounds;
    const auto count = m_queue.size();
    for (std::size_t i = 0; i < count; ++i)
        if (auto document = m_queue[i].document.lock())
            document->delivering(m_rounds);
    // The emptiness test covers a callback that calls dispatch() itself and so uses up entries
    // counted here.
    for (auto left = count; left > 0 && !m_queue.empty(); --left) {
        // Taken off the queue before it runs, so that a callback that throws is not run again.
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
