#pragma once
// The writes of elements waiting to be sent together: [op, args, watched ids] for __vx.batch,
// all to one document, sent in one call before any other message, when kBatchSize are
// queued, or once the event loop turns kBatchAge after the first. The writes go, and their
// answers come back, as JSON text: the browser carries text faster than the same value. A
// write that fails is reported by the next call to its document (its writeFailures); each
// write's answer goes to its own handler.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "chromium/Connection.h"

namespace platform::chromium {

class ChromeDocument;
class EventLoop;

class WriteBatcher {
public:
    // Runs with the write's value when it succeeded, with nullptr when it failed.
    using WriteAnswer = std::function<void(const Json* value)>;
    // The connection to send on, or nullptr when the browser has closed.
    using ConnectionOf = std::function<Connection*()>;

    // Large enough that the fill of a form of a few hundred fields goes in one call: the page
    // then makes every write in one task, before it paints. A fill sends its batch when it
    // ends (it waits for its writes); the age only sends what a fill left behind, and is long
    // enough that a fill interrupted by the events it lets through (the page shown as the
    // active one) still goes in one call.
    static constexpr std::size_t kBatchSize = 512;
    static constexpr std::chrono::milliseconds kBatchAge{20};

    WriteBatcher(EventLoop& loop, ConnectionOf connection) : m_loop(loop), m_connection(std::move(connection)) {}

    // Queues a write (after the batch of another document has gone); it counts among the
    // document's writes at once.
    void queue(ChromeDocument& document, Json write, const char* member, WriteAnswer onAnswer);
    // Sends the batch. Writes to a document that has gone, or to a browser that has closed,
    // are answered by nobody, as any call to them would be.
    void flush();
    std::size_t size() const { return m_batch.size(); }

private:
    struct PendingWrite {
        Json write;
        std::string member;
        WriteAnswer onAnswer;
    };
    EventLoop& m_loop;
    ConnectionOf m_connection;
    std::weak_ptr<ChromeDocument> m_document;
    std::vector<PendingWrite> m_batch;
};

}  // namespace platform::chromium
