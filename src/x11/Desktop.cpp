#include "Desktop.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <thread>

#include "Xcb.h"

namespace platform::x11 {

namespace {

constexpr std::array<std::string_view, 10> kAtomNames = {
    "_NET_WORKAREA", "_NET_CURRENT_DESKTOP", "_NET_WM_STRUT", "_NET_WM_STRUT_PARTIAL",
    "_NET_FRAME_EXTENTS", "_NET_REQUEST_FRAME_EXTENTS", "_NET_SUPPORTING_WM_CHECK",
    "_NET_WM_STATE", "_NET_WM_STATE_ABOVE", "_MOTIF_WM_HINTS"};

constexpr std::uint32_t kNetWmStateAdd = 1;

// A window manager answers within a few milliseconds; these are only the bounds for one that
// never does.
constexpr auto kFrameExtentsWait = std::chrono::milliseconds(500);
constexpr auto kMapWait = std::chrono::milliseconds(1000);
constexpr auto kPoll = std::chrono::milliseconds(2);

template <typename Condition>
bool PollUntil(Condition condition, std::chrono::milliseconds limit)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

}  // namespace

Desktop::Desktop(xcb_connection_t* connection, int screenNumber)
    : m_connection(connection), m_screen(ScreenOf(connection, screenNumber))
{
    static_assert(kAtomNames.size() == AtomCount);
    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies;
    for (int i = 0; i < AtomCount; ++i)
        cookies[i] = RequestAtom(m_connection, kAtomNames[i]);
    for (int i = 0; i < AtomCount; ++i)
        m_atoms[i] = AtomOf(m_connection, cookies[i]);
}

Rect Desktop::Screen() const
{
    return {0, 0, m_screen->width_in_pixels, m_screen->height_in_pixels};
}

Rect Desktop::WorkArea() const
{
    const auto areas = Cardinals(m_screen->root, WorkAreaAtom);
    const auto current = Cardinals(m_screen->root, CurrentDesktop);
    const std::size_t desktop = current && !current->empty() ? (*current)[0] : 0;
    if (!areas || areas->size() < 4 * (desktop + 1))
        return Screen();
    const auto* area = areas->data() + 4 * desktop;
    const auto x = static_cast<std::int32_t>(area[0]), y = static_cast<std::int32_t>(area[1]);
    return {x, y, x + static_cast<std::int32_t>(area[2]), y + static_cast<std::int32_t>(area[3])};
}

bool Desktop::HasWindowManager() const
{
    // The check window names itself; a stale property left by a window manager that has gone
    // points to a window that no longer exists.
    const auto check = WindowProperty(m_screen->root, SupportingWmCheck);
    return check && WindowProperty(*check, SupportingWmCheck) == check;
}

void Desktop::ReserveStrip(xcb_window_t window, Edge edge, const Rect& strip) const
{
    const Rect screen = Screen();
    // How far the strip reaches in from its edge of the screen, and where it begins and ends
    // along that edge; `index` is the edge's place in the property: left, right, top, bottom.
    struct Reach {
        std::size_t index;
        std::int32_t depth, from, to;
    };
    const Reach reach = [&] {
        switch (edge) {
        case Edge::Left: return Reach{0, strip.right - screen.left, strip.top, strip.bottom};
        case Edge::Right: return Reach{1, screen.right - strip.left, strip.top, strip.bottom};
        case Edge::Top: return Reach{2, strip.bottom - screen.top, strip.left, strip.right};
        case Edge::Bottom: break;
        }
        return Reach{3, screen.bottom - strip.top, strip.left, strip.right};
    }();
    auto cardinal = [](std::int32_t v) { return static_cast<std::uint32_t>(std::max(v, 0)); };
    // The four depths, then the first and last pixel of each strip along its edge.
    std::array<std::uint32_t, 12> partial{};
    partial[reach.index] = cardinal(reach.depth);
    partial[4 + 2 * reach.index] = cardinal(reach.from);
    partial[5 + 2 * reach.index] = cardinal(reach.to - 1);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_atoms[StrutPartial],
                        XCB_ATOM_CARDINAL, 32, partial.size(), partial.data());
    // Window managers that predate the partial strut reserve the whole edge.
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_atoms[Strut],
                        XCB_ATOM_CARDINAL, 32, 4, partial.data());
    xcb_flush(m_connection);
}

void Desktop::ReleaseStrip(xcb_window_t window) const
{
    xcb_delete_property(m_connection, window, m_atoms[StrutPartial]);
    xcb_delete_property(m_connection, window, m_atoms[Strut]);
    xcb_flush(m_connection);
}

