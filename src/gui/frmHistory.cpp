/*
 * Shows the entry log that belongs to a shortcuts file in three views: a bar chart of the last 30
 * days, a tree of days with their entries, and a table with one row per contest. Requery reads the
 * log and the shortcut titles and fills all three; RequeryIfChanged does so only when the file's
 * path or the log's content differs from what was last shown. The chart keeps just its totals,
 * while the tree's model takes over the log itself and answers from it as rows are asked for.
 */
#include "frmHistory.h"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <unordered_map>

#include "DateTime.h"
#include "Help.h"
#include "IniFile.h"
#include "LocalDates.h"
#include "MGeneric.h"
#include "MMain.h"
#include "ShortcutsFile.h"

namespace {

constexpr int kHelpTopic = 7;
constexpr int kChartDays = 30;

// The days of the log as a tree: a row per day (newest first) and under it a row per contest
// entered that day (name, time), latest first. Built on demand from the log's entries, so that
// a year of entries opens at once.
class DaysModel final : public QAbstractItemModel {
public:
    // Relies on the log keeping a day's entries side by side, since a new day starts wherever the
    // day differs from the entry before. Entries on days 9, 9, 8 give the starts 0, 2 and the end
    // 3. The end mark lets the last day's count be worked out like the others; an empty log leaves
    // only the mark, 0.
    DaysModel(Entries::Log log, std::unordered_map<std::int32_t, QString> titles, QObject* parent)
        : QAbstractItemModel(parent), m_log(std::move(log)), m_titles(std::move(titles))
    {
        const auto& entries = m_log.entries();
        for (std::size_t i = 0; i < entries.size(); ++i)
            if (i == 0 || entries[i].day != entries[i - 1].day)
                m_dayStarts.push_back(i);
        m_dayStarts.push_back(entries.size());
    }

    int DayCount() const { return static_cast<int>(m_dayStarts.size()) - 1; }

    // The internal id tells the two levels apart: 0 for a day row, and for an entry its day's row
    // plus 1. The third entry of the newest day is thus row 2 with id 1. Entries have no children,
    // so a parent with an id other than 0 gets an invalid index.
    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        if (row < 0 || column < 0 || column > 1)
            return {};
        if (!parent.isValid())
            return row < DayCount() ? createIndex(row, column, quintptr(0)) : QModelIndex();
        if (parent.internalId() != 0 || row >= rowCount(parent))
            return {};
        return createIndex(row, column, quintptr(parent.row() + 1));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return {};
        // Undoes the plus 1 of index(): id 1 leads back to day row 0. A parent is given in column
        // 0, the only column that has children.
        return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return DayCount();
        if (parent.internalId() != 0 || parent.column() != 0)
            return 0;
        // The distance to the next start; for the last day that is the end mark.
        return static_cast<int>(m_dayStarts[parent.row() + 1] - m_dayStarts[parent.row()]);
    }
    int columnCount(const QModelIndex&) const override { return 2; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        const auto& entries = m_log.entries();
        if (index.internalId() == 0) {
            const std::size_t first = m_dayStarts[index.row()];
            const std::size_t count = m_dayStarts[index.row() + 1] - first;
            if (index.column() == 0)
                return LocalDates::DateText(entries[first].day);
            return count == 1 ? QStringLiteral("1 entry") : QStringLiteral("%1 entries").arg(count);
        }
        // The day's first entry plus the row within the day: with starts 0, 2, 3, id 2 and row 0
        // give entry 2.
        const Entries::Entry& e = entries[m_dayStarts[index.internalId() - 1] + index.row()];
        if (index.column() == 1)
            return LocalDates::TimeText(e.second);
        // The log can hold numbers that the shortcuts file no longer lists; these are shown by
        // number.
        const auto title = m_titles.find(e.number);
        return title != m_titles.end() ? title->second : QStringLiteral("(removed shortcut %1)").arg(e.number);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("Day / contest") : QStringLiteral("Time / entries");
    }

private:
    Entries::Log m_log;
    std::unordered_map<std::int32_t, QString> m_titles;
    std::vector<std::size_t> m_dayStarts;  // where each day's entries begin, and the end
};

}  // namespace

EntryChart::EntryChart(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("picChart"));
    setAccessibleName(QStringLiteral("Entries per day, last 30 days"));
    setMinimumHeight(80);
}

