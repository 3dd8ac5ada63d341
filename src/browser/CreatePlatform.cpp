/*
 * Picks the object model from the environment on each call and passes its ownership to the caller.
 */
#include "CreatePlatform.h"

#include <cstdlib>
#include <string_view>

#include "chromium/ChromiumPlatform.h"
#include "memory/MemoryPlatform.h"

namespace platform {

std::unique_ptr<BrowserPlatform> CreatePlatform()
{
    const char* model = std::getenv("VANDRIX_BROWSER_MODEL");
    // getenv answers null for an unset variable, so the pointer is tested first.
    if (model && std::string_view(model) == "memory")
        return memory::CreateMemoryPlatform();
    return chromium::CreateChromiumPlatform();
}

}  // namespace platform
