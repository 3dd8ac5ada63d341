#pragma once
// A fake browser at the far end of the debugging pipe's framing: it reads the program's calls (JSON
// messages ended by NUL, as the browser does), answers them from a script, and sends what a
// test tells it to, events and malformed messages included. It runs on a thread of its own, so
// that a call waiting for its answer is answered as a real browser would answer it.
//
// Unscripted calls are answered with an empty result.

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "chromium/Transport.h"

namespace scripted {

using Json = nlohmann::json;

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
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toBrowser) != 0 ||
            ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fromBrowser) != 0)
            throw std::runtime_error("no socket pair");
        // The program's ends are non-blocking, as the launcher makes them.
        ::fcntl(toBrowser[1], F_SETFL, O_NONBLOCK);
        ::fcntl(fromBrowser[0], F_SETFL, O_NONBLOCK);
        m_programWrite = toBrowser[1];
        m_programRead = fromBrowser[0];
        m_read = toBrowser[0];
        m_write = fromBrowser[1];
        m_thread = std::thread([this] { run(); });
    }
    ~ScriptedBrowser()
    {
        close();
        m_thread.join();
        if (m_programWrite >= 0) {
            ::close(m_programWrite);
            ::close(m_programRead);
        }
    }
    ScriptedBrowser(const ScriptedBrowser&) = delete;
    ScriptedBrowser& operator=(const ScriptedBrowser&) = delete;

    // The program's end of the pipe (once).
    std::unique_ptr<platform::chromium::Transport> transport()
    {
        auto t = std::make_unique<platform::chromium::Transport>(m_programWrite, m_programRead);
        m_programWrite = m_programRead = -1;
        return t;
    }

    // --- the script, by method (a later line replaces an earlier one)
    void reply(const std::string& method, Reply reply)
    {
        std::lock_guard lock(m_mutex);
        m_script[method] = std::move(reply);
    }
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
        std::lock_guard lock(m_writeMutex);
        writeFrame(text);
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
        m_stop = true;
        std::lock_guard lock(m_writeMutex);
        if (m_write >= 0) {
            ::close(m_write);
            m_write = -1;
        }
    }

    // --- what the program sent
    std::vector<Json> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<Json> callsOf(const std::string& method) const
    {
        std::vector<Json> found;
        for (const auto& c : calls())
            if (c.value("method", "") == method)
                found.push_back(c);
        return found;
    }
    // Waits until `count` calls of `method` have arrived; false when they did not in time.
    bool waitFor(const std::string& method, std::size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) const
    {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, timeout, [&] {
            std::size_t n = 0;
            for (const auto& c : m_calls)
                n += c.value("method", "") == method;
            return n >= count;
        });
    }

private:
    void writeFrame(const std::string& text)
    {
        if (m_write < 0)
            return;
        std::string frame = text;
        frame.push_back('\0');
        std::size_t done = 0;
        while (done < frame.size()) {
            ssize_t n = ::send(m_write, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<std::size_t>(n);
        }
    }

    void run()
    {
        std::string in;
        char buf[65536];
        while (!m_stop) {
            pollfd p{m_read, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            ssize_t n = ::read(m_read, buf, sizeof buf);
            if (n <= 0)
                break;  // the program closed its end
            in.append(buf, static_cast<std::size_t>(n));
            for (auto nul = in.find('\0'); nul != std::string::npos; nul = in.find('\0')) {
                handle(in.substr(0, nul));
                in.erase(0, nul + 1);
            }
        }
        ::close(m_read);
    }

    void handle(const std::string& text)
    {
        Json call = Json::parse(text, nullptr, false);
        if (!call.is_object())
            return;
        Reply reply;
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back(call);
            if (auto it = m_script.find(call.value("method", "")); it != m_script.end())
                reply = it->second;
        }
        m_arrived.notify_all();
        const auto messages = reply ? reply(call) : std::vector<std::string>{Answer(call, Json::object())};
        std::lock_guard lock(m_writeMutex);
        for (const auto& m : messages)
            writeFrame(m);
    }

    int m_programWrite = -1, m_programRead = -1;  // the program's ends, until transport()
    int m_read = -1, m_write = -1;                // the browser's ends
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_arrived;
    std::mutex m_writeMutex;
    std::map<std::string, Reply> m_script;
    std::vector<Json> m_calls;
    std::thread m_thread;
};

}  // namespace scripted
