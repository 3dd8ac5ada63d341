#pragma once
// Looks at the X server from outside the program, as a person's tools would: xprop for the
// properties, a connection of its own for window geometry and stacking. Also makes windows
// that stand in for other programs' panels.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QCoreApplication>
#include <QWidget>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace docking_test {

struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Geometry&, const Geometry&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Geometry& g)
    {
        return out << g.x << "," << g.y << " " << g.width << "x" << g.height;
    }
};

inline std::string RunCommand(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    if (!pipe)
        return out;
    std::array<char, 512> buffer;
    while (std::fgets(buffer.data(), buffer.size(), pipe.get()))
        out += buffer.data();
    return out;
}

// The numbers of a CARDINAL property as xprop prints them; empty when it is not set.
inline std::vector<long> Cardinals(const std::string& xpropOutput)
{
    std::vector<long> values;
    const auto eq = xpropOutput.find('=');
    if (xpropOutput.find("(CARDINAL)") == std::string::npos || eq == std::string::npos)
        return values;
    const std::string list = xpropOutput.substr(eq + 1);
    const std::regex number("[0-9]+");
    for (auto it = std::sregex_iterator(list.begin(), list.end(), number); it != std::sregex_iterator(); ++it)
        values.push_back(std::stol(it->str()));
    return values;
}

inline std::string Xprop(const std::string& args) { return RunCommand("xprop " + args + " 2>&1"); }

// The current desktop's work area as x, y, width, height.
inline Geometry WorkArea()
{
    const auto values = Cardinals(Xprop("-root _NET_WORKAREA"));
    const auto desktop = Cardinals(Xprop("-root _NET_CURRENT_DESKTOP"));
    const std::size_t d = desktop.empty() ? 0 : desktop[0];
    if (values.size() < 4 * (d + 1))
        return {};
    return {int(values[4 * d]), int(values[4 * d + 1]), int(values[4 * d + 2]), int(values[4 * d + 3])};
}

inline std::string WindowArg(std::uintptr_t window) { return "-id " + std::to_string(window) + " "; }

inline std::vector<long> WindowCardinals(std::uintptr_t window, const std::string& property)
{
    return Cardinals(Xprop(WindowArg(window) + property));
}

// Lets the program's own events run while waiting for the X server to show a state.
inline bool WaitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::milliseconds(10000))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

class XProbe {
public:
    XProbe()
    {
        int screen = 0;
        m_connection = xcb_connect(nullptr, &screen);
        auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < screen; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
    }
    ~XProbe()
    {
        for (xcb_window_t w : m_windows)
            xcb_destroy_window(m_connection, w);
        xcb_flush(m_connection);
        xcb_disconnect(m_connection);
    }
    XProbe(const XProbe&) = delete;
    XProbe& operator=(const XProbe&) = delete;

    // The top-level window that holds the window: the window manager's frame, or the window
    // itself when nothing frames it.
    xcb_window_t TopLevel(xcb_window_t window) const
    {
        for (;;) {
            auto* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
            if (!tree)
                return window;
            const xcb_window_t parent = tree->parent;
            std::free(tree);
            if (parent == m_root || parent == XCB_WINDOW_NONE)
                return window;
            window = parent;
        }
    }

    // Position and size of the window on the screen, its frame included.
    Geometry OuterGeometry(std::uintptr_t window) const { return GeometryOf(TopLevel(window)); }
    // Position and size of the window's own inside.
    Geometry InnerGeometry(std::uintptr_t window) const
    {
        Geometry g = GeometryOf(window);
        auto* t = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
        if (t) {
            g.x = t->dst_x, g.y = t->dst_y;
            std::free(t);
        }
        return g;
    }

    bool Viewable(std::uintptr_t window) const
    {
        auto* a = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(a);
        return viewable;
    }

    bool Framed(std::uintptr_t window) const { return TopLevel(window) != window; }

