#pragma once
// How many protocol messages a failed test prints (support/ProtocolTrace.h).

#include <cstddef>
#include <cstdlib>
#include <string>

namespace testsupport {

// The most messages a failed test prints: enough to see the calls and events that led to it.
inline constexpr std::size_t kTracePrinted = 300;

// kTracePrinted, or VANDRIX_TRACE_MESSAGES when set: to see further back, past a test's own
// polling (the browsers of the tests then keep as many).
inline std::size_t TracePrinted()
{
    const char* wanted = std::getenv("VANDRIX_TRACE_MESSAGES");
    return wanted && *wanted ? std::stoul(wanted) : kTracePrinted;
}

}  // namespace testsupport
