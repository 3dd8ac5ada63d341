// A QApplication on the offscreen platform for the main-window tests. The settings store, the
// runtime folder (single-instance lock) and the data folder point into a temporary folder for
// the whole run, before anything reads them.
#include <QApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "mainwindow/MessageBoxes.h"
#include "mainwindow/Resources.h"
#include "support/TestSupport.h"

int main(int argc, char** argv)
{
    static testsupport::TempDir home;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"}) {
        const std::string folder = home / name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        ::setenv(name, folder.c_str(), 1);
    }
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    InitVandrixResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
