// The "Remembered values" window on 10,000 page files and a fallback file of 50,000 keys:
// opening it (target at most 1 s), the longest turn of the event loop while it reads the pages
// in the background (what a capture would wait for), search per typed character (target at
// most 50 ms), and the back-up of that folder against `tar czf` of the same folder (target at
// most 2x); and a folder with a 10 MB value planted in a page file and the fallback file:
// the longest turn of the event loop from the window's opening until it has read every page
// (target at most 100 ms). Each figure is printed beside a floor measured in the same run.
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "Backup.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "Remembered.h"
#include "frmRemembered.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void WriteData(const std::string& folder)
{
    fs::create_directories(folder);
    for (int i = 0; i < 10000; ++i) {
        const std::string url = "http://contest" + std::to_string(i % 700) + ".example/enter/" + std::to_string(i) + ".html";
        std::ofstream out(folder + "/" + MMain::URL2INIFile(url), std::ios::binary);
        out << "[" << url << "]\r\nfirst=Jane\r\nemail=jane" << i % 37 << "@example.org\r\ncity=Springfield\r\n"
            << "news_yes=True\r\nwhy=Because<VBLF>I can " << i << "\r\n[URL]\r\nLastVisit=2024-05-0" << (1 + i % 9)
            << " 10:00:00\r\nVisits=" << i % 12 << "\r\n";
    }
    std::ofstream any(folder + "/zAny.ini", std::ios::binary);
    any << "[Any]\r\n";
    for (int i = 0; i < 50000; ++i)
        any << "field" << i << "=value " << i << " of the fallback\r\n";
}

// Every file of the folder read whole: what any listing of their contents must at least do.
double ReadFloorMs(const std::string& folder)
{
    const auto start = Clock::now();
    std::vector<char> buffer(1 << 16);
    for (const auto& entry : fs::directory_iterator(folder)) {
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC);
        while (fd >= 0 && ::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        if (fd >= 0)
            ::close(fd);
    }
    return Ms(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const fs::path home = fs::temp_directory_path() / ("vandrix-bench-remembered-" + std::to_string(::getpid()));
    const std::string folder = (home / "Vandrix Data").string();
    QApplication app(argc, argv);
    MessageBoxes::InstallReportErrorBox();
    MMain::g_sUserFolder = folder;
    WriteData(folder);
    std::printf("data: 10000 page files + a fallback file of 50000 keys\n");

    ReadFloorMs(folder);  // the files in the page cache, for the floor and the window alike
    const double floor = ReadFloorMs(folder);

    // Open: the window shown with its list and the fallback's 50,000 fields, painted.
    auto start = Clock::now();
    frmRemembered window;
    window.show();
    QApplication::processEvents();
    const double open = Ms(Clock::now() - start);
    std::printf("open (list + \"All pages\" fields shown): %8.1f ms   target <= 1000 ms   [floor: read every file once %.1f ms]\n",
                open, floor);
    std::printf("  rows listed at once: %d, fields shown: %d\n", window.PageRowCount(), window.FieldRowCount());

    // The pages' details, read in the background: the longest turn of the event loop.
    double longest = 0;
    start = Clock::now();
    while (!window.FullyLoaded()) {
        const auto turn = Clock::now();
        QApplication::processEvents();
        longest = std::max(longest, Ms(Clock::now() - turn));
    }
    std::printf("details of all pages read in the background: %8.1f ms, longest event-loop turn %.1f ms\n",
                Ms(Clock::now() - start), longest);

    // Search, one typed character at a time.
    const std::string typed = "jane17@exa";
    std::vector<double> perChar;
    for (std::size_t n = 1; n <= typed.size(); ++n) {
        const auto t = Clock::now();
        window.txtSearch->setText(QString::fromStdString(typed.substr(0, n)));
        QApplication::processEvents();
        perChar.push_back(Ms(Clock::now() - t));
    }
    std::sort(perChar.begin(), perChar.end());
    std::printf("search per typed character: median %6.1f ms, worst %6.1f ms   target <= 50 ms   (%d pages found)\n",
                perChar[perChar.size() / 2], perChar.back(), window.PageRowCount() - 1);
    window.txtSearch->clear();
    QApplication::processEvents();

    // Back-up against tar czf of the same folder.
    const std::string settings = (home / "Vandrix.conf").string();
    std::ofstream(settings) << "[Settings]\nAutojump=1\n";
    start = Clock::now();
    Backup::WriteBackup(folder, settings, (home / "backup.tar.gz").string());
    const double backup = Ms(Clock::now() - start);
    const std::string tar = "cd '" + home.string() + "' && tar czf tar.tar.gz 'Vandrix Data' Vandrix.conf";
    start = Clock::now();
    const int rc = std::system(tar.c_str());
    const double tarMs = Ms(Clock::now() - start);
    std::printf("back-up: %8.1f ms   tar czf: %8.1f ms (rc %d)   ratio %.2f   target <= 2.00\n", backup, tarMs, rc,
                backup / tarMs);
    std::printf("  archive sizes: back-up %lld bytes, tar %lld bytes\n",
                static_cast<long long>(fs::file_size(home / "backup.tar.gz")),
                static_cast<long long>(fs::file_size(home / "tar.tar.gz")));

    // A 10 MB value planted in a page file and in the fallback file.
    const std::string planted = (home / "Planted Data").string();
    fs::create_directories(planted);
    const std::string huge(10 * 1024 * 1024, 'v');
    std::ofstream(planted + "/" + MMain::URL2INIFile("http://huge.example/"), std::ios::binary)
        << "[http://huge.example/]\r\nbig=" << huge << "\r\nsmall=1\r\n";
    std::ofstream(planted + "/zAny.ini", std::ios::binary) << "[Any]\r\nbig=" << huge << "\r\nsmall=1\r\n";
    MMain::g_sUserFolder = planted;
    ReadFloorMs(planted);
    const double hugeFloor = ReadFloorMs(planted);
    {
        start = Clock::now();
        frmRemembered plantedWindow;
        plantedWindow.show();
        QApplication::processEvents();
        double longestTurn = Ms(Clock::now() - start);  // the opening is one turn: a menu entry's handler
        while (!plantedWindow.FullyLoaded()) {
            const auto turn = Clock::now();
            QApplication::processEvents();
            longestTurn = std::max(longestTurn, Ms(Clock::now() - turn));
        }
        const auto turn = Clock::now();  // a click on the page: one turn
        plantedWindow.SelectPage(1);
        QApplication::processEvents();
        longestTurn = std::max(longestTurn, Ms(Clock::now() - turn));
        std::printf("10 MB value planted: longest event-loop turn from the opening %8.1f ms   target <= 100 ms   "
                    "[floor: read both files once %.1f ms]\n",
                    longestTurn, hugeFloor);
    }
    fs::remove_all(home);
    return 0;
}
