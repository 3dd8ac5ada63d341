#include "chromium/ChromeProcess.h"

#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "chromium/EventLoop.h"

namespace platform::chromium {

ChromeProcess::~ChromeProcess()
{
    if (m_pid > 0)
        m_children.push_back(m_pid);
    for (int child : m_children) {
        EndChild(child, std::chrono::seconds(3));
        forgetExitFd(child);
    }
}

BrowserProcess ChromeProcess::start(const std::string& program, const std::vector<std::string>& args, bool quiet)
{
    BrowserProcess process = SpawnBrowser(program, args, quiet);
    if (m_pid > 0)
        m_children.push_back(m_pid);
    m_pid = process.pid;
    // When no descriptor can be had the browser still runs, but exited() then answers false for
    // it.
    if (int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0)); exitFd >= 0) {
        m_exitFds[process.pid] = exitFd;
        m_loop.watch(exitFd);
    }
    return process;
}

bool ChromeProcess::exited() const
{
    auto it = m_exitFds.find(m_pid);
    if (m_pid <= 0 || it == m_exitFds.end())
        return false;
    pollfd p{it->second, POLLIN, 0};
    // A zero timeout makes this a check that never blocks.
    return ::poll(&p, 1, 0) > 0;
}

void ChromeProcess::kill()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
}

void ChromeProcess::ended()
{
    if (m_pid > 0)
        m_children.push_back(m_pid);
    // Cleared before reaping, so that kill() cannot signal a process id the system has since given
    // to another process.
    m_pid = -1;
    reap();
}

int ChromeProcess::handOver(const std::string& program, const std::vector<std::string>& args)
{
    const int pid = SpawnQuiet(program, args);
    if (pid > 0)
        m_children.push_back(pid);
    return pid;
}

void ChromeProcess::reap()
{
    std::erase_if(m_children, [this](int child) {
        int status = 0;
        pid_t r = ::waitpid(child, &status, WNOHANG);
        // 0 means the child still runs and stays listed; an error such as ECHILD drops it, as
        // there is nothing left to wait for.
        if (r != child && r >= 0)
            return false;
        forgetExitFd(child);
        return true;
    });
}

void ChromeProcess::endLeftovers()
{
    for (int child : m_children) {
        EndChild(child, std::chrono::seconds(2));
        forgetExitFd(child);
    }
    m_children.clear();
}

void ChromeProcess::forgetExitFd(int pid)
{
    if (auto it = m_exitFds.find(pid); it != m_exitFds.end()) {
        ::close(it->second);  // leaves the epoll set with it
        m_exitFds.erase(it);
    }
}

}  // namespace platform::chromium
