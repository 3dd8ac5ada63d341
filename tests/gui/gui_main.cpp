// A QApplication on the offscreen platform for the main-window tests. The settings store, the
// runtime folder (single-instance lock), the data folder and the temporary folder point into a
// folder of this run, before anything reads them.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "MessageBoxes.h"
#include "Resources.h"
#include "gui/UserFolders.h"
#include "support/TestSupport.h"

int main(int argc, char** argv)
{
    static testsupport::TempDir home;
    for (const auto& [name, folder] : testsupport::MakeUserFolders(home.path()))
        ::setenv(name.c_str(), folder.c_str(), 1);
    // The browser check's test file has a fixed name, and test processes run in parallel.
    const std::string temporary = home / "tmp";
    std::filesystem::create_directories(temporary);
    ::setenv("TMPDIR", temporary.c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    InitVandrixResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
