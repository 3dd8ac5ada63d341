/*
 * Ties the shortcut list, the clock and the sleep signal to the tray count and the notifications.
 * Changes in the list's model only refresh the count, while a new day or a resume goes through
 * Recompute, which requeries the list, counts again and announces. Due contests are read from the
 * list rows themselves, so the list must be up to date before DueRows is used.
 */
#include "DueWatch.h"

#include <QAbstractItemModel>
#include <QTreeWidget>

#include <algorithm>

#include "Clock.h"
#include "DateTime.h"
#include "DueNotifier.h"
#include "MMain.h"
#include "RaiseBar.h"
#include "TrayIcon.h"
#include "frmMain.h"

namespace {

constexpr int kDueImage = 5;
constexpr int kDayCheckMilliseconds = 60'000;
// A timer may fire a little early; the check after it sees the new day.
constexpr int kPastMidnightMilliseconds = 50;

long TodayNumber() { return DateTime::WholeDay(DateTime::Now()); }

}  // namespace

DueWatch::DueWatch(frmMain& bar, const QDBusConnection& session, const QDBusConnection& system)
    : QObject(&bar), m_bar(bar), m_day(TodayNumber())
{
    m_tray = new TrayIcon(bar, this);
    m_notifier = new DueNotifier(
        session, [this] { RaiseBar(m_bar); }, this);

    QAbstractItemModel* rows = m_bar.lvShortcuts->model();
    // These two signals have the same signature and can share a loop; the three below differ and
    // need their own connects.
    for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(rows, signal, this, [this] { ListChanged(); });
    connect(rows, &QAbstractItemModel::dataChanged, this, [this] { ListChanged(); });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { ListChanged(); });
    connect(rows, &QAbstractItemModel::layoutChanged, this, [this] { ListChanged(); });

    m_midnight.setSingleShot(true);
    connect(&m_midnight, &QTimer::timeout, this, [this] { CheckDay(); });
    m_dayCheck.setInterval(kDayCheckMilliseconds);
    connect(&m_dayCheck, &QTimer::timeout, this, [this] { CheckDay(); });
    m_dayCheck.start();
    ScheduleMidnight();

    // connect is not const, so it is called on a copy, which refers to the same bus connection.
    if (system.isConnected())
        QDBusConnection(system).connect(QStringLiteral("org.freedesktop.login1"),
                                        QStringLiteral("/org/freedesktop/login1"),
                                        QStringLiteral("org.freedesktop.login1.Manager"),
                                        QStringLiteral("PrepareForSleep"), this, SLOT(OnPrepareForSleep(bool)));

    // Rows already in the list raised their signals before the connections above existed, so the
    // first count is made directly.
    m_tray->SetDueCount(static_cast<int>(DueRows().size()));
    Announce();
}

DueWatch::~DueWatch() = default;

std::vector<DueNotices::Contest> DueWatch::DueRows() const
{
    std::vector<DueNotices::Contest> due;
    const QTreeWidget& list = *m_bar.lvShortcuts;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem& row = *list.topLevelItem(i);
        // The row's image is what marks it as due here; no date is compared.
        if (frmMain::RowImage(row) == kDueImage)
            due.push_back({frmMain::RowTag(row), row.text(0).toStdString()});
    }
    return due;
}

void DueWatch::ListChanged()
{
    // A rebuild changes every row: count once, after it.
    if (m_trayPending)
        return;
    m_trayPending = true;
    // Runs when control is back in the event loop. The flag is cleared before counting, so a later
    // change queues a new count.
    QTimer::singleShot(0, this, [this] {
        m_trayPending = false;
        m_tray->SetDueCount(static_cast<int>(DueRows().size()));
    });
}

void DueWatch::ScheduleMidnight()
{
    const long long wait = Clock::MillisecondsToNextDay(DateTime::Now()) + kPastMidnightMilliseconds;
    // The cap is 60,000 * 60 * 25 = 90,000,000 ms, or 25 hours, which fits the int that start
    // takes.
    m_midnight.start(static_cast<int>(std::min<long long>(wait, kDayCheckMilliseconds * 60LL * 25)));
}

void DueWatch::CheckDay()
{
    // Compares for difference, not for later, so a clock set back to another day recomputes too.
    // If the single-shot timer fired while the day was still the old one, it is armed again.
    if (TodayNumber() != m_day)
        Recompute();
    else if (!m_midnight.isActive())
        ScheduleMidnight();
}

void DueWatch::Recompute()
{
    // Stored first, because Announce records its notices under m_day and CheckDay compares against
    // it.
    m_day = TodayNumber();
    m_bar.RequeryShortcuts();
    m_tray->SetDueCount(static_cast<int>(DueRows().size()));
    Announce();
    ScheduleMidnight();
}

void DueWatch::OnPrepareForSleep(bool sleeping)
{
    // The timers stood still while the system slept.
    if (!sleeping)
        Recompute();
}

void DueWatch::Announce()
{
    const std::vector<DueNotices::Contest> due = DueRows();
    const auto fresh = DueNotices::TakeUnannounced(DueNotices::AnnouncedFile(), m_day, MMain::g_sShortcutsFile, due);
    if (fresh.empty())
        return;
    // The newly due first, then those already told of today.
    std::vector<std::string> names;
    for (const auto& c : fresh)
        names.push_back(c.title);
    // With A, B and C due and only B fresh, names becomes B, A, C. Contests are matched by number,
    // so equal titles do not hide each other.
    for (const auto& c : due)
        if (std::ranges::none_of(fresh, [&](const DueNotices::Contest& f) { return f.number == c.number; }))
            names.push_back(c.title);
    m_notifier->Notify(QString::fromStdString(DueNotices::Text(names)));
}
