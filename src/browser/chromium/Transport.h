#pragma once
// The debugging pipe: JSON messages, each ended by a NUL byte, written to one descriptor and
// read from the other. Both descriptors are non-blocking; writes that the pipe cannot take at
// once wait in a buffer and go out while the transport is read. Its waits, and the time of
// whoever reads it, are on its Time.

#include <string>
#include <string_view>
#include <vector>

#include "chromium/Time.h"

namespace platform::chromium {

class Transport {
public:
    Transport(int writeFd, int readFd, Time& time = MachineTime());  // takes both descriptors
    ~Transport();
    Transport(const Transport&) = delete;
    Transport& operator=(const Transport&) = delete;

    int readFd() const { return m_readFd; }
    bool isOpen() const { return m_open; }
    Time& time() const { return m_time; }

    void send(std::string_view message);

    // The complete messages that arrived: waits until at least one is there, the deadline has
    // passed or the pipe has closed. A deadline in the past only collects what is waiting.
    std::vector<std::string> receive(Clock::time_point deadline);

    void close();

private:
    void flush();
    bool readAvailable();  // false at end of file or on an error
    void takeMessages(std::vector<std::string>& out);

    int m_writeFd;
    int m_readFd;
    Time& m_time;
    bool m_open = true;
    std::string m_in;
    std::size_t m_scanned = 0;  // bytes of m_in known to hold no NUL
    std::string m_out;
};

}  // namespace platform::chromium
