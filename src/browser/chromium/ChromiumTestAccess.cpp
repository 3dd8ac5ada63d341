#include "chromium/ChromiumTestAccess.h"

#include <cctype>

#include "Failure.h"
#include "chromium/Driver.h"
#include "chromium/ObjectModel.h"

namespace platform::chromium {

// Keeps a reference into the platform and owns nothing, so the access object must not outlive the
// platform.
ChromiumTestAccess::ChromiumTestAccess(ChromiumPlatform& platform) : m_driver(*platform.m_driver) {}

namespace {

SessionState& PageSession(Driver& engine, std::int32_t hwnd, const char* member)
{
    // Events already in the pipe are handled first, so the lookup knows of a tab that has just
    // opened or closed.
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
    // Parsing without exceptions yields a discarded value for bad text, which becomes an
    // InvalidCall failure; empty text counts as an empty object.
    Json params = Json::parse(text.empty() ? "{}" : text, nullptr, false);
    if (params.is_discarded())
        Fail(member, "the parameters are not JSON", Failure::InvalidCall);
    return params;
}

// The value of a page-world expression in the session's root frame, as JSON text.
std::string EvaluateIn(Driver& engine, SessionState& session, const std::string& expression, const char* member)
{
    Json r = engine.sessionCall(session, "Runtime.evaluate",
                                {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}}, member, true);
    if (r.contains("exceptionDetails"))
        Fail(member, r["exceptionDetails"].value("text", std::string("exception")) + " " +
                         r["exceptionDetails"].value("exception", Json::object()).value("description", std::string()));
    return r["result"].contains("value") ? r["result"]["value"].dump() : "null";
}

// A selector's parts ("a >>> b"): each part is looked for in the shadow root of the element the
// part before it found, in the document of the frame it found, or else under it.
Json Parts(const std::string& selector)
{
    Json parts = Json::array();
    for (std::size_t from = 0;;) {
        const auto at = selector.find(" >>> ", from);
        parts.push_back(selector.substr(from, at == std::string::npos ? std::string::npos : at - from));
        if (at == std::string::npos)
            return parts;
        from = at + 5;
    }
}

// The element the parts name from the session's root document, by reference: its objectId,
// or, when the parts go on in a frame of another site, the number of parts before it.
Json Walk(Driver& engine, SessionState& session, const Json& parts, const char* member)
{
    static const std::string walk = R"((parts) => {
      let e = document;
      for (let i = 0; i < parts.length; ++i) {
        if (e instanceof HTMLIFrameElement || e instanceof HTMLFrameElement) {
          if (!e.contentDocument) return i;
          e = e.contentDocument;
        }
        e = e && (e.shadowRoot || e).querySelector(parts[i]);
      }
      return e;
    })";
    Json r = engine.sessionCall(session, "Runtime.evaluate", {{"expression", "(" + walk + ")(" + parts.dump() + ")"}},
                                member, true);
    const Json& result = r["result"];
    if (result.value("type", "") == "number")
        return result["value"];
    if (!result.contains("objectId"))
        Fail(member, "no element matches " + parts.dump());
    return result["objectId"];
}

// The session of the frame of another site whose element is `objectId`.
SessionState& FrameSession(Driver& engine, TabState& tab, SessionState& session, const std::string& objectId,
                           const char* member)
{
    Json node = engine.sessionCall(session, "DOM.describeNode", {{"objectId", objectId}}, member, true);
    const std::string frameId = node["node"].value("frameId", "");
    auto it = tab.frames.find(frameId);
    auto document = it == tab.frames.end() ? nullptr : it->second.document.lock();
    if (!document || document->session().isPage || document->session().targetId != frameId)
        Fail(member, "the element is no frame of another site");
    return document->session();
}

