#pragma once
#include <memory>

#include "Browser.h"

namespace platform {

// The object model the program runs on, chosen at start-up: $VANDRIX_BROWSER_MODEL "memory"
// gives the in-memory model with no windows open; anything else the real browser.
std::unique_ptr<BrowserPlatform> CreatePlatform();

}  // namespace platform