// The totals run from the oldest day to lastDay, one for each day in a row; the date labels under
// the chart are worked out from that.
void EntryChart::SetTotals(std::vector<int> totals, long lastDay)
{
    m_totals = std::move(totals);
    m_lastDay = lastDay;
    int most = 0, sum = 0;
    for (int t : m_totals) {
        most = std::max(most, t);
        sum += t;
    }
    setToolTip(QStringLiteral("%1 entries in the last %2 days, at most %3 a day").arg(sum).arg(m_totals.size()).arg(most));
    update();
}

QSize EntryChart::sizeHint() const { return {300, 100}; }

void EntryChart::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    if (m_totals.empty())
        return;
    // At least 1, so that a period without entries does not divide by zero below.
    const int most = std::max(1, *std::max_element(m_totals.begin(), m_totals.end()));
    const QFontMetrics metrics(font());
    const int labelHeight = metrics.height();
    // Leaves a line of text above for the highest total and one below for the dates. At a height
    // of 100 with 15 pixel labels the bars get 64 pixels, from 17 to 81.
    const QRectF area(2, labelHeight + 2, width() - 4, height() - 2 * labelHeight - 6);
    const double slot = area.width() / static_cast<double>(m_totals.size());
    p.setPen(Qt::NoPen);
    p.setBrush(palette().highlight());
    for (std::size_t i = 0; i < m_totals.size(); ++i) {
        // Bars are scaled to the busiest day: with 64 pixels and a highest total of 8, a day of 2
        // entries is 16 high. Each bar is 2 pixels narrower than its slot, which keeps neighbours
        // apart, but at least 1 wide.
        const double h = area.height() * m_totals[i] / most;
        p.drawRect(QRectF(area.left() + i * slot + 1, area.bottom() - h, std::max(1.0, slot - 2), h));
    }
    p.setPen(palette().text().color());
    p.drawLine(QPointF(area.left(), area.bottom() + 0.5), QPointF(area.right(), area.bottom() + 0.5));
    p.drawText(QRectF(0, 0, width(), labelHeight), Qt::AlignLeft, QString::number(most));
    const auto dayLabel = [](long day) { return LocalDates::DateText(day); };
    const QRectF bottom(0, height() - labelHeight, width(), labelHeight);
    // The first day counts itself, hence the plus 1: 30 totals begin 29 days before the last day.
    p.drawText(bottom, Qt::AlignLeft, dayLabel(m_lastDay - static_cast<long>(m_totals.size()) + 1));
    p.drawText(bottom, Qt::AlignRight, dayLabel(m_lastDay));
}

frmHistory::frmHistory(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmHistory"));
    setWindowTitle(QStringLiteral("History"));
    auto* layout = new QVBoxLayout(this);

    lblSummary = new QLabel(this);
    lblSummary->setObjectName(QStringLiteral("lblSummary"));
    layout->addWidget(lblSummary);

    auto* chartLabel = new QLabel(QStringLiteral("Entries per day, last 30 days:"), this);
    layout->addWidget(chartLabel);
    picChart = new EntryChart(this);
    layout->addWidget(picChart);

    auto* daysLabel = new QLabel(QStringLiteral("&Days:"), this);
    layout->addWidget(daysLabel);
    lvDays = new QTreeView(this);
    lvDays->setObjectName(QStringLiteral("lvDays"));
    // Lets the view measure one row for all, which matters with a long log.
    lvDays->setUniformRowHeights(true);
    lvDays->setAllColumnsShowFocus(true);
    lvDays->setAccessibleName(QStringLiteral("Days"));
    // The buddy makes the label's Alt+D move the focus to the tree.
    daysLabel->setBuddy(lvDays);
    layout->addWidget(lvDays, 2);

    auto* contestsLabel = new QLabel(QStringLiteral("&Contests:"), this);
    layout->addWidget(contestsLabel);
    lvContests = new QTreeWidget(this);
    lvContests->setObjectName(QStringLiteral("lvContests"));
    lvContests->setRootIsDecorated(false);
    lvContests->setUniformRowHeights(true);
    lvContests->setAllColumnsShowFocus(true);
    lvContests->setAccessibleName(QStringLiteral("Contests"));
    lvContests->setHeaderLabels({QStringLiteral("Contest"), QStringLiteral("Last entry"), QStringLiteral("7 days"),
                                 QStringLiteral("30 days"), QStringLiteral("Longest run"), QStringLiteral("Entries")});
    contestsLabel->setBuddy(lvContests);
    layout->addWidget(lvContests, 1);

    setTabOrder(lvDays, lvContests);
    Help::InstallF1(this, kHelpTopic);
    auto* close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    resize(520, 640);
}

