#include "WindowActivation.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Environment.h"

namespace platform::x11 {

int ChooseWindowByTitle(const std::vector<std::string>& titles, const std::string& title)
{
    if (title.empty())
        return -1;
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (titles[i] == title)
            return static_cast<int>(i);
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (titles[i].rfind(title, 0) == 0)
            return static_cast<int>(i);
    return -1;
}

namespace {

struct XcbConnection {
    xcb_connection_t* c;
    ~XcbConnection() { xcb_disconnect(c); }
};

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    auto cookie = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::char_traits<char>::length(name)), name);
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(xcb_intern_atom_reply(c, cookie, nullptr), &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

std::string Property(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    auto cookie = xcb_get_property(c, 0, window, property, type, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(c, cookie, nullptr), &std::free);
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
    auto it = xcb_setup_roots_iterator(xcb_get_setup(x.c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return;
    const xcb_window_t root = it.data->root;
    const xcb_atom_t clientList = Atom(x.c, "_NET_CLIENT_LIST");
    const xcb_atom_t wmName = Atom(x.c, "_NET_WM_NAME");
    const xcb_atom_t utf8 = Atom(x.c, "UTF8_STRING");
    const xcb_atom_t activeWindow = Atom(x.c, "_NET_ACTIVE_WINDOW");

    auto cookie = xcb_get_property(x.c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 4096);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(xcb_get_property_reply(x.c, cookie, nullptr), &std::free);
    if (!reply || reply->format != 32)
        return;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / sizeof(xcb_window_t);
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = Property(x.c, windows[i], wmName, utf8);
        if (name.empty())
            name = Property(x.c, windows[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
        titles.push_back(name);
    }
    const int chosen = ChooseWindowByTitle(titles, title);
    if (chosen < 0)
        return;
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = windows[chosen];
    event.type = activeWindow;
    event.data.data32[0] = 2;  // a request on the user's behalf, as a pager makes it
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(x.c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(x.c);
}

}  // namespace platform::x11
