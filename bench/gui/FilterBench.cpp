// The filter above the list on 1,000 shortcuts: one typed character narrows (or widens) the
// shown rows, with the list laid out and painted as a person sees it (target: at most 16 ms
// per character). Beside it, in the same run, the floors: the window's event round and paint
// without a change, and the list's rebuild without a filter.
#include <QApplication>
#include <QLineEdit>
#include <QTreeWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "MessageBoxes.h"
#include "Resources.h"
#include "bench/gui/BenchMain.h"
#include "frmMain.h"
#include "memory/MemoryPlatform.h"

namespace {

struct ShownWindow {
    ShownWindow() : window(platform::memory::CreateMemoryPlatform())
    {
        MMain::g_sShortcutsFile = MMain::g_sUserFolder + "/zShortcuts.ini";
        window.RequeryShortcuts();
        window.show();
        QApplication::processEvents();
    }
    void Settle()
    {
        QApplication::processEvents();
        window.lvShortcuts->viewport()->repaint();
    }
    frmMain window;
};

// Types "number 99" one character at a time and takes it back again: each step is one
// character typed or erased.
void BM_FilterPerTypedCharacter(benchmark::State& state)
{
    ShownWindow shown;
    const QString typed = QStringLiteral("number 99");
    int step = 0;
    for (auto _ : state) {
        const int length = step <= typed.size() ? step : 2 * typed.size() - step;
        shown.window.txtFilter->setText(typed.left(length));
        shown.Settle();
        step = (step + 1) % (2 * typed.size());
    }
    state.counters["rows"] = shown.window.lvShortcuts->topLevelItemCount();
}
BENCHMARK(BM_FilterPerTypedCharacter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Floor: the same event round and paint with nothing changed.
void BM_Floor_EventRoundAndPaint(benchmark::State& state)
{
    ShownWindow shown;
    for (auto _ : state)
        shown.Settle();
}
BENCHMARK(BM_Floor_EventRoundAndPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Floor: the list rebuilt without a filter.
void BM_Floor_RebuildWithoutFilter(benchmark::State& state)
{
    ShownWindow shown;
    for (auto _ : state) {
        shown.window.RequeryShortcuts();
        shown.Settle();
    }
}
BENCHMARK(BM_Floor_RebuildWithoutFilter)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return bench::RunOnBenchList(argc, argv, "filter"); }
