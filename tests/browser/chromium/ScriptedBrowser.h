#pragma once
// A fake browser at the far end of the debugging pipe's framing: it reads the program's calls (JSON
// messages ended by NUL, as the browser does), answers them from a script, and sends what a
// test tells it to, events and malformed messages included.
//
// It runs on the test's clock (TestClock), on the test's thread: whenever the program waits
// for the pipe or its event loop, the fake first answers every call that has arrived, and
// time moves on only when nothing is left to read. A call is answered at once, whatever the
// machine's speed; one the script leaves unanswered times out exactly at its deadline. The
// pipe and the loop's descriptors are real ones and turn readable as they do with a browser.
//
// Unscripted calls are answered with an empty result.

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chromium/Time.h"
#include "chromium/Transport.h"

namespace scripted {

using Json = nlohmann::json;
using platform::chromium::Clock;

// Time that stands still until the test advances it, or until the program waits with nothing
// to read: then it jumps to the first timer due or the wait's deadline. Before each look at
// the descriptors, `idle` runs (the fake browser answers what it was sent).
class TestClock final : public platform::chromium::Time {
public:
    explicit TestClock(std::function<void()> idle = {}) : m_idle(std::move(idle)) {}
    TestClock(const TestClock&) = delete;
    TestClock& operator=(const TestClock&) = delete;

    Clock::time_point now() override { return m_now; }
    void advance(Clock::duration by) { advanceTo(m_now + by); }

    int poll(pollfd* fds, std::size_t count, Clock::time_point deadline) override
    {
        for (;;) {
            if (m_idle)
                m_idle();
            const int ready = ::poll(fds, static_cast<nfds_t>(count), 0);
            if (ready != 0 || m_now >= deadline)
                return ready;
            Clock::time_point next = deadline;
            for (const auto& timer : m_timers)
                if (timer.due && *timer.due < next)
                    next = *timer.due;
            advanceTo(next);
        }
    }

    // An eventfd stands for the timer: it reads as a timerfd does (8 bytes, EAGAIN before).
    int createTimer() override
    {
        const int fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_timers.push_back({fd, std::nullopt});
        return fd;
    }
    void setTimer(int fd, std::optional<Clock::time_point> due) override
    {
        std::uint64_t taken = 0;
        [[maybe_unused]] auto n = ::read(fd, &taken, sizeof taken);
        for (auto& timer : m_timers)
            if (timer.fd == fd)
                timer.due = due;
        fire();
    }
    void closeTimer(int fd) override
    {
        std::erase_if(m_timers, [fd](const Timer& timer) { return timer.fd == fd; });
        ::close(fd);
    }

private:
    struct Timer {
        int fd;
        std::optional<Clock::time_point> due;
    };
    void advanceTo(Clock::time_point when)
    {
        m_now = std::max(m_now, when);
        fire();
    }
    void fire()
    {
        for (auto& timer : m_timers) {
            if (timer.due && *timer.due <= m_now) {
                timer.due.reset();
                const std::uint64_t one = 1;
                [[maybe_unused]] auto n = ::write(timer.fd, &one, sizeof one);
            }
        }
    }

    std::function<void()> m_idle;
    Clock::time_point m_now{std::chrono::hours(1)};
    std::vector<Timer> m_timers;
};

class ScriptedBrowser {
public:
    // Answers one call with the messages to send back (in order: events before the answer
    // arrive before it); none leaves the call unanswered.
    using Reply = std::function<std::vector<std::string>(const Json& call)>;

