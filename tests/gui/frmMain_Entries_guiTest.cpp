// The entries in the main window: the "entered today" state, its place among the rows ordered due
// first and the row's tooltip; the History window; the list out to a file and back.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTreeView>

#include <filesystem>
#include <numeric>

#include "Entries.h"
#include "Help.h"
#include "LocalDates.h"
#include "MGeneric.h"
#include "PlainText.h"
#include "ShortcutState.h"
#include "frmHistory.h"
#include "frmImport.h"
#include "gui/MainWindowFixture.h"

namespace {

using Shortcuts::StateImage;

// Checks how entries recorded in the log of a contest list show up in a real main window, and how
// the list survives a trip through a CSV file. Each test writes contests with Add, calls Load and
// reads the rows back. Enter writes to the log without telling the window, so an entry made after
// Load shows once the window requeries or hears of the address through IEHolder_UpdateShortcut.
// The import window is modal, so what is to happen in it must be arranged with WhenImportShows
// before ImportFrom is called.
class EntriesWindow : public testsupport::MainWindowFixture {
protected:
    // Worked out from the global list file at each call, so after a profile switch it names the
    // log of the new profile.
    std::string Log() const { return Entries::FileFor(MMain::g_sShortcutsFile); }
    void Enter(std::int32_t number, long day, int hour, int minute = 0)
    {
        // A moment is a day number plus a fraction of a day: 9:30 is 570 minutes, and 570 / 1440.0
        // adds about 0.396. The divisor must stay a floating-point number, since whole-number
        // division would turn every time into midnight.
        Entries::Record(Log(), number, static_cast<DateTime::Date>(day) + (hour * 60 + minute) / 1440.0);
    }
    std::vector<std::string> Titles() const
    {
        std::vector<std::string> titles;
        for (int i = 0; i < RowCount(); ++i)
            titles.push_back(Row(i)->text(0).toStdString());
        return titles;
    }
    // Runs `act` on the import window once it is up.
    void WhenImportShows(std::function<void(frmImport&)> act)
    {
        // ImportFrom blocks in the dialog's own event loop, and that loop is what runs this timer.
        // If the dialog is not the active modal window yet, the timer is set again until it is.
        // `act` is captured by value because the lambda runs after this method has returned.
        QTimer::singleShot(0, [this, act] {
            if (auto* dialog = dynamic_cast<frmImport*>(QApplication::activeModalWidget()))
                act(*dialog);
            else
                WhenImportShows(act);
        });
    }
};

TEST_F(EntriesWindow, AContestEnteredTodayHasItsOwnStateAndPlaceUntilMidnight)
{
    const std::string daily = "1", weekly = "2";
    Add(1, "Expired", "http://expired.example/", daily, Day(Today() - 30), Day(Today() - 1));
    Add(2, "Entered", "http://entered.example/", daily, Day(Today() - 10));
    Add(3, "Not due", "http://notdue.example/", weekly, Day(Today()));
    Add(4, "Due", "http://due.example/", daily, Day(Today() - 10));
    Add(5, "Entered last week", "http://weekly.example/", weekly, Day(Today() - 7));
    // Two entries for one contest: today's decides the state, while the older one shows only in
    // the count of the tooltip.
    Enter(2, Today(), 9, 30);
    Enter(2, Today() - 3, 8);
    Enter(5, Today() - 7, 10);  // on the start day: the next reminder day is today, not due yet
    Load();
    window->chkDueFirst->setChecked(true);
    // The due row leads and the expired one closes the list, although "Expired" sorts before "Not
    // due" by name. The three rows between them are in name order.
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Due", "Entered", "Entered last week", "Not due", "Expired"}));
    QTreeWidgetItem* entered = RowTitled("Entered");
    ASSERT_NE(entered, nullptr);
    EXPECT_EQ(frmMain::RowImage(*entered), static_cast<int>(StateImage::EnteredToday));
    EXPECT_EQ(frmMain::RowImage(*RowTitled("Entered last week")), static_cast<int>(StateImage::WeeklyNotDue));
    // The state number alone does not prove that a picture was drawn, so the icon is rendered and
    // compared with that of a due row.
    const QImage enteredIcon = entered->icon(0).pixmap(12, 12).toImage();
    EXPECT_FALSE(enteredIcon.isNull());
    EXPECT_NE(enteredIcon, RowTitled("Due")->icon(0).pixmap(12, 12).toImage());
    // The row's tooltip: the contest, then its entries.
    const QString started = LocalDates::DateText(static_cast<DateTime::Date>(Today() - 10));
    // Builds the part of the tooltip both rows share. The visits stay at 0 even for the entered
    // contest, because entries and visits are counted apart.
    const auto contest = [&](const char* title, const char* url) {
        return QString::fromLatin1(title) + "\n" + url + "\nStarts: " + started +
               ", ends: -\nReminder: Every Day\nLast visit: never, visits: 0";
    };
    // TimeText takes seconds since midnight, so 9:30 is 34200.
    EXPECT_EQ(entered->toolTip(0), PlainText::ToolTip(contest("Entered", "http://entered.example/") +
                                                      "\nLast entry: " + LocalDates::DateText(Today()) + " " + LocalDates::TimeText(9 * 3600 + 30 * 60) + "   Entries: 2"));
    EXPECT_EQ(RowTitled("Due")->toolTip(0),
              PlainText::ToolTip(contest("Due", "http://due.example/") + "\nLast entry: never   Entries: 0"));
    EXPECT_EQ(frmMain::RowURL(*entered), "http://entered.example/");

    // The next day the contest entered yesterday is due again, and the weekly one too.
    now += 1;
    // Neither the list nor the log has changed, only the clock, so the new states must come from
    // working the rows out again.
    window->RequeryShortcuts();
    EXPECT_EQ(frmMain::RowImage(*RowTitled("Entered")), static_cast<int>(StateImage::Due));
    EXPECT_EQ(frmMain::RowImage(*RowTitled("Entered last week")), static_cast<int>(StateImage::Due));
    EXPECT_TRUE(errors.empty());
}

// The entry is written after Load, so the row is still due until the window hears of the address.
TEST_F(EntriesWindow, AnEntryHeardRedrawsItsRow)
{
    Add(1, "Contest", "http://contest.example/", "1", Day(Today() - 10));
    Load();
    ASSERT_EQ(frmMain::RowImage(*Row(0)), static_cast<int>(StateImage::Due));
    Enter(1, Today(), 12);
    window->IEHolder_UpdateShortcut(0, "http://contest.example/");
    EXPECT_EQ(frmMain::RowImage(*Row(0)), static_cast<int>(StateImage::EnteredToday));
}

TEST_F(EntriesWindow, HistoryShowsDaysNewestFirstContestsAndTheChart)
{
    Add(1, "Alpha", "http://a.example/", "1");
    Add(2, "Beta", "http://b.example/", "1");
    Add(3, "Gone", "http://gone.example/", "1");
    // Alpha gets five entries, on today and the four days before, each at 8:00.
    for (int back = 0; back < 5; ++back)
        Enter(1, Today() - back, 8);
    Enter(2, Today(), 10, 15);
    Enter(2, Today() - 20, 10);
    Enter(3, Today() - 40, 9);
    // Removed after its entry was recorded: the log keeps the entry, and the history has to show
    // it without a title to look up.
    Shortcuts::RemoveShortcut(MMain::g_sShortcutsFile, 3);
    Load();
    window->mnuHistory->trigger();
    frmHistory* history = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = dynamic_cast<frmHistory*>(w))
            history = found;
    ASSERT_NE(history, nullptr);
    EXPECT_TRUE(history->isVisible());

