// A QApplication for the dialog tests; the test executables run on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>

#include "Resources.h"

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Test discovery runs the program without the tests' environment; no display is needed.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitVandrixResources();
    return RUN_ALL_TESTS();
}
