#pragma once
// Keeps the user told about due contests of the current profile while the program runs: the
// tray icon's count follows the list, the states are recomputed at local midnight and when
// the system resumes from sleep (logind's PrepareForSleep on the system bus, where there is
// one), and a notification tells of the contests that became due, once per contest and day
// (kept in the data folder, so a second start that day does not tell again): at start-up,
// after midnight, after a resume. It counts every due contest and names at most three,
// those newly due first.

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <vector>

#include "DueNotices.h"

class DueNotifier;
class TrayIcon;
class frmMain;

class DueWatch : public QObject {
    Q_OBJECT
public:
    // Announces what is due now. `system` is the bus that tells of sleep and resume.
    DueWatch(frmMain& bar, const QDBusConnection& session, const QDBusConnection& system);
    ~DueWatch() override;

    TrayIcon& Tray() const { return *m_tray; }
    // The due rows of the list, in list order.
    std::vector<DueNotices::Contest> DueRows() const;

    // Recomputes the list's states and announces what became due.
    void Recompute();
    // What the midnight timer and the check every minute run: a new day on the program's
    // clock (DateTime::Now) recomputes. Tests run it with the clock where they want it.
    void CheckDay();
    const QTimer& MidnightTimer() const { return m_midnight; }

private Q_SLOTS:
    void OnPrepareForSleep(bool sleeping);

private:
    void ScheduleMidnight();
    void Announce();
    void ListChanged();

    frmMain& m_bar;
    TrayIcon* m_tray = nullptr;
    DueNotifier* m_notifier = nullptr;
    QTimer m_midnight;
    QTimer m_dayCheck;  // a clock set forward, or a missed midnight, is seen within a minute
    long m_day = 0;
    bool m_trayPending = false;
};
