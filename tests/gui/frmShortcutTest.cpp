/*
 * Drives the shortcut editor dialog through its own widgets and then checks the shortcuts file it
 * leaves behind. A test hands Edit a callback that runs while the dialog is shown; the callback
 * looks at the fields, changes some and finishes with OK, Cancel or a key, and the file is read
 * once Edit has returned. The clock is fixed at 1 March 2026, so a new shortcut starts on
 * 2026-03-01 and ends on 2027-03-01. Clock, locale and message box answerer are set through static
 * calls rather than on the dialog, so whatever a test sets there has to be put back.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "DateTime.h"
#include "Help.h"
#include "MGeneric.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "ShortcutsFile.h"
#include "core/KeyOrder.h"
#include "frmShortcut.h"
#include "gui/AccessKeys.h"
#include "gui/DialogTestSupport.h"
#include "support/TestSupport.h"

using keyorder::KeysOf;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

// GoogleTest builds a new fixture for each test, so the data folder and the error recorder start
// fresh. As members they are made before SetUp runs and destroyed after TearDown, which keeps both
// in place for the whole test body.
class ShortcutEditor : public ::testing::Test {
protected:
    // The editor takes its default dates from this clock. With the real one, the literal dates
    // expected below would be right on a single day.
    void SetUp() override
    {
        // Sunday 1 March 2026, 10:30.
        DateTime::SetClockForTests([] { return DateTime::FromParts(2026, 3, 1, 10, 30); });
    }
    // The clock is set through a static function, so a test clock left in place would carry over
    // into later tests of the same process.
    void TearDown() override { DateTime::SetClockForTests(nullptr); }

    // Reads the global path anew at each call, so the tests and the editor work on the same file.
    const std::string& file() const { return MMain::g_sShortcutsFile; }
    std::string Read(const std::string& section, const std::string& key) const
    {
        // The default text tells an absent key from one stored empty. A refused save is expected
        // to give "<missing>", while an overwritten Source is expected to give "".
        return MGeneric::ReadINI(section, key, "<missing>", file());
    }

    // Opens the editor and runs act on it while it is shown; returns whether it was shown.
    bool Edit(frmShortcut& dlg, std::int32_t id, const std::function<void()>& act,
              const std::string& title = "", const std::string& url = "")
    {
        // An id of 0 adds a shortcut and any other id edits that one. The proposed title and
        // address count for an add; EditsAndRaisesMax checks that an edit shows the stored title
        // instead.
        return dialogtest::WhileShown(
            dlg, [&] { dlg.EditShortcut(id, title, url); }, act);
    }

    // Declared before the recorder, so the folder is created first and removed last.
    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
};

QDate DateOf(const QDateEdit* picker) { return picker->date(); }

// Compared as a whole vector with the keys of a section, so a missing key, an extra key and a
// changed order each fail the test.
const std::vector<std::string> kEightKeys{"Title", "URL", "Remind", "StartDate", "Expires", "LastVisit", "Source", "Notes"};

}  // namespace

// An add with nothing stored beforehand must create the section, take slot 1 and set Max to 1. The
// blanks around the title are dropped when it is shown, those around the address when it is saved.
TEST_F(ShortcutEditor, AddsToAMissingFile)
{
    frmShortcut dlg;
    const bool shown = Edit(
        dlg, 0, [&] {
            EXPECT_EQ(dlg.windowTitle(), "Add Shortcut");
            EXPECT_EQ(dlg.txtTitle->text(), "Big Prize") << "the proposed title is trimmed";
            EXPECT_EQ(dlg.txtURL->text(), " http://contest.example/enter ") << "the address is shown unchanged";
            EXPECT_EQ(dlg.cboRemind->currentText(), "Never");
            EXPECT_EQ(DateOf(dlg.dtStartDate), QDate(2026, 3, 1));
            EXPECT_EQ(DateOf(dlg.dtExpires), QDate(2027, 3, 1)) << "a year ahead";
            EXPECT_EQ(dlg.txtLastVisit->text(), "never");
            EXPECT_EQ(dlg.txtTotalEntries->text(), "0");
            EXPECT_TRUE(dlg.txtSource->text().isEmpty());
            dlg.txtNotes->setText("Daily draw");
            // Index 1 is what the Remind key must hold afterwards: the file stores the position in
            // the list, not its text.
            dlg.cboRemind->setCurrentIndex(1);
            dlg.cmdOK->click();
        },
        "  Big Prize  ", " http://contest.example/enter ");
    // If the dialog had never been shown, the checks in the callback would not have run and could
    // not fail. This assertion keeps such a run from passing.
    ASSERT_TRUE(shown);

    EXPECT_EQ(KeysOf(file(), "Shortcut1"), kEightKeys) << ReadFile(file());
    EXPECT_EQ(Read("Shortcut1", "Title"), "Big Prize");
    EXPECT_EQ(Read("Shortcut1", "URL"), "http://contest.example/enter") << "and stored without the blanks around it";
    EXPECT_EQ(Read("Shortcut1", "Remind"), "1");
    EXPECT_EQ(Read("Shortcut1", "StartDate"), "2026-03-01");
    EXPECT_EQ(Read("Shortcut1", "Expires"), "2027-03-01");
    EXPECT_EQ(Read("Shortcut1", "LastVisit"), "never") << "an unvisited page is written as never";
    EXPECT_EQ(Read("Shortcut1", "Notes"), "Daily draw");
    EXPECT_EQ(Read("Shortcuts", "Max"), "1");
    // The id passed in was 0; after the save the dialog holds the number of the slot it filled.
    EXPECT_EQ(dlg.m_iID, 1);
    EXPECT_TRUE(errors.empty());
}

// A slot is free when its title is empty, even if other keys are still there. Slots 1 and 2 have
// titles and slot 3 has none, so the add lands in 3 and not in 5, the number after Max.
TEST_F(ShortcutEditor, AddTakesTheFirstFreeSlot)
{
    // Source=Old is left in the free slot on purpose: it would show through if the save skipped
    // empty fields.
    WriteFile(file(), "[Shortcuts]\nMax=4\n[Shortcut1]\nTitle=A\n[Shortcut2]\nTitle=B\n"
                      "[Shortcut3]\nTitle=\nSource=Old\n[Shortcut4]\nTitle=D\n");
    frmShortcut dlg;
    ASSERT_TRUE(Edit(
        dlg, 0, [&] {
            dlg.txtTitle->setText("   ");  // a title of spaces is written as typed
            dlg.cmdOK->click();
        },
        "New", "http://n.example/"));
    EXPECT_EQ(dlg.m_iID, 3);
    // Searches the raw text, so the three blanks are checked as they stand in the file, whatever
    // reading a single value does to blanks.
    EXPECT_NE(ReadFile(file()).find("Title=   \n"), std::string::npos) << ReadFile(file());
    EXPECT_EQ(Read("Shortcut3", "Source"), "") << "all eight keys are overwritten";
    // Slot 3 lies below the stored Max of 4, so Max must neither grow nor shrink.
    EXPECT_EQ(Read("Shortcuts", "Max"), "4");

    // The slot still counts as free: the next new shortcut overwrites it.
    frmShortcut next;
    ASSERT_TRUE(Edit(
        next, 0, [&] { next.cmdOK->click(); }, "Newer", ""));
    EXPECT_EQ(next.m_iID, 3);
    EXPECT_EQ(Read("Shortcut3", "Title"), "Newer");
}

// Saving an existing shortcut must keep what the dialog cannot show in full and refresh what it
// takes from elsewhere. Section 7 lies above Max=5, so the save also has to raise Max to 7.
TEST_F(ShortcutEditor, EditsAndRaisesMax)
{
    // Expires carries a time of day that a date picker does not show, and LastVisit holds a text
    // no visit would produce. The first must come through the save unchanged, the second must be
    // replaced.
    WriteFile(file(), "[Shortcuts]\nMax=5\n[Shortcut7]\nTitle=Seven\nURL=http://seven.example/\nRemind=3\n"
                      "StartDate=2026-01-31\nExpires=2026-12-31 18:00:00\nLastVisit=old text\nSource=Paper\nNotes=Note\n");
    // The visit has to be recorded before the editor opens, because the last entry and the total
    // of 1 are checked as soon as it is shown. The address must match the URL key above.
    MMain::SetLastVisit("http://seven.example/");
    const std::string lastVisit = MMain::GetLastVisit("http://seven.example/");

    frmShortcut dlg;
    // Both proposals are "ignored" so that the file shows at once if an edit ever took them over
    // the stored values.
    ASSERT_TRUE(Edit(
        dlg, 7, [&] {
            EXPECT_EQ(dlg.txtTitle->text(), "Seven");
            EXPECT_EQ(dlg.cboRemind->currentIndex(), 3);
            EXPECT_EQ(DateOf(dlg.dtStartDate), QDate(2026, 1, 31));
            EXPECT_EQ(DateOf(dlg.dtExpires), QDate(2026, 12, 31));
            EXPECT_EQ(dlg.txtLastVisit->text().toStdString(), lastVisit) << "from the visit records, not the stored key";
            EXPECT_EQ(dlg.txtTotalEntries->text(), "1");
            EXPECT_EQ(dlg.txtSource->text(), "Paper");
            EXPECT_EQ(dlg.txtNotes->text(), "Note");
            dlg.cmdOK->click();
        },
        "ignored", "ignored"));

    EXPECT_EQ(Read("Shortcuts", "Max"), "7") << "editing a shortcut above Max raises Max";
    EXPECT_EQ(Read("Shortcut7", "Title"), "Seven");
    EXPECT_EQ(Read("Shortcut7", "StartDate"), "2026-01-31");
    EXPECT_EQ(Read("Shortcut7", "Expires"), "2026-12-31 18:00:00") << "the stored time of day survives";
    EXPECT_EQ(Read("Shortcut7", "LastVisit"), lastVisit) << "written as the box shows it";
    EXPECT_EQ(KeysOf(file(), "Shortcut7"), kEightKeys);
    EXPECT_TRUE(errors.empty());
}

// Values the editor cannot use must not stop it from opening: each row gives the stored keys and
// what the fields then show. The default end is a year after the clock's day, not after the stored
// start, so StartDate=2025-06-15 without Expires still ends on 2027-03-01.
TEST_F(ShortcutEditor, ReadsStoredValuesForgivingly)
{
    const struct {
        const char* name;
        std::string keys;
        // The expected list position. It is -1 when nothing is selected, and that value is also
        // written back as it stands.
        int remind;
        QDate start, expires;
    } cases[] = {
        {"Remind 2.5 is Every Week", "Remind=2.5\n", 2, {2026, 3, 1}, {2027, 3, 1}},
        {"Remind text is Never", "Remind=weekly\n", 0, {2026, 3, 1}, {2027, 3, 1}},
        {"Remind -1 selects nothing", "Remind=-1\n", -1, {2026, 3, 1}, {2027, 3, 1}},
        {"Remind missing is Never", "", 0, {2026, 3, 1}, {2027, 3, 1}},
        {"dates that do not read give their defaults", "StartDate=31/31/2026\nExpires=soon\n", 0, {2026, 3, 1}, {2027, 3, 1}},
        {"years a picker cannot take give the defaults", "StartDate=1850-01-01\nExpires=0099-05-05\n", 0, {2026, 3, 1}, {2027, 3, 1}},
        {"missing Expires is a year ahead", "StartDate=2025-06-15\n", 0, {2025, 6, 15}, {2027, 3, 1}},
    };
    for (const auto& c : cases) {
        // Writes the whole file again for each row, because the save of the previous row has
        // filled in all the keys.
        WriteFile(file(), "[Shortcuts]\nMax=1\n[Shortcut1]\nTitle=One\n" + c.keys);
        frmShortcut dlg;
        ASSERT_TRUE(Edit(dlg, 1, [&] {
            EXPECT_EQ(dlg.cboRemind->currentIndex(), c.remind) << c.name;
            EXPECT_EQ(DateOf(dlg.dtStartDate), c.start) << c.name;
            EXPECT_EQ(DateOf(dlg.dtExpires), c.expires) << c.name;
            dlg.cmdOK->click();
        })) << c.name;
        EXPECT_EQ(Read("Shortcut1", "Remind"), std::to_string(c.remind)) << c.name << ": written back as selected";
    }
    EXPECT_TRUE(errors.empty());
}

// The list has positions 0 to 3, and -1 stands for no selection. The values here lie outside that
// range: 4 is the first one past the end, -2 the first one below, and 1e12 does not fit in 32
// bits.
TEST_F(ShortcutEditor, UnknownRemindOpensAsNeverAndStaysUntilSaved)
{
    for (const char* remind : {"7", "4", "-2", "1e12"}) {
        // Kept as a string so that the file can be compared as a whole after Cancel. A key added
        // or rewritten on opening would show up as well as a changed Remind.
        const std::string before = std::string("[Shortcuts]\nMax=1\n[Shortcut1]\nTitle=One\nRemind=") + remind + "\nStartDate=2026-01-01\n";
        WriteFile(file(), before);
        frmShortcut cancelled;
        ASSERT_TRUE(Edit(cancelled, 1, [&] {
            EXPECT_EQ(cancelled.cboRemind->currentText(), "Never") << remind;
            EXPECT_EQ(cancelled.windowTitle(), "Edit Shortcut");
            cancelled.cmdCancel->click();
        })) << "Remind "
            << remind << ": the editor opens";
        EXPECT_EQ(ReadFile(file()), before) << "nothing is written back without a save";

        // A second dialog opens the same unchanged file, so the 0 found afterwards comes from this
        // save alone.
        frmShortcut saved;
        ASSERT_TRUE(Edit(saved, 1, [&] { saved.cmdOK->click(); }));
        EXPECT_EQ(Read("Shortcut1", "Remind"), "0") << remind << ": a save writes Never";
    }
    EXPECT_TRUE(errors.empty()) << "no failure box";
}

// Each locale's short date typed into a picker as a person types it, the way the pickers
// move on by themselves after a complete part included.
TEST_F(ShortcutEditor, TypedDatesMeanWhatWasTyped)
{
    // The same digits mean different days by locale: 12/10/2026 is 10 December in en_US, while
    // 01.02.2027 is 1 February in de_DE. The years 1850 and 0220 lie outside 1900 to 9999 and must
    // be refused.
    const struct {
        const char* locale;
        const char* typed;
        QDate date;                    // an invalid date: refused with a message
        Qt::Key finish = Qt::Key_Tab;  // Tab on to the end date and click OK, or Enter
    } cases[] = {
        {"en_US.UTF-8", "12/10/2026", {2026, 12, 10}},
        {"en_US.UTF-8", "1/5/2026", {2026, 1, 5}},
        {"en_US.UTF-8", "11/30/2026", {2026, 11, 30}},
        {"en_US.UTF-8", "1/5/1850", {}},
        {"de_DE.UTF-8", "01.02.2027", {2027, 2, 1}},
        {"de_DE.UTF-8", "1.2.2027", {2027, 2, 1}},
        {"de_DE.UTF-8", "31.12.2026", {2026, 12, 31}},
        {"de_DE.UTF-8", "01.02.0220", {}},
        {"de_DE.UTF-8", "01.02.0220", {}, Qt::Key_Return},
        {"de_DE.UTF-8", "01.02.2027", {2027, 2, 1}, Qt::Key_Return},
    };
    std::vector<std::string> boxes;
    // Answers each box in place of a person and keeps its text, so the tests can check both how
    // many boxes came and what they said.
    MessageBoxes::SetAnswerer([&](const MessageBoxes::Shown& box) {
        boxes.push_back(box.text);
        return MessageBoxes::Answer::OK;
    });
    for (const auto& c : cases) {
        // Set before the dialog is built, so that its pickers are made under the locale of this
        // row.
        DateTime::SetLocaleForTests(c.locale);
        frmShortcut dlg;
        ASSERT_TRUE(Edit(
            dlg, 0, [&] {
                dlg.activateWindow();
                // A widget has the keyboard focus only while its window is active, so the hasFocus
                // check below depends on this. EXPECT carries on after a failure, which lets the
                // callback go on to the code that closes the dialog.
                EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
                // Brings the focus in as the Tab key would, since the way a date field is entered
                // can decide where typing begins.
                dlg.dtStartDate->setFocus(Qt::TabFocusReason);
                QTest::keyClicks(dlg.dtStartDate, c.typed);
                QTest::keyClick(dlg.dtStartDate, c.finish);
                // Enter reaches the default button by itself. A click after it would be a second
                // OK.
                if (c.finish == Qt::Key_Tab)
                    dlg.cmdOK->click();
                // Nothing has closed the dialog after a refusal, so the callback must end it with
                // Cancel once the focus is checked.
                if (!c.date.isValid()) {
                    EXPECT_TRUE(dlg.isVisible()) << c.typed << ": refused, the dialog stays open";
                    EXPECT_TRUE(dlg.dtStartDate->hasFocus());
                    dlg.cmdCancel->click();
                }
            },
            "Typed", "http://typed.example/"))
            << c.typed;
        if (c.date.isValid()) {
            EXPECT_EQ(DateOf(dlg.dtStartDate), c.date) << c.locale << ' ' << c.typed;
            EXPECT_EQ(Read("Shortcut1", "StartDate"), c.date.toString(Qt::ISODate).toStdString()) << c.typed;
            EXPECT_TRUE(boxes.empty()) << c.typed;
        } else {
            // Leaving the field by Tab and then pressing OK are two occasions to complain about
            // the same year; the user must see one message.
            ASSERT_EQ(boxes.size(), 1u) << c.typed;
            EXPECT_NE(boxes[0].find("1900 to 9999"), std::string::npos) << boxes[0];
            // Holds even when an earlier row was saved, because a slot with an empty title is not
            // listed.
            EXPECT_TRUE(Shortcuts::ListShortcuts(file()).empty()) << c.typed << ": nothing saved";
        }
        boxes.clear();
        // Empties the title so that slot 1 is free again. Without this the next row would be saved
        // in slot 2 and the checks on Shortcut1 would read the old row.
        MGeneric::WriteINI("Shortcut1", "Title", "", file());
    }
    DateTime::SetLocaleForTests("");
    // The answerer refers to the local vector of texts, so it must be dropped before that vector
    // goes out of scope.
    MessageBoxes::SetAnswerer(nullptr);
}

// A refused year is said when the field is left, before OK: the focus comes back to the field,
// which shows its last date; Cancel needs no such message.
TEST_F(ShortcutEditor, ARefusedYearIsSaidOnLeavingTheField)
{
    DateTime::SetLocaleForTests("en_US.UTF-8");
    std::vector<std::string> boxes;
    MessageBoxes::SetAnswerer([&](const MessageBoxes::Shown& box) {
        boxes.push_back(box.text);
        return MessageBoxes::Answer::OK;
    });
    frmShortcut dlg;
    ASSERT_TRUE(Edit(
        dlg, 0, [&] {
            dlg.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
            const QDate before = DateOf(dlg.dtStartDate);
            dlg.dtStartDate->setFocus(Qt::TabFocusReason);
            QTest::keyClicks(dlg.dtStartDate, "1/5/1800");
            // Tab moves to the next field and OK is never pressed in this test, so the message can
            // come from leaving the field alone.
            QTest::keyClick(dlg.dtStartDate, Qt::Key_Tab);
            // Keeps handling events until the box has come, as it need not appear while the key
            // press itself is being handled.
            EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.empty(); })) << "the message comes without OK";
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find("1900 to 9999"), std::string::npos) << boxes[0];
            EXPECT_TRUE(dlg.dtStartDate->hasFocus()) << "back in the field";
            // Compares the year alone, because the month 1 and the day 5 typed before it are valid
            // by themselves.
            EXPECT_EQ(DateOf(dlg.dtStartDate).year(), before.year()) << "which keeps its last year";

            // Types the bad year a second time, now to leave the field towards Cancel. The count
            // after the dialog must still be 1, the message from the Tab above.
            QTest::keyClicks(dlg.dtStartDate, "1/5/1800");
            // A call to click() does not move the focus, so the focus change that a real mouse
            // press brings is made by hand.
            dlg.cmdCancel->setFocus(Qt::MouseFocusReason);
            // Gives a delayed message its chance to appear before Cancel closes the dialog;
            // otherwise the count could be right just because the dialog was gone.
            QApplication::processEvents();
            dlg.cmdCancel->click();
        },
        "Typed", "http://typed.example/"));
    EXPECT_EQ(boxes.size(), 1u) << "nothing said on the way to Cancel";
    DateTime::SetLocaleForTests("");
    MessageBoxes::SetAnswerer(nullptr);
}

// An end before the start is allowed once the user confirms it. The order of answers matters: No
// comes first and must leave slot 1 missing, then Yes fills that same slot.
TEST_F(ShortcutEditor, AnEndBeforeTheStartAsksFirst)
{
    std::vector<std::string> asked;
    for (const auto answer : {MessageBoxes::Answer::No, MessageBoxes::Answer::Yes}) {
        asked.clear();
        MessageBoxes::SetAnswerer([&](const MessageBoxes::Shown& box) {
            asked.push_back(box.text);
            return answer;
        });
        frmShortcut dlg;
        ASSERT_TRUE(Edit(
            dlg, 0, [&] {
                // The start keeps its default of 2026-03-01, so this end lies a month before it.
                dlg.dtExpires->setDate(QDate(2026, 2, 1));
                dlg.cmdOK->click();
                EXPECT_EQ(dlg.isVisible(), answer == MessageBoxes::Answer::No) << "No keeps the dialog open";
                if (dlg.isVisible())
                    dlg.cmdCancel->click();
            },
            "Backwards", ""));
        ASSERT_EQ(asked.size(), 1u);
        EXPECT_NE(asked[0].find("ends before it starts"), std::string::npos) << asked[0];
        EXPECT_EQ(Read("Shortcut1", "Title"), answer == MessageBoxes::Answer::Yes ? "Backwards" : "<missing>");
    }
    // The lambda refers to the loop's own answer, which no longer exists here.
    MessageBoxes::SetAnswerer(nullptr);

    // The same day is no question.
    frmShortcut dlg;
    // Slot 1 now holds "Backwards", so this one must go to slot 2. No answerer is set, since equal
    // dates must raise no question.
    ASSERT_TRUE(Edit(
        dlg, 0, [&] {
            dlg.dtExpires->setDate(dlg.dtStartDate->date());
            dlg.cmdOK->click();
        },
        "Same day", ""));
    EXPECT_EQ(Read("Shortcut1", "Title"), "Backwards");
    EXPECT_EQ(Read("Shortcut2", "Title"), "Same day");
}

// Three ways out, each tried on an edit and on an add, must leave the file exactly as it was.
TEST_F(ShortcutEditor, CancelEscapeAndCloseBoxWriteNothing)
{
    const std::string before = "[Shortcuts]\nMax=1\n[Shortcut1]\nTitle=One\nURL=http://one.example/\nRemind=2\n";
    const struct {
        const char* name;
        std::function<void(frmShortcut&)> close;
    } ways[] = {
        {"Cancel", [](frmShortcut& d) { d.cmdCancel->click(); }},
        {"Escape", [](frmShortcut& d) { QTest::keyClick(d.txtTitle, Qt::Key_Escape); }},
        {"close box", [](frmShortcut& d) { d.close(); }},
    };
    for (const auto& way : ways) {
        for (std::int32_t id : {1, 0}) {
            // Written again before each round, so that a round which wrongly saved cannot spoil
            // the next.
            WriteFile(file(), before);
            frmShortcut dlg;
            ASSERT_TRUE(Edit(dlg, id, [&] {
                // Changes a text and a selection first, because a wrong save of unchanged fields
                // would be harder to notice.
                dlg.txtTitle->setText("Changed");
                dlg.cboRemind->setCurrentIndex(0);
                way.close(dlg);
            })) << way.name;
            EXPECT_FALSE(dlg.isVisible()) << way.name;
            EXPECT_EQ(ReadFile(file()), before) << way.name << (id ? " (edit)" : " (add)");
        }
    }
}

// Return typed in a text field must press the default button and save, without a click on OK.
TEST_F(ShortcutEditor, EnterConfirms)
{
    frmShortcut dlg;
    ASSERT_TRUE(Edit(
        dlg, 0, [&] {
            dlg.txtTitle->setFocus();
            QTest::keyClick(dlg.txtTitle, Qt::Key_Return);
        },
        "By Enter", ""));
    EXPECT_EQ(Read("Shortcut1", "Title"), "By Enter");
}

TEST_F(ShortcutEditor, FailedSaveKeepsTheDialogOpen)
{
    // A Max past 32 bits fails after the keys are written: reported, the dialog stays open
    // with its fields, and the written keys stay.
    WriteFile(file(), "[Shortcuts]\nMax=99999999999\n");
    frmShortcut dlg;
    ASSERT_TRUE(Edit(
        dlg, 0, [&] {
            dlg.cmdOK->click();
            EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open after a failed OK";
            EXPECT_EQ(dlg.txtTitle->text(), "Kept");
            dlg.cmdCancel->click();
        },
        "Kept", ""));
    // The failure is recorded under the name of the OK handler, so the error was caught there and
    // did not escape from the click.
    EXPECT_TRUE(errors.reported("cmdOK_Click"));
    EXPECT_EQ(Read("Shortcut1", "Title"), "Kept");
    // The value that cannot be read is left alone and not replaced by 1, the slot just filled.
    EXPECT_EQ(Read("Shortcuts", "Max"), "99999999999");
}

TEST_F(ShortcutEditor, ControlsLabelsAndTabOrder)
{
    frmShortcut dlg;
    // Sizes given in twips convert at 15 to the pixel: 5610 / 15 = 374 and 5415 / 15 = 361.
    EXPECT_EQ(dlg.size(), QSize(374, 361)) << "5610 x 5415 twips";
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dlg.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(dlg.cmdOK->isDefault());
    EXPECT_TRUE(dlg.txtLastVisit->isReadOnly() && dlg.txtTotalEntries->isReadOnly());
    EXPECT_TRUE(dlg.dtStartDate->calendarPopup() && dlg.dtExpires->calendarPopup());
    EXPECT_EQ(dlg.cboRemind->count(), 4);
    EXPECT_EQ(dlg.cboRemind->itemText(3), "Every Month");

    // A label's access key works through its buddy, so each label must point at the field it
    // names. The help label has no buddy and is left out of the alignment check.
    const struct {
        const char* label;
        const char* text;
        QWidget* buddy;
    } labels[] = {
        {"lblTitle", "&Name", dlg.txtTitle},
        {"lblURL", "&URL", dlg.txtURL},
        {"lblSource", "&Source", dlg.txtSource},
        {"lblNotes", "No&tes", dlg.txtNotes},
        {"lblRemind", "&Reminder", dlg.cboRemind},
        {"lblStarting", "Contest St&arts", dlg.dtStartDate},
        {"lblExpires", "Contest &Ends", dlg.dtExpires},
        {"lblLastVisit", "&Last Entry", dlg.txtLastVisit},
        {"lblTotalEntries", "Total Entr&ies", dlg.txtTotalEntries},
        {"lblHelp", "Help - Press F1", nullptr},
    };
    for (const auto& l : labels) {
        const auto* label = dlg.findChild<QLabel*>(l.label);
        ASSERT_NE(label, nullptr) << l.label;
        EXPECT_EQ(label->text(), l.text) << l.label;
        EXPECT_EQ(label->buddy(), l.buddy) << l.label << ": its access key moves to its field";
        if (l.buddy) {
            // QRect::right() is the last pixel inside the rectangle, one less than the edge, hence
            // the + 1; 1395 / 15 = 93.
            EXPECT_EQ(label->geometry().right() + 1, 93) << l.label << ": right edge at 1395 twips";
        }
    }

    testsupport::ExpectAccessKeys(dlg);

    // The named controls in focus-chain order.
    const std::vector<QWidget*> expected{dlg.txtTitle, dlg.txtURL, dlg.txtSource, dlg.txtNotes, dlg.cboRemind,
                                         dlg.dtStartDate, dlg.dtExpires, dlg.txtLastVisit, dlg.txtTotalEntries,
                                         dlg.cmdOK, dlg.cmdCancel};
    std::vector<QWidget*> chain;
    // The focus chain is a ring that also runs through labels, frames and inner parts of controls.
    // The walk keeps the expected controls, each at its first appearance, so the comparison is
    // about their order alone.
    for (QWidget* w = dlg.txtTitle; chain.size() < expected.size(); w = w->nextInFocusChain()) {
        if (std::find(expected.begin(), expected.end(), w) != expected.end() && std::find(chain.begin(), chain.end(), w) == chain.end())
            chain.push_back(w);
        // Ends the walk after one full round. A control missing from the chain would otherwise
        // keep the vector short and the loop running for ever.
        if (w->nextInFocusChain() == dlg.txtTitle)
            break;
    }
    EXPECT_EQ(chain, expected);

    const char* names[] = {"txtTitle", "txtURL", "txtSource", "txtNotes", "cboRemind", "dtStartDate",
                           "dtExpires", "txtLastVisit", "txtTotalEntries", "cmdOK", "cmdCancel"};
    // The names stand in the same order as the expected widgets, so index i must mean the same
    // control in both lists.
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(dlg.findChild<QWidget*>(names[i]), expected[i]) << names[i] << " is found by its name";
    EXPECT_NE(dlg.findChild<QWidget*>("Frame1"), nullptr);
}

TEST_F(ShortcutEditor, F1AndTheHelpLabelOpenHelp)
{
    frmShortcut dlg;
    ASSERT_TRUE(Edit(dlg, 0, [&] {
        dlg.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&dlg));
        QTest::keyClick(dlg.txtTitle, Qt::Key_F1);
        // Leaves early when no help window exists, since the lines below use the pointer. The
        // dialog is cancelled first so that Edit can return.
        if (!Help::HelpWindow()) {
            ADD_FAILURE() << "F1 opens the help";
            dlg.cmdCancel->click();
            return;
        }
        EXPECT_TRUE(Help::HelpWindow()->isVisible());
        // Hidden so that the check after the label click proves that the click opened it again.
        Help::HelpWindow()->hide();

        QTest::mouseClick(dlg.findChild<QLabel*>("lblHelp"), Qt::LeftButton);
        QCoreApplication::processEvents();  // the click posts F1
        EXPECT_TRUE(Help::HelpWindow()->isVisible()) << "a click on the help label opens the help";
        Help::HelpWindow()->hide();
        EXPECT_TRUE(dlg.isVisible()) << "the editor stays open";
        dlg.cmdCancel->click();
    }));
    // The help window is still there after the editor has closed, so it is removed here to keep
    // later tests from finding it.
    delete Help::HelpWindow();
}

TEST_F(ShortcutEditor, Screenshot)
{
    // Recorded for the same address that the dialog is given, so the picture shows a last entry
    // and a total instead of "never" and 0.
    MMain::SetLastVisit("http://contest.example/enter");
    frmShortcut dlg;
    ASSERT_TRUE(Edit(
        dlg, 0, [&] {
            dlg.txtSource->setText("Sunday paper");
            dlg.txtNotes->setText("One entry per day");
            dlg.cboRemind->setCurrentIndex(1);
            dlg.dtExpires->setDate(QDate(2026, 12, 28));  // the widest date
            // Taken before Cancel, while the dialog is still shown and filled in.
            dialogtest::SaveScreenshot(dlg, "editor.png");
            dlg.cmdCancel->click();
        },
        "Big Prize Sweepstakes", "http://contest.example/enter"));
}

TEST_F(ShortcutEditor, TheAddressIsStoredWithItsSchemeAndOtherSchemesAreRefused)
{
    struct Case {
        const char* typed;
        const char* stored;  // nullptr: refused, nothing saved
    };
    const Case cases[] = {
        {"localhost:8080/contest.html", "http://localhost:8080/contest.html"},
        {"https://contest.example/", "https://contest.example/"},
        {"javascript:alert(1)", nullptr},
        {"xdg-open:contest", nullptr},
    };
    std::vector<std::string> boxes;
    MessageBoxes::SetAnswerer([&](const MessageBoxes::Shown& box) {
        boxes.push_back(box.text);
        return MessageBoxes::Answer::OK;
    });
    for (const Case& c : cases) {
        boxes.clear();
        frmShortcut dlg;
        ASSERT_TRUE(Edit(
            dlg, 0, [&] {
                dlg.txtURL->setText(QString::fromLatin1(c.typed));
                dlg.cmdOK->click();
                EXPECT_EQ(dlg.isVisible(), c.stored == nullptr) << c.typed << ": a refused address keeps the dialog open";
                if (dlg.isVisible()) {
                    // The dialog's focus widget is the one that has the focus once the window is
                    // active; it is set whether or not the window is active now.
                    const QWidget* focus = dlg.focusWidget();
                    EXPECT_EQ(focus, dlg.txtURL) << "the address field has the focus, not "
                                                 << (focus ? focus->objectName().toStdString() : "none");
                    dlg.cmdCancel->click();
                }
            },
            "Typed", ""))
            << c.typed;
        if (c.stored) {
            EXPECT_TRUE(boxes.empty()) << c.typed;
            EXPECT_EQ(Read("Shortcut1", "URL"), c.stored);
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.typed;
            EXPECT_NE(boxes[0].find("only http, https and file addresses"), std::string::npos) << boxes[0];
            EXPECT_TRUE(Shortcuts::ListShortcuts(file()).empty()) << c.typed << ": nothing saved";
        }
        // Frees slot 1 for the next row and empties the list, which the refused rows expect to
        // find empty.
        MGeneric::WriteINI("Shortcut1", "Title", "", file());
    }
    MessageBoxes::SetAnswerer(nullptr);
}
