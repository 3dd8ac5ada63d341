#include "chromium/ChromiumPlatform.h"

#include <cctype>
#include <charconv>

#include "Failure.h"
#include "WindowActivation.h"
#include "chromium/DesktopShell.h"
#include "chromium/Driver.h"
#include "chromium/Launcher.h"
#include "chromium/ObjectModel.h"

namespace platform::chromium {

ChromiumPlatform::ChromiumPlatform(Options options) : m_options(std::move(options))
{
    Driver::Settings settings;
    settings.browserPath = m_options.browserPath;
    settings.extraArgs = m_options.extraArgs;
    settings.profileFolder = m_options.profileFolder;
    settings.callTimeout = m_options.callTimeout;
    settings.startTimeout = m_options.startTimeout;
    settings.quiet = m_options.quiet;
    settings.traceMessages = m_options.traceMessages;
    m_driver = std::make_shared<Driver>(std::move(settings));
}

ChromiumPlatform::~ChromiumPlatform() = default;

BrowserIdentity ChromiumPlatform::Identity() const
{
    return {"Chromium", "Chromium", "chrom", 100.0, "100.0", "the Debian package chromium"};
}

std::shared_ptr<ShellWindows> ChromiumPlatform::CreateShellWindows()
{
    if (m_options.startOnCreateShellWindows) {
        try {
            m_driver->ensureStarted("CreateShellWindows");
        } catch (const Failure&) {
            // No browser yet: the collection is empty until an address is opened.
        }
    }
    return std::make_shared<ChromeShellWindows>(m_driver);
}

// Finds the first number of the form digits, dot, digits and reads only its first two parts:
// "Chromium 120.0.6099.71" gives 120.0. A number with no such fraction is passed over, so "Build 7
// of 98.5" gives 98.5. The result is a plain decimal, so "1.10" and "1.1" read alike. Text without
// a match gives 0, which stands for unknown.
double ParseBrowserVersion(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Only the first digit of a run may begin a match; otherwise a rejected "12" would be
        // tried again from its "2".
        if (!std::isdigit(static_cast<unsigned char>(text[i])) || (i > 0 && std::isdigit(static_cast<unsigned char>(text[i - 1]))))
            continue;
        std::size_t j = i;
        while (j < text.size() && std::isdigit(static_cast<unsigned char>(text[j])))
            ++j;
        if (j + 1 >= text.size() || text[j] != '.' || !std::isdigit(static_cast<unsigned char>(text[j + 1])))
            continue;
        std::size_t k = j + 1;
        while (k < text.size() && std::isdigit(static_cast<unsigned char>(text[k])))
            ++k;
        double version = 0;
        // from_chars ignores the locale, so the dot is the decimal point even where the desktop's
        // language uses a comma.
        auto [end, ec] = std::from_chars(text.data() + i, text.data() + k, version);
        return ec == std::errc() ? version : 0.0;
    }
    return 0.0;
}

double ChromiumPlatform::GetBrowserVersion()
{
    // Asks the program file itself by running it with --version, apart from the driver's browser.
    // No program found, or no output from it, also counts as unknown.
    auto program = FindBrowser(m_options.browserPath);
    if (!program)
        return 0.0;
    auto output = RunForOutput(*program, {"--version"}, std::chrono::seconds(10));
    return output ? ParseBrowserVersion(*output) : 0.0;
}

std::string ChromiumPlatform::FindExecutable(const std::string&)
{
    // The program asks which program opens ".html" files: the desktop's default for them.
    return DefaultProgramFor("text/html");
}

void ChromiumPlatform::OpenAddress(const std::string& a_sURL)
{
    m_driver->openAddress(a_sURL);
}

void ChromiumPlatform::OpenAddressIn(const std::string& a_sURL, int a_iProfile)
{
    m_driver->openAddress(a_sURL, a_iProfile);
}

void ChromiumPlatform::ActivateWindowByTitle(const std::string& a_sTitle)
{
    x11::ActivateX11WindowByTitle(a_sTitle);
}

int ChromiumPlatform::NotificationFd() const
{
    return m_driver->notificationFd();
}

void ChromiumPlatform::SetWakeup(std::function<void()> wakeup)
{
    m_driver->setWakeup(std::move(wakeup));
}

void ChromiumPlatform::DispatchPending()
{
    m_driver->dispatchPending();
}

void ChromiumPlatform::StartBrowser()
{
    m_driver->ensureStarted("StartBrowser");
}

bool ChromiumPlatform::BrowserRunning() const
{
    return m_driver->running();
}

std::unique_ptr<BrowserPlatform> CreateChromiumPlatform(Options options)
{
    return std::make_unique<ChromiumPlatform>(std::move(options));
}

}  // namespace platform::chromium
