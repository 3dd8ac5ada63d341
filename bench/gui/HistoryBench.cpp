// The History window on a year of entries of 300 contests (about 100,000 keys in the entry log):
// opened with the log read from the file (target at most 200 ms), and its chart drawn (target at
// most 16 ms). Each figure is printed beside a floor measured the same way in the same run: the
// window opened on an empty log, and an empty widget of the chart's size drawn.
#include <QApplication>
#include <QImage>
#include <QTreeView>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "DateTime.h"
#include "Entries.h"
#include "IniFile.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "ShortcutsFile.h"
#include "frmHistory.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// 300 contests, each entered on most days of the last year: a contest misses one day in
// eleven, so the log holds about 100,000 keys.
std::size_t WriteData(const std::string& folder)
{
    fs::create_directories(folder);
    {
        std::ofstream list(folder + "/zShortcuts.ini", std::ios::binary);
        list << "[Shortcuts]\r\nMax=300\r\n";
        for (int n = 1; n <= 300; ++n)
            list << "[Shortcut" << n << "]\r\nTitle=Contest number " << n << "\r\nURL=http://c" << n
                 << ".example/enter\r\nRemind=1\r\n";
    }
    const long today = DateTime::WholeDay(DateTime::Today());
    std::ofstream log(folder + "/zEntries.ini", std::ios::binary);
    std::size_t keys = 0;
    for (long day = today - 364; day <= today; ++day) {
        log << "[" << Entries::DayText(day) << "]\r\n";
        for (int n = 1; n <= 300; ++n)
            if ((day + n) % 11 != 0) {
                log << "Shortcut" << n << "=" << Entries::TimeText(static_cast<int>((day * 7919 + n * 104729) % 86400)) << "\r\n";
                ++keys;
            }
    }
    return keys;
}

// Opens a new window on the list, its log read afresh, shown and painted.
double OpenMs(const std::string& list)
{
    IniFile::ClearCache();
    const auto start = Clock::now();
    frmHistory window;
    window.Requery(list);
    window.show();
    QApplication::processEvents();
    return Ms(Clock::now() - start);
}

double DrawMs(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    const auto start = Clock::now();
    widget.render(&image);
    return Ms(Clock::now() - start);
}

}  // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const fs::path home = fs::temp_directory_path() / ("vandrix-bench-history-" + std::to_string(::getpid()));
    const std::string folder = (home / "Vandrix Data").string();
    const std::string empty = (home / "Empty").string();
    QApplication app(argc, argv);
    MessageBoxes::InstallReportErrorBox();
    MMain::g_sUserFolder = folder;
    const std::size_t keys = WriteData(folder);
    fs::create_directories(empty);
    std::printf("data: 300 contests, %zu entries over 365 days\n", keys);

    const std::string list = folder + "/zShortcuts.ini";
    std::vector<double> open, floor;
    OpenMs(list);  // the files in the page cache
    for (int i = 0; i < 5; ++i) {
        floor.push_back(OpenMs(empty + "/zShortcuts.ini"));
        open.push_back(OpenMs(list));
    }
    std::printf("History opened (log read, lists filled, shown): median %6.1f ms   target <= 200 ms   [floor: the same window on an empty log %.1f ms]\n",
                Median(open), Median(floor));

    frmHistory window;
    window.Requery(list);
    window.show();
    QApplication::processEvents();
    QWidget blank;
    blank.resize(window.picChart->size());
    std::vector<double> chart, blankMs;
    for (int i = 0; i < 20; ++i) {
        chart.push_back(DrawMs(*window.picChart));
        blankMs.push_back(DrawMs(blank));
    }
    std::printf("chart drawn (%dx%d, 30 bars): median %6.2f ms   target <= 16 ms   [floor: an empty widget of its size %.2f ms]\n",
                window.picChart->width(), window.picChart->height(), Median(chart), Median(blankMs));
    fs::remove_all(home);
    return 0;
}
