#include "chromium/EventLoop.h"

#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>

namespace platform::chromium {

EventLoop::EventLoop()
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    watch(m_eventFd);
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    watch(m_timerFd);
}

EventLoop::~EventLoop()
{
    ::close(m_eventFd);
    ::close(m_timerFd);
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
    itimerspec in{};
    in.it_value.tv_sec = static_cast<time_t>(after.count() / 1000000000);
    in.it_value.tv_nsec = static_cast<long>(after.count() % 1000000000);
    ::timerfd_settime(m_timerFd, 0, &in, nullptr);
}

void EventLoop::disarmTimer()
{
    const itimerspec off{};
    ::timerfd_settime(m_timerFd, 0, &off, nullptr);
}

bool EventLoop::timerExpired()
{
    std::uint64_t expirations = 0;
    return ::read(m_timerFd, &expirations, sizeof expirations) > 0;
}

void EventLoop::wait(std::chrono::milliseconds timeout) const
{
    pollfd p{m_epoll, POLLIN, 0};
    ::poll(&p, 1, static_cast<int>(timeout.count()));
}

}  // namespace platform::chromium
