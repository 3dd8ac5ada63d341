#pragma once
// Runs of the real program with one environment: each Start begins another copy; copies still
// running at the end are killed.

#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <memory>
#include <vector>

namespace testsupport {

class RunningPrograms {
public:
    ~RunningPrograms()
    {
        for (auto& p : m_running)
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
    }
    QProcess& Start(const QString& program, QProcess::ProcessChannelMode channels = QProcess::SeparateChannels)
    {
        m_running.push_back(std::make_unique<QProcess>());
        QProcess& p = *m_running.back();
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(channels);
        p.start(program, {});
        EXPECT_TRUE(p.waitForStarted(10000));
        return p;
    }

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();

private:
    std::vector<std::unique_ptr<QProcess>> m_running;
};

}  // namespace testsupport
