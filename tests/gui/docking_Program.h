#pragma once
// Starts the real program for the docking tests: on the in-memory browser, with its settings,
// runtime and data folders in a temporary folder.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace docking_test {

inline void StartProgram(QProcess& program, const testsupport::TempDir& home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VANDRIX_BROWSER_MODEL", "memory");
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"}) {
        const std::string folder = home / name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        env.insert(name, QString::fromStdString(folder));
    }
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(VANDRIX_PROGRAM), {});
    ASSERT_TRUE(program.waitForStarted(5000)) << VANDRIX_PROGRAM << " did not start";
}

// Ends the program as a polite kill does (it closes its window the normal way).
inline void EndProgram(QProcess& program)
{
    program.terminate();
    if (!program.waitForFinished(10000)) {
        ADD_FAILURE() << "the program did not end when asked";
        program.kill();
        program.waitForFinished(5000);
    }
}

}  // namespace docking_test
