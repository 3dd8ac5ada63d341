#pragma once
// A tiny HTTP/1.1 server for tests that drive a real browser. It listens on 127.0.0.1 and on
// 127.0.0.2 (each on a free port of its own, so that pages of the two addresses are different
// sites), serves a map of path -> page, and runs on its own thread. A page can be answered
// after a delay, or never (the connection stays open until the server stops), to exercise
// progress and loading states.
//
//   testsupport::TestHttpServer server;
//   server.set("/form.html", "<input name=a>");            // text/html
//   server.set("/pic.png", png, "image/png");
//   server.setPage("/slow.js", {"text/javascript", "x=1", std::chrono::milliseconds(300)});
//   server.url("/form.html")       -> "http://127.0.0.1:<port>/form.html"
//   server.otherSiteUrl("/f.html") -> "http://127.0.0.2:<port2>/f.html"
//
// Unknown paths answer 404. The query part of a request is ignored when finding the page.
// Every answer carries "Connection: close" and "Cache-Control: no-store".

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testsupport {

class TestHttpServer {
public:
    struct Page {
        std::string contentType = "text/html; charset=utf-8";
        std::string body;
        std::chrono::milliseconds delay{0};                        // wait this long before answering
        bool stall = false;                                        // never answer (held open until the server stops)
        std::vector<std::pair<std::string, std::string>> headers;  // extra response headers
        // A request that brings no "who" cookie is answered with a lasting one, who=<n>, n
        // counting such visitors from 1 (as a site tells its visitors apart).
        bool namesVisitors = false;
    };

    TestHttpServer()
    {
        m_listen[0] = Listen("127.0.0.1", m_port[0]);
        m_listen[1] = Listen("127.0.0.2", m_port[1]);
        if (::pipe(m_stopPipe) != 0)
            throw std::runtime_error("TestHttpServer: pipe failed");
        m_thread = std::thread([this] { run(); });
    }

    ~TestHttpServer()
    {
        m_stopping = true;
        char c = 'x';
        [[maybe_unused]] auto n = ::write(m_stopPipe[1], &c, 1);
        m_thread.join();
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(m_mutex);
            workers.swap(m_workers);
        }
        for (auto& worker : workers)
            worker.join();
        for (int fd : m_listen)
            ::close(fd);
        ::close(m_stopPipe[0]);
        ::close(m_stopPipe[1]);
    }

    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    void set(const std::string& path, std::string body, std::string contentType = "text/html; charset=utf-8")
    {
        Page page;
        page.body = std::move(body);
        page.contentType = std::move(contentType);
        setPage(path, std::move(page));
    }

    void setPage(const std::string& path, Page page)
    {
        std::lock_guard lock(m_mutex);
        m_pages[path] = std::move(page);
    }

    int port() const { return m_port[0]; }
    int otherSitePort() const { return m_port[1]; }
    std::string origin() const { return "http://127.0.0.1:" + std::to_string(m_port[0]); }
    std::string otherSiteOrigin() const { return "http://127.0.0.2:" + std::to_string(m_port[1]); }
    std::string url(const std::string& path) const { return origin() + path; }
    std::string otherSiteUrl(const std::string& path) const { return otherSiteOrigin() + path; }

    // How many requests asked for this path (query ignored) so far.
    int requestCount(const std::string& path) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_counts.find(path);
        return it == m_counts.end() ? 0 : it->second;
    }

    // The Cookie header of each request for this path (query ignored), in order ("" for none).
    std::vector<std::string> cookieHeaders(const std::string& path) const
    {
        std::lock_guard lock(m_mutex);
        auto it = m_cookies.find(path);
        return it == m_cookies.end() ? std::vector<std::string>{} : it->second;
    }

