#pragma once
// The protocol traffic of a test's browser, printed when the test fails: what the program and
// the browser said to each other up to the failure. The browsers of the tests record it
// (HeadlessOptions); a fixture prints it from its TearDown, a test with a browser of its own
// through a TraceOnFailure beside it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iostream>

#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "support/TraceLength.h"

namespace testsupport {

// The messages the browser exchanged after its first `since`, the last kTracePrinted of them,
// when the running test has failed.
inline void PrintTraceIfFailed(platform::chromium::ChromiumPlatform& browser, std::uint64_t since = 0)
{
    if (!::testing::Test::HasFailure())
        return;
    platform::chromium::ChromiumTestAccess access(browser);
    const std::uint64_t count = access.ProtocolMessagesForTests() - since;
    const std::size_t printed = TracePrinted();
    std::cout << "--- the protocol messages of the failed test: the last "
              << std::min<std::uint64_t>(count, printed) << " of " << count << " ---\n"
              << access.ProtocolTraceForTests(printed, since) << "--- end of the protocol messages ---"
              << std::endl;
}

// Prints the trace of `browser` from now on when the test has failed by the end of its scope;
// declared after the browser, it prints before the browser ends.
class TraceOnFailure {
public:
    explicit TraceOnFailure(platform::chromium::ChromiumPlatform& browser)
        : m_browser(browser), m_since(platform::chromium::ChromiumTestAccess(browser).ProtocolMessagesForTests())
    {
    }
    ~TraceOnFailure() { PrintTraceIfFailed(m_browser, m_since); }
    TraceOnFailure(const TraceOnFailure&) = delete;
    TraceOnFailure& operator=(const TraceOnFailure&) = delete;

private:
    platform::chromium::ChromiumPlatform& m_browser;
    std::uint64_t m_since;
};

}  // namespace testsupport
