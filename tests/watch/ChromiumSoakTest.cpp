// Many page visits in a row, eight tabs at a time, as a person makes them on a real headless
// Chromium: every visit's typed values and its visit record land. The pages are of each kind
// the form memory serves (a static form, one built by a script, one in steps, one in a frame
// of another site, one in a shadow root), opened in each way a person opens a page (a new
// tab, a link, an address typed in place).
//
//   test_watch_soak                              # 500 visits
//   VANDRIX_SOAK_VISITS=100 test_watch_soak      # another number of visits
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "ChromiumWatchSupport.h"

using namespace std::chrono_literals;
using watchtest::ChromiumTestAccess;
using watchtest::ChromiumWatchTest;
using watchtest::PageValue;

namespace {

enum class Kind { Static,
                  Scripted,
                  Steps,
                  OtherSiteFrame,
                  Shadow };
enum class Way { NewTab,
                 Link,
                 InPlace };

const char* Name(Kind kind)
{
    switch (kind) {
    case Kind::Static:
        return "static";
    case Kind::Scripted:
        return "built by script";
    case Kind::Steps:
        return "steps";
    case Kind::OtherSiteFrame:
        return "frame of another site";
    case Kind::Shadow:
        return "shadow root";
    }
    return "?";
}

const char* Name(Way way)
{
    switch (way) {
    case Way::NewTab:
        return "new tab";
    case Way::Link:
        return "link";
    case Way::InPlace:
        return "in place";
    }
    return "?";
}

constexpr int kTabs = 8;

int VisitCount()
{
    const char* text = std::getenv("VANDRIX_SOAK_VISITS");
    const int n = text ? std::atoi(text) : 0;
    return n > 0 ? n : 500;
}

struct Visit {
    int number = 0;
    Kind kind = Kind::Static;
    Way way = Way::NewTab;       // how it is opened
    std::string page;            // the address the tab shows
    std::string form;            // the address its fields are kept under (the frame's, for a frame)
    std::string frame;           // the selector of the frame the form is in, with " >>> " ("" for none)
    std::string a, b;            // the names of its two fields, each of its own (no value of
                                 // another visit fills them)
    std::string typedA, typedB;  // what the user types into them
};

class Soak : public ChromiumWatchTest {
protected:
    // The visits, each tab going on from visit n to visit n + kTabs; every page links to the
    // next visit of its tab.
    void Plan(int count)
    {
        for (int n = 0; n < count; ++n) {
            Visit v;
            v.number = n;
            v.kind = static_cast<Kind>((n / 3) % 5);
            v.way = n < kTabs ? Way::NewTab : static_cast<Way>(n % 3);
            const std::string path = "/visit" + std::to_string(n) + ".html";
            v.page = server.url(path);
            v.form = v.kind == Kind::OtherSiteFrame ? server.otherSiteUrl("/form" + std::to_string(n) + ".html") : v.page;
            v.frame = v.kind == Kind::OtherSiteFrame ? "#f >>> " : v.kind == Kind::Shadow ? "#host >>> "
                                                                                          : "";
            v.a = "a" + std::to_string(n);
            v.b = "b" + std::to_string(n);
            v.typedA = "Ann " + std::to_string(n);
            v.typedB = "x" + std::to_string(n);
            visits.push_back(v);
        }
        for (const auto& v : visits) {
            const std::string next = v.number + kTabs < count ? "/visit" + std::to_string(v.number + kTabs) + ".html" : "/";
            server.set(v.page.substr(server.origin().size()), Page(v, next));
            if (v.kind == Kind::OtherSiteFrame)
                server.set(v.form.substr(server.otherSiteOrigin().size()),
                           "<title>Entry</title>" + Fields(v));
        }
    }

    static std::string Fields(const Visit& v) { return "<input name=" + v.a + "><input name=" + v.b + ">"; }

    static std::string Page(const Visit& v, const std::string& next)
    {
        std::string body;
        switch (v.kind) {
        case Kind::Static:
            body = "<form>" + Fields(v) + "</form>";
            break;
        case Kind::Scripted:
            body = "<div id=app></div><script>addEventListener('load', () => setTimeout(() => {"
                   " document.getElementById('app').innerHTML = '" +
                   Fields(v) + "'; }, 100));</script>";
            break;
        case Kind::Steps:
            body = "<div id=s1><input name=" + v.a + "><button id=next type=button onclick=\"s1.hidden = true; "
                                                     "s2.hidden = false\">Next</button></div><div id=s2 hidden><input name=" +
                   v.b + "></div>";
            break;
        case Kind::OtherSiteFrame:
            body = "<p>Enter below</p><iframe id=f src='" + v.form + "' style='width:500px;height:200px'></iframe>";
            break;
        case Kind::Shadow:
            body = "<div id=host></div><script>document.getElementById('host').attachShadow({mode: 'open'})"
                   ".innerHTML = '" +
                   Fields(v) + "';</script>";
            break;
        }
        return "<!doctype html><title>Visit " + std::to_string(v.number) + "</title>" + body + "<p><a id=go href='" +
               next + "'>next</a></p>";
    }

