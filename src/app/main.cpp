// The program's entry: shows the main window, which brings the system up as it loads.
#include <QApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

#include "Docking.h"
#include "MessageBoxes.h"
#include "Resources.h"
#include "MMain.h"
#include "frmMain.h"

namespace {

int g_signalPipe[2] = {-1, -1};

void OnTerminate(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPipe[0], &byte, 1);
}

}  // namespace

int main(int argc, char** argv)
{
    Docking::PreferX11();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vandrix"));
    InitVandrixResources();
    MessageBoxes::InstallReportErrorBox();

    frmMain window;
    try {
        if (!window.Form_Load())
            return window.StartupExitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "Vandrix: %s\n", e.what());
        return 1;
    }

    // Ctrl+C and a polite kill close the window the normal way, so the settings are saved.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) == 0) {
        auto* notifier = new QSocketNotifier(g_signalPipe[1], QSocketNotifier::Read, &app);
        QObject::connect(notifier, &QSocketNotifier::activated, &window, [&window] {
            char byte;
            [[maybe_unused]] const auto got = ::read(g_signalPipe[1], &byte, 1);
            window.close();
        });
        struct sigaction action {};
        action.sa_handler = OnTerminate;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, nullptr);
        sigaction(SIGTERM, &action, nullptr);
    }

    // Whatever way the event loop ends (the session ending included), held values are written.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { MMain::FlushValues(); });
    window.show();
    return app.exec();
}
