#pragma once
// What wakes the program's event loop for the browser: one descriptor (an epoll set) that
// turns readable when the pipe or a browser's exit descriptor is readable, when a
// notification waits (an eventfd), or when the write batch's time is up (a timerfd). It stays
// the same descriptor for the loop's life, also when the browser is restarted. The timer and
// the wait are on the loop's Time.

#include <chrono>
#include <functional>

#include "chromium/Time.h"

namespace platform::chromium {

class EventLoop {
public:
    explicit EventLoop(Time& time = MachineTime());
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    int fd() const { return m_epoll; }
    // `fd` wakes the loop while it is readable; it leaves the set when it is closed.
    void watch(int fd);

    // A notification waits: the descriptor turns readable (once until taken) and the wakeup,
    // when set, runs.
    void signal();
    void takeSignal();
    void setWakeup(std::function<void()> wakeup) { m_wakeup = std::move(wakeup); }

    // The timer turns the descriptor readable once `after` has passed.
    void armTimer(std::chrono::nanoseconds after);
    void disarmTimer();
    // Whether the timer's time is up (and it was not looked at since).
    bool timerExpired();

    // Waits until the descriptor is readable, at most `timeout`.
    void wait(std::chrono::milliseconds timeout) const;

private:
    Time& m_time;
    int m_epoll = -1;
    int m_eventFd = -1;
    int m_timerFd = -1;
    bool m_signalled = false;
    std::function<void()> m_wakeup;
};

}  // namespace platform::chromium
