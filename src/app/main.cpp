// The program's entry: shows the main window, which brings the system up as it loads.
#include <QApplication>
#include <QDBusConnection>

#include <cstdio>

#include "Docking.h"
#include "DueWatch.h"
#include "Lifetime.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "Resources.h"
#include "frmMain.h"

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

    // From here on only the bar's close, a polite kill or the session's end ends the program.
    Lifetime lifetime(app, window);
    // Whatever way the event loop ends (the session ending included), held values are written.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { MMain::FlushValues(); });
    window.show();
    // The tray icon, the due contests' notices and the recompute at midnight and on resume.
    DueWatch due(window, QDBusConnection::sessionBus(), QDBusConnection::systemBus());
    const int status = app.exec();
    window.close();  // ended by the session: the settings are still written
    return status;
}