    const QAbstractItemModel& days = *history->lvDays->model();
    // Seven different days: today and the four before it from Alpha, then 20 days back from Beta
    // and 40 days back from the removed contest. Beta's entry of today shares a day with Alpha's.
    ASSERT_EQ(days.rowCount({}), 7);
    const QModelIndex today = days.index(0, 0, {});
    EXPECT_EQ(today.data().toString(), LocalDates::DateText(Today()));
    EXPECT_EQ(days.index(0, 1, {}).data().toString(), "2 entries");
    ASSERT_EQ(days.rowCount(today), 2);
    EXPECT_EQ(days.index(0, 0, today).data().toString(), "Beta") << "the latest entry of the day first";
    EXPECT_EQ(days.index(0, 1, today).data().toString(), LocalDates::TimeText(10 * 3600 + 15 * 60));
    EXPECT_EQ(days.index(1, 0, today).data().toString(), "Alpha");
    EXPECT_EQ(days.index(0, 0, days.index(6, 0, {})).data().toString(), "(removed shortcut 3)");

    // The keyboard walks from the newest day into its contests.
    history->lvDays->setFocus();
    EXPECT_EQ(history->lvDays->currentIndex(), today);
    // Down reaches a contest rather than yesterday, which also shows that the newest day is
    // already expanded.
    QTest::keyClick(history->lvDays, Qt::Key_Down);
    EXPECT_EQ(history->lvDays->currentIndex().data().toString(), "Beta");

