#pragma once
// The time the browser engine runs on, and its waits: the clock that call deadlines and quiet
// periods are read from, the wait for a descriptor until a deadline, and the descriptor of the
// event loop's timer. The machine's time (MachineTime) is the steady clock, poll(2) and a
// timerfd; a test puts a clock of its own in its place, one that moves only when the test or
// a wait with nothing to read moves it, so that no outcome depends on the machine's speed.

#include <poll.h>

#include <chrono>
#include <cstddef>
#include <optional>

namespace platform::chromium {

using Clock = std::chrono::steady_clock;

class Time {
public:
    virtual ~Time() = default;

    virtual Clock::time_point now() = 0;
    // poll(2) on `fds` until one is ready or the deadline has passed: the number ready, 0 when
    // none was in time, -1 on an error (errno set).
    virtual int poll(pollfd* fds, std::size_t count, Clock::time_point deadline) = 0;

    // A non-blocking descriptor that turns readable once the time set by setTimer is reached;
    // a read of 8 bytes takes the expiry (and fails with EAGAIN before it).
    virtual int createTimer() = 0;
    // Sets the timer to `due`, or off (nullopt); an expiry not yet taken is taken back.
    virtual void setTimer(int timer, std::optional<Clock::time_point> due) = 0;
    virtual void closeTimer(int timer) = 0;
};

// The machine's own time. It keeps nothing of its own, so one serves every user.
Time& MachineTime();

}  // namespace platform::chromium
