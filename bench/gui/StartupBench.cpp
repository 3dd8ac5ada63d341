// Start-up of the program as the user starts it, to its bar on the screen: the program binary
// with its browser (Chromium) on an X11 desktop (Xvfb with openbox), from the start of its
// process to its window mapped and drawn, with 0 and with 10,000 shortcuts; beside a bare Qt 6
// window started the same way (a process of its own, to its window mapped and drawn), in the
// same run, the two started in turn. Target: the bar within 2x the bare window.
//
// Without a display it runs itself under tests/support/with-x-session --wm.
//
//   bench_mainwindow_startup [rounds]     prints medians in milliseconds (default: 7 rounds)
//
// VANDRIX_BENCH_PROGRAM names another build of the program to start (an earlier one, to compare).
#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProgramUnderX.h"
#include "bench/gui/BenchList.h"
#include "tests/gui/UserFolders.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The bare window: what any Qt 6 program must do to show a window of the bar's size.
int RunBare(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(240, 600);
    window.show();
    return app.exec();
}

// The X server as the benchmark watches it: the top-level windows the window manager lists.
class Screen {
public:
    Screen() : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c)) {
            std::fprintf(stderr, "no X display\n");
            std::exit(2);
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_clientList = Atom("_NET_CLIENT_LIST");
        m_pid = Atom("_NET_WM_PID");
    }
    ~Screen() { xcb_disconnect(m_c); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    // The managed window of process `pid`, once it is mapped (0: none yet).
    xcb_window_t MappedWindowOf(pid_t pid)
    {
        for (const xcb_window_t w : Cardinals(m_root, m_clientList, XCB_ATOM_WINDOW)) {
            const auto pids = Cardinals(w, m_pid, XCB_ATOM_CARDINAL);
            if (pids.empty() || static_cast<pid_t>(pids.front()) != pid)
                continue;
            std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr), &std::free);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE)
                return w;
        }
        return 0;
    }

    // Whether the window shows what a Qt window draws: rows across it, a fifth of its height
    // apart, hold the window colour in at least a hundredth of their pixels (a window not yet
    // drawn shows what was under it, the root's black and white weave).
    bool Drawn(xcb_window_t w, std::uint32_t windowColour)
    {
        std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
            xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr), &std::free);
        if (!geometry || geometry->width == 0 || geometry->height == 0)
            return false;
        std::size_t pixels = 0, coloured = 0;
        for (int row = 1; row <= 4; ++row) {
            const auto y = static_cast<std::int16_t>(geometry->height * row / 5);
            std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
                xcb_get_image_reply(m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, w, 0, y, geometry->width, 1, ~0u),
                                    nullptr),
                &std::free);
            if (!image || image->depth < 24)
                return false;
            const auto* data = xcb_get_image_data(image.get());
            const int length = xcb_get_image_data_length(image.get());
            for (int i = 0; i + 3 < length; i += 4) {
                std::uint32_t pixel = 0;
                std::memcpy(&pixel, data + i, 4);
                ++pixels;
                coloured += (pixel & 0xffffff) == windowColour;
            }
        }
        return pixels > 0 && coloured * 100 >= pixels;
    }

private:
    xcb_atom_t Atom(const char* name)
    {
        std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                                  nullptr),
            &std::free);
        return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    }
    std::vector<std::uint32_t> Cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type)
    {
        std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
            xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, w, property, type, 0, 65536), nullptr), &std::free);
        if (!reply || reply->format != 32)
            return {};
        const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
        return {values, values + xcb_get_property_value_length(reply.get()) / 4};
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_atom_t m_clientList = XCB_ATOM_NONE, m_pid = XCB_ATOM_NONE;
};

// Starts the program in a process group of its own and answers the time to its window drawn
// (nullopt: none within 30 s); then ends it politely (SIGTERM), and its whole group.
std::optional<double> TimeToDrawn(Screen& screen, std::uint32_t windowColour, const std::vector<std::string>& command)
{
    const auto started = Clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::setpgid(0, 0);
        std::vector<char*> args;
        for (const auto& arg : command)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::setpgid(child, child);
    std::optional<double> drawn;
    while (!drawn && Clock::now() - started < std::chrono::seconds(30)) {
        if (const xcb_window_t w = screen.MappedWindowOf(child); w && screen.Drawn(w, windowColour))
            drawn = Ms(Clock::now() - started);
        else
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        int status = 0;
        if (!drawn && ::waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "%s ended before its window was drawn (status %d)\n", command[0].c_str(), status);
            return std::nullopt;
        }
    }
    // A program that ends once its bar is up: the browser's start has time to end too.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(child, SIGTERM);
    const auto stopping = Clock::now();
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0 && Clock::now() - stopping < std::chrono::seconds(10))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // What is left of the group (a browser that outlived its program) ends now.
    ::kill(-child, SIGKILL);
    ::waitpid(child, &status, 0);
    while (::kill(-child, 0) == 0 && Clock::now() - stopping < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return drawn;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "--bare") == 0)
        return RunBare(1, argv);
    if (const int failed = bench::RunInXSessionIfNoDisplay(argc, argv))
        return failed;
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const std::string program = bench::ProgramToMeasure();

    // The window colour both windows draw, as this style and palette give it.
    std::uint32_t windowColour = 0;
    {
        int qtArgc = 1;
        QApplication app(qtArgc, argv);
        windowColour = QApplication::palette().color(QPalette::Window).rgb() & 0xffffff;
    }
    Screen screen;
    int status = 0;
    std::printf("start-up of %s to the window mapped and drawn, Xvfb + openbox, medians of %d rounds (one"
                " warm-up round left out)\n",
                program.c_str(), rounds);
    for (const int shortcuts : {0, 10000}) {
        const auto home =
            std::filesystem::temp_directory_path() / ("vandrix-bench-startup-" + std::to_string(::getpid()));
        std::filesystem::remove_all(home);
        for (const auto& [name, folder] : testsupport::MakeUserFolders(home))
            ::setenv(name.c_str(), folder.c_str(), 1);
        bench::WriteBenchList((home / "XDG_DATA_HOME").string(), shortcuts);
        // The user's default browser is the watched one (else a warning box comes at start).
        std::filesystem::create_directories(home / "XDG_CONFIG_HOME");
        std::ofstream(home / "XDG_CONFIG_HOME" / "mimeapps.list")
            << "[Default Applications]\ntext/html=chromium.desktop\nx-scheme-handler/http=chromium.desktop\n";
        std::vector<double> bar, bare;
        for (int round = 0; round <= rounds; ++round) {
            const auto b = TimeToDrawn(screen, windowColour, {self, "--bare"});
            const auto p = TimeToDrawn(screen, windowColour, {program});
            if (!b || !p) {
                std::fprintf(stderr, "no window drawn (bare %s, bar %s)\n", b ? "drawn" : "not drawn",
                             p ? "drawn" : "not drawn");
                return 1;
            }
            if (round == 0)
                continue;  // warm-up: the caches, and the browser's profile made once
            bare.push_back(*b);
            bar.push_back(*p);
        }
        const double ratio = Median(bar) / Median(bare);
        std::printf("  %5d shortcuts: the bar %7.1f ms; floor, a bare Qt window %7.1f ms; ratio %.2fx (target <= 2x) %s\n",
                    shortcuts, Median(bar), Median(bare), ratio, ratio <= 2 ? "met" : "MISSED");
        if (ratio > 2)
            status = 1;
        std::filesystem::remove_all(home);
    }
    return status;
}
