#pragma once
// A headless Chromium for the tests and the benchmarks, with a profile folder of its own. Its
// protocol traffic is recorded, for the trace a failed test prints (support/ProtocolTrace.h).

#include <string>

#include "chromium/ChromiumPlatform.h"

namespace testsupport {

inline platform::chromium::Options HeadlessOptions(const std::string& profileFolder)
{
    platform::chromium::Options options;
    options.extraArgs = {"--headless=new", "--disable-gpu"};
    options.profileFolder = profileFolder;
    options.traceMessages = 1000;
    return options;
}

}  // namespace testsupport
