// RequeryShortcuts on 1,000 shortcuts with daily reminders started three years ago and a visit
// record each (target: at most 100 ms per rebuild).
#include <QApplication>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "bench/gui/BenchMain.h"
#include "MessageBoxes.h"
#include "Resources.h"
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
    state.counters["rows"] = window.lvShortcuts->topLevelItemCount();
}
BENCHMARK(BM_RequeryShortcuts)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return bench::RunOnBenchList(argc, argv, "requery"); }
