#pragma once
// A DevTools client over a browser's WebSocket port (--remote-debugging-port), as a second
// client beside the program: the user of end-to-end tests, the rival of benchmarks.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace testsupport {

// A DevTools client over the browser's WebSocket: text frames, one message a frame.
class DevTools {
public:
    using Json = nlohmann::json;

    DevTools(int port, const std::string& path)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("no DevTools port");
        sendAll("GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
        std::string head;
        while (head.find("\r\n\r\n") == std::string::npos)
            head += static_cast<char>(byte());
        if (head.find(" 101 ") == std::string::npos)
            throw std::runtime_error("the WebSocket was refused: " + head);
    }
    ~DevTools() { ::close(m_fd); }
    DevTools(const DevTools&) = delete;
    DevTools& operator=(const DevTools&) = delete;

    // Sends a call and waits for its answer (events meanwhile are dropped).
    Json call(const std::string& method, Json params = Json::object(), const std::string& session = "")
    {
        post(method, std::move(params), session);
        for (;;) {
            Json answer = Json::parse(receiveFrame());
            if (answer.value("id", 0) != m_id)
                continue;
            if (answer.contains("error"))
                throw std::runtime_error(method + ": " + answer["error"].dump());
            return answer["result"];
        }
    }

    // Sends a call without waiting for its answer (which a later read drops).
    void post(const std::string& method, Json params = Json::object(), const std::string& session = "")
    {
        Json message{{"id", ++m_id}, {"method", method}, {"params", std::move(params)}};
        if (!session.empty())
            message["sessionId"] = session;
        sendFrame(message.dump());
    }

    // Ends the connection: a read waiting meanwhile (on another thread) fails.
    void stop() { ::shutdown(m_fd, SHUT_RDWR); }

    // Waits for the next event of the method from the session (answers and other events are
    // dropped) and answers its parameters.
    Json event(const std::string& method, const std::string& session)
    {
        for (;;) {
            Json message = Json::parse(receiveFrame());
            if (message.value("method", "") == method && message.value("sessionId", "") == session)
                return message.value("params", Json::object());
        }
    }

private:
    void sendAll(const std::string& bytes)
    {
        for (std::size_t at = 0; at < bytes.size();) {
            const auto n = ::send(m_fd, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
            if (n <= 0)
                throw std::runtime_error("the DevTools connection broke");
            at += static_cast<std::size_t>(n);
        }
    }
    unsigned char byte()
    {
        unsigned char c;
        if (::recv(m_fd, &c, 1, 0) != 1)
            throw std::runtime_error("the DevTools connection closed");
        return c;
    }
    void sendFrame(const std::string& text)
    {
        std::string frame(1, '\x81');
        const unsigned char mask[4] = {0x12, 0x34, 0x56, 0x78};
        if (text.size() < 126) {
            frame += static_cast<char>(0x80 | text.size());
        } else {
            frame += static_cast<char>(0x80 | 127);
            for (int i = 7; i >= 0; --i)
                frame += static_cast<char>((static_cast<std::uint64_t>(text.size()) >> (8 * i)) & 0xff);
        }
        frame.append(reinterpret_cast<const char*>(mask), 4);
        for (std::size_t i = 0; i < text.size(); ++i)
            frame += static_cast<char>(text[i] ^ mask[i % 4]);
        sendAll(frame);
    }
    std::string receiveFrame()
    {
        std::string message;
        for (;;) {
            const unsigned char first = byte();
            std::uint64_t length = byte() & 0x7f;
            if (length >= 126) {
                const int bytes = length == 126 ? 2 : 8;
                length = 0;
                for (int i = 0; i < bytes; ++i)
                    length = (length << 8) | byte();
            }
            std::string payload(length, '\0');
            for (auto& c : payload)
                c = static_cast<char>(byte());
            if ((first & 0x0f) == 0x9 || (first & 0x0f) == 0xa)
                continue;  // ping, pong
            message += payload;
            if (first & 0x80)
                return message;
        }
    }

    int m_fd = -1;
    int m_id = 0;
};

}  // namespace testsupport
