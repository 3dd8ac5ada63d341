// The shortcut list of the main window: the rebuild and its kept place, the states, the visit
// redraw and the commands of the list and its popup menu.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "MGeneric.h"
#include "PlainText.h"
#include "ShortcutState.h"
#include "ShortcutsFile.h"
#include "frmShortcut.h"
#include "gui/MainWindowFixture.h"

namespace {

using testsupport::ReadFile;
using ShortcutList = testsupport::MainWindowFixture;
using Shortcuts::StateImage;

// Drives the contest list of a real main window over a temporary list file, with message boxes
// answered by the fixture and browser pages opened in memory. A test writes contests with Add,
// calls Load, and acts through key presses, menu actions or the window's handlers; the outcome is
// read from the rows, the labels and the file itself. A visit takes two steps in this order:
// SetLastVisit stores it, then IEHolder_UpdateShortcut redraws the row and the labels. Changes
// made directly to the file show after RequeryShortcuts. The value in `answer` must be set before
// the command that asks.
int Image(StateImage image) { return static_cast<int>(image); }

TEST_F(ShortcutList, RebuildListsExistingShortcutsInNumberOrder)
{
    Add(2, "Second", " http://two.example/ ");
    Add(5, "Fifth", "http://five.example/");
    Add(3, "   ", "http://spaces.example/");  // a title of spaces is a free slot
    Add(7, "Above Max", "http://seven.example/");
    // Comes after the Add calls, because Add raises Max to take in the numbers it writes. With Max
    // at 5, number 7 is cut off although its section is complete.
    MGeneric::WriteINI("Shortcuts", "Max", "5", MMain::g_sShortcutsFile);
    Load();

    EXPECT_EQ(Tags(), (std::vector<int>{2, 5})) << "free slots and sections above Max are not listed";
    EXPECT_EQ(Row(0)->text(0), "Second");
    EXPECT_EQ(frmMain::RowURL(*Row(0)), "http://two.example/") << "the tooltip is the trimmed address";
    EXPECT_EQ(frmMain::RowImage(*Row(0)), Image(StateImage::None));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ShortcutList, BadMaxGivesAnEmptyListAndLeavesTheLabels)
{
    Add(1, "One", "http://one.example/");
    Load();
    // The labels need some text before the list is emptied, otherwise keeping it could not be
    // seen.
    Select(1);
    window->lvShortcuts_Click();
    const QString lastVisit = window->lblLastEntry->text();
    ASSERT_EQ(lastVisit, "never");
    // Zero, a negative number, a word and an empty value all count as no contests, and none of
    // them is reported as an error.
    for (const char* max : {"0", "-3", "text", ""}) {
        MGeneric::WriteINI("Shortcuts", "Max", max, MMain::g_sShortcutsFile);
        window->RequeryShortcuts();
        EXPECT_EQ(RowCount(), 0) << "Max " << max;
        EXPECT_EQ(window->lblLastEntry->text(), lastVisit) << "labels keep their text without a selection";
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ShortcutList, RebuildKeepsTheTopRowAndTheSelection)
{
    for (int n = 1; n <= 40; ++n)
        Add(n, "Contest " + std::to_string(n), "http://c" + std::to_string(n) + ".example/");
    // Forty rows must not fit into the height, or the list could not scroll. The window is not
    // shown here and Qt holds back resize events of hidden widgets, so Form_Resize is called
    // directly.
    window->resize(window->width(), 500);
    window->Form_Resize();
    Load();
    QTreeWidget& list = *window->lvShortcuts;
    // Rows count from 0, so row 9 is contest 10.
    list.scrollToItem(Row(9), QAbstractItemView::PositionAtTop);
    Select(14);
    const int topTag = frmMain::RowTag(*list.itemAt(0, 0));
    ASSERT_EQ(topTag, 10);

    // A rebuild makes new rows, so the place has to be found again by shortcut number rather than
    // by a kept row.
    window->RequeryShortcuts();
    EXPECT_EQ(SelectedTag(), 14) << "the selected shortcut is selected again";
    EXPECT_EQ(frmMain::RowTag(*list.itemAt(0, 0)), topTag) << "the first visible row is the same";

    // The selected shortcut removed: no selection afterwards, the top row still the same.
    Shortcuts::RemoveShortcut(MMain::g_sShortcutsFile, 14);
    window->RequeryShortcuts();
    EXPECT_EQ(SelectedTag(), 0);
    // There was still a selection when this rebuild began, so the place is kept although the
    // selected contest is gone. The next rebuild starts without one and goes to the top.
    EXPECT_EQ(frmMain::RowTag(*list.itemAt(0, 0)), topTag);

    // Without a selection the list shows its top.
    window->RequeryShortcuts();
    // Row(0) is fetched again here because the rebuild replaced the rows.
    EXPECT_EQ(list.itemAt(0, 0), Row(0)) << "the first row is at the top";
}

TEST_F(ShortcutList, RowsShowTheirReminderStates)
{
    const long T = Today();
    struct Case {
        const char* title;
        std::string remind, start, expires;
        StateImage image;
    };
    // A row turns due once its next reminder day has passed. Daily from T-1 gives T, not due yet;
    // daily from T-10 gives T-9, due; weekly from T-6 gives T+1, not due. Expiry goes before due,
    // but the last day itself still counts: T-1 is expired, T is not. A start that is missing or
    // not a date gives no state instead of an error.
    const Case cases[] = {
        {"no period", "0", Day(T - 10), "", StateImage::None},
        {"no start", "1", "", "", StateImage::None},
        {"start not a date", "1", "31.31.31", "", StateImage::None},
        {"daily not due", "1", Day(T - 1), "", StateImage::DailyNotDue},
        {"daily due", "1", Day(T - 10), "", StateImage::Due},
        {"weekly not due", "2", Day(T - 6), "", StateImage::WeeklyNotDue},
        {"monthly not due", "3", Day(T + 3), "", StateImage::MonthlyNotDue},
        {"expired", "1", Day(T - 10), Day(T - 1), StateImage::Expired},
        {"ends today", "0", "", Day(T), StateImage::None},
    };
    int n = 0;
    for (const Case& c : cases) {
        ++n;
        Add(n, c.title, "http://" + std::to_string(n) + ".example/", c.remind, c.start, c.expires);
    }
    Load();
    ASSERT_EQ(RowCount(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(frmMain::RowImage(*Row(i)), Image(cases[i].image)) << cases[i].title;
    EXPECT_TRUE(errors.empty());
}

TEST_F(ShortcutList, UnknownPeriodsCountAsNever)
{
    // Periods 0 to 3 are the known ones. 7 is just an unknown number, while 1e12 does not even fit
    // into 32 bits; neither may lead to an error.
    Add(1, "Period seven", "http://seven.example/", "7", Day(Today() - 5));
    Add(2, "Period huge", "http://huge.example/", "1e12", Day(Today() - 5));
    Add(3, "Period seven, ended", "http://ended.example/", "7", Day(Today() - 5), Day(Today() - 1));
    Load();
    ASSERT_EQ(RowCount(), 3);
    EXPECT_EQ(frmMain::RowImage(*Row(0)), Image(StateImage::None));
    EXPECT_EQ(frmMain::RowImage(*Row(1)), Image(StateImage::None));
    // The expiry date is still looked at when the period is unknown.
    EXPECT_EQ(frmMain::RowImage(*Row(2)), Image(StateImage::Expired));
    EXPECT_TRUE(errors.empty()) << "no failure box";
}

TEST_F(ShortcutList, VisitRedrawsTheFirstMatchingRowAndTheLabels)
{
    const long T = Today();
    Add(1, "Daily", "http://daily.example/page", "1", Day(T - 10));
    // Has the same address as the first row, to show which of the two a visit redraws.
    Add(2, "Same page", "http://daily.example/page", "1", Day(T - 10));
    Load();
    Select(1);
    ASSERT_EQ(frmMain::RowImage(*Row(0)), Image(StateImage::Due));
    ASSERT_EQ(window->lblEntries->text(), "0");

    // A trailing slash is another address: nothing is redrawn.
    MMain::SetLastVisit("http://daily.example/page/");
    window->IEHolder_UpdateShortcut(1, "http://daily.example/page/");
    EXPECT_EQ(frmMain::RowImage(*Row(0)), Image(StateImage::Due));

    MMain::SetLastVisit("http://daily.example/page");
    // The address comes in other letter case and with spaces around it. The visit of today moves
    // the next daily reminder to tomorrow, so the row is no longer due.
    window->IEHolder_UpdateShortcut(1, "  HTTP://DAILY.EXAMPLE/PAGE ");
    EXPECT_EQ(frmMain::RowImage(*Row(0)), Image(StateImage::DailyNotDue))
        << "letter case and surrounding spaces do not matter";
    EXPECT_EQ(frmMain::RowImage(*Row(1)), Image(StateImage::Due)) << "only the first matching row is redrawn";
    // The visited row is also the selected one, so its labels must be refreshed together with its
    // image.
    EXPECT_EQ(window->lblEntries->text(), "1") << "the labels show the new visit";
    EXPECT_NE(window->lblLastEntry->text(), "never");
}

TEST_F(ShortcutList, AVisitThroughANewsletterLinkCountsForTheContest)
{
    const long T = Today();
    Add(1, "Daily", "http://daily.example/enter?id=7", "1", Day(T - 10));
    Load();
    Select(1);
    ASSERT_EQ(frmMain::RowImage(*Row(0)), Image(StateImage::Due));
    // The link differs from the stored address by two tracking parameters, one on either side of
    // id=7, and by the part after #. These are left out of the comparison, while id=7 has to stay,
    // since it is part of the contest's address.
    const std::string link = "http://daily.example/enter?utm_source=mail&id=7&fbclid=abc#form";
    MMain::SetLastVisit(link);
    window->IEHolder_UpdateShortcut(1, link);
    EXPECT_EQ(frmMain::RowImage(*Row(0)), Image(StateImage::DailyNotDue));
    EXPECT_EQ(window->lblEntries->text(), "1");
}

TEST_F(ShortcutList, ColumnWidensToLongTitlesAndResetsOnRebuild)
{
    Add(1, "Short", "http://a.example/");
    Load();
    QTreeWidget& list = *window->lvShortcuts;
    // Kept as the width to return to once the long title is gone.
    const int start = list.columnWidth(0);
    EXPECT_GE(start, list.width() / 2) << "the titles get at least half the list's width";

    Add(2, std::string(80, 'W'), "http://b.example/");
    window->RequeryShortcuts();
    EXPECT_GT(list.columnWidth(0), list.width()) << "a title wider than the list widens the column past it";
    // Measured with the list's own font, so the check holds whatever font the display offers. The
    // image stands before the text and needs its width too.
    EXPECT_GE(list.columnWidth(0),
              QFontMetrics(list.font()).horizontalAdvance(QString(80, 'W')) + list.iconSize().width())
        << "the whole title fits beside its image";

    Shortcuts::RemoveShortcut(MMain::g_sShortcutsFile, 2);
    // A column that only ever grew would stay wide here.
    window->RequeryShortcuts();
    EXPECT_EQ(list.columnWidth(0), start) << "each rebuild starts from half the list's width again";
}

TEST_F(ShortcutList, RemoveAsksAndWritesOnlyAnEmptyTitleOnYes)
{
    Add(1, "Keep", "http://keep.example/");
    Add(2, "Drop me", "http://drop.example/");
    Load();
    Select(2);
    // Comparing the whole file catches a write that would leave the listed rows looking the same.
    const std::string before = ReadFile(MMain::g_sShortcutsFile);

    answer = MessageBoxes::Answer::No;
    window->mnuRemoveShortcut_Click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Remove shortcut Drop me?");
    EXPECT_EQ(boxes[0].buttons, MessageBoxes::Buttons::YesNo);
    EXPECT_EQ(boxes[0].icon, MessageBoxes::Icon::Question);
    EXPECT_EQ(ReadFile(MMain::g_sShortcutsFile), before) << "No leaves the file as it was";
    EXPECT_EQ(RowCount(), 2);

    answer = MessageBoxes::Answer::Yes;
    window->mnuRemoveShortcut_Click();
    EXPECT_EQ(Tags(), std::vector<int>{1}) << "the list is rebuilt without it";
    // The default "x" tells the two cases apart: an empty result means that the Title key is still
    // there with an empty value, not that it was deleted.
    EXPECT_EQ(MGeneric::ReadINI("Shortcut2", "Title", "x", MMain::g_sShortcutsFile), "");
    EXPECT_EQ(MGeneric::ReadINI("Shortcut2", "URL", "", MMain::g_sShortcutsFile), "http://drop.example/")
        << "the other keys stay";
    // Max is not lowered, even though the removed contest was the last one. Its number simply
    // becomes a free slot.
    EXPECT_EQ(MGeneric::ReadINI("Shortcuts", "Max", "", MMain::g_sShortcutsFile), "2");

    window->lvShortcuts->clearSelection();
    boxes.clear();
    window->mnuRemoveShortcut_Click();
    EXPECT_TRUE(boxes.empty()) << "without a selected row nothing is asked";
}

TEST_F(ShortcutList, KeyboardOpensTheMenuAtTheRowAndDeleteRemoves)
{
    for (int n = 1; n <= 3; ++n)
        Add(n, "Contest " + std::to_string(n), "http://c" + std::to_string(n) + ".example/");
    Load();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTreeWidget& list = *window->lvShortcuts;
    list.setFocus();
    Select(2);

    // Both keys must open the same menu: Shift+F10 and the menu key are the usual keyboard ways to
    // a context menu.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Menu, Qt::NoModifier}}) {
        QTest::keyClick(&list, key, modifiers);
        EXPECT_TRUE(window->mnuPopup->isVisible()) << QKeySequence(key | modifiers).toString().toStdString();
        const QRect row = list.visualItemRect(Row(1));
        // The row's rectangle is in viewport coordinates and the menu's position in screen
        // coordinates, so the corner is converted before they are compared.
        const QPoint rowBottom = list.viewport()->mapToGlobal(row.bottomLeft());
        // One row height of tolerance leaves room for small offsets but would still notice a menu
        // opened at another place, such as the top of the window.
        EXPECT_NEAR(window->mnuPopup->y(), rowBottom.y(), row.height()) << "the menu opens at the selected row";
        // Closed so that the next key has to open it anew, and so that the check of plain F10
        // starts without a menu.
        window->mnuPopup->close();
    }
    QTest::keyClick(&list, Qt::Key_F10);
    EXPECT_FALSE(window->mnuPopup->isVisible()) << "F10 alone opens nothing";

    answer = MessageBoxes::Answer::No;
    const std::string before = ReadFile(MMain::g_sShortcutsFile);
    // Delete must go through the same question as the menu command, so No leaves the file alone
    // here too.
    QTest::keyClick(&list, Qt::Key_Delete);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Remove shortcut Contest 2?") << "the same question as the menu";
    EXPECT_EQ(ReadFile(MMain::g_sShortcutsFile), before);
    answer = MessageBoxes::Answer::Yes;
    QTest::keyClick(&list, Qt::Key_Delete);
    EXPECT_EQ(Tags(), (std::vector<int>{1, 3}));
}

TEST_F(ShortcutList, UndoPutsRemovedShortcutsBackExactly)
{
    // A hand-written file, its spacing and comments kept as they are.
    testsupport::WriteFile(MMain::g_sShortcutsFile,
                           "; my contests\r\n[Shortcuts]\r\nMax=3\r\n[Shortcut1]\r\nTitle = One \r\nURL=http://one.example/\r\n"
                           "Remind=1\r\nStartDate=2026-06-01\r\nNotes=keep\r\n[Shortcut2]\r\nTitle=Two\r\nURL=http://two.example/\r\n"
                           "[Shortcut3]\r\nTitle=Three\r\n");
    // Compared as a whole later, so a changed space in "Title = One ", a lost comment or another
    // line ending would all be noticed.
    const std::string original = ReadFile(MMain::g_sShortcutsFile);
    Load();
    window->show();
    window->activateWindow();
    // The key presses below rely on window shortcuts, which Qt matches in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    answer = MessageBoxes::Answer::Yes;
    Select(1);
    window->mnuRemoveShortcut_Click();
    Select(3);
    window->mnuRemoveShortcut_Click();
    ASSERT_EQ(Tags(), std::vector<int>{2});

    // Removals are undone in reverse order: contest 3 went last and comes back first, contest 1
    // follows at the second Ctrl+Z.
    QTest::keyClick(window->lvShortcuts, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Tags(), (std::vector<int>{2, 3}));
    EXPECT_EQ(SelectedTag(), 3) << "the shortcut put back is selected";
    // Sent to a button instead of the list, to show that the shortcut does not depend on where the
    // focus is.
    QTest::keyClick(window->cmdPause, Qt::Key_Z, Qt::ControlModifier);  // anywhere in the window
    EXPECT_EQ(Tags(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ReadFile(MMain::g_sShortcutsFile), original) << "the file as it was, byte for byte";
    // Both removals are already undone, so a third undo finds nothing and must not write.
    QTest::keyClick(window->lvShortcuts, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(MMain::g_sShortcutsFile), original) << "nothing more to undo";

    // Written since the removal: the title goes back, every other key stayed.
    Select(1);
    window->mnuRemoveShortcut_Click();
    // The file now differs from the state just after the removal. Undo may not put the old file
    // back as a whole, since that would lose contest 4.
    Add(4, "Four", "http://four.example/");
    window->UndoRemoveShortcut();
    EXPECT_EQ(Tags(), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(MGeneric::ReadINI("Shortcut1", "Title", "", MMain::g_sShortcutsFile), "One");
    EXPECT_EQ(MGeneric::ReadINI("Shortcut1", "Notes", "", MMain::g_sShortcutsFile), "keep");

    // The slot taken by a new shortcut: nothing is put back over it.
    Select(2);
    window->mnuRemoveShortcut_Click();
    // Number 2 has an empty title after the removal, which makes it a free slot, and Add fills it.
    // Undo has to notice the new title and leave the slot alone.
    Add(2, "Newcomer", "http://new.example/");
    const std::string taken = ReadFile(MMain::g_sShortcutsFile);
    window->RequeryShortcuts();
    window->UndoRemoveShortcut();
    EXPECT_EQ(ReadFile(MMain::g_sShortcutsFile), taken);
    EXPECT_EQ(Row(1)->text(0), "Newcomer");
    EXPECT_TRUE(errors.empty());
}

TEST_F(ShortcutList, FilterShowsTheNamesContainingItsText)
{
    const char* titles[] = {"Weekly Cash Giveaway", "Win a Mixer", "Big Prize", "weekend trip", "Ski WEEK"};
    int n = 0;
    for (const char* title : titles) {
        ++n;
        Add(n, title, "http://" + std::to_string(n) + ".example/");
    }
    Load();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // A filtered-out row stays in the list and still counts in RowCount, so hidden rows have to be
    // skipped here.
    const auto shown = [&] {
        std::vector<int> tags;
        for (int i = 0; i < RowCount(); ++i)
            if (!Row(i)->isHidden())
                tags.push_back(frmMain::RowTag(*Row(i)));
        return tags;
    };
    window->lvShortcuts->setFocus();
    // "Big Prize" does not contain "week", so the filter typed next hides the selected row.
    Select(3);
    QTest::keyClick(window->lvShortcuts, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(window->txtFilter->hasFocus()) << "Ctrl+F goes to the filter";
    QTest::keyClicks(window->txtFilter, "wEEk");
    // Matches "Weekly", "weekend" and "WEEK". The next letter makes the text "wEEkl", which leaves
    // just the first title, and after the x nothing matches.
    EXPECT_EQ(shown(), (std::vector<int>{1, 4, 5})) << "any letter case, anywhere in the name";
    EXPECT_EQ(SelectedTag(), 0) << "a hidden row is no longer selected";
    QTest::keyClicks(window->txtFilter, "l");
    EXPECT_EQ(shown(), std::vector<int>{1});
    QTest::keyClicks(window->txtFilter, "x");
    EXPECT_TRUE(shown().empty());

    QTest::keyClick(window->txtFilter, Qt::Key_Escape);
    EXPECT_TRUE(window->txtFilter->text().isEmpty()) << "Escape clears the filter";
    // Clearing the text shows the rows again, without a rebuild being asked for.
    EXPECT_EQ(shown(), (std::vector<int>{1, 2, 3, 4, 5}));
    QTest::keyClicks(window->txtFilter, "win");
    EXPECT_EQ(shown(), std::vector<int>{2});
    QTest::keyClick(window->txtFilter, Qt::Key_Down);
    EXPECT_TRUE(window->lvShortcuts->hasFocus()) << "Down moves on to the list";
}

TEST_F(ShortcutList, RebuildKeepsItsPlaceAmongTheShownRows)
{
    // With 150 contests, 33 names contain a 3, enough rows to scroll even when filtered.
    for (int n = 1; n <= 150; ++n)
        Add(n, "Contest " + std::to_string(n), "http://c" + std::to_string(n) + ".example/");
    window->resize(window->width(), 500);
    window->Form_Resize();
    Load();
    window->txtFilter->setText("3");  // 3, 13, 23, 30-39, 43, ..., 143
    QTreeWidget& list = *window->lvShortcuts;
    ASSERT_TRUE(Row(32)->isHidden() == false && Row(1)->isHidden());
    // Row 30 is contest 31. It is the 31st row of the list but only the fifth shown one, after 3,
    // 13, 23 and 30, so a place counted over the hidden rows would end up elsewhere.
    list.scrollToItem(Row(30), QAbstractItemView::PositionAtTop);
    Select(35);
    ASSERT_EQ(frmMain::RowTag(*list.itemAt(0, 0)), 31);

    window->RequeryShortcuts();
    EXPECT_EQ(SelectedTag(), 35);
    EXPECT_EQ(frmMain::RowTag(*list.itemAt(0, 0)), 31);
    EXPECT_TRUE(Row(1)->isHidden()) << "the filter holds after a rebuild";

    // Without a selection the list shows its first shown row at the top.
    list.clearSelection();
    window->RequeryShortcuts();
    // The top is the first row that is shown; contests 1 and 2 are hidden.
    EXPECT_EQ(frmMain::RowTag(*list.itemAt(0, 0)), 3) << "Contest 3 is at the top";
    EXPECT_TRUE(errors.empty());
}

TEST_F(ShortcutList, DueFirstOrdersByStateThenNameAndIsRemembered)
{
    const long T = Today();
    // Names and numbers are mixed on purpose, so that neither number order nor name order alone
    // gives the expected result.
    Add(1, "b expired", "http://1.example/", "1", Day(T - 10), Day(T - 1));
    Add(2, "Z due", "http://2.example/", "1", Day(T - 10));
    Add(3, "m not due", "http://3.example/", "1", Day(T - 1));
    Add(4, "a never", "http://4.example/");
    Add(5, "A due", "http://5.example/", "1", Day(T - 10));
    Add(6, "a expired", "http://6.example/", "0", "", Day(T - 1));
    Load();
    EXPECT_EQ(Tags(), (std::vector<int>{1, 2, 3, 4, 5, 6})) << "number order by default";
    Select(3);
    window->chkDueFirst->click();
    // Due rows come first, "A due" before "Z due"; then the rows with no state or not due, "a
    // never" before "m not due"; then the expired ones, "a expired" before "b expired".
    EXPECT_EQ(Tags(), (std::vector<int>{5, 2, 4, 3, 6, 1}));
    EXPECT_EQ(SelectedTag(), 3) << "the selection stays";
    EXPECT_EQ(AppSettings::Read("DueFirst").value_or(""), "1");

    // A visit that makes a row no longer due moves it among the rows not due.
    MMain::SetLastVisit("http://5.example/");
    window->IEHolder_UpdateShortcut(5, "http://5.example/");
    // "A due" joins the middle group and leads it, because it sorts before "a never" when letter
    // case is ignored.
    EXPECT_EQ(Tags(), (std::vector<int>{2, 5, 4, 3, 6, 1}));
    EXPECT_EQ(SelectedTag(), 3);

    // The filter holds while the order changes.
    window->txtFilter->setText("due");
    MMain::SetLastVisit("http://2.example/");
    window->IEHolder_UpdateShortcut(2, "http://2.example/");
    // "Z due" goes to the end of the middle group, after "m not due".
    EXPECT_EQ(Tags(), (std::vector<int>{5, 4, 3, 2, 6, 1}));
    // Hidden or shown has to move along with the row: position 1 now holds a contest that does not
    // match the filter, position 3 one that does.
    EXPECT_TRUE(Row(1)->isHidden()) << "a never";
    EXPECT_FALSE(Row(3)->isHidden()) << "Z due";

    // A second window reads the stored setting in its constructor, which stands for the next start
    // of the program.
    frmMain next(std::make_unique<platform::memory::MemoryPlatform>());
    EXPECT_TRUE(next.chkDueFirst->isChecked()) << "the next start orders due first";
    window->chkDueFirst->click();
    EXPECT_EQ(Tags(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    // Switching off stores "0" rather than leaving the old "1" behind.
    EXPECT_EQ(AppSettings::Read("DueFirst").value_or(""), "0");
}

TEST_F(ShortcutList, CopyToAnotherProfile)
{
    Add(1, "Contest", "http://contest.example/", "2", Day(Today() - 3), Day(Today() + 30));
    Load();
    Select(1);
    // The menu index picks the target: 1 is the file with prefix v, 2 the one with w, and 0 the
    // current list.
    const std::string target = data.file("vShortcuts.ini");

    // Into a profile whose file does not exist: created with the copy as number 1.
    window->mnuProfile_Click(1);
    EXPECT_EQ(MGeneric::ReadINI("Shortcut1", "Title", "", target), "Contest");
    EXPECT_EQ(MGeneric::ReadINI("Shortcut1", "Remind", "", target), "2");
    EXPECT_EQ(MGeneric::ReadINI("Shortcuts", "Max", "", target), "1");

    // An existing title in other letter case: nothing written, nothing said.
    const std::string third = data.file("wShortcuts.ini");
    // The address is different, so it is the title, trimmed and in any letter case, that makes
    // this a contest the target already has.
    Add(1, "  CONTEST ", "http://other.example/", "0", "", "", third);
    const std::string before = ReadFile(third);
    window->mnuProfile_Click(2);
    EXPECT_EQ(ReadFile(third), before);

    // The current profile: the scan finds the shortcut's own title.
    const std::string own = ReadFile(MMain::g_sShortcutsFile);
    // Copying into the list the contest comes from must not double it.
    window->mnuProfile_Click(0);
    EXPECT_EQ(ReadFile(MMain::g_sShortcutsFile), own);
    EXPECT_EQ(RowCount(), 1);
    EXPECT_TRUE(boxes.empty());
    EXPECT_TRUE(errors.empty());
}

TEST_F(ShortcutList, EnterDoubleClickAndGotoOpenTheSelectedPage)
{
    Add(1, "Contest", "http://contest.example/enter");
    Load();
    int enter = 13;
    window->lvShortcuts_KeyDown(enter, 0);
    EXPECT_TRUE(browser->openedAddresses().empty()) << "Enter without a selected row does nothing";

    Select(1);
    window->lvShortcuts_KeyDown(enter, 0);
    // Another key must open nothing: three openings are expected below, from Enter, the double
    // click and the menu action.
    int other = 'A';
    window->lvShortcuts_KeyDown(other, 0);
    window->lvShortcuts_DblClick();
    window->mnuGotoShortcut->trigger();
    EXPECT_EQ(browser->openedAddresses(),
              std::vector<std::string>(3, "http://contest.example/enter"));
}

TEST_F(ShortcutList, RightClickSelectsTheRowThenPopsUpTheMenu)
{
    Add(1, "First", "http://first.example/");
    Add(2, "Second", "http://second.example/");
    Load();
    // Recorded after Load without telling the window, so the labels must pick up the visit when
    // the row is selected.
    MMain::SetLastVisit("http://second.example/");
    window->show();
    QApplication::processEvents();
    Select(1);

    // Taken after the window is shown, when the rows have been laid out.
    const QPoint at = window->lvShortcuts->visualItemRect(Row(1)).center();
    // Button 2 is the right one. Pressing selects the row and releasing opens the menu, so the
    // menu's commands act on the row under the pointer.
    window->lvShortcuts_MouseDown(2, 0, at.x(), at.y());
    EXPECT_EQ(SelectedTag(), 2) << "the row under the pointer is selected";
    EXPECT_EQ(window->lblEntries->text(), "1") << "and its labels are shown";

    window->lvShortcuts_MouseUp(2, 0, at.x(), at.y());
    EXPECT_TRUE(window->mnuPopup->isVisible());
    EXPECT_EQ(window->mnuPopup->defaultAction(), window->mnuGotoShortcut);
    window->mnuPopup->close();

    window->lvShortcuts_MouseDown(1, 0, 0, 0);
    window->lvShortcuts_MouseUp(1, 0, 0, 0);
    EXPECT_FALSE(window->mnuPopup->isVisible()) << "only the right button opens the menu";
}

TEST_F(ShortcutList, AddButtonIsOfferedOnlyForAPageNotListed)
{
    Add(1, "Big Contest", "http://big.example/");
    Load();
    struct Case {
        const char* title;
        const char* url;
        bool enabled;
    };
    // The address decides whether a page counts as listed, compared without letter case and
    // surrounding spaces. The title only has to hold something other than spaces.
    const Case cases[] = {
        {"Other contest", "http://other.example/", true},
        {"Other contest", "  HTTP://Big.Example/ ", false},   // letter case and surrounding spaces
        {"Big Contest", "http://big.example/renamed", true},  // the same title at another address
        {"Renamed", "http://big.example/", false},            // the listed page under a new title
        {"   ", "http://other.example/", false},
        {"", "", false},
    };
    for (const Case& c : cases) {
        // Two cases in a row can have the same title, so another one is set in between to make
        // each title a real change.
        window->SetActiveTitle("placeholder");
        window->SetActiveTitle(c.title);
        window->SetActiveURL(c.url);
        EXPECT_EQ(window->cmdAddShortcut->isEnabled(), c.enabled) << "'" << c.title << "' " << c.url;
        EXPECT_EQ(window->txtActive->toolTip(), PlainText::ToolTip(QString::fromLatin1(c.title)))
            << "the title, shown as plain text";
    }
}

TEST_F(ShortcutList, AddingThePageDisablesAddForIt)
{
    Load();
    window->SetActiveTitle("New page");
    window->SetActiveURL("http://new.example/");
    ASSERT_TRUE(window->cmdAddShortcut->isEnabled());
    // The editor opens with the page, and OK saves it.
    QTimer::singleShot(10, [] {
        if (auto* editor = qobject_cast<frmShortcut*>(QApplication::activeModalWidget()))
            editor->cmdOK->click();
    });
    window->cmdAddShortcut_Click();
    ASSERT_EQ(RowCount(), 1);
    // Add has to be worked out again after saving, although neither the title nor the address of
    // the page has changed.
    EXPECT_FALSE(window->cmdAddShortcut->isEnabled()) << "the page is in the list now";
}

TEST_F(ShortcutList, OpeningAddsTheWebSchemeAndRefusesOtherSchemes)
{
    struct Case {
        const char* stored;
        const char* opened;  // nullptr: refused with a message
    };
    const Case cases[] = {
        {"localhost:8080/contest.html", "http://localhost:8080/contest.html"},
        {"https://contest.example/", "https://contest.example/"},
        {"xdg-open:contest", nullptr},
        {"javascript:alert(1)", nullptr},
    };
    int number = 0;
    for (const Case& c : cases) {
        ++number;
        Add(number, "Contest " + std::to_string(number), c.stored);
    }
    Load();
    number = 0;
    for (const Case& c : cases) {
        boxes.clear();
        // The opened addresses pile up over the cases, so each case compares with the count just
        // before it.
        const std::size_t openedBefore = browser->openedAddresses().size();
        Select(++number);
        window->lvShortcuts_DblClick();
        if (c.opened) {
            ASSERT_EQ(browser->openedAddresses().size(), openedBefore + 1) << c.stored;
            EXPECT_EQ(browser->openedAddresses().back(), c.opened);
            EXPECT_TRUE(boxes.empty()) << c.stored;
        } else {
            EXPECT_EQ(browser->openedAddresses().size(), openedBefore) << c.stored << " is not opened";
            ASSERT_EQ(boxes.size(), 1u) << c.stored;
            EXPECT_NE(boxes[0].text.find("only http, https and file addresses"), std::string::npos) << boxes[0].text;
        }
    }
}

// A page of another person's identity in front: the box names its person, and adding it puts it
// in that person's list; opening from the list goes to the identity of the list's profile.
TEST_F(ShortcutList, AnotherPersonsPageIsNamedAndAddedToTheirListOpeningGoesToTheBarsPerson)
{
    // The key Profile2 belongs to index 1, the value given to SetActiveProfile below.
    MGeneric::WriteINI("Profiles", "Profile2", "Sam", MMain::g_sProfilesFile);
    Add(1, "Win a Car", "http://car.example/");
    Load();
    window->SetActiveProfile(1);
    window->SetActiveTitle("Win a Car");
    window->SetActiveURL("http://car.example/");
    EXPECT_EQ(window->txtActive->text(), "Sam: Win a Car");
    // The same address is already in the bar's list, so Add would be off if that list were the one
    // searched.
    EXPECT_TRUE(window->cmdAddShortcut->isEnabled()) << "the bar's list is not Sam's";
    QTimer::singleShot(10, [] {
        if (auto* editor = qobject_cast<frmShortcut*>(QApplication::activeModalWidget())) {
            // The name shown in front of the title in the box must not get into the stored title.
            EXPECT_EQ(editor->txtTitle->text(), "Win a Car") << "the page's own title";
            editor->cmdOK->click();
        }
    });
    window->cmdAddShortcut_Click();
    const auto sams = Shortcuts::ListShortcuts(data.file("vShortcuts.ini"));
    ASSERT_EQ(sams.size(), 1u) << "in the page's person's list";
    // The section is looked up by the number the new contest got, so the check does not depend on
    // which slot was chosen.
    EXPECT_EQ(MGeneric::ReadINI(Shortcuts::SectionName(sams[0].number), "URL", "", data.file("vShortcuts.ini")),
              "http://car.example/");
    EXPECT_EQ(Tags(), std::vector<int>{1}) << "the bar's list is as it was";

    window->SetActiveProfile(0);
    window->SetActiveTitle("Win a Car");
    EXPECT_EQ(window->txtActive->text(), "Win a Car") << "the bar's own person's page is not named";

    window->cboProfiles->setCurrentIndex(3);
    // Written after the switch to profile index 3, whose prefix is x, so the list has to be
    // requeried before the contest can be selected.
    Add(1, "Contest", "http://contest.example/", "0", "", "", data.file("xShortcuts.ini"));
    window->RequeryShortcuts();
    Select(1);
    window->lvShortcuts_DblClick();
    ASSERT_FALSE(browser->openedIn().empty());
    // The second value is the identity the page was opened in. It is the index of the bar's
    // profile, not that of the page shown before.
    EXPECT_EQ(browser->openedIn().back(), (std::pair<std::string, int>{"http://contest.example/", 3}));
}

TEST_F(ShortcutList, AddThenCancelRebuildsTheListUnchanged)
{
    Add(1, "Existing", "http://existing.example/");
    Load();
    window->SetActiveTitle("New page");
    window->SetActiveURL("http://new.example/");
    const std::string before = ReadFile(MMain::g_sShortcutsFile);
    // Must be called before the click, which opens the editor.
    testsupport::CancelNextDialog();
    window->cmdAddShortcut_Click();
    EXPECT_EQ(ReadFile(MMain::g_sShortcutsFile), before);
    EXPECT_EQ(Tags(), std::vector<int>{1});
    // After the rebuild the page is looked up again, and since nothing was saved it can still be
    // added.
    EXPECT_TRUE(window->cmdAddShortcut->isEnabled()) << "the page is still not in the list";
}

}  // namespace
