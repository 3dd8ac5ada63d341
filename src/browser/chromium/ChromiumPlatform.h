#pragma once
// The object model answered by a real Chromium, driven over its debugging pipe.
//
// The browser is started on demand (CreateShellWindows, OpenAddress) with its own profile
// folder and lives as long as the platform object holds the pipe. Every call waits at most
// Options::callTimeout for its answer. Notifications are delivered only from
// DispatchPending(); NotificationFd() stays the same descriptor for the platform's life, also
// when the browser is restarted.
//
// Test helpers (also used by end-to-end tests of the watchers):
//   CallForTests(hwnd, method, paramsJson)  a raw protocol call on the window's page session,
//                                          answering the result as JSON text (Input.*, Page.*,
//                                          Page.handleJavaScriptDialog while a dialog is open);
//   EvaluateForTests(hwnd, expression)     the value of a page-world expression, as JSON text;
//   ClickForTests(hwnd, selector, count)   a real mouse click (count 2: a double click) on the
//                                          centre of the first element matching the selector
//                                          ("host >>> field" looks in the host's shadow root);
//   InsertTextForTests(hwnd, text)         text typed into the focused field;
//   PressKeyForTests(hwnd, key)            "Tab", "Enter", "Backspace" or a single character;
//   PumpUntil(condition, timeout)          runs DispatchPending and waits for the pipe until
//                                          the condition holds (true) or the time is up (false);
//   CloseWindowForTests(hwnd)              closes the window (tab) as the user would;
//   KillBrowserForTests(), BrowserPid()    the browser killed at once / its process id.
// Each throws Failure when the call fails, like any member.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Browser.h"

namespace platform::chromium {

class Engine;

inline constexpr std::chrono::milliseconds kCallTimeout{5000};

struct Options {
    std::string browserPath;             // replaces $VANDRIX_BROWSER and the search on $PATH
    std::vector<std::string> extraArgs;  // after the words of $VANDRIX_BROWSER_ARGS
    std::string profileFolder;           // replaces "$XDG_DATA_HOME/Vandrix Browser"
    std::chrono::milliseconds callTimeout = kCallTimeout;
    std::chrono::milliseconds startTimeout{30000};  // the browser's first answer
    bool startOnCreateShellWindows = true;          // the user's browser comes up with the program
    bool quiet = true;                              // the browser's own output to /dev/null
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
    void ActivateWindowByTitle(const std::string& a_sTitle) override;
    int NotificationFd() const override;
    void SetWakeup(std::function<void()> wakeup) override;
    void DispatchPending() override;

    // Starts the browser when it does not run (throws Failure when it cannot).
    void StartBrowser();
    bool BrowserRunning() const;

    std::string CallForTests(std::int32_t hwnd, const std::string& method, const std::string& paramsJson = "{}");
    std::string EvaluateForTests(std::int32_t hwnd, const std::string& expression);
    void ClickForTests(std::int32_t hwnd, const std::string& selector, int clickCount = 1);
    void InsertTextForTests(std::int32_t hwnd, const std::string& text);
    void PressKeyForTests(std::int32_t hwnd, const std::string& key);
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
    void CloseWindowForTests(std::int32_t hwnd);
    void KillBrowserForTests();
    int BrowserPid() const;

private:
    Options m_options;
    std::shared_ptr<Engine> m_engine;
};

std::unique_ptr<BrowserPlatform> CreateChromiumPlatform(Options options = {});

// "Chromium 156.0.8078.149 built on ..." -> 156.0; 0 when no version is found.
double ParseBrowserVersion(const std::string& versionOutput);

}  // namespace platform::chromium
