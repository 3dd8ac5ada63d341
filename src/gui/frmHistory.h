#pragma once
// The "History" window: the entries of the current profile. Per day, newest first, the contests
// entered and when; per contest, the entries in the last 7 and 30 days and the longest run of
// days in a row; and the number of entries of each of the last 30 days as a bar chart.

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Entries.h"

class QAbstractItemModel;
class QLabel;
class QTreeView;
class QTreeWidget;

// The bar chart of the daily totals, oldest day on the left.
class EntryChart : public QWidget {
public:
    explicit EntryChart(QWidget* parent = nullptr);
    void SetTotals(std::vector<int> totals, long lastDay);
    const std::vector<int>& Totals() const { return m_totals; }
    QSize sizeHint() const override;

protected:
    void paintEvent(class QPaintEvent* event) override;

private:
    std::vector<int> m_totals;
    long m_lastDay = 0;
};

class frmHistory : public QWidget {
public:
    explicit frmHistory(QWidget* parent = nullptr);
    ~frmHistory() override;

    // Reads the log and the list of the profile whose shortcuts file this is, as they stand now.
    void Requery(const std::string& shortcutsFile);
    // The same, only when the entry log has changed since it was read (an entry heard while the
    // window is open).
    void RequeryIfChanged(const std::string& shortcutsFile);

    QTreeView* lvDays = nullptr;        // days, each with its contests (name, time)
    QTreeWidget* lvContests = nullptr;  // one row per contest with entries
    EntryChart* picChart = nullptr;
    QLabel* lblSummary = nullptr;

private:
    QAbstractItemModel* m_days = nullptr;
    std::string m_list;
    std::shared_ptr<const void> m_read;  // the parsed log the window shows (kept by the INI engine)
};
