#pragma once
// The main of a benchmark program on the bench list.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "MessageBoxes.h"
#include "Resources.h"
#include "bench/gui/BenchList.h"

namespace bench {

// The main of a benchmark program on the list: an offscreen application over a fresh data
// folder holding the list, the registered benchmarks run, the folder removed.
inline int RunOnBenchList(int argc, char** argv, const std::string& name)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const auto home = std::filesystem::temp_directory_path() / ("vandrix-bench-" + name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    QApplication app(argc, argv);
    InitVandrixResources();
    MessageBoxes::InstallReportErrorBox();
    WriteBenchList(home.string());

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(home);
    return 0;
}

}  // namespace bench