    // Whether the page shows the form as a person sees it: loaded, with its fields there.
    bool Shown(std::int32_t hwnd, const Visit& v)
    {
        const std::string ready = "document.readyState === 'complete' && location.href === " +
                                  nlohmann::json(v.page).dump();
        const std::string fields = "!!document.querySelector('[name=" + v.b + "]')";
        try {
            switch (v.kind) {
            case Kind::OtherSiteFrame:
                return Eval(hwnd, ready) == true &&
                       EvalIn(hwnd, "#f", "document.readyState === 'complete' && " + fields) == true;
            case Kind::Shadow:
                return Eval(hwnd, ready + " && !!document.getElementById('host').shadowRoot.querySelector('[name=" + v.b +
                                      "]')") == true;
            default:
                return Eval(hwnd, ready + " && " + fields) == true;
            }
        } catch (const Failure&) {
            return false;  // not there yet
        } catch (const nlohmann::json::exception&) {
            return false;
        }
    }

    // The user's typing: a click into each field, a text typed into the first and keys into
    // the second (a step's Next button between them), then Tab out of the form.
    void TypeInto(std::int32_t hwnd, const Visit& v)
    {
        ChromiumTestAccess access(browser);
        BringToFront(hwnd, v);
        ClickInto(hwnd, v, v.a);
        access.InsertTextForTests(hwnd, v.typedA);
        if (v.kind == Kind::Steps)
            access.ClickForTests(hwnd, "#next");
        ClickInto(hwnd, v, v.b);
        for (const char c : v.typedB)
            access.PressKeyForTests(hwnd, std::string(1, c));
        access.PressKeyForTests(hwnd, "Tab");
    }

    // The user brings the tab to the front and sees its form: a frame of another site is
    // painted there (a click before that goes to the page around it).
    void BringToFront(std::int32_t hwnd, const Visit& v)
    {
        ChromiumTestAccess access(browser);
        const auto target = nlohmann::json::parse(access.CallForTests(hwnd, "Target.getTargetInfo"));
        access.CallBrowserForTests("Target.activateTarget",
                                   nlohmann::json({{"targetId", target["targetInfo"]["targetId"]}}).dump());
        if (v.kind != Kind::OtherSiteFrame)
            return;
        const auto painted = [&] {
            return EvalIn(hwnd, "#f",
                          "new Promise(done => requestAnimationFrame(() => requestAnimationFrame(() => done(true))))") ==
                   true;
        };
        if (!Pump(testsupport::Answering(painted), ms(10000)))
            ADD_FAILURE() << "visit " << v.number << ": the frame is never painted";
    }

    // A click into the field, and the moment a person takes to see the caret in it before
    // typing (text typed sooner goes to where the focus was). A click into a frame of another
    // site that the browser has only just laid out may reach the page around it instead (the
    // page's focus moves to the frame element, the frame hears no mouse event): the person sees
    // no caret and clicks again.
    void ClickInto(std::int32_t hwnd, const Visit& v, const std::string& name)
    {
        const std::string focused = "document.activeElement?.name === '" + name + "'";
        const auto inField = [&] {
            switch (v.kind) {
            case Kind::OtherSiteFrame:
                return EvalIn(hwnd, "#f", focused) == true;
            case Kind::Shadow:
                return Eval(hwnd, "document.getElementById('host').shadowRoot.activeElement?.name === '" + name + "'") ==
                       true;
            default:
                return Eval(hwnd, focused) == true;
            }
        };
        for (int click = 0; click < 3; ++click) {
            ChromiumTestAccess(browser).ClickForTests(hwnd, v.frame + "[name=" + name + "]");
            if (Pump(testsupport::Answering(inField), ms(3000)))
                return;
            ++clicksAgain;
        }
        ADD_FAILURE() << "visit " << v.number << ": three clicks put no caret into " << name;
    }

    bool Landed(const Visit& v)
    {
        return PageValue(data, v.form, v.a) == v.typedA && PageValue(data, v.form, v.b) == v.typedB &&
               MMain::GetTotalVisits(v.page) >= 1;
    }

    std::string WhatLanded(std::int32_t hwnd, const Visit& v)
    {
        std::ostringstream text;
        text << "visit " << v.number << " (" << Name(v.kind) << ", " << Name(v.way) << ", window " << hwnd
             << "): " << v.a << "=" << PageValue(data, v.form, v.a) << " " << v.b << "=" << PageValue(data, v.form, v.b)
             << " visits=" << MMain::GetTotalVisits(v.page) << "; the page shows " << Shows(hwnd, v) << "; the page is " << (Watches(hwnd, v.page) ? "" : "not ")
             << "watched, its form " << (Watches(hwnd, v.form) ? "" : "not ") << "watched";
        return text.str();
    }