    ScriptedBrowser()
    {
        // A socket pair for each direction, so that the fake's writes to a program that has
        // gone fail without a SIGPIPE (MSG_NOSIGNAL).
        int toBrowser[2], fromBrowser[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, toBrowser) != 0 ||
            ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fromBrowser) != 0)
            throw std::runtime_error("no socket pair");
        m_programWrite = toBrowser[1];
        m_programRead = fromBrowser[0];
        m_read = toBrowser[0];
        m_write = fromBrowser[1];
    }
    ~ScriptedBrowser()
    {
        close();
        if (m_programWrite >= 0) {
            ::close(m_programWrite);
            ::close(m_programRead);
        }
    }
    ScriptedBrowser(const ScriptedBrowser&) = delete;
    ScriptedBrowser& operator=(const ScriptedBrowser&) = delete;

    // The clock of the program that talks to this browser.
    TestClock& clock() { return m_clock; }

    // The program's end of the pipe (once), on the browser's clock.
    std::unique_ptr<platform::chromium::Transport> transport()
    {
        auto t = std::make_unique<platform::chromium::Transport>(m_programWrite, m_programRead, m_clock);
        m_programWrite = m_programRead = -1;
        return t;
    }

    // --- the script, by method (a later line replaces an earlier one)
    void reply(const std::string& method, Reply reply) { m_script[method] = std::move(reply); }
    // Every call of `method` answers `result`.
    void answer(const std::string& method, Json result)
    {
        reply(method, [result](const Json& call) { return std::vector<std::string>{Answer(call, result)}; });
    }
    // Every call of `method` answers {"result": {"value": value}}, as Runtime.evaluate does.
    void answerValue(const std::string& method, Json value) { answer(method, {{"result", {{"value", value}}}}); }
    void fail(const std::string& method, const std::string& message)
    {
        reply(method, [message](const Json& call) {
            return std::vector<std::string>{Json{{"id", call["id"]}, {"error", {{"code", -32000}, {"message", message}}}}.dump()};
        });
    }
    void silence(const std::string& method)
    {
        reply(method, [](const Json&) { return std::vector<std::string>{}; });
    }

    static std::string Answer(const Json& call, const Json& result)
    {
        Json answer = {{"id", call["id"]}, {"result", result}};
        if (call.contains("sessionId"))
            answer["sessionId"] = call["sessionId"];
        return answer.dump();
    }

    // --- what the browser sends of its own accord
    void send(const Json& message) { sendRaw(message.dump()); }
    void sendRaw(const std::string& text)
    {
        if (m_write < 0)
            return;
        m_out.append(text);
        m_out.push_back('\0');
        flush();
    }
    void event(const std::string& method, const Json& params, const std::string& sessionId = "")
    {
        Json message = {{"method", method}, {"params", params}};
        if (!sessionId.empty())
            message["sessionId"] = sessionId;
        send(message);
    }
    // The browser ends: both ends of its pipe close.
    void close()
    {
        for (int* fd : {&m_read, &m_write}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    // --- what the program sent (each call answered as it is taken in)
    const std::vector<Json>& calls()
    {
        serve();
        return m_calls;
    }
    std::vector<Json> callsOf(const std::string& method)
    {
        std::vector<Json> found;
        for (const auto& c : calls())
            if (c.value("method", "") == method)
                found.push_back(c);
        return found;
    }
    // Whether the program has sent `count` calls of `method` by now.
    bool received(const std::string& method, std::size_t count = 1) { return callsOf(method).size() >= count; }

private:
    // Takes in and answers what the program has sent; sends what the program's end can take.
    void serve()
    {
        flush();
        char buf[65536];
        while (m_read >= 0) {
            const ssize_t n = ::read(m_read, buf, sizeof buf);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;  // nothing more now, or the program closed its end
            m_in.append(buf, static_cast<std::size_t>(n));
            for (auto nul = m_in.find('\0'); nul != std::string::npos && m_read >= 0; nul = m_in.find('\0')) {
                const std::string text = m_in.substr(0, nul);
                m_in.erase(0, nul + 1);
                handle(text);
            }
        }
        flush();
    }

    void handle(const std::string& text)
    {
        Json call = Json::parse(text, nullptr, false);
        if (!call.is_object())
            return;
        m_calls.push_back(call);
        auto it = m_script.find(call.value("method", ""));
        // A copy: the reply may change the script.
        const Reply reply = it == m_script.end() ? Reply() : it->second;
        const auto messages = reply ? reply(call) : std::vector<std::string>{Answer(call, Json::object())};
        for (const auto& m : messages)
            sendRaw(m);
    }

    // What the program's end cannot take yet waits for the program's next look at the pipe.
    void flush()
    {
        while (m_write >= 0 && !m_out.empty()) {
            const ssize_t n = ::send(m_write, m_out.data(), m_out.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK)
                    m_out.clear();  // the program has gone
                return;
            }
            m_out.erase(0, static_cast<std::size_t>(n));
        }
    }

    int m_programWrite = -1, m_programRead = -1;  // the program's ends, until transport()
    int m_read = -1, m_write = -1;                // the browser's ends
    TestClock m_clock{[this] { serve(); }};
    std::map<std::string, Reply> m_script;
    std::vector<Json> m_calls;
    std::string m_in, m_out;
};

}  // namespace scripted
