// RequeryShortcuts on 1,000 shortcuts with daily reminders started three years ago and a visit
// record each, visited yesterday, so that every row is due and its state looks at three years
// of reminder days (target: at most 20 ms per rebuild, which the recompute at midnight runs).
//
// The floor: the same 1,000 rows put into the list without reading a file or working out a
// state.
#include <QApplication>
#include <QIcon>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "MessageBoxes.h"
#include "Resources.h"
#include "bench/gui/BenchMain.h"
#include "frmMain.h"
#include "memory/MemoryPlatform.h"

namespace {

void BM_RequeryShortcuts(benchmark::State& state)
{
    frmMain window(platform::memory::CreateMemoryPlatform());
    MMain::g_sShortcutsFile = MMain::g_sUserFolder + "/zShortcuts.ini";
    window.RequeryShortcuts();  // first read of the files
    for (auto _ : state)
        window.RequeryShortcuts();
    int due = 0;
    for (int i = 0; i < window.lvShortcuts->topLevelItemCount(); ++i)
        due += frmMain::RowImage(*window.lvShortcuts->topLevelItem(i)) == 5;
    state.counters["rows"] = window.lvShortcuts->topLevelItemCount();
    state.counters["due"] = due;
}
BENCHMARK(BM_RequeryShortcuts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_FloorRowsWithoutFiles(benchmark::State& state)
{
    frmMain window(platform::memory::CreateMemoryPlatform());
    QTreeWidget& list = *window.lvShortcuts;
    const QIcon icon(QStringLiteral(":/state/5.png"));
    for (auto _ : state) {
        list.setUpdatesEnabled(false);
        list.clear();
        for (int n = 1; n <= bench::kShortcuts; ++n) {
            auto* row = new QTreeWidgetItem(&list, QStringList{QStringLiteral("Contest number %1").arg(n)});
            row->setData(0, Qt::UserRole, n);
            row->setIcon(0, icon);
        }
        list.setUpdatesEnabled(true);
    }
    state.counters["rows"] = list.topLevelItemCount();
}
BENCHMARK(BM_FloorRowsWithoutFiles)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace

int main(int argc, char** argv) { return bench::RunOnBenchList(argc, argv, "requery"); }