std::optional<FrameExtents> Desktop::ReadFrame(xcb_window_t window) const
{
    const auto values = Cardinals(window, FrameExtentsAtom);
    if (!values || values->size() < 4)
        return std::nullopt;
    auto v = [&](std::size_t i) { return static_cast<std::int32_t>((*values)[i]); };
    return FrameExtents{v(0), v(1), v(2), v(3)};
}

std::optional<FrameExtents> Desktop::RequestFrame(xcb_window_t window) const
{
    // Only a frame counts as the answer: openbox empties the property when it lets a window go,
    // perhaps only after the request went out. A window manager that draws none is known by its
    // silence.
    xcb_delete_property(m_connection, window, m_atoms[FrameExtentsAtom]);
    SendToWindowManager(window, RequestFrameExtents, {});
    std::optional<FrameExtents> extents;
    if (PollUntil([&] { return (extents = ReadFrame(window)) && *extents != FrameExtents{}; },
                  kFrameExtentsWait))
        return extents;
    return std::nullopt;
}

FrameExtents Desktop::Frame(xcb_window_t window) const
{
    if (!HasWindowManager())
        return {};
    // The window manager keeps the property of a window it has framed up to date; what is left
    // on a window that is not mapped may be stale, so it is asked for anew.
    if (Mapped(window))
        return ReadFrame(window).value_or(FrameExtents{});
    return RequestFrame(window).value_or(FrameExtents{});
}

void Desktop::SyncWithWindowManager() const
{
    if (!HasWindowManager())
        return;
    // A window that is never shown: the window manager answers for it as for any window it
    // does not manage.
    const xcb_window_t probe = xcb_generate_id(m_connection);
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, probe, m_screen->root, -10, -10, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    RequestFrame(probe);
    xcb_destroy_window(m_connection, probe);
    xcb_flush(m_connection);
}

bool Desktop::AwaitMapped(xcb_window_t window) const
{
    return PollUntil([&] { return Mapped(window); }, kMapWait);
}

std::int32_t Desktop::Width(xcb_window_t window) const
{
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    return geometry ? geometry->width + 2 * geometry->border_width : 0;
}

bool Desktop::Mapped(xcb_window_t window) const
{
    Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    return attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED;
}

void Desktop::KeepAbove(xcb_window_t window) const
{
    // The window manager handles the request after the window's map request, which went out
    // on the same connection before it.
    SendToWindowManager(window, WmState, {kNetWmStateAdd, m_atoms[WmStateAbove], 0, 1, 0});
}

void Desktop::OfferNoResize(xcb_window_t window) const
{
    // The Motif hints: flags, functions, decorations, input mode, status. Openbox offers maximize
    // whatever the maximize function says, but not for a window that cannot be resized.
    constexpr std::uint32_t kFunctionsGiven = 1, kAllBut = 1, kResize = 2, kMaximize = 16;
    constexpr std::uint32_t kMove = 4, kMinimize = 8, kClose = 32;
    std::array<std::uint32_t, 5> hints{kFunctionsGiven, kMove | kMinimize | kClose, 0, 0, 0};
    if (const auto reply = GetProperty(m_connection, window, m_atoms[MotifWmHints], m_atoms[MotifWmHints], 5);
        reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) >= 20) {
        const auto* given = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        std::copy(given, given + hints.size(), hints.begin());
        if (!(hints[0] & kFunctionsGiven))
            hints[1] = kMove | kMinimize | kClose;
        else if (hints[1] & kAllBut)
            hints[1] |= kResize | kMaximize;  // all functions but those named
        else
            hints[1] &= ~(kResize | kMaximize);
        hints[0] |= kFunctionsGiven;
    }
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, m_atoms[MotifWmHints], m_atoms[MotifWmHints],
                        32, hints.size(), hints.data());
    xcb_flush(m_connection);
}

void Desktop::SendToWindowManager(xcb_window_t window, Atom message, std::array<std::uint32_t, 5> data) const
{
    SendToRoot(m_connection, m_screen->root, window, m_atoms[message], data);
}

std::optional<std::vector<std::uint32_t>> Desktop::Cardinals(xcb_window_t window, Atom atom) const
{
    const auto reply = GetProperty(m_connection, window, m_atoms[atom], XCB_ATOM_CARDINAL, 1024);
    if (!reply || reply->type != XCB_ATOM_CARDINAL || reply->format != 32)
        return std::nullopt;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    return std::vector<std::uint32_t>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

std::optional<xcb_window_t> Desktop::WindowProperty(xcb_window_t window, Atom atom) const
{
    const auto reply = GetProperty(m_connection, window, m_atoms[atom], XCB_ATOM_WINDOW, 1);
    if (!reply || reply->type != XCB_ATOM_WINDOW || reply->format != 32 ||
        xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
}

}  // namespace platform::x11
