#pragma once
// One headless Chromium per test program, started by the first test and shared by all; a
// test server on 127.0.0.1 and 127.0.0.2; helpers to open pages and wait for what the browser
// reports. Every wait has a deadline.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Browser.h"
#include "Failure.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "support/HeadlessChromium.h"
#include "support/ProtocolTrace.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

namespace chromiumtest {

using namespace std::chrono_literals;
using platform::DocumentPtr;
using platform::ElementPtr;
using platform::WebBrowserPtr;
using platform::chromium::ChromiumPlatform;
using platform::chromium::ChromiumTestAccess;

using testsupport::HeadlessOptions;

// Records what a browser object and a document report.
struct BrowserEvents : platform::WebBrowserEvents {
    struct Completion {
        WebBrowserPtr pDisp;
        std::string url;
    };
    std::vector<Completion> completions;
    std::vector<std::pair<int, int>> progress;
    std::vector<std::string> statusTexts;
    void DocumentComplete(const WebBrowserPtr& pDisp, const std::string& URL) override { completions.push_back({pDisp, URL}); }
    void ProgressChange(std::int32_t p, std::int32_t max) override { progress.emplace_back(p, max); }
    void StatusTextChange(const std::string& text) override { statusTexts.push_back(text); }
};

// Keeps the kinds of notification in order of arrival, with the elements they carried in separate
// lists. It is passed by reference to listen, so it has to outlive the subscription.
struct DocumentEvents : platform::HTMLDocumentEvents {
    std::vector<std::string> seen;
    // What the two click handlers return; a test that wants another answer sets it before the
    // event arrives.
    bool clickAnswer = true;
    bool dblclickAnswer = false;
    void onactivate() override { seen.push_back("activate"); }
    bool onclick() override
    {
        seen.push_back("click");
        return clickAnswer;
    }
    bool ondblclick() override
    {
        seen.push_back("dblclick");
        return dblclickAnswer;
    }
    void onfocusin() override { seen.push_back("focusin"); }
    void onpropertychange(const platform::PropertyChange& change) override
    {
        // The kind is recorded even when the change names no element, so `changed` can be shorter
        // than the number of "propertychange" entries.
        seen.push_back("propertychange");
        if (change.element)
            changed.push_back(change.element);
    }
    std::vector<platform::ElementPtr> changed;  // the elements the changes named, in order
    void onreadystatechange() override { seen.push_back("readystatechange"); }
    void onfieldsadded(const std::vector<platform::ElementPtr>& fields) override
    {
        seen.push_back("fieldsadded");
        added.push_back(fields);
    }
    std::vector<std::vector<platform::ElementPtr>> added;  // each notification's fields
    // Compares whole names: with "click", "dblclick", "click" seen, count("click") is 2.
    int count(const std::string& kind) const { return static_cast<int>(std::count(seen.begin(), seen.end(), kind)); }
};

class BrowserTest : public ::testing::Test {
public:
    static void SetUpTestSuite() { StartSuite({}); }
    // Starts the suite's server and browser; `adjust`, when given, changes the headless
    // browser's options first.
    static void StartSuite(const std::function<void(platform::chromium::Options&)>& adjust)
    {
        // The order matters: the options need the profile's path, the platform needs the options,
        // and the window list comes from the platform.
        s_server = std::make_unique<testsupport::TestHttpServer>();
        s_profile = std::make_unique<testsupport::TempDir>();
        auto options = HeadlessOptions(s_profile->path());
        if (adjust)
            adjust(options);
        s_platform = std::make_unique<ChromiumPlatform>(options);
        s_shell = s_platform->CreateShellWindows();
    }
    static void TearDownTestSuite()
    {
        // Released in the reverse order of creation, so the platform is gone before the profile
        // directory and the server it was using.
        s_shell.reset();
        s_platform.reset();
        s_profile.reset();
        s_server.reset();
    }

protected:
    void SetUp() override { m_traceSince = ChromiumTestAccess(platform()).ProtocolMessagesForTests(); }
    void TearDown() override
    {
        testsupport::PrintTraceIfFailed(platform(), m_traceSince);
        // Each test leaves only the windows it found.
        for (auto hwnd : m_opened)
            try {
                ChromiumTestAccess(platform()).CloseWindowForTests(hwnd);
            } catch (const Failure&) {
            }
        m_opened.clear();
    }

    static ChromiumPlatform& platform() { return *s_platform; }
    static testsupport::TestHttpServer& server() { return *s_server; }
    static platform::ShellWindows& shell() { return *s_shell; }

    bool pump(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 10s)
    {
        return ChromiumTestAccess(platform()).PumpUntil(condition, timeout);
    }

    // Opens the address in a new window and waits until its document is complete.
    WebBrowserPtr open(const std::string& url)
    {
        std::set<std::int32_t> before;
        for (auto& w : shell().windows())
            before.insert(w->HWND());
        platform().OpenAddress(url);
        // The new window that shows the address: a browser started for this opening may show
        // a window of its own too (its start page), late when the machine is busy.
        WebBrowserPtr found;
        pump(testsupport::Answering([&] {
            for (auto& w : shell().windows())
                if (!before.count(w->HWND()) && (!found || w->LocationURL() == url))
                    found = w;
            return found && found->LocationURL() == url;
        }));
        if (!found)
            throw std::runtime_error("no window opened for " + url);
        m_opened.push_back(found->HWND());
        waitComplete(found, url);
        return found;
    }

    // Waits until the window shows `url` (when given) with its document complete and its load
    // over (what the test does next is not mixed up with the end of this load).
    void waitComplete(const WebBrowserPtr& browser, const std::string& url = "")
    {
        bool ok = pump(testsupport::Answering([&] {
            if (!url.empty() && browser->LocationURL() != url)
                return false;
            auto doc = browser->Document();
            return doc && doc->readyState() == "complete" && !browser->Busy();
        }));
        if (!ok) {
            // What the window showed, to tell a page never hooked from one still loading.
            std::string seen;
            try {
                seen = browser->LocationURL();
                auto doc = browser->Document();
                seen += doc ? ", ready state " + doc->readyState() : ", no document";
            } catch (const std::exception& e) {
                seen += std::string(", ") + e.what();
            }
            throw std::runtime_error("the page did not complete: " + url + " (seen: " + seen + ")");
        }
    }

    // A page-world expression's value.
    nlohmann::json eval(const WebBrowserPtr& browser, const std::string& expression)
    {
        // The result arrives as JSON text, and parsing it lets a test compare directly with a
        // string, number, boolean or array.
        return nlohmann::json::parse(ChromiumTestAccess(platform()).EvaluateForTests(browser->HWND(), expression));
    }

    // Gives the first match in the order of the collection, so for a radio group it is the first
    // button. The result is null when no name matches, and the comparison of names is
    // case-sensitive.
    ElementPtr byName(const DocumentPtr& doc, const std::string& tag, const std::string& name)
    {
        for (auto& e : doc->all()->tags(tag))
            if (e->name() == name)
                return e;
        return nullptr;
    }

    std::vector<std::int32_t> m_opened;
    std::uint64_t m_traceSince = 0;  // the suite's browser's messages before the test

    static inline std::unique_ptr<testsupport::TestHttpServer> s_server;
    static inline std::unique_ptr<testsupport::TempDir> s_profile;
    static inline std::unique_ptr<ChromiumPlatform> s_platform;
    static inline std::shared_ptr<platform::ShellWindows> s_shell;
};

}  // namespace chromiumtest
