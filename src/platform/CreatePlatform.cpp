/*
 * Picks the browser backend at run time: the in-memory one when VANDRIX_BROWSER_MODEL is exactly
 * "memory", Chromium when it is unset or different.
 */
#include "platform/CreatePlatform.h"

#include <cstdlib>
#include <string_view>

#include "platform/chromium/ChromiumPlatform.h"
#include "platform/memory/MemoryPlatform.h"

namespace platform {

std::unique_ptr<BrowserPlatform> CreatePlatform()
{
    const char* model = std::getenv("VANDRIX_BROWSER_MODEL");
    if (model && std::string_view(model) == "memory")
        return memory::CreateMemoryPlatform();
    return chromium::CreateChromiumPlatform();
}

}  // namespace platform
