// A headed browser on a private X server with a window manager (run by with-x-session):
// opened addresses come up as maximized windows, and a window is activated by its title.

#include <xcb/xcb.h>

#include <cstdlib>

#include "ChromiumFixture.h"
#include "chromium/DesktopShell.h"

namespace chromiumtest {
namespace {

class X11 {
public:
    X11() : m_c(xcb_connect(nullptr, nullptr)) { m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }
    ~X11() { xcb_disconnect(m_c); }

    xcb_atom_t atom(const char* name)
    {
        auto r = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, static_cast<std::uint16_t>(strlen(name)), name), nullptr);
        xcb_atom_t a = r ? r->atom : 0;
        free(r);
        return a;
    }
    std::vector<std::uint32_t> cardinals(xcb_window_t w, const char* property, xcb_atom_t type)
    {
        auto r = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, atom(property), type, 0, 1024), nullptr);
        std::vector<std::uint32_t> values;
        if (r && r->format == 32) {
            auto* p = static_cast<std::uint32_t*>(xcb_get_property_value(r));
            values.assign(p, p + xcb_get_property_value_length(r) / 4);
        }
        free(r);
        return values;
    }
    std::string name(xcb_window_t w)
    {
        auto r = xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 0, 1024), nullptr);
        std::string text = r ? std::string(static_cast<char*>(xcb_get_property_value(r)), xcb_get_property_value_length(r)) : "";
        free(r);
        return text;
    }
    std::string activeTitle()
    {
        auto active = cardinals(m_root, "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW);
        return active.empty() || !active[0] ? "" : name(active[0]);
    }
    xcb_window_t windowTitled(const std::string& prefix)
    {
        for (auto w : cardinals(m_root, "_NET_CLIENT_LIST", XCB_ATOM_WINDOW))
            if (name(w).rfind(prefix, 0) == 0)
                return w;
        return 0;
    }
    bool maximized(xcb_window_t w)
    {
        auto states = cardinals(w, "_NET_WM_STATE", XCB_ATOM_ATOM);
        const auto vert = atom("_NET_WM_STATE_MAXIMIZED_VERT"), horz = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
        return std::count(states.begin(), states.end(), vert) && std::count(states.begin(), states.end(), horz);
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root;
};

class HeadedBrowser : public BrowserTest {
public:
    static void SetUpTestSuite()
    {
        StartSuite([](platform::chromium::Options& options) {
            options.extraArgs = {"--disable-gpu", "--password-store=basic"};
        });
    }
};

TEST_F(HeadedBrowser, OpensTabsInTheActiveWindowAndActivatesByTitle)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "run through with-x-session";
    X11 x;
    server().set("/alpha.html", "<html><head><title>Alpha contest</title></head><body></body></html>");
    server().set("/beta.html", "<html><head><title>Beta contest</title></head><body></body></html>");
    server().set("/gamma.html", "<html><head><title>Gamma contest</title></head><body></body></html>");
    server().set("/delta.html", "<html><head><title>Delta contest</title></head><body></body></html>");
    const auto windowOf = [&](const WebBrowserPtr& tab) {
        auto window = nlohmann::json::parse(
            ChromiumTestAccess(platform()).CallForTests(tab->HWND(), "Browser.getWindowForTarget"));
        return window.at("windowId").get<int>();
    };
    auto alpha = open(server().url("/alpha.html"));
    auto beta = open(server().url("/beta.html"));
    EXPECT_EQ(windowOf(alpha), windowOf(beta)) << "the second address opens in a tab of the same window";
    ASSERT_TRUE(pump([&] { return x.windowTitled("Beta contest") != 0; })) << "the window shows the new tab";
    EXPECT_EQ(x.windowTitled("Alpha contest"), 0u) << "the first tab is behind it";
    ASSERT_TRUE(pump([&] { return x.activeTitle().rfind("Beta contest", 0) == 0; }, 5s)) << x.activeTitle();

    // A window of its own, made by the browser; its X window comes to the front.
    ChromiumTestAccess(platform()).CallBrowserForTests("Target.createTarget", nlohmann::json{{"url", server().url("/gamma.html")}, {"newWindow", true}}.dump());
    ASSERT_TRUE(pump([&] { return x.windowTitled("Gamma contest") != 0; }));
    for (auto& w : shell().windows())
        if (w->HWND() > beta->HWND())
            m_opened.push_back(w->HWND());
    // The browser and the window manager finish placing a new window in steps of their own (a
    // busy machine spreads them over seconds). Whether the new window takes the focus is theirs
    // to decide, for no person asked for it: seen on a loaded machine, the focus stayed on the
    // old window with the new one mapped (openbox's rule against focus stealing weighs the
    // windows' user times), or went to the new window and half a second later back to the old
    // one, with no other window mapped. Activation is tried once the focus has stayed on one
    // window for a moment, so that a late step of theirs does not undo it, on each of the two.
    std::string focused = x.activeTitle();
    std::string moves = "\n  0 ms: \"" + focused + "\"";  // the windows that had the focus, in turn
    const auto start = std::chrono::steady_clock::now();
    auto focusedSince = start;
    ASSERT_TRUE(pump([&] {
        const auto now = std::chrono::steady_clock::now();
        if (const std::string active = x.activeTitle(); active != focused) {
            focused = active;
            focusedSince = now;
            moves += "\n  " + std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count()) + " ms: \"" + active + "\"";
        }
        return now - focusedSince > 700ms;
    },
                     15s))
        << "the focus never stayed on one window; it went to:" << moves;

    // Activation is a request to the window manager, which a starved machine may answer late
    // or lose to the browser's own late focus requests: ask up to three times, as the program
    // itself asks again at every page it processes.
    const auto activate = [&](const std::string& title) {
        for (int request = 0; request < 3; ++request) {
            platform().ActivateWindowByTitle(title);
            if (pump([&] { return x.activeTitle().rfind(title, 0) == 0; }, 5s))
                return true;
        }
        return false;
    };
    EXPECT_TRUE(activate("Gamma contest")) << "the new window, by its title: " << x.activeTitle();
    EXPECT_TRUE(activate("Beta contest")) << "the window whose title begins with the text: " << x.activeTitle();
    platform().ActivateWindowByTitle("");
    platform().ActivateWindowByTitle("No such window");
    pump([] { return false; }, 300ms);
    EXPECT_EQ(x.activeTitle().rfind("Beta contest", 0), 0u) << "no match: nothing happens; active: " << x.activeTitle();

    // The next address goes to the window the user was in last, not to the newest one.
    auto delta = open(server().url("/delta.html"));
    EXPECT_EQ(windowOf(delta), windowOf(beta)) << "a tab of the most recently active window";
    EXPECT_TRUE(pump([&] { return x.activeTitle().rfind("Delta contest", 0) == 0; }, 5s))
        << "its window shows it in front: " << x.activeTitle();
}

}  // namespace
}  // namespace chromiumtest
