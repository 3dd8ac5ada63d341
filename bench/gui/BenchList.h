#pragma once
// The list the main-window benchmarks load: 1,000 shortcuts, each with a daily reminder that
// started three years ago and a visit recorded yesterday (so every row is due, with three
// years of reminder days behind it), in the first profile's file of the data folder under
// $XDG_DATA_HOME.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DateTime.h"
#include "MMain.h"
#include "ShortcutsFile.h"

namespace bench {

inline constexpr int kShortcuts = 1000;

// Writes the list into dataHome/"Vandrix Data" and points $XDG_DATA_HOME there.
inline void WriteBenchList(const std::string& dataHome)
{
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    MMain::g_sUserFolder = MMain::GetUserFolder();
    const std::string file = MMain::g_sUserFolder + "/zShortcuts.ini";
    std::filesystem::remove(file);
    MMain::SetCurrentProfileSource([] { return 0; });

    const DateTime::Date today = DateTime::Today();
    const std::string start = DateTime::ToStorageText(DateTime::AddMonths(today, -36));
    DateTime::SetClockForTests([today] { return today - 1 + 0.5; });  // the visits: yesterday noon
    for (int n = 1; n <= kShortcuts; ++n) {
        const std::string url = "http://contest" + std::to_string(n) + ".example/enter?id=" + std::to_string(n);
        Shortcuts::SaveShortcut(file, n, {"Contest number " + std::to_string(n), url, "1", start, "", "never", "bench", ""});
        MMain::SetLastVisit(url);
    }
    DateTime::SetClockForTests(nullptr);
    MMain::SetCurrentProfileSource(nullptr);
}

}  // namespace bench