    const QTreeWidget& contests = *history->lvContests;
    ASSERT_EQ(contests.topLevelItemCount(), 3);
    const QStringList beta = {contests.topLevelItem(0)->text(0), contests.topLevelItem(0)->text(2),
                              contests.topLevelItem(0)->text(3), contests.topLevelItem(0)->text(4),
                              contests.topLevelItem(0)->text(5)};
    // Beta has two entries with a gap between them, so its figures mix 1 and 2. Alpha's five
    // entries fall on consecutive days, so its checked figures are all 5.
    EXPECT_EQ(beta, (QStringList{"Beta", "1", "2", "1", "2"}));
    const QStringList alpha = {contests.topLevelItem(1)->text(0), contests.topLevelItem(1)->text(2),
                               contests.topLevelItem(1)->text(3), contests.topLevelItem(1)->text(4)};
    EXPECT_EQ(alpha, (QStringList{"Alpha", "5", "5", "5"}));

    const std::vector<int>& totals = history->picChart->Totals();
    ASSERT_EQ(totals.size(), 30u);
    EXPECT_EQ(totals.back(), 2);
    // The last element is today, so a day `back` days ago is at index 29 - back, here 9.
    EXPECT_EQ(totals[29 - 20], 1);
    // Five entries of Alpha and two of Beta. The one made 40 days ago lies outside the 30 days.
    EXPECT_EQ(std::accumulate(totals.begin(), totals.end(), 0), 7);
    // Grabbing the chart makes it paint itself, which reading the totals does not.
    EXPECT_FALSE(history->picChart->grab().isNull());