    // Whether `upper` is stacked above `lower` (both top-level windows of the screen).
    bool StackedAbove(std::uintptr_t upper, std::uintptr_t lower) const
    {
        const xcb_window_t u = TopLevel(upper), l = TopLevel(lower);
        auto* tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        int iu = -1, il = -1;
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            if (children[i] == u) iu = i;
            if (children[i] == l) il = i;
        }
        std::free(tree);
        return iu >= 0 && il >= 0 && iu > il;  // children run from bottom to top
    }

    // A window that reserves `size` pixels along one edge of the screen ("left", "right",
    // "top", "bottom"), as a panel would.
    xcb_window_t MakePanel(const std::string& edge, int size, Geometry place)
    {
        const xcb_window_t w = MakeWindow(place);
        std::array<std::uint32_t, 12> strut{};
        const int index = edge == "left" ? 0 : edge == "right" ? 1
                                           : edge == "top"     ? 2
                                                               : 3;
        strut[index] = size;
        strut[4 + 2 * index + 1] = 4095;  // along the whole edge
        SetCardinals(w, "_NET_WM_STRUT_PARTIAL", {strut.begin(), strut.end()});
        const xcb_atom_t dock = Atom("_NET_WM_WINDOW_TYPE_DOCK");
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, Atom("_NET_WM_WINDOW_TYPE"),
                            XCB_ATOM_ATOM, 32, 1, &dock);
        Map(w);
        return w;
    }

    // An ordinary application window, mapped.
    xcb_window_t MakeNormalWindow(Geometry place)
    {
        const xcb_window_t w = MakeWindow(place);
        Map(w);
        return w;
    }

    // Asks the window manager to bring the window to the front, as a click on it would.
    void Activate(xcb_window_t window)
    {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = window;
        e.type = Atom("_NET_ACTIVE_WINDOW");
        e.data.data32[0] = 2;  // from a pager or a person
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&e));
        const std::uint32_t above = XCB_STACK_MODE_ABOVE;
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_STACK_MODE, &above);
        xcb_flush(m_connection);
    }

    // Starts counting the changes of the window's properties.
    void WatchProperties(std::uintptr_t window)
    {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, window, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    // How often the property was given a value since watching began.
    int ValuesGiven(std::uintptr_t window, const std::string& property)
    {
        // A round trip: every event the server sent before it has arrived.
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        while (xcb_generic_event_t* e = xcb_poll_for_event(m_connection)) {
            if ((e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
                auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e);
                if (p->state == XCB_PROPERTY_NEW_VALUE)
                    m_valuesGiven.push_back({p->window, p->atom});
            }
            std::free(e);
        }
        const xcb_atom_t atom = Atom(property);
        return static_cast<int>(std::count(m_valuesGiven.begin(), m_valuesGiven.end(),
                                           std::pair<xcb_window_t, xcb_atom_t>{xcb_window_t(window), atom}));
    }

    // The numbers of a CARDINAL property, read at once (for a test that acts as the window
    // manager itself).
    std::vector<std::uint32_t> WindowCardinalsNow(std::uintptr_t window, const std::string& property) const
    {
        std::vector<std::uint32_t> values;
        auto* r = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, Atom(property), XCB_ATOM_CARDINAL, 0, 64),
            nullptr);
        if (r && r->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(r));
            values.assign(data, data + xcb_get_property_value_length(r) / 4);
        }
        std::free(r);
        return values;
    }

    void SetRootCardinals(const std::string& property, const std::vector<std::uint32_t>& values)
    {
        SetCardinals(m_root, property, values);
    }

    void Destroy(xcb_window_t window)
    {
        xcb_destroy_window(m_connection, window);
        xcb_flush(m_connection);
        std::erase(m_windows, window);
    }

private:
    xcb_atom_t Atom(const std::string& name) const
    {
        auto* r = xcb_intern_atom_reply(m_connection,
                                        xcb_intern_atom(m_connection, 0, name.size(), name.c_str()), nullptr);
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
        std::free(r);
        return atom;
    }

    void SetCardinals(xcb_window_t window, const std::string& property, const std::vector<std::uint32_t>& values)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, Atom(property),
                            XCB_ATOM_CARDINAL, 32, values.size(), values.data());
        xcb_flush(m_connection);
    }

    xcb_window_t MakeWindow(Geometry g)
    {
        const xcb_window_t w = xcb_generate_id(m_connection);
        auto it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        const std::uint32_t values[] = {it.data->white_pixel};
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, w, m_root, g.x, g.y, g.width, g.height, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL, values);
        // Placed where it asks to be (USPosition, USSize).
        std::uint32_t hints[18] = {1 | 2, std::uint32_t(g.x), std::uint32_t(g.y),
                                   std::uint32_t(g.width), std::uint32_t(g.height)};
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        m_windows.push_back(w);
        return w;
    }

    void Map(xcb_window_t w)
    {
        xcb_map_window(m_connection, w);
        xcb_flush(m_connection);
    }

    Geometry GeometryOf(xcb_window_t window) const
    {
        auto* g = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        if (!g)
            return {};
        Geometry r{g->x, g->y, g->width + 2 * g->border_width, g->height + 2 * g->border_width};
        std::free(g);
        return r;
    }

    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    std::vector<xcb_window_t> m_windows;
    std::vector<std::pair<xcb_window_t, xcb_atom_t>> m_valuesGiven;
};

}  // namespace docking_test
