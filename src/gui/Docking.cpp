#include "Docking.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <thread>

#include "Desktop.h"
#include "Failure.h"

namespace Docking {

namespace {

using platform::x11::Desktop;

constexpr std::uint32_t kRecordSize = 36;
// The window manager's notifications would arrive as pointer movements, which the program
// does not handle: it never reacts to them.
constexpr std::uint32_t kCallbackMessage = 512;
// A window manager that ignores struts, or none, never shrinks the work area.
constexpr auto kWorkAreaWait = std::chrono::seconds(2);
constexpr auto kWorkAreaPoll = std::chrono::milliseconds(5);

std::optional<Desktop> ApplicationDesktop()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return std::nullopt;
    // Qt connects to the screen that DISPLAY names.
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen))
        std::free(host);
    return Desktop(x11->connection(), screen);
}

RECT ToRECT(const platform::x11::Rect& r) { return {r.left, r.top, r.right, r.bottom}; }
platform::x11::Rect ToRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

platform::x11::Edge ToEdge(std::uint32_t edge)
{
    switch (edge) {
    case ABE_LEFT: return platform::x11::Edge::Left;
    case ABE_TOP: return platform::x11::Edge::Top;
    case ABE_BOTTOM: return platform::x11::Edge::Bottom;
    default: return platform::x11::Edge::Right;
    }
}

void PumpMessages() { QCoreApplication::processEvents(); }

void ReadWorkArea(const Desktop& desktop, RECT& rc) { rc = ToRECT(desktop.WorkArea()); }

// The application-bar messages, answered by the window manager: a bar reserves its strip
// with the strut properties, which the window manager takes out of the work area.
void AppBarMessage(const Desktop& desktop, std::uint32_t message, APPBARDATA& abd)
{
    const auto window = static_cast<xcb_window_t>(abd.hWnd);
    if (window == XCB_WINDOW_NONE)
        return;
    switch (message) {
    case ABM_NEW:
        // A new bar reserves nothing until its position is set.
        break;
    case ABM_REMOVE:
        desktop.ReleaseStrip(window);
        break;
    case ABM_SETPOS:
        desktop.ReserveStrip(window, ToEdge(abd.uEdge), ToRect(abd.rc));
        break;
    default:
        break;
    }
}

// The window manager answers a strut asynchronously, with a new work area; the bar gets the
// strip between that area and the edge it reserved up to. Until then (and when the answer
// never comes) the proposed rectangle stands.
void AdoptWorkArea(APPBARDATA& abd, const RECT& before, const RECT& after)
{
    abd.rc.left = std::clamp(after.right, before.left, abd.rc.right - 1);
}

// Qt measures the window in device-independent pixels, X11 in device pixels.
int ToLogical(const QWidget& window, std::int32_t pixels)
{
    return static_cast<int>(std::lround(pixels / window.devicePixelRatioF()));
}

// The window's outer rectangle, frame included, in the order top, left, height, width. The
// inside is placed, from the frame the window manager reports: a position that includes the
// frame would be translated by Qt with the frame it last knew of, which lags behind while the
// window manager takes the window up again.
void PlaceFrame(const Desktop& desktop, QWidget& window, const RECT& rc)
{
    const auto frame = desktop.Frame(static_cast<xcb_window_t>(window.winId()));
    QRect inside = window.geometry();
    inside.moveTop(ToLogical(window, rc.top + frame.top));
    window.setGeometry(inside);
    inside.moveLeft(ToLogical(window, rc.left + frame.left));
    window.setGeometry(inside);
    inside.setHeight(ToLogical(window, rc.bottom - rc.top - frame.top - frame.bottom));
    window.setGeometry(inside);
    inside.setWidth(ToLogical(window, rc.right - rc.left - frame.left - frame.right));
    window.setGeometry(inside);
}

// SetWindowPos with HWND_TOPMOST and SWP_SHOWWINDOW.
void SetWindowPos(const Desktop& desktop, QWidget& window, const RECT& rc)
{
    const auto id = static_cast<xcb_window_t>(window.winId());
    window.show();
    // Placed once the window manager has framed it, when its frame is known.
    desktop.AwaitMapped(id);
    // Not through Qt's stays-on-top flag: changing it makes Qt replace the native window at
    // the next show, and the bar's registration belongs to the window's id.
    desktop.KeepAbove(id);
    PlaceFrame(desktop, window, rc);
}

}  // namespace

bool IsAvailable() { return ApplicationDesktop().has_value(); }

void PreferX11()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "xcb");
}

