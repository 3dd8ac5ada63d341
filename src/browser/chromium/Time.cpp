#include "chromium/Time.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>

namespace platform::chromium {

namespace {

class SteadyTime final : public Time {
public:
    Clock::time_point now() override { return Clock::now(); }

    int poll(pollfd* fds, std::size_t count, Clock::time_point deadline) override
    {
        // Rounded up, so that a wait never ends just before its deadline; at most a minute at
        // a time, which the callers' loops take again.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        const int timeout = static_cast<int>(std::clamp<long long>(left, 0, 60000));
        return ::poll(fds, static_cast<nfds_t>(count), timeout);
    }

    int createTimer() override { return ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK); }

    void setTimer(int timer, std::optional<Clock::time_point> due) override
    {
        itimerspec in{};
        if (due) {
            // A time already reached still arms the timer: an it_value of zero would disarm it.
            const auto after = std::max(std::chrono::nanoseconds(1), std::chrono::nanoseconds(*due - Clock::now()));
            in.it_value.tv_sec = static_cast<time_t>(after.count() / 1000000000);
            in.it_value.tv_nsec = static_cast<long>(after.count() % 1000000000);
        }
        ::timerfd_settime(timer, 0, &in, nullptr);
    }

    void closeTimer(int timer) override { ::close(timer); }
};

}  // namespace

Time& MachineTime()
{
    static SteadyTime time;
    return time;
}

}  // namespace platform::chromium
