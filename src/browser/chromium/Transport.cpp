#include "chromium/Transport.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace platform::chromium {

Transport::Transport(int writeFd, int readFd, Time& time) : m_writeFd(writeFd), m_readFd(readFd), m_time(time) {}

Transport::~Transport()
{
    close();
}

void Transport::close()
{
    if (m_writeFd >= 0)
        ::close(m_writeFd);
    if (m_readFd >= 0)
        ::close(m_readFd);
    // The reset to -1 lets close run again, as the destructor does after an earlier failure,
    // without closing a descriptor number that has since been given out anew.
    m_writeFd = m_readFd = -1;
    m_open = false;
}

void Transport::send(std::string_view message)
{
    if (!m_open)
        return;
    m_out.append(message);
    m_out.push_back('\0');
    flush();
}

namespace {

// A write to a pipe whose reader has gone raises SIGPIPE, which ends the whole program: a
// browser that died must show as a failed write instead. SIGPIPE is held back around the
// write, and the one this write raised is taken off again.
ssize_t WriteWithoutSigpipe(int fd, const char* data, std::size_t size)
{
    sigset_t pipeOnly, previous, pending;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    // Asked before the write: a SIGPIPE already waiting belongs to someone else and must not be
    // consumed below.
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    ssize_t n = ::write(fd, data, size);
    const int error = errno;
    if (n < 0 && error == EPIPE && !alreadyPending) {
        const timespec now{0, 0};
        // The zero timeout makes this a poll that takes the signal without sleeping. It has to
        // happen before the mask is restored, or the signal would be delivered then.
        while (sigtimedwait(&pipeOnly, nullptr, &now) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The signal calls may change errno, and flush decides by the value the write left.
    errno = error;
    return n;
}

}  // namespace

void Transport::flush()
{
    while (m_open && !m_out.empty()) {
        ssize_t n = WriteWithoutSigpipe(m_writeFd, m_out.data(), m_out.size());
        if (n > 0) {
            m_out.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        } else {
            close();
        }
    }
}

bool Transport::readAvailable()
{
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(m_readFd, buf, sizeof buf);
        if (n > 0) {
            m_in.append(buf, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;
        return false;
    }
}

void Transport::takeMessages(std::vector<std::string>& out)
{
    std::size_t start = 0;
    for (;;) {
        // Resumes after the bytes already searched. With "abc" held and "d", NUL, "e" arriving,
        // the search starts at 3, finds the NUL at 4, hands out "abcd" and keeps "e".
        auto nul = m_in.find('\0', std::max(start, m_scanned));
        if (nul == std::string::npos)
            break;
        out.emplace_back(m_in, start, nul - start);
        start = nul + 1;
        m_scanned = start;
    }
    if (start > 0) {
        m_in.erase(0, start);
        m_scanned = 0;
    }
    m_scanned = m_in.size();
}

std::vector<std::string> Transport::receive(Clock::time_point deadline)
{
    std::vector<std::string> messages;
    while (m_open) {
        flush();
        if (!m_open)
            break;
        if (!readAvailable()) {
            takeMessages(messages);
            close();
            break;
        }
        takeMessages(messages);
        if (!messages.empty())
            break;
        if (m_time.now() >= deadline)
            break;
        pollfd fds[2] = {{m_readFd, POLLIN, 0}, {m_writeFd, POLLOUT, 0}};
        int count = m_out.empty() ? 1 : 2;
        int rc = m_time.poll(fds, static_cast<std::size_t>(count), deadline);
        if (rc < 0 && errno != EINTR) {
            close();
            break;
        }
        if (count == 2 && (fds[1].revents & (POLLERR | POLLHUP)) && !(fds[0].revents & POLLIN)) {
            close();
            break;
        }
    }
    return messages;
}

}  // namespace platform::chromium