frmHistory::~frmHistory() = default;

// Compares the log as it is now with the copy kept by the last Requery. Leaving an unchanged
// window alone keeps the user's selection and opened days, which Requery resets.
void frmHistory::RequeryIfChanged(const std::string& shortcutsFile)
{
    const IniFile::LoadResult loaded = IniFile::Load(Entries::FileFor(shortcutsFile));
    if (shortcutsFile != m_list || loaded.doc != m_read)
        Requery(shortcutsFile);
}

void frmHistory::Requery(const std::string& shortcutsFile)
{
    const long today = DateTime::WholeDay(DateTime::Today());
    IniFile::LoadResult loaded = IniFile::Load(Entries::FileFor(shortcutsFile));
    m_list = shortcutsFile;
    // Kept before the log is read below. If the file is written between the two reads, the kept
    // copy is the older one, and the next RequeryIfChanged sees the difference and reads again.
    m_read = loaded.doc;
    Entries::Log log = Entries::Log::Read(Entries::FileFor(shortcutsFile));
    std::unordered_map<std::int32_t, QString> titles;
    for (const Shortcuts::Listed& s : Shortcuts::ListShortcuts(shortcutsFile))
        titles.emplace(s.number, QString::fromStdString(s.title));

    // Per contest, the most recent first.
    lvContests->setUpdatesEnabled(false);
    lvContests->clear();
    std::vector<std::pair<Entries::Summary, std::int32_t>> contests;
    for (std::int32_t number : log.Numbers())
        contests.emplace_back(log.Of(number), number);
    // Last day first, then the time on that day; the number settles ties, so that equal times come
    // out in the same order on each run.
    std::sort(contests.begin(), contests.end(), [](const auto& a, const auto& b) {
        if (a.first.lastDay != b.first.lastDay)
            return a.first.lastDay > b.first.lastDay;
        if (a.first.lastSecond != b.first.lastSecond)
            return a.first.lastSecond > b.first.lastSecond;
        return a.second < b.second;
    });
    QList<QTreeWidgetItem*> rows;
    rows.reserve(static_cast<qsizetype>(contests.size()));
    for (const auto& [summary, number] : contests) {
        const auto title = titles.find(number);
        auto* row = new QTreeWidgetItem(QStringList{
            title != titles.end() ? title->second : QStringLiteral("(removed shortcut %1)").arg(number),
            LocalDates::DateText(summary.lastDay),
            QString::number(log.CountInLast(number, today, 7)), QString::number(log.CountInLast(number, today, 30)),
            QString::number(log.LongestRun(number)), QString::number(summary.count)});
        row->setData(0, Qt::UserRole, number);
        rows.push_back(row);
    }
    // Added in one call while updates are off, so the table is laid out and painted once.
    lvContests->addTopLevelItems(rows);
    lvContests->setUpdatesEnabled(true);

    picChart->SetTotals(log.DailyTotals(today, kChartDays), today);
    // Everything needed from the log is taken before the next line moves it, and the titles, into
    // the model.
    const std::size_t total = log.entries().size();
    auto* model = new DaysModel(std::move(log), std::move(titles), this);
    lblSummary->setText(QStringLiteral("%1 entries of %2 contests on %3 days")
                            .arg(total)
                            .arg(contests.size())
                            .arg(model->DayCount()));
    lvDays->setModel(model);
    // Deleted only after the view has its new model, so that the view does not point at a
    // destroyed one.
    delete m_days;
    m_days = model;
    // Must follow setModel: the header has no section 0 until a model supplies the columns.
    lvDays->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvDays->header()->setStretchLastSection(false);
    // An empty log has no first day to open or select.
    if (model->DayCount() > 0) {
        const QModelIndex newest = model->index(0, 0, {});
        lvDays->expand(newest);
        lvDays->setCurrentIndex(newest);
    }
}
