#pragma once
// The parts of an X11 desktop that a desktop bar needs, through the EWMH conventions: the
// screen, the work area that the window manager publishes, strips reserved along an edge of
// the screen (struts) and the frames that the window manager draws around windows.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform::x11 {

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t width() const { return right - left; }
    std::int32_t height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// How far a window manager's frame reaches beyond the window on each side.
struct FrameExtents {
    std::int32_t left = 0, right = 0, top = 0, bottom = 0;
    friend bool operator==(const FrameExtents&, const FrameExtents&) = default;
};

enum class Edge { Left,
                  Top,
                  Right,
                  Bottom };

class Desktop {
public:
    // The desktop of an open connection; the screen is the one the display name chose.
    Desktop(xcb_connection_t* connection, int screenNumber);

    // The X screen's rectangle (all monitors together).
    Rect Screen() const;
    // The current desktop's work area as the window manager publishes it, or the whole screen
    // when it publishes none.
    Rect WorkArea() const;
    // Whether a window manager runs that follows the EWMH conventions.
    bool HasWindowManager() const;

    // Reserves the strip `strip` along `edge` for the window (both strut properties); the
    // window manager takes it out of the work area of the desktops the window is on.
    void ReserveStrip(xcb_window_t window, Edge edge, const Rect& strip) const;
    // Gives the strip back; a window without one is left as it is.
    void ReleaseStrip(xcb_window_t window) const;

    // The window's width as the X server has it (its border included, the frame not).
    std::int32_t Width(xcb_window_t window) const;

    // Returns once the window manager has handled everything sent to it before (a window
    // shown and at once hidden again, say), or after a short while. Its answer to a request
    // about a window of no consequence marks the point.
    void SyncWithWindowManager() const;

    // Whether the window is mapped (shown, iconified windows included): window managers
    // reserve only the strips of the windows they manage.
    bool Mapped(xcb_window_t window) const;
    // Waits a short while until the window manager has framed and mapped a window just shown;
    // false when it did not.
    bool AwaitMapped(xcb_window_t window) const;

    // Asks the window manager to keep the mapped window above ordinary windows.
    void KeepAbove(xcb_window_t window) const;
    // Tells the window manager that the user cannot resize or maximize the window (the
    // program places and sizes it); moving, minimizing and closing stay.
    void OfferNoResize(xcb_window_t window) const;

    // The frame the window manager draws around the window. For a window that is not mapped
    // the window manager is asked, and the answer awaited for a short while; with no window
    // manager there is no frame.
    FrameExtents Frame(xcb_window_t window) const;

private:
    enum Atom { WorkAreaAtom,
                CurrentDesktop,
                Strut,
                StrutPartial,
                FrameExtentsAtom,
                RequestFrameExtents,
                SupportingWmCheck,
                WmState,
                WmStateAbove,
                MotifWmHints,
                AtomCount };

    std::optional<FrameExtents> ReadFrame(xcb_window_t window) const;
    std::optional<FrameExtents> RequestFrame(xcb_window_t window) const;
    std::optional<std::vector<std::uint32_t>> Cardinals(xcb_window_t window, Atom atom) const;
    std::optional<xcb_window_t> WindowProperty(xcb_window_t window, Atom atom) const;
    void SendToWindowManager(xcb_window_t window, Atom message, std::array<std::uint32_t, 5> data) const;

    xcb_connection_t* m_connection;
    xcb_screen_t* m_screen = nullptr;
    xcb_atom_t m_atoms[AtomCount] = {};
};

}  // namespace platform::x11
