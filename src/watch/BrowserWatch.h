#pragma once
// The main window's side of browser watching: the window collection SW, the browser holders
// IEHolder, and the handlers of their events (fill, capture, active page).

#include <memory>

#include "Browser.h"
#include "WatchHost.h"

namespace watch {
class IEHolder;
}

namespace watch {

class BrowserWatch {
public:
    BrowserWatch(WatchHost& host, platform::BrowserPlatform& browser);
    ~BrowserWatch();
    BrowserWatch(const BrowserWatch&) = delete;
    BrowserWatch& operator=(const BrowserWatch&) = delete;

    void CreateShellWindows();  // start-up: SW, and its two events
    void ResetIEs();            // bring the holders in line with SW
    void RefreshAll();          // every window of SW reloads; a window that fails is passed over
    // The active page boxes show their page again (the bar's profile has changed: whether the
    // title names the page's profile changes with it). Open pages stay as they are.
    void ShowActivePageAgain();

    // The browser holders, element 0 included (it never watches a window).
    std::size_t HolderCount() const;
    const IEHolder& Holder(std::size_t index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace watch
