#pragma once
// What tests (and benchmarks) may do with a ChromiumPlatform beyond the object model; the
// end-to-end tests of the watchers use it as well:
//   CallForTests(hwnd, method, paramsJson)  a raw protocol call on the window's page session,
//                                          answering the result as JSON text (Input.*, Page.*,
//                                          Page.handleJavaScriptDialog while a dialog is open);
//   PostForTests(hwnd, method, paramsJson)  the same call sent without waiting for its answer;
//   CallBrowserForTests(method, paramsJson) a raw protocol call to the browser itself;
//   EvaluateForTests(hwnd, expression)     the value of a page-world expression, as JSON text;
//   EvaluateInFrameForTests(hwnd, frame, expression)  the same in the document of the frame of
//                                          another site that the selector `frame` names;
//   ClickForTests(hwnd, selector, count)   a real mouse click (count 2: a double click) on the
//                                          centre of the first element matching the selector
//                                          ("host >>> field" looks in the host's shadow root,
//                                          "iframe >>> field" in the frame's document, of
//                                          another site too), sent to the page as a person's;
//                                          it, InsertTextForTests and PressKeyForTests first bring
//                                          the window's tab to the front, as a person's action
//                                          in a tab does;
//   InsertTextForTests(hwnd, text)         text typed into the focused field;
//   WheelForTests(hwnd, deltaY)            a turn of the mouse wheel over the page (at 200, 200)
//                                          (a positive delta scrolls the page down);
//   PressKeyForTests(hwnd, key)            "Tab", "Enter", "Backspace" or a single character;
//   PumpUntil(condition, timeout)          runs DispatchPending and waits for the pipe until
//                                          the condition holds (true) or the time is up (false);
//   IdleForTests()                         whether no notification and no held write waits
//                                          for the event loop;
//   CloseWindowForTests(hwnd)              closes the window (tab) as the user would;
//   SetVisibilityRuleForTests(hwnd, on)    whether the documents of the window's page tell which
//                                          fields a person can see (off: every field but a hidden
//                                          input counts as seen), until they are replaced;
//   SetSubmitTellingForTests(hwnd, on)     whether the documents of the window's page tell the
//                                          program of the forms the user sends (benchmarks time
//                                          what telling costs), until they are replaced;
//   KillBrowserForTests(), BrowserPid()    the browser killed at once / its process id;
//   OnBindingCalledForTests(tap)           runs tap(name, payload) for every binding call of a
//                                          page as the program takes it in (benchmarks time
//                                          the pipe with it);
//   ProtocolMessagesForTests()             how many protocol messages the trace has recorded
//                                          (Options::traceMessages keeps the last of them);
//   ProtocolTraceForTests(most, since)     the last `most` of those kept that came after the
//                                          first `since`, one a line ("" without a trace).
//   LiveObjectsForTests()                  how many documents and elements of the browser are
//                                          alive (held by the program or the model itself).
// Each throws Failure when the call fails, like any member. An access object is a view of
// its platform: ChromiumTestAccess(platform).PumpUntil(...).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "LiveObjects.h"
#include "chromium/ChromiumPlatform.h"

namespace platform::chromium {

class ChromiumTestAccess {
public:
    explicit ChromiumTestAccess(ChromiumPlatform& platform);

    std::string CallForTests(std::int32_t hwnd, const std::string& method, const std::string& paramsJson = "{}");
    void PostForTests(std::int32_t hwnd, const std::string& method, const std::string& paramsJson = "{}");
    std::string CallBrowserForTests(const std::string& method, const std::string& paramsJson = "{}");
    std::string EvaluateForTests(std::int32_t hwnd, const std::string& expression);
    std::string EvaluateInFrameForTests(std::int32_t hwnd, const std::string& frame, const std::string& expression);
    void ClickForTests(std::int32_t hwnd, const std::string& selector, int clickCount = 1);
    void InsertTextForTests(std::int32_t hwnd, const std::string& text);
    void WheelForTests(std::int32_t hwnd, double deltaY);
    void PressKeyForTests(std::int32_t hwnd, const std::string& key);
    bool PumpUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout);
    bool IdleForTests() const;
    void CloseWindowForTests(std::int32_t hwnd);
    void SetVisibilityRuleForTests(std::int32_t hwnd, bool on);
    void SetSubmitTellingForTests(std::int32_t hwnd, bool on);
    void KillBrowserForTests();
    int BrowserPid() const;
    void OnBindingCalledForTests(std::function<void(const std::string& name, const std::string& payload)> tap);
    std::uint64_t ProtocolMessagesForTests() const;
    std::string ProtocolTraceForTests(std::size_t most, std::uint64_t since = 0) const;
    LiveObjects LiveObjectsForTests() const;

private:
    Driver& m_driver;
};

}  // namespace platform::chromium