private:
    static int Listen(const char* address, int& port)
    {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            throw std::runtime_error("TestHttpServer: socket failed");
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = 0;
        ::inet_pton(AF_INET, address, &addr.sin_addr);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 64) != 0) {
            ::close(fd);
            throw std::runtime_error(std::string("TestHttpServer: cannot listen on ") + address);
        }
        socklen_t len = sizeof addr;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
        port = ntohs(addr.sin_port);
        return fd;
    }

    void run()
    {
        pollfd fds[3] = {{m_listen[0], POLLIN, 0}, {m_listen[1], POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
        while (!m_stopping) {
            if (::poll(fds, 3, -1) < 0)
                continue;
            if (fds[2].revents)
                break;
            for (int i = 0; i < 2; ++i) {
                if (!(fds[i].revents & POLLIN))
                    continue;
                int client = ::accept4(m_listen[i], nullptr, nullptr, SOCK_CLOEXEC);
                if (client < 0)
                    continue;
                std::lock_guard lock(m_mutex);
                m_workers.emplace_back([this, client] { serve(client); });
            }
        }
    }

    // Waits up to `ms` for the stop signal; true when the server is stopping.
    bool waitStop(int ms)
    {
        pollfd p{m_stopPipe[0], POLLIN, 0};
        return ::poll(&p, 1, ms) > 0 || m_stopping;
    }

    void serve(int client)
    {
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
            pollfd fds[2] = {{client, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
            if (::poll(fds, 2, 5000) <= 0 || fds[1].revents)
                return Close(client);
            ssize_t n = ::recv(client, buf, sizeof buf, 0);
            if (n <= 0)
                return Close(client);
            request.append(buf, static_cast<std::size_t>(n));
        }
        std::string path = "/";
        if (auto sp = request.find(' '); sp != std::string::npos) {
            auto end = request.find(' ', sp + 1);
            path = request.substr(sp + 1, end == std::string::npos ? std::string::npos : end - sp - 1);
        }
        if (auto q = path.find_first_of("?#"); q != std::string::npos)
            path.resize(q);

        std::string cookie;
        for (std::size_t at = request.find("\r\n"); at != std::string::npos; at = request.find("\r\n", at + 2)) {
            static constexpr char kName[] = "cookie:";
            std::size_t i = 0;
            while (i + 1 < sizeof kName && at + 2 + i < request.size() &&
                   std::tolower(static_cast<unsigned char>(request[at + 2 + i])) == kName[i])
                ++i;
            if (i + 1 == sizeof kName) {
                const auto begin = request.find_first_not_of(' ', at + 2 + i);
                cookie = request.substr(begin, request.find("\r\n", begin) - begin);
                break;
            }
        }
        Page page;
        bool found = false;
        {
            std::lock_guard lock(m_mutex);
            ++m_counts[path];
            m_cookies[path].push_back(cookie);
            if (auto it = m_pages.find(path); it != m_pages.end()) {
                page = it->second;
                found = true;
            }
            if (found && page.namesVisitors && cookie.find("who=") == std::string::npos)
                page.headers.emplace_back("Set-Cookie", "who=" + std::to_string(++m_visitors) + "; Max-Age=86400; Path=/");
        }
        if (found && page.stall) {
            waitStop(-1);
            return Close(client);
        }
        if (found && page.delay.count() > 0 && waitStop(static_cast<int>(page.delay.count())))
            return Close(client);

        std::string head = found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n";
        if (!found) {
            page.contentType = "text/html; charset=utf-8";
            page.body = "<html><head><title>Not found</title></head><body>Not found</body></html>";
        }
        head += "Content-Type: " + page.contentType + "\r\n";
        head += "Content-Length: " + std::to_string(page.body.size()) + "\r\n";
        head += "Cache-Control: no-store\r\nConnection: close\r\n";
        for (const auto& [name, value] : page.headers)
            head += name + ": " + value + "\r\n";
        head += "\r\n";
        std::string response = head + page.body;
        std::size_t sent = 0;
        while (sent < response.size()) {
            ssize_t n = ::send(client, response.data() + sent, response.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                break;
            sent += static_cast<std::size_t>(n);
        }
        ::shutdown(client, SHUT_WR);
        Close(client);
    }

    static void Close(int fd) { ::close(fd); }

    int m_listen[2] = {-1, -1};
    int m_port[2] = {0, 0};
    int m_stopPipe[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::map<std::string, Page> m_pages;
    std::map<std::string, int> m_counts;
    std::map<std::string, std::vector<std::string>> m_cookies;
    int m_visitors = 0;
    std::vector<std::thread> m_workers;
};

}  // namespace testsupport
