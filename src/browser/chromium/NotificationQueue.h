#pragma once
// The notifications that wait for the program's event loop. What the browser reports is taken
// in at once; the notifications to listeners are only queued then, and delivered in rounds
// from dispatch(). A round delivers what was queued when it began: notifications raised while
// it runs wait for the next one, so that the event loop keeps turning.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

namespace platform::chromium {

class ChromeDocument;
class EventLoop;

class NotificationQueue {
public:
    explicit NotificationQueue(EventLoop& loop) : m_loop(loop) {}

    // `document`: the document the notification tells of, if any.
    void enqueue(std::function<void()> notification, std::weak_ptr<ChromeDocument> document = {});
    bool empty() const { return m_queue.empty(); }
    std::size_t size() const { return m_queue.size(); }
    // Whether a notification that tells of `document` waits for its round to begin.
    bool holds(const ChromeDocument& document) const;
    // Delivers one round. The documents it tells of begin the round first: what the program
    // read of them is out of date, and the records that came with their notifications answer
    // for the round. A listener's failure is its own: the others still hear of their events.
    void dispatch();

private:
    struct Queued {
        std::function<void()> run;
        std::weak_ptr<ChromeDocument> document;
        bool begun = false;  // its round has begun
    };
    EventLoop& m_loop;
    std::deque<Queued> m_queue;
    std::uint64_t m_rounds = 0;
};

}  // namespace platform::chromium
