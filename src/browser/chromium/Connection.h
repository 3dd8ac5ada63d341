#pragma once
// The protocol connection over the transport: numbered calls, their answers, and events.
// Flat sessions: a call names its session by id ("" for the browser itself) and every event
// carries the session it came from. A call waits for its answer by reading the pipe; events
// that arrive meanwhile go to the event handler at once, which must never wait for a call
// itself. An answer whose call has already given up is dropped by its id. When the connection
// closes, every call still waiting for its answer gets one that fails (kClosedCode).

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "chromium/Transport.h"

namespace platform::chromium {

using Json = nlohmann::json;

// How a session reads in a message: the start of its id (the browser's are 32 hex digits).
std::string SessionName(const std::string& sessionId);

// Why a call ended without a result; what() names the call's method and session.
class CallError : public std::runtime_error {
public:
    enum class Kind { Timeout,
                      Protocol,
                      Closed,
                      Refused };
    CallError(Kind kind, const std::string& method, const std::string& sessionId, const std::string& why);
    Kind kind() const { return m_kind; }
    const std::string& method() const { return m_method; }
    const std::string& sessionId() const { return m_sessionId; }

private:
    Kind m_kind;
    std::string m_method;
    std::string m_sessionId;
};

// The last messages that went over the connections of a browser, for a failed test's log: for
// each, when and which way it went, its call's number, method and session, its size, and its
// content with each text value cut short, so that a page's values never flood the log.
class ProtocolTrace {
public:
    static constexpr std::size_t kValueLength = 200;    // characters of a text value kept
    static constexpr std::size_t kContentLength = 600;  // characters of a message's content kept

    explicit ProtocolTrace(std::size_t capacity) : m_capacity(capacity) {}

    void sent(int id, const std::string& method, const std::string& sessionId, std::size_t size, const Json& params);
    // `method`: the call's, for an answer.
    void received(const Json& message, const std::string& method, std::size_t size);

    // How many messages were recorded since the trace began (also those no longer kept).
    std::uint64_t count() const { return m_count; }
    // The last `most` messages kept of those recorded after the first `since`, one a line.
    std::string text(std::size_t most, std::uint64_t since = 0) const;

private:
    struct Entry {
        std::uint64_t number;
        Clock::duration at;  // since the trace began
        bool sent;
        int id;  // 0 for an event
        std::string method;
        std::string sessionId;
        std::size_t size;
        std::string content;
    };
    void record(Entry entry);

    std::size_t m_capacity;
    std::uint64_t m_count = 0;
    Clock::time_point m_start = Clock::now();
    std::deque<Entry> m_entries;
};

class Connection {
public:
    using EventHandler = std::function<void(const Json& message)>;
    using AnswerHandler = std::function<void(const Json& message)>;  // the whole answer message

    // The error code of the answer a call gets when the connection closes first (the browser's
    // own codes are JSON-RPC's, from -32768 to -32000).
    static constexpr int kClosedCode = -1;

    Connection(std::unique_ptr<Transport> transport, EventHandler onEvent, std::function<void()> onClosed);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_transport->isOpen(); }
    int readFd() const { return m_transport->readFd(); }

    // Records every message from now on (nullptr: none); the trace must outlive the connection.
    void trace(ProtocolTrace* trace) { m_trace = trace; }

    // Sends without waiting; `onAnswer`, when given, runs when the answer arrives, or with a
    // failed answer when the connection closes first (at once when it has closed already).
    int post(const std::string& method, const Json& params, const std::string& sessionId,
             AnswerHandler onAnswer = {});

    // Sends and reads until the answer (its "result"), the deadline or the pipe's end.
    // `check` runs after every message handled meanwhile; it ends the call by throwing.
    // `onLate` is kept for the answer when the call gives up without it.
    Json call(const std::string& method, const Json& params, const std::string& sessionId,
              Clock::time_point deadline, const std::function<void()>& check = {},
              AnswerHandler onLate = {});

    // Handles what has arrived, without waiting.
    void poll() { pump(m_transport->time().now()); }

    // Reads and handles messages until `done()` holds (true) or the deadline passes (false).
    bool pumpUntil(const std::function<bool()>& done, Clock::time_point deadline);

    void close();

private:
    struct Pending {
        std::string method;
        std::string sessionId;
        AnswerHandler onAnswer;  // none: only the trace waits for the answer
    };
    void pump(Clock::time_point deadline);
    void handle(const std::string& text);
    void closed();
    void failPending();

    std::unique_ptr<Transport> m_transport;
    EventHandler m_onEvent;
    std::function<void()> m_onClosed;
    ProtocolTrace* m_trace = nullptr;
    bool m_closedReported = false;
    int m_nextId = 1;
    std::map<int, Pending> m_pending;  // by id: closing fails them in the order they were sent
};

}  // namespace platform::chromium