// Where the element the parts name is in the session's root frame (scrolled into view first):
// its centre, or with `origin` its content box's corner, through the frames around it.
std::pair<double, double> Locate(Driver& engine, TabState& tab, SessionState& session, const Json& parts,
                                 bool origin, const char* member)
{
    static const std::string where = R"(function (origin) {
      const view = this.ownerDocument.defaultView;
      if (!origin) this.scrollIntoView({block: 'center', inline: 'center'});
      const r = this.getBoundingClientRect(), cs = view.getComputedStyle(this);
      let x = origin ? r.left + this.clientLeft + parseFloat(cs.paddingLeft) : r.left + r.width / 2;
      let y = origin ? r.top + this.clientTop + parseFloat(cs.paddingTop) : r.top + r.height / 2;
      for (let w = view; w !== w.top; w = w.parent) {
        let f = null;
        try { f = w.frameElement; } catch (e) {}
        if (!f) break;
        const fr = f.getBoundingClientRect(), fs = w.parent.getComputedStyle(f);
        x += fr.left + f.clientLeft + parseFloat(fs.paddingLeft);
        y += fr.top + f.clientTop + parseFloat(fs.paddingTop);
      }
      return [x, y];
    })";
    const auto at = [&](const std::string& objectId, bool corner) {
        Json r = engine.sessionCall(session, "Runtime.callFunctionOn",
                                    {{"objectId", objectId}, {"functionDeclaration", where}, {"arguments", Json::array({{{"value", corner}}})}, {"returnByValue", true}},
                                    member, true);
        engine.postRaw(session, "Runtime.releaseObject", {{"objectId", objectId}});
        const Json& point = r["result"]["value"];
        if (!point.is_array() || point.size() != 2)
            Fail(member, "the element has no place");
        return std::pair{point[0].get<double>(), point[1].get<double>()};
    };
    const Json found = Walk(engine, session, parts, member);
    if (found.is_string())
        return at(found.get<std::string>(), origin);
    // The parts go on inside a frame of another site: there, in its own session, then offset by
    // where the frame is (taken last: finding the element may have scrolled this document).
    const auto before = found.get<std::size_t>();
    const Json frame = Walk(engine, session, Json(parts.begin(), parts.begin() + before), member);
    if (!frame.is_string())
        Fail(member, "no frame matches " + parts.dump());
    SessionState& inner = FrameSession(engine, tab, session, frame.get<std::string>(), member);
    const auto [x, y] = Locate(engine, tab, inner, Json(parts.begin() + before, parts.end()), origin, member);
    const auto [left, top] = at(frame.get<std::string>(), true);
    return {left + x, top + y};
}

}  // namespace

std::string ChromiumTestAccess::CallForTests(std::int32_t hwnd, const std::string& method, const std::string& paramsJson)
{
    const char* member = "CallForTests";
    auto& session = PageSession(m_driver, hwnd, member);
    // The final true marks the call as raw: the checks for an open dialog and for a page that
    // recently timed out are skipped, which is how a dialog can be answered from here.
    return m_driver.sessionCall(session, method, ParseParams(paramsJson, member), member, true).dump();
}

void ChromiumTestAccess::PostForTests(std::int32_t hwnd, const std::string& method, const std::string& paramsJson)
{
    const char* member = "PostForTests";
    // No answer handler is registered, so a protocol error in the answer goes unreported.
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
    return EvaluateIn(m_driver, PageSession(m_driver, hwnd, member), expression, member);
}

std::string ChromiumTestAccess::EvaluateInFrameForTests(std::int32_t hwnd, const std::string& frame,
                                                        const std::string& expression)
{
    const char* member = "EvaluateInFrameForTests";
    SessionState* session = &PageSession(m_driver, hwnd, member);
    auto tab = m_driver.tabByHwnd(hwnd);
    Json parts = Parts(frame);
    const auto enter = [&](const Json& frameElement) {
        if (!frameElement.is_string())
            Fail(member, "no frame matches " + frame);
        SessionState& outer = *session;
        session = &FrameSession(m_driver, *tab, outer, frameElement.get<std::string>(), member);
        m_driver.postRaw(outer, "Runtime.releaseObject", {{"objectId", frameElement}});
    };
    for (;;) {
        const Json found = Walk(m_driver, *session, parts, member);
        if (found.is_string()) {
            enter(found);
            return EvaluateIn(m_driver, *session, expression, member);
        }
        // A frame of another site on the way: its own session goes on with the parts after it.
        const auto before = found.get<std::size_t>();
        enter(Walk(m_driver, *session, Json(parts.begin(), parts.begin() + before), member));
        parts = Json(parts.begin() + before, parts.end());
    }
}

