// Start-up of the program to its shown main window with a list of 1,000 shortcuts, without the
// browser (the in-memory object model), and the peak memory then (targets: 1 s, 100 MB).
//
// The driver starts itself as the program would start: a fresh process that runs the program's
// start-up sequence, reports when its window is on the screen and its peak memory, and ends.
#include <QApplication>
#include <QDBusConnection>
#include <QTreeWidget>
#include <QWindow>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "DueWatch.h"
#include "MessageBoxes.h"
#include "Resources.h"
#include "bench/gui/BenchList.h"
#include "frmMain.h"
#include "tests/gui/UserFolders.h"

namespace {

// The program's own sequence (main.cpp), until the window is exposed.
int RunProgram(int argc, char** argv, int reportFd)
{
    QApplication app(argc, argv);
    InitVandrixResources();
    MessageBoxes::InstallReportErrorBox();
    frmMain window;
    if (!window.Form_Load())
        return 1;
    window.show();
    DueWatch due(window, QDBusConnection::sessionBus(), QDBusConnection::systemBus());
    // show() only requests the window; the loop ends once it is exposed. The null check covers the
    // time before a native window exists, and each turn handles events, without which the expose
    // event would not arrive.
    while (!window.windowHandle() || !window.windowHandle()->isExposed())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // One more pass for events still queued, before the memory is read, so that what they allocate
    // counts in the peak.
    QCoreApplication::processEvents();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // One line for the parent to parse, such as "shown 1000 81920": the rows, then the peak
    // resident memory in kilobytes, the unit of ru_maxrss on Linux. The newline marks the report
    // as whole.
    const std::string line = "shown " + std::to_string(window.lvShortcuts->topLevelItemCount()) + " " +
                             std::to_string(usage.ru_maxrss) + "\n";
    [[maybe_unused]] const auto written = ::write(reportFd, line.data(), line.size());
    window.close();
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The child's side of the fork below; argv[2] is the number of the pipe's write end. An argc
    // of 1 keeps both private arguments from Qt.
    if (argc == 3 && std::strcmp(argv[1], "--program") == 0)
        return RunProgram(1, argv, std::atoi(argv[2]));

    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::setenv("VANDRIX_BROWSER_MODEL", "memory", 1);
    const auto home = std::filesystem::temp_directory_path() / ("vandrix-bench-startup-" + std::to_string(::getpid()));
    for (const auto& [name, folder] : testsupport::MakeUserFolders(home))
        ::setenv(name.c_str(), folder.c_str(), 1);
    bench::WriteBenchList((home / "XDG_DATA_HOME").string());

    constexpr int kRuns = 5;
    double best = 1e9, total = 0;
    long peakKb = 0;
    int rows = 0;
    for (int run = 0; run < kRuns; ++run) {
        int report[2];
        if (::pipe(report) != 0)
            return 1;
        // Taken before the fork, so that creating the process and loading its libraries count too.
        const auto started = std::chrono::steady_clock::now();
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(report[0]);
            // A descriptor from pipe() stays open across exec, so its number, passed as text, is
            // enough for the new program to report.
            const std::string fd = std::to_string(report[1]);
            ::execl("/proc/self/exe", argv[0], "--program", fd.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(report[1]);
        // Zeroed and filled to at most 127 bytes, so the text stays terminated for sscanf.
        char buffer[128] = {};
        std::size_t got = 0;
        while (got < sizeof buffer - 1) {
            const auto n = ::read(report[0], buffer + got, sizeof buffer - 1 - got);
            // The line may come in pieces: reading goes on until a newline, the end of the pipe or
            // an error. The parent has closed its copy of the write end, so a child that dies
            // silently gives 0 here.
            if (n <= 0 || std::memchr(buffer + got, '\n', static_cast<std::size_t>(n))) {
                got += n > 0 ? static_cast<std::size_t>(n) : 0;
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        ::close(report[0]);
        int status = 0;
        ::waitpid(child, &status, 0);
        long kb = 0;
        // An empty or cut report yields fewer than two numbers.
        if (std::sscanf(buffer, "shown %d %ld", &rows, &kb) != 2) {
            std::fprintf(stderr, "the program did not report its window (status %d)\n", status);
            return 1;
        }
        best = std::min(best, seconds);
        total += seconds;
        peakKb = std::max(peakKb, kb);
    }
    std::printf("start-up to the shown main window, %d rows, in-memory browser, %d runs:\n", rows, kRuns);
    std::printf("  best %.0f ms, mean %.0f ms (target <= 1000 ms)\n", best * 1000, total / kRuns * 1000);
    std::printf("  peak memory %.1f MB (target <= 100 MB)\n", peakKb / 1024.0);
    std::filesystem::remove_all(home);
    return 0;
}