    // The fields' values as the page shows them.
    std::string Shows(std::int32_t hwnd, const Visit& v)
    {
        const std::string read = "JSON.stringify([...(document.getElementById('host') || {}).shadowRoot?.querySelectorAll('input') ?? "
                                 "document.querySelectorAll('input')].map(e => e.name + '=' + e.value))";
        try {
            return v.kind == Kind::OtherSiteFrame ? EvalIn(hwnd, "#f", read).dump() : Eval(hwnd, read).dump();
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    // The window that shows the address and is none of the tabs' (0: none yet).
    std::int32_t NewWindowShowing(const std::string& url, const std::vector<std::int32_t>& taken)
    {
        for (const auto& w : windows->windows()) {
            try {
                const auto hwnd = w->HWND();
                if (hwnd != 0 && std::find(taken.begin(), taken.end(), hwnd) == taken.end() && w->LocationURL() == url)
                    return hwnd;
            } catch (const Failure&) {
            }
        }
        return 0;
    }

    std::vector<Visit> visits;
    int clicksAgain = 0;  // clicks the user made again for want of a caret
    std::shared_ptr<platform::ShellWindows> windows = browser.CreateShellWindows();
};

TEST_F(Soak, EveryVisitsTypingAndVisitRecordLand)
{
    const int count = VisitCount();
    Plan(count);
    struct Tab {
        std::int32_t hwnd = 0;
        int visit = -1;  // the visit it shows or opens (-1: done)
        bool typed = false;
        std::chrono::steady_clock::time_point since;
    };
    std::vector<Tab> tabs(kTabs);
    std::vector<std::int32_t> taken(kTabs, 0);
    const auto started = std::chrono::steady_clock::now();
    for (int t = 0; t < kTabs && t < count; ++t) {
        tabs[t].visit = t;
        tabs[t].since = started;
        browser.OpenAddress(visits[t].page);
    }
    std::vector<std::string> lost;
    int landed = 0;
    const auto deadline = [](const Tab& tab) { return std::chrono::steady_clock::now() - tab.since > 30s; };
    // Opens the tab's next visit in the way that visit is opened.
    const auto goOn = [&](Tab& tab) {
        const int next = tab.visit + kTabs;
        tab.typed = false;
        tab.since = std::chrono::steady_clock::now();
        if (next >= count) {
            tab.visit = -1;
            return;
        }
        tab.visit = next;
        const Visit& v = visits[next];
        ChromiumTestAccess access(browser);
        try {
            switch (v.way) {
            case Way::NewTab:
                access.CloseWindowForTests(tab.hwnd);
                tab.hwnd = 0;
                browser.OpenAddress(v.page);
                break;
            case Way::Link:
                access.ClickForTests(tab.hwnd, "#go");
                break;
            case Way::InPlace:
                // (Sent as a person presses Enter: the answer comes once the page has begun to load.)
                access.PostForTests(tab.hwnd, "Page.navigate", nlohmann::json({{"url", v.page}}).dump());
                break;
            }
        } catch (const Failure& e) {
            ADD_FAILURE() << "visit " << next << " (" << Name(v.way) << ") could not be opened: " << e.what();
        }
    };
    for (;;) {
        bool open = false;
        for (int t = 0; t < kTabs; ++t) {
            Tab& tab = tabs[t];
            if (tab.visit < 0)
                continue;
            open = true;
            const Visit& v = visits[tab.visit];
            if (tab.hwnd == 0) {
                for (int u = 0; u < kTabs; ++u)
                    taken[u] = tabs[u].hwnd;
                tab.hwnd = NewWindowShowing(v.page, taken);
            }
            if (!tab.typed) {
                if (tab.hwnd != 0 && Shown(tab.hwnd, v)) {
                    try {
                        TypeInto(tab.hwnd, v);
                    } catch (const Failure& e) {
                        ADD_FAILURE() << "visit " << v.number << ": typing failed: " << e.what();
                    }
                    tab.typed = true;
                    tab.since = std::chrono::steady_clock::now();
                } else if (deadline(tab)) {
                    lost.push_back("never shown: " + WhatLanded(tab.hwnd, v));
                    if (tab.hwnd == 0)
                        tab.visit = -1;  // no window to go on in
                    else
                        goOn(tab);
                }
                continue;
            }
            if (Landed(v)) {
                ++landed;
                if (landed % 50 == 0)
                    std::printf("%d visits landed, %.1f s\n", landed,
                                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
                goOn(tab);
            } else if (deadline(tab)) {
                lost.push_back(WhatLanded(tab.hwnd, v));
                goOn(tab);
            }
        }
        if (!open)
            break;
        Pump([] { return false; }, ms(20));
    }
    std::printf("%d visits landed in %.1f s; %d clicks made again for want of a caret\n", landed,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), clicksAgain);
    std::string text;
    for (const auto& l : lost)
        text += "\n  " + l;
    EXPECT_EQ(landed, count) << lost.size() << " visits lost:" << text;
    EXPECT_TRUE(errors.empty()) << Reports();
}

}  // namespace
