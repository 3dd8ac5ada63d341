/*
 * Finds a top-level window by its title and asks the window manager to activate it. The activation
 * opens its own connection to the display, reads the client list from the root window and collects
 * one title per window in list order. The chooser then returns an index into those titles, which
 * is used unchanged on the client list. A step that yields nothing ends the call silently, so the
 * caller gets no sign that no window was activated.
 */
#include "WindowActivation.h"

#include <string>
#include <string_view>

#include "Environment.h"
#include "Xcb.h"

namespace platform::x11 {

int ChooseWindowByTitle(const std::vector<std::string>& titles, const std::string& title)
{
    // Every title begins with the empty text, so without this check the prefix pass would pick the
    // first window.
    if (title.empty())
        return -1;
    // Equality gets a full pass of its own before prefixes count. With titles "Form 10" and "Form
    // 1", asking for "Form 1" gives 1; a single mixed pass would stop at 0.
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (titles[i] == title)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (titles[i].rfind(title, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

namespace {

// Owns the connection, so each early return below disconnects. That includes a failed connect,
// because xcb_connect returns an object to be released even then.
struct XcbConnection {
    xcb_connection_t* c;
    ~XcbConnection() { xcb_disconnect(c); }
};

xcb_atom_t Atom(xcb_connection_t* c, std::string_view name)
{
    return AtomOf(c, RequestAtom(c, name));
}

std::string Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // 4096 units of 32 bits are 16384 bytes; a longer text is cut there.
    const auto reply = GetProperty(c, window, property, type, 4096);
    if (!reply || reply->type != type || reply->format != 8)
        return "";
    return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                       static_cast<std::size_t>(xcb_get_property_value_length(reply.get())));
}

}  // namespace

void ActivateX11WindowByTitle(const std::string& title)
{
    if (title.empty() || Environment::Env("DISPLAY").empty())
        return;
    int screenNumber = 0;
    XcbConnection x{xcb_connect(nullptr, &screenNumber)};
    if (xcb_connection_has_error(x.c))
        return;
    const xcb_screen_t* screen = ScreenOf(x.c, screenNumber);
    if (!screen)
        return;
    const xcb_window_t root = screen->root;
    const xcb_atom_t clientList = Atom(x.c, "_NET_CLIENT_LIST");
    const xcb_atom_t wmName = Atom(x.c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(x.c, "UTF8_STRING");
    const xcb_atom_t activeWindow = Atom(x.c, "_NET_ACTIVE_WINDOW");

    const auto reply = GetProperty(x.c, root, clientList, XCB_ATOM_WINDOW, 4096);
    if (!reply || reply->format != 32)
        return;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes make 3 windows.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / sizeof(xcb_window_t);
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = Property(x.c, windows[i], wmName, utf8);
        if (name.empty())
            name = Property(x.c, windows[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        // An empty name is pushed too, which keeps titles[i] paired with windows[i].
        titles.push_back(name);
    }
    const int chosen = ChooseWindowByTitle(titles, title);
    if (chosen < 0)
        return;
    // Source 2: a request on the user's behalf, as a pager makes it.
    SendToRoot(x.c, root, windows[chosen], activeWindow, {2, XCB_CURRENT_TIME, 0, 0, 0});
}

}  // namespace platform::x11
