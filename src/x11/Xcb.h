#pragma once
// Small helpers over xcb shared by the desktop and the window activation: replies that free
// themselves, a screen by number, atoms, properties and client messages to the window manager.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>

namespace platform::x11 {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// The screen of the number, the first screen when there is no such one.
inline xcb_screen_t* ScreenOf(xcb_connection_t* connection, int screenNumber)
{
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i)
        if (i == screenNumber)
            return it.data;
    return xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
}

inline xcb_intern_atom_cookie_t RequestAtom(xcb_connection_t* connection, std::string_view name)
{
    return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data());
}

// The atom a request answers, XCB_ATOM_NONE when it failed.
inline xcb_atom_t AtomOf(xcb_connection_t* connection, xcb_intern_atom_cookie_t cookie)
{
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The property of the window read as `type`, up to `length` 32-bit units; nothing when it
// cannot be read.
inline Reply<xcb_get_property_reply_t> GetProperty(xcb_connection_t* connection, xcb_window_t window,
                                                   xcb_atom_t property, xcb_atom_t type, std::uint32_t length)
{
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, length);
    return Reply<xcb_get_property_reply_t>(xcb_get_property_reply(connection, cookie, nullptr));
}

// Sends a client message about the window to the window manager (the root window's
// substructure redirect), as EWMH requests go.
inline void SendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                       const std::array<std::uint32_t, 5>& data)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    for (std::size_t i = 0; i < data.size(); ++i)
        event.data.data32[i] = data[i];
    // Waited for: a connection closed right after its last request may have that request
    // dropped by the server unread.
    const auto cookie =
        xcb_send_event_checked(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                               reinterpret_cast<const char*>(&event));
    std::free(xcb_request_check(connection, cookie));
}

}  // namespace platform::x11
