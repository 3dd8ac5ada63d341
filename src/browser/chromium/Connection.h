#pragma once
// The protocol connection over the transport: numbered calls, their answers, and events.
// Flat sessions: a call names its session by id ("" for the browser itself) and every event
// carries the session it came from. A call waits for its answer by reading the pipe; events
// that arrive meanwhile go to the event handler at once, which must never wait for a call
// itself. An answer whose call has already given up is dropped by its id.

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "chromium/Transport.h"

namespace platform::chromium {

using Json = nlohmann::json;

// Why a call ended without a result.
class CallError : public std::runtime_error {
public:
    enum class Kind { Timeout,
                      Protocol,
                      Closed,
                      Refused };
    CallError(Kind kind, const std::string& what) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

class Connection {
public:
    using EventHandler = std::function<void(const Json& message)>;
    using AnswerHandler = std::function<void(const Json& message)>;  // the whole answer message

    Connection(std::unique_ptr<Transport> transport, EventHandler onEvent, std::function<void()> onClosed);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool isOpen() const { return m_transport->isOpen(); }
    int readFd() const { return m_transport->readFd(); }

    // Sends without waiting; `onAnswer`, when given, runs when the answer arrives.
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
    void pump(Clock::time_point deadline);
    void handle(const std::string& text);
    void closed();

    std::unique_ptr<Transport> m_transport;
    EventHandler m_onEvent;
    std::function<void()> m_onClosed;
    bool m_closedReported = false;
    int m_nextId = 1;
    std::unordered_map<int, AnswerHandler> m_pending;
};

}  // namespace platform::chromium
