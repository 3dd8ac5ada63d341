#pragma once
// The browser's processes: the one that runs, and the ended ones still to reap. Each started
// browser has a descriptor that turns readable when it exits (a pidfd, watched by the event
// loop with the pipe), so that an ended browser is reaped by the event loop even when nothing
// else happens. Browsers still running when this ends are ended, waiting a moment for each.

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "chromium/Launcher.h"

namespace platform::chromium {

class EventLoop;

class ChromeProcess {
public:
    explicit ChromeProcess(EventLoop& loop) : m_loop(loop) {}
    ~ChromeProcess();
    ChromeProcess(const ChromeProcess&) = delete;
    ChromeProcess& operator=(const ChromeProcess&) = delete;

    // Starts the browser (throws std::runtime_error when it cannot be started); answers our
    // ends of its pipe.
    BrowserProcess start(const std::string& program, const std::vector<std::string>& args, bool quiet);
    int pid() const { return m_pid; }
    // Whether the running browser's process has ended.
    bool exited() const;
    void kill();  // for tests: the browser dies at once
    // The running browser's pipe has closed: its process is one to reap.
    void ended();
    // A second start of the browser program that hands an address to the running one and
    // ends: reaped as it ends, not waited for. Answers its process id, -1 when it could not be
    // started.
    int handOver(const std::string& program, const std::vector<std::string>& args);
    void reap();
    // Ends the browsers of earlier runs that still run (a browser that lost its pipe is of no
    // use, and it would hold the profile folder), waiting a moment for each.
    void endLeftovers();

private:
    void forgetExitFd(int pid);

    EventLoop& m_loop;
    int m_pid = -1;
    std::vector<int> m_children;             // ended browsers still to reap
    std::unordered_map<int, int> m_exitFds;  // by process id
};

}  // namespace platform::chromium
