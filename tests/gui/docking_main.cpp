// Runs the docking tests inside one Qt application on the display the test session opened
// (or offscreen). The settings store, the runtime folder and the data folder point into a
// temporary folder for the whole run.
#include <gtest/gtest.h>

#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "Resources.h"
#include "support/TestSupport.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests needs no display.
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    static testsupport::TempDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"}) {
        const std::string folder = home / name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv(name, folder.c_str(), 1);
    }
    QApplication app(argc, argv);
    InitVandrixResources();
    return RUN_ALL_TESTS();
}