    // F1 opens its topic; Escape closes it.
    history->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(history));
    QTest::keyClick(history->lvDays, Qt::Key_F1);
    ASSERT_NE(Help::HelpWindow(), nullptr) << "F1 opens the help";
    EXPECT_TRUE(Help::HelpWindow()->isVisible());
    delete Help::HelpWindow();
    QTest::keyClick(history->lvDays, Qt::Key_Escape);
    EXPECT_FALSE(history->isVisible());
    // The checks below go on using the same pointer, so Escape must only hide the window and this
    // call must bring that same one back.
    window->ShowHistory();

    // An entry heard while the window is open shows at once.
    Enter(1, Today() - 6, 8);
    window->IEHolder_UpdateShortcut(0, "http://a.example/");
    // Six days ago had no entry before, so the seven days become eight.
    EXPECT_EQ(history->lvDays->model()->rowCount({}), 8);

    // Another profile: its own (empty) history.
    window->cboProfiles->setCurrentIndex(1);
    // The open history window has to follow the profile box by itself; nothing here asks it to
    // reload.
    EXPECT_EQ(history->lvDays->model()->rowCount({}), 0);
    EXPECT_EQ(history->lvContests->topLevelItemCount(), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(EntriesWindow, ExportWipeImportGivesTheSameList)
{
    // The three contests carry what a CSV file can spoil: quotes and commas inside a value, a
    // start date with a time, and titles beginning with = or @, which a spreadsheet would take for
    // a formula.
    Add(1, "Win a \"Mixer\", today", "http://mixer.example/", "1", "2026-06-01", "2026-07-01");
    Add(2, "=HYPERLINK(\"http://evil.example\",\"Click\")", "http://b.example/?a=1,2", "2", "2026-06-02 08:30:00");
    Add(3, "@Home", "http://c.example/", "3");
    Load();
    const std::vector<std::string> before = Titles();
    testsupport::TempDir dir;
    const QString path = QString::fromStdString(dir / "list.csv");
    ASSERT_TRUE(window->ExportTo(path, false));
    const std::string csv = testsupport::ReadFile(path.toStdString());
    // The export puts an apostrophe before such a title. The import has to take it off again, or
    // the titles compared below would differ.
    EXPECT_NE(csv.find("\"'=HYPERLINK("), std::string::npos) << csv;
    EXPECT_NE(csv.find("\"'@Home\""), std::string::npos) << csv;

    // Titles alone would miss a lost address, period or date, so the exported text of the whole
    // list is kept for comparison.
    const std::string listBefore = ListTransfer::ExportList(MMain::g_sShortcutsFile);
    std::filesystem::remove(MMain::g_sShortcutsFile);
    window->RequeryShortcuts();
    ASSERT_EQ(RowCount(), 0);

    // Cancel adds nothing.
    WhenImportShows([](frmImport& dialog) {
        EXPECT_EQ(dialog.lstAdd->count(), 3);
        dialog.reject();
    });
    EXPECT_EQ(window->ImportFrom(path), 0u);
    EXPECT_EQ(RowCount(), 0);

    WhenImportShows([](frmImport& dialog) { dialog.buttons->button(QDialogButtonBox::Ok)->click(); });
    EXPECT_EQ(window->ImportFrom(path), 3u);
    EXPECT_EQ(Titles(), before);
    EXPECT_EQ(ListTransfer::ExportList(MMain::g_sShortcutsFile), listBefore) << "every column as it was";
    EXPECT_TRUE(errors.empty());
}

TEST_F(EntriesWindow, ImportNamesBadRowsByLineAndSkipsKnownAddresses)
{
    Add(1, "Known", "http://known.example/", "1");
    Load();
    testsupport::TempDir dir;
    const std::string path = dir / "hostile.csv";
    testsupport::WriteFile(path, "Title,Address\r\n"
                                 "New,http://new.example/\r\n"
                                 "Known again,http://known.example/\r\n"
                                 "\"Broken \"quote,http://x.example/\r\n"
                                 "Bad\xff,http://y.example/\r\n"
                                 "Huge," +
                                     std::string(10 * 1024 * 1024, 'a') + "\r\n");
    QStringList skipped;
    WhenImportShows([&](frmImport& dialog) {
        EXPECT_EQ(dialog.lstAdd->count(), 1);
        for (int i = 0; i < dialog.lstSkipped->count(); ++i)
            skipped << dialog.lstSkipped->item(i)->text().left(40);
        dialog.accept();
    });
    // The bad rows do not stop the import: the one good row is still added and counted.
    EXPECT_EQ(window->ImportFrom(QString::fromStdString(path)), 1u);
    ASSERT_EQ(skipped.size(), 4);
    EXPECT_TRUE(skipped[0].startsWith("Line 3: already in the list")) << skipped[0].toStdString();
    EXPECT_TRUE(skipped[1].startsWith("Line 4: ")) << skipped[1].toStdString();
    EXPECT_TRUE(skipped[2].startsWith("Line 5: text that is not UTF-8")) << skipped[2].toStdString();
    EXPECT_TRUE(skipped[3].startsWith("Line 6: ")) << skipped[3].toStdString();
    EXPECT_EQ(Titles(), (std::vector<std::string>{"Known", "New"}));
}

}  // namespace
