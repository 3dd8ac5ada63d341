#pragma once
// The list the main-window benchmarks load: 1,000 shortcuts (or as many as asked), each with a daily reminder that
// started three years ago and a visit recorded yesterday (so every row is due, with three
// years of reminder days behind it), in the first profile's file of the data folder under
// $XDG_DATA_HOME.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "DateTime.h"
#include "MMain.h"
#include "ShortcutsFile.h"

namespace bench {

inline constexpr int kShortcuts = 1000;

// Writes the list into dataHome/"Vandrix Data" and points $XDG_DATA_HOME there. The files are
// written as the program writes them, in one go each (a list written shortcut by shortcut
// would rewrite the file once per field).
inline void WriteBenchList(const std::string& dataHome, int shortcuts = kShortcuts)
{
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    MMain::g_sUserFolder = MMain::GetUserFolder();
    const std::string file = MMain::g_sUserFolder + "/zShortcuts.ini";
    std::filesystem::remove(file);
    MMain::SetCurrentProfileSource([] { return 0; });

    const DateTime::Date today = DateTime::Today();
    const std::string start = DateTime::ToStorageText(DateTime::AddMonths(today, -36));
    const std::string visited = DateTime::ToStorageText(today - 1 + 0.5);  // yesterday noon
    {
        std::ofstream list(file, std::ios::binary | std::ios::trunc);
        for (int n = 1; n <= shortcuts; ++n) {
            const std::string url = "http://contest" + std::to_string(n) + ".example/enter?id=" + std::to_string(n);
            list << "[" << Shortcuts::SectionName(n) << "]\r\nTitle=Contest number " << n << "\r\nURL=" << url
                 << "\r\nRemind=1\r\nStartDate=" << start << "\r\nExpires=\r\nLastVisit=never\r\nSource=bench\r\nNotes=\r\n";
            std::ofstream(MMain::g_sUserFolder + "/" + MMain::URL2INIFile(url), std::ios::binary | std::ios::trunc)
                << "[URL]\r\nLastVisit=" << visited << "\r\nVisits=1\r\n";
        }
    }
    if (shortcuts > 0)
        Shortcuts::RaiseMax(file, shortcuts);
    MMain::SetCurrentProfileSource(nullptr);
}

}  // namespace bench
