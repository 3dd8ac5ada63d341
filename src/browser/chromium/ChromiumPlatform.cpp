#include "chromium/ChromiumPlatform.h"

#include <cctype>
#include <charconv>

#include "chromium/DesktopShell.h"
#include "WindowActivation.h"
#include "chromium/Engine.h"
#include "chromium/Launcher.h"
#include "chromium/ObjectModel.h"
#include "Failure.h"

namespace platform::chromium {

ChromiumPlatform::ChromiumPlatform(Options options) : m_options(std::move(options))
{
    Engine::Settings settings;
    settings.browserPath = m_options.browserPath;
    settings.extraArgs = m_options.extraArgs;
    settings.profileFolder = m_options.profileFolder;
    settings.callTimeout = m_options.callTimeout;
    settings.startTimeout = m_options.startTimeout;
    settings.quiet = m_options.quiet;
    m_engine = std::make_shared<Engine>(std::move(settings));
}

ChromiumPlatform::~ChromiumPlatform() = default;

BrowserIdentity ChromiumPlatform::Identity() const
{
    return {"Chromium", "Chromium", "chrom", 100.0, "100.0"};
}

std::shared_ptr<ShellWindows> ChromiumPlatform::CreateShellWindows()
{
    if (m_options.startOnCreateShellWindows) {
        try {
            m_engine->ensureStarted();
        } catch (const Failure&) {
            // No browser yet: the collection is empty until an address is opened.
        }
    }
    return std::make_shared<ChromeShellWindows>(m_engine);
}

double ParseBrowserVersion(const std::string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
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
        auto [end, ec] = std::from_chars(text.data() + i, text.data() + k, version);
        return ec == std::errc() ? version : 0.0;
    }
    return 0.0;
}

double ChromiumPlatform::GetBrowserVersion()
{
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
    m_engine->openAddress(a_sURL);
}

void ChromiumPlatform::ActivateWindowByTitle(const std::string& a_sTitle)
{
    x11::ActivateX11WindowByTitle(a_sTitle);
}

int ChromiumPlatform::NotificationFd() const
{
    return m_engine->notificationFd();
}

void ChromiumPlatform::SetWakeup(std::function<void()> wakeup)
{
    m_engine->setWakeup(std::move(wakeup));
}

void ChromiumPlatform::DispatchPending()
{
    m_engine->dispatchPending();
}

void ChromiumPlatform::StartBrowser()
{
    m_engine->ensureStarted();
}

bool ChromiumPlatform::BrowserRunning() const
{
    return m_engine->running();
}

// ---------------------------------------------------------------- test helpers

namespace {

SessionState& PageSession(Engine& engine, std::int32_t hwnd, const char* member)
{
    engine.drain();
    auto tab = engine.tabByHwnd(hwnd);
    if (!tab || !tab->page)
        Fail(member, "no such window");
    return *tab->page;
}

Json ParseParams(const std::string& text, const char* member)
{
    Json params = Json::parse(text.empty() ? "{}" : text, nullptr, false);
    if (params.is_discarded())
        Fail(member, "the parameters are not JSON", Failure::InvalidCall);
    return params;
}

}  // namespace

std::string ChromiumPlatform::CallForTests(std::int32_t hwnd, const std::string& method, const std::string& paramsJson)
{
    const char* member = "CallForTests";
    auto& session = PageSession(*m_engine, hwnd, member);
    return m_engine->sessionCall(session, method, ParseParams(paramsJson, member), member, true).dump();
}

std::string ChromiumPlatform::EvaluateForTests(std::int32_t hwnd, const std::string& expression)
{
    const char* member = "EvaluateForTests";
    auto& session = PageSession(*m_engine, hwnd, member);
    Json r = m_engine->sessionCall(session, "Runtime.evaluate",
                                   {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}, member, true);
    if (r.contains("exceptionDetails"))
        Fail(member, r["exceptionDetails"].value("text", std::string("exception")) + " " +
                         r["exceptionDetails"].value("exception", Json::object()).value("description", std::string()));
    return r["result"].contains("value") ? r["result"]["value"].dump() : "null";
}

void ChromiumPlatform::ClickForTests(std::int32_t hwnd, const std::string& selector, int clickCount)
{
    const char* member = "ClickForTests";
    std::string where = EvaluateForTests(
        hwnd, "(() => { let e = document; for (const part of " + Json(selector).dump() + ".split(' >>> '))"
                  " e = e && (e.shadowRoot || e).querySelector(part); if (!e) return null; e.scrollIntoView({block: 'center', inline: 'center'});"
                  " const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    Json point = Json::parse(where);
    if (!point.is_array())
        Fail(member, "no element matches " + selector);
    const double x = point[0].get<double>(), y = point[1].get<double>();
    auto& session = PageSession(*m_engine, hwnd, member);
    m_engine->sessionCall(session, "Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}}, member, true);
    for (int k = 1; k <= clickCount; ++k) {
        Json press = {{"x", x}, {"y", y}, {"button", "left"}, {"buttons", 1}, {"clickCount", k}};
        press["type"] = "mousePressed";
        m_engine->sessionCall(session, "Input.dispatchMouseEvent", press, member, true);
        press["type"] = "mouseReleased";
        press["buttons"] = 0;
        // The release may open a dialog box, which holds its answer back until it closes.
        if (k == clickCount)
            m_engine->postRaw(session, "Input.dispatchMouseEvent", press);
        else
            m_engine->sessionCall(session, "Input.dispatchMouseEvent", press, member, true);
    }
}

void ChromiumPlatform::InsertTextForTests(std::int32_t hwnd, const std::string& text)
{
    const char* member = "InsertTextForTests";
    m_engine->sessionCall(PageSession(*m_engine, hwnd, member), "Input.insertText", {{"text", text}}, member, true);
}

void ChromiumPlatform::PressKeyForTests(std::int32_t hwnd, const std::string& key)
{
    const char* member = "PressKeyForTests";
    Json down = {{"type", "keyDown"}, {"key", key}, {"code", key}};
    if (key == "Tab")
        down["windowsVirtualKeyCode"] = 9;
    else if (key == "Enter") {
        down["windowsVirtualKeyCode"] = 13;
        down["text"] = "\r";
    } else if (key == "Backspace")
        down["windowsVirtualKeyCode"] = 8;
    else if (key.size() == 1) {
        const char c = key[0];
        down["text"] = key;
        down["code"] = std::isalpha(static_cast<unsigned char>(c)) ? std::string("Key") + static_cast<char>(std::toupper(c)) : key;
        down["windowsVirtualKeyCode"] = std::toupper(static_cast<unsigned char>(c));
    } else {
        Fail(member, "unknown key " + key, Failure::InvalidCall);
    }
    auto& session = PageSession(*m_engine, hwnd, member);
    m_engine->sessionCall(session, "Input.dispatchKeyEvent", down, member, true);
    Json up = down;
    up["type"] = "keyUp";
    up.erase("text");
    m_engine->sessionCall(session, "Input.dispatchKeyEvent", up, member, true);
}

bool ChromiumPlatform::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return m_engine->pumpUntil(condition, timeout);
}

void ChromiumPlatform::CloseWindowForTests(std::int32_t hwnd)
{
    m_engine->closeWindow(hwnd);
}

void ChromiumPlatform::KillBrowserForTests()
{
    m_engine->killBrowser();
}

int ChromiumPlatform::BrowserPid() const
{
    return m_engine->pid();
}

std::unique_ptr<BrowserPlatform> CreateChromiumPlatform(Options options)
{
    return std::make_unique<ChromiumPlatform>(std::move(options));
}

}  // namespace platform::chromium
