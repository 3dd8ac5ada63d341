#pragma once
// A headless Chromium for the tests and the benchmarks, with a profile folder of its own.

#include <string>

#include "chromium/ChromiumPlatform.h"

namespace testsupport {

inline platform::chromium::Options HeadlessOptions(const std::string& profileFolder)
{
    platform::chromium::Options options;
    options.extraArgs = {"--headless=new", "--disable-gpu"};
    options.profileFolder = profileFolder;
    return options;
}

}  // namespace testsupport