void Dock(std::uint32_t edge, QWidget& window, APPBARDATA& abd)
{
    if (edge != ABE_RIGHT)
        throw Failure(Failure::InvalidCall);

    // 1. The record.
    abd.hWnd = static_cast<std::uintptr_t>(window.winId());
    abd.cbSize = kRecordSize;
    abd.uCallbackMessage = kCallbackMessage;
    const auto id = static_cast<xcb_window_t>(abd.hWnd);

    const auto desktop = ApplicationDesktop();
    if (!desktop) {
        // No X11 display: the window runs undocked.
        window.show();
        return;
    }

    // A bar is sized by the program alone: the window manager offers no resize or maximize.
    desktop->OfferNoResize(id);

    // 2. The work area before.
    RECT w1;
    ReadWorkArea(*desktop, w1);

    // 3. Screen height and the bar's thickness, the window's outer width. A window shown and
    // hidden again just before is measured once the window manager is through with both:
    // a map it handles late would otherwise outlast the show below, which then maps nothing.
    desktop->SyncWithWindowManager();
    const std::int32_t screenHeight = desktop->Screen().height();
    const auto frame = desktop->Frame(id);
    // The width the X server has: Qt learns of a change only when the server reports it.
    const std::int32_t thickness = desktop->Width(id) + frame.left + frame.right;

    // 4. A fresh registration.
    AppBarMessage(*desktop, ABM_REMOVE, abd);
    PumpMessages();
    AppBarMessage(*desktop, ABM_NEW, abd);

    // 5. The proposed strip: full screen height, left of whatever already holds the edge.
    abd.uEdge = edge;
    abd.rc = {w1.right - thickness, 0, w1.right, screenHeight};

    // 6.
    RECT w0;
    ReadWorkArea(*desktop, w0);

    // 7.
    AppBarMessage(*desktop, ABM_SETPOS, abd);
    PumpMessages();
    PumpMessages();

    // 8. Wait until the window manager has taken the strip out of the work area. It reserves
    // the strips of the windows it manages only: the strip of a hidden window is taken when
    // step 9 shows it, and waiting for it before would be in vain.
    RECT w2;
    ReadWorkArea(*desktop, w2);
    if (desktop->Mapped(id)) {
        const auto deadline = std::chrono::steady_clock::now() + kWorkAreaWait;
        while (w2.right >= w0.right && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(kWorkAreaPoll);
            ReadWorkArea(*desktop, w2);
            PumpMessages();
        }
    }
    if (w2.right < w0.right)
        AdoptWorkArea(abd, w0, w2);

    // 9. Topmost, shown, over the strip.
    SetWindowPos(*desktop, window, abd.rc);

    // 10. Once more; the size changes raise the window's resize handling.
    PlaceFrame(*desktop, window, abd.rc);
}

void Widen(QWidget& window, APPBARDATA& abd, int clientWidth)
{
    const auto desktop = ApplicationDesktop();
    const auto id = static_cast<xcb_window_t>(abd.hWnd);
    if (!desktop || id == XCB_WINDOW_NONE || abd.rc.right <= abd.rc.left) {
        QRect inside = window.geometry();
        inside.setLeft(inside.right() + 1 - clientWidth);
        window.setGeometry(inside);
        return;
    }
    const auto frame = desktop->Frame(id);
    const std::int32_t thickness =
        static_cast<std::int32_t>(std::lround(clientWidth * window.devicePixelRatioF())) + frame.left + frame.right;
    if (thickness == abd.rc.right - abd.rc.left)
        return;
    RECT before;
    ReadWorkArea(*desktop, before);
    abd.rc.left = abd.rc.right - thickness;
    AppBarMessage(*desktop, ABM_SETPOS, abd);
    // The window manager answers with a new work area; the strip is what it then leaves.
    RECT after = before;
    const auto deadline = std::chrono::steady_clock::now() + kWorkAreaWait;
    while (desktop->HasWindowManager() && after.right == before.right && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kWorkAreaPoll);
        PumpMessages();
        ReadWorkArea(*desktop, after);
    }
    if (after.right != before.right)
        abd.rc.left = std::clamp(after.right, abd.rc.left, abd.rc.right - 1);
    PlaceFrame(*desktop, window, abd.rc);
}

void Undock(APPBARDATA& abd)
{
    if (const auto desktop = ApplicationDesktop())
        AppBarMessage(*desktop, ABM_REMOVE, abd);
    PumpMessages();
}

void GetWorkArea(RECT& rc)
{
    if (const auto desktop = ApplicationDesktop()) {
        ReadWorkArea(*desktop, rc);
        return;
    }
    const QRect r = QGuiApplication::primaryScreen()->availableGeometry();
    rc = {r.left(), r.top(), r.right() + 1, r.bottom() + 1};
}

}  // namespace Docking
