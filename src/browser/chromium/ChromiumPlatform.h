#pragma once
// The object model answered by a real Chromium, driven over its debugging pipe.
//
// The browser is started on demand (CreateShellWindows, OpenAddress) with its own profile
// folder and lives as long as the platform object holds the pipe. Every call waits at most
// Options::callTimeout for its answer. Notifications are delivered only from
// DispatchPending(); NotificationFd() stays the same descriptor for the platform's life, also
// when the browser is restarted.
//
// What tests may do beyond the object model goes through ChromiumTestAccess.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Browser.h"

namespace platform::chromium {

class Driver;

inline constexpr std::chrono::milliseconds kCallTimeout{5000};

struct Options {
    std::string browserPath;             // replaces $VANDRIX_BROWSER and the search on $PATH
    std::vector<std::string> extraArgs;  // after the words of $VANDRIX_BROWSER_ARGS
    std::string profileFolder;           // replaces "$XDG_DATA_HOME/Vandrix Browser"
    std::chrono::milliseconds callTimeout = kCallTimeout;
    std::chrono::milliseconds startTimeout{30000};  // the browser's first answer
    bool startOnCreateShellWindows = true;          // the user's browser comes up with the program
    bool quiet = true;                              // the browser's own output to /dev/null
    // The protocol messages kept for ChromiumTestAccess's trace; 0: none are recorded.
    std::size_t traceMessages = 0;
};

class ChromiumPlatform final : public BrowserPlatform {
public:
    explicit ChromiumPlatform(Options options = {});
    ~ChromiumPlatform() override;

    BrowserIdentity Identity() const override;
    std::shared_ptr<ShellWindows> CreateShellWindows() override;
    double GetBrowserVersion() override;
    std::string FindExecutable(const std::string& a_sFile) override;
    void OpenAddress(const std::string& a_sURL) override;
    void OpenAddressIn(const std::string& a_sURL, int a_iProfile) override;
    void ActivateWindowByTitle(const std::string& a_sTitle) override;
    int NotificationFd() const override;
    void SetWakeup(std::function<void()> wakeup) override;
    void DispatchPending() override;

    // Starts the browser when it does not run (throws Failure when it cannot).
    void StartBrowser();
    bool BrowserRunning() const;

private:
    friend class ChromiumTestAccess;
    Options m_options;
    std::shared_ptr<Driver> m_driver;
};

std::unique_ptr<BrowserPlatform> CreateChromiumPlatform(Options options = {});

// "Chromium 156.0.8078.149 built on ..." -> 156.0; 0 when no version is found.
double ParseBrowserVersion(const std::string& versionOutput);

}  // namespace platform::chromium
