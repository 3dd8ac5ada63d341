// The status line, pause, exit and help of the main window.
#include "frmMain.h"

#include <QPushButton>
#include <QStatusBar>
#include <QTimer>

#include <algorithm>

#include "DateTime.h"
#include "Help.h"
#include "MMain.h"
#include "TextRules.h"

void frmMain::SetStatus(const std::string& a_sStatus)
{
    // A monotonic clock: the time of day wraps at midnight, and a message set just before it
    // must still clear a second later.
    m_lastStatusSeconds = DateTime::MonotonicSeconds();
    if (!TimerClearStatus->isActive())
        TimerClearStatus->start();
    const QString text = QString::fromStdString(" " + std::string(TextRules::TrimSpaces(a_sStatus)));
    if (!m_statusShown.isValid() || m_statusShown.hasExpired(kStatusEveryMs)) {
        ShowStatus(text);
        return;
    }
    m_statusWaiting = text;
    if (!m_statusShow) {
        m_statusShow = new QTimer(this);
        m_statusShow->setSingleShot(true);
        connect(m_statusShow, &QTimer::timeout, this, [this] {
            if (m_statusWaiting)
                ShowStatus(*m_statusWaiting);
        });
    }
    if (!m_statusShow->isActive())
        m_statusShow->start(static_cast<int>(std::max<qint64>(0, kStatusEveryMs - m_statusShown.elapsed())));
}

void frmMain::ShowStatus(QString text)
{
    m_statusWaiting.reset();
    StatusBar->showMessage(text);
    m_statusShown.start();
}

void frmMain::TimerClearStatus_Timer()
{
    if (DateTime::MonotonicSeconds() - m_lastStatusSeconds > 1.0) {
        // While paused the line says so once the last message has gone.
        m_statusWaiting.reset();
        if (m_bPaused)
            StatusBar->showMessage(QStringLiteral(" Paused"));
        else
            StatusBar->clearMessage();
        TimerClearStatus->stop();
    }
}

QString frmMain::StatusText() const { return m_statusWaiting ? *m_statusWaiting : StatusBar->currentMessage(); }

void frmMain::cmdPause_Click()
{
    if (m_bPaused) {
        // What the user did while paused and the browser has told of already is heard as
        // paused, before the form memory listens again.
        if (m_browser)
            m_browser->DispatchPending();
        m_bPaused = false;
        cmdPause->setText(QStringLiteral("&Pause"));
        SetStatus("");
    } else {
        // What was typed before the pause goes to the files now.
        MMain::FlushValues();
        m_bPaused = true;
        cmdPause->setText(QStringLiteral("Resume (&paused)"));
        SetStatus("Paused");
    }
}

void frmMain::cmdExit_Click() { close(); }

void frmMain::lblHelp_Click() { Help::SendF1(this); }
