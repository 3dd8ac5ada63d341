#include "chromium/ChromiumTestAccess.h"

#include <cctype>

#include "Failure.h"
#include "chromium/Driver.h"

namespace platform::chromium {

ChromiumTestAccess::ChromiumTestAccess(ChromiumPlatform& platform) : m_driver(*platform.m_driver) {}

namespace {

SessionState& PageSession(Driver& engine, std::int32_t hwnd, const char* member)
{
    engine.drain();
    auto tab = engine.tabByHwnd(hwnd);
    if (!tab || !tab->page)
        Fail(member, "no such window");
    return *tab->page;
}

// The session of a window the user acts in: its tab is in front of its window (input sent to
// a tab behind another is never answered), as it is for a person clicking or typing there.
SessionState& FrontSession(Driver& engine, std::int32_t hwnd, const char* member)
{
    auto& session = PageSession(engine, hwnd, member);
    engine.browserCall("Target.activateTarget", {{"targetId", session.targetId}}, member);
    return session;
}

Json ParseParams(const std::string& text, const char* member)
{
    Json params = Json::parse(text.empty() ? "{}" : text, nullptr, false);
    if (params.is_discarded())
        Fail(member, "the parameters are not JSON", Failure::InvalidCall);
    return params;
}

}  // namespace

std::string ChromiumTestAccess::CallForTests(std::int32_t hwnd, const std::string& method, const std::string& paramsJson)
{
    const char* member = "CallForTests";
    auto& session = PageSession(m_driver, hwnd, member);
    return m_driver.sessionCall(session, method, ParseParams(paramsJson, member), member, true).dump();
}

void ChromiumTestAccess::PostForTests(std::int32_t hwnd, const std::string& method, const std::string& paramsJson)
{
    const char* member = "PostForTests";
    m_driver.postRaw(PageSession(m_driver, hwnd, member), method, ParseParams(paramsJson, member));
}

std::string ChromiumTestAccess::CallBrowserForTests(const std::string& method, const std::string& paramsJson)
{
    const char* member = "CallBrowserForTests";
    return m_driver.browserCall(method, ParseParams(paramsJson, member), member).dump();
}

std::string ChromiumTestAccess::EvaluateForTests(std::int32_t hwnd, const std::string& expression)
{
    const char* member = "EvaluateForTests";
    auto& session = PageSession(m_driver, hwnd, member);
    Json r = m_driver.sessionCall(session, "Runtime.evaluate",
                                  {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}, member, true);
    if (r.contains("exceptionDetails"))
        Fail(member, r["exceptionDetails"].value("text", std::string("exception")) + " " +
                         r["exceptionDetails"].value("exception", Json::object()).value("description", std::string()));
    return r["result"].contains("value") ? r["result"]["value"].dump() : "null";
}

void ChromiumTestAccess::ClickForTests(std::int32_t hwnd, const std::string& selector, int clickCount)
{
    const char* member = "ClickForTests";
    std::string where = EvaluateForTests(
        hwnd, "(() => { let e = document; for (const part of " + Json(selector).dump() + ".split(' >>> '))"
                                                                                         " e = e && (e.shadowRoot || e).querySelector(part); if (!e) return null;"
                                                                                         " e.scrollIntoView({block: 'center', inline: 'center'});"
                                                                                         " const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()");
    Json point = Json::parse(where);
    if (!point.is_array())
        Fail(member, "no element matches " + selector);
    const double x = point[0].get<double>(), y = point[1].get<double>();
    auto& session = FrontSession(m_driver, hwnd, member);
    m_driver.sessionCall(session, "Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", x}, {"y", y}}, member, true);
    for (int k = 1; k <= clickCount; ++k) {
        Json press = {{"x", x}, {"y", y}, {"button", "left"}, {"buttons", 1}, {"clickCount", k}};
        press["type"] = "mousePressed";
        m_driver.sessionCall(session, "Input.dispatchMouseEvent", press, member, true);
        press["type"] = "mouseReleased";
        press["buttons"] = 0;
        // The release may open a dialog box, which holds its answer back until it closes.
        if (k == clickCount)
            m_driver.postRaw(session, "Input.dispatchMouseEvent", press);
        else
            m_driver.sessionCall(session, "Input.dispatchMouseEvent", press, member, true);
    }
}

void ChromiumTestAccess::InsertTextForTests(std::int32_t hwnd, const std::string& text)
{
    const char* member = "InsertTextForTests";
    m_driver.sessionCall(FrontSession(m_driver, hwnd, member), "Input.insertText", {{"text", text}}, member, true);
}

void ChromiumTestAccess::PressKeyForTests(std::int32_t hwnd, const std::string& key)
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
    auto& session = FrontSession(m_driver, hwnd, member);
    m_driver.sessionCall(session, "Input.dispatchKeyEvent", down, member, true);
    Json up = down;
    up["type"] = "keyUp";
    up.erase("text");
    m_driver.sessionCall(session, "Input.dispatchKeyEvent", up, member, true);
}

bool ChromiumTestAccess::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    return m_driver.pumpUntil(condition, timeout);
}

void ChromiumTestAccess::CloseWindowForTests(std::int32_t hwnd)
{
    m_driver.closeWindow(hwnd);
}

void ChromiumTestAccess::SetVisibilityRuleForTests(std::int32_t hwnd, bool on)
{
    const char* member = "SetVisibilityRuleForTests";
    auto& session = PageSession(m_driver, hwnd, member);
    for (const auto& [contextId, document] : session.documents)
        m_driver.sessionCall(session, "Runtime.evaluate",
                             {{"expression", std::string("__vx.seeRule = ") + (on ? "true" : "false")}, {"contextId", contextId}},
                             member);
}

void ChromiumTestAccess::KillBrowserForTests()
{
    m_driver.killBrowser();
}

int ChromiumTestAccess::BrowserPid() const
{
    return m_driver.pid();
}

}  // namespace platform::chromium
