#pragma once
// The benchmarks' way to a page the watchers have hooked: the window that shows it.

#include <chrono>
#include <cstdint>
#include <string>

#include "BrowserWatch.h"
#include "Failure.h"
#include "IEHolder.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"

namespace watchbench {

// The window of the watched holder that shows `url` with its document hooked, once there is
// one (0 when none comes within the time); `other`: a window left out.
inline std::int32_t WatchedWindow(watch::BrowserWatch& watch, platform::chromium::ChromiumPlatform& browser,
                                  const std::string& url, std::chrono::milliseconds timeout, std::int32_t other = 0)
{
    std::int32_t hwnd = 0;
    platform::chromium::ChromiumTestAccess(browser).PumpUntil([&] {
        for (std::size_t i = 1; i < watch.HolderCount() && !hwnd; ++i) {
            const auto& ie = watch.Holder(i).InternetExplorer();
            try {
                if (ie && ie->HWND() != 0 && ie->HWND() != other && ie->LocationURL() == url &&
                    watch.Holder(i).HTMLHolderCount() > 1)
                    hwnd = ie->HWND();
            } catch (const Failure&) {
            }
        }
        return hwnd != 0;
    },
                                                              timeout);
    return hwnd;
}

}  // namespace watchbench
