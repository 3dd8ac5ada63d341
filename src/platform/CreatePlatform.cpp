#include "platform/CreatePlatform.h"

#include <cstdlib>
#include <string_view>

#include "platform/memory/MemoryPlatform.h"

namespace platform {

std::unique_ptr<BrowserPlatform> CreatePlatform()
{
    const char* model = std::getenv("VANDRIX_BROWSER_MODEL");
    if (model && std::string_view(model) == "memory")
        return memory::CreateMemoryPlatform();
    // The real browser arrives with the Chromium object model; until then, the in-memory one.
    return memory::CreateMemoryPlatform();
}

}  // namespace platform
