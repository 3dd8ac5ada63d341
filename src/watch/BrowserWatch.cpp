// Placeholder until the watchers land: keeps the collection and does nothing else.
#include "watch/BrowserWatch.h"

namespace watch {

struct BrowserWatch::Impl {
    WatchHost& host;
    platform::BrowserPlatform& browser;
    std::shared_ptr<platform::ShellWindows> SW;
};

BrowserWatch::BrowserWatch(WatchHost& host, platform::BrowserPlatform& browser)
    : m(std::make_unique<Impl>(Impl{host, browser, nullptr})) {}
BrowserWatch::~BrowserWatch() = default;
void BrowserWatch::CreateShellWindows() { m->SW = m->browser.CreateShellWindows(); }
void BrowserWatch::ResetIEs() {}
void BrowserWatch::RefreshAll() {}

}  // namespace watch