void ChromiumTestAccess::ClickForTests(std::int32_t hwnd, const std::string& selector, int clickCount)
{
    const char* member = "ClickForTests";
    auto& page = PageSession(m_driver, hwnd, member);
    const auto [x, y] = Locate(m_driver, *m_driver.tabByHwnd(hwnd), page, Parts(selector), false, member);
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

void ChromiumTestAccess::WheelForTests(std::int32_t hwnd, double deltaY)
{
    const char* member = "WheelForTests";
    auto& session = FrontSession(m_driver, hwnd, member);
    const Json at = {{"x", 200}, {"y", 200}};
    m_driver.sessionCall(session, "Input.dispatchMouseEvent", {{"type", "mouseMoved"}, {"x", at["x"]}, {"y", at["y"]}}, member, true);
    m_driver.sessionCall(session, "Input.dispatchMouseEvent",
                         {{"type", "mouseWheel"}, {"x", at["x"]}, {"y", at["y"]}, {"deltaX", 0}, {"deltaY", deltaY}}, member,
                         true);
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
        // For "a" this gives the text "a", the code KeyA and the key code 65; for "5" the code
        // stays "5" and the key code is 53.
        const char c = key[0];
        down["text"] = key;
        down["code"] = std::isalpha(static_cast<unsigned char>(c)) ? std::string("Key") + static_cast<char>(std::toupper(c)) : key;
        down["windowsVirtualKeyCode"] = std::toupper(static_cast<unsigned char>(c));
    } else {
        Fail(member, "unknown key " + key, Failure::InvalidCall);
    }
    auto& session = FrontSession(m_driver, hwnd, member);
    m_driver.sessionCall(session, "Input.dispatchKeyEvent", down, member, true);
    // The release repeats the press without its text, because the character was already entered by
    // keyDown.
    Json up = down;
    up["type"] = "keyUp";
    up.erase("text");
    m_driver.sessionCall(session, "Input.dispatchKeyEvent", up, member, true);
}

bool ChromiumTestAccess::PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    // The driver dispatches before it tests the condition, so even a zero timeout handles once
    // what has arrived.
    return m_driver.pumpUntil(condition, timeout);
}

bool ChromiumTestAccess::IdleForTests() const
{
    return m_driver.idle();
}

void ChromiumTestAccess::CloseWindowForTests(std::int32_t hwnd)
{
    // An unknown handle, or a browser that is not running, is passed over quietly here instead of
    // failing.
    m_driver.closeWindow(hwnd);
}

namespace {

// Sets a switch of the hook in every document of the window's page.
void SetHookSwitch(Driver& driver, std::int32_t hwnd, const std::string& name, bool on, const char* member)
{
    auto& session = PageSession(driver, hwnd, member);
    for (const auto& [contextId, document] : session.documents)
        driver.sessionCall(session, "Runtime.evaluate",
                           {{"expression", "__vx." + name + " = " + (on ? "true" : "false")}, {"contextId", contextId}},
                           member);
}

}  // namespace

void ChromiumTestAccess::SetVisibilityRuleForTests(std::int32_t hwnd, bool on)
{
    SetHookSwitch(m_driver, hwnd, "seeRule", on, "SetVisibilityRuleForTests");
}

void ChromiumTestAccess::SetSubmitTellingForTests(std::int32_t hwnd, bool on)
{
    SetHookSwitch(m_driver, hwnd, "tellSubmits", on, "SetSubmitTellingForTests");
}

void ChromiumTestAccess::KillBrowserForTests()
{
    m_driver.killBrowser();
}

int ChromiumTestAccess::BrowserPid() const
{
    return m_driver.pid();
}

void ChromiumTestAccess::OnBindingCalledForTests(
    std::function<void(const std::string& name, const std::string& payload)> tap)
{
    m_driver.setBindingTap(std::move(tap));
}

std::uint64_t ChromiumTestAccess::ProtocolMessagesForTests() const
{
    return m_driver.trace() ? m_driver.trace()->count() : 0;
}

std::string ChromiumTestAccess::ProtocolTraceForTests(std::size_t most, std::uint64_t since) const
{
    return m_driver.trace() ? m_driver.trace()->text(most, since) : std::string();
}

LiveObjects ChromiumTestAccess::LiveObjectsForTests() const
{
    return m_driver.liveObjects();
}

}  // namespace platform::chromium
