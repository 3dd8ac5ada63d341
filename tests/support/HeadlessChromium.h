#pragma once
// A headless Chromium for the tests and the benchmarks, with a profile folder of its own. Its
// protocol traffic is recorded, for the trace a failed test prints (support/ProtocolTrace.h).

#include <algorithm>
#include <chrono>
#include <string>

#include "chromium/ChromiumPlatform.h"
#include "support/TraceLength.h"

namespace testsupport {

// How long the tests' browsers wait for a page's answer. The program waits kCallTimeout and then
// reports the page as not answering; a test judges what the program does, not how fast a loaded
// machine runs it, so its browsers wait long enough for a busy 2-core machine. A test of a page
// that stops answering sets the program's own time-out.
inline constexpr std::chrono::milliseconds kTestCallTimeout{30000};

inline platform::chromium::Options HeadlessOptions(const std::string& profileFolder)
{
    platform::chromium::Options options;
    options.extraArgs = {"--headless=new", "--disable-gpu"};
    options.profileFolder = profileFolder;
    options.traceMessages = std::max<std::size_t>(1000, TracePrinted());
    options.callTimeout = kTestCallTimeout;
    return options;
}

}  // namespace testsupport
