#include "platform/CreatePlatform.h"

#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

// Stands in until the real object models are wired in: a shell with no windows.
class EmptyShellWindows final : public ShellWindows {
public:
    std::vector<WebBrowserPtr> windows() override { return {}; }
    Subscription listen(ShellWindowsEvents&) override { return Subscription([] {}); }
};

class EmptyPlatform final : public BrowserPlatform {
public:
    BrowserIdentity Identity() const override
    {
        return {"Microsoft Internet Explorer", "Internet Explorer", "iexplor", 5.0, "5.0"};
    }
    std::shared_ptr<ShellWindows> CreateShellWindows() override { return std::make_shared<EmptyShellWindows>(); }
    double GetBrowserVersion() override { return 6.0; }
    std::string FindExecutable(const std::string&) override { return "C:\\Program Files\\Internet Explorer\\iexplore.exe"; }
    void OpenAddress(const std::string&) override {}
    void ActivateWindowByTitle(const std::string&) override {}
    int NotificationFd() const override { return -1; }
    void SetWakeup(std::function<void()>) override {}
    void DispatchPending() override {}
};

}  // namespace

std::unique_ptr<BrowserPlatform> CreatePlatform()
{
    return std::make_unique<EmptyPlatform>();
}

}  // namespace platform
