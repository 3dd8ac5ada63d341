#include "chromium/EventLoop.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform::chromium {

EventLoop::EventLoop(Time& time) : m_time(time)
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    watch(m_eventFd);
    m_timerFd = m_time.createTimer();
    watch(m_timerFd);
}

EventLoop::~EventLoop()
{
    ::close(m_eventFd);
    m_time.closeTimer(m_timerFd);
    ::close(m_epoll);
}

void EventLoop::watch(int fd)
{
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, fd, &ev);
}

void EventLoop::signal()
{
    if (!m_signalled) {
        m_signalled = true;
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_eventFd, &one, sizeof one);
    }
    if (m_wakeup)
        m_wakeup();
}

void EventLoop::takeSignal()
{
    if (!m_signalled)
        return;
    std::uint64_t value = 0;
    [[maybe_unused]] auto n = ::read(m_eventFd, &value, sizeof value);
    m_signalled = false;
}

void EventLoop::armTimer(std::chrono::nanoseconds after)
{
    m_time.setTimer(m_timerFd, m_time.now() + after);
}

void EventLoop::disarmTimer()
{
    m_time.setTimer(m_timerFd, std::nullopt);
}

bool EventLoop::timerExpired()
{
    std::uint64_t expirations = 0;
    return ::read(m_timerFd, &expirations, sizeof expirations) > 0;
}

void EventLoop::wait(std::chrono::milliseconds timeout) const
{
    pollfd p{m_epoll, POLLIN, 0};
    m_time.poll(&p, 1, m_time.now() + timeout);
}

}  // namespace platform::chromium
