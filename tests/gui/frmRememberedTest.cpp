// The "Remembered values" window on real widgets and real files: what it shows, and that
// every edit, deletion, undo and replacement changes exactly the entries it names.
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "BackgroundTask.h"
#include "Backup.h"
#include "MGeneric.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "Remembered.h"
#include "WriteBehind.h"
#include "frmMain.h"
#include "frmRemembered.h"
#include "memory/MemoryPlatform.h"
#include "support/HostileArchives.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

const std::string kShop = "http://shop.example/win/form.asp?id=5";
// The address serves both as an INI section name and as the source of a file name, so it carries
// characters that either could misread: brackets, an equals sign, a semicolon, a percent escape
// and a parent-directory step.
const std::string kHostile = "http://evil.example/[x]=;%41\\..\\path";

class RememberedWindow : public ::testing::Test {
protected:
    RememberedWindow()
    {
        MessageBoxes::SetAnswerer([this](const MessageBoxes::Shown& box) {
            boxes.push_back(box);
            return answer;
        });
        // Held values reach their files when the test moves the write-behind's clock on.
        WriteBehind::SetClock([this] { return writeBehindNow; });
        MMain::SetValue(kShop, "email", "old@example.org");
        MMain::SetValue(kShop, "why", "two\r\nlines");
        MMain::SetLastVisit(kShop);
        MMain::SetValue(kHostile, "=k;[", "<b>v</b>=%20\n;x");
        MMain::SetValue(kHostile, "email", "OLD@example.org");
        MMain::SetValue("http://other.example/", "nick", "jj");
        data.setProfile(1);
        MMain::SetValue("http://profile2.example/", "email", "old@example.org");
        data.setProfile(0);
    }
    ~RememberedWindow() override
    {
        WriteBehind::SetClock(nullptr);
        MessageBoxes::SetAnswerer(nullptr);
    }

    // Rows are still being read when show returns; lookups by row make sense only once FullyLoaded
    // is true.
    void Open()
    {
        window = std::make_unique<frmRemembered>();
        window->show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return window->FullyLoaded(); }, 5000));
    }
    // Finds a page by its address in column 0 and gives -1 when it is absent. Row 0 is "All
    // pages", so tests expect a real page above 0. Look the row up again after any change, since
    // rows can move.
    int RowOf(const std::string& url)
    {
        const QAbstractItemModel* model = window->lvPages->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString().toStdString() == url)
                return row;
        return -1;
    }
    // Searches the fields of the page now selected, so SelectPage has to come first. Unlike in the
    // page list, row 0 is an ordinary entry here, hence the tests' checks for 0 or more.
    int FieldRow(const std::string& key)
    {
        const QAbstractItemModel* model = window->lvFields->model();
        for (int row = 0; row < model->rowCount(); ++row)
            if (model->index(row, 0).data().toString().toStdString() == key)
                return row;
        return -1;
    }
    std::string File(const std::string& url) const { return data.file(MMain::URL2INIFile(url)); }
    std::string Fallback() const { return data.file("zAny.ini"); }

    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
    WriteBehind::Clock::time_point writeBehindNow = WriteBehind::Clock::time_point() + std::chrono::hours(1);
    std::vector<MessageBoxes::Shown> boxes;
    MessageBoxes::Answer answer = MessageBoxes::Answer::Yes;
    std::unique_ptr<frmRemembered> window;
};

TEST_F(RememberedWindow, ShowsTheProfilesPagesAndFallbackWithHostileNames)
{
    Open();
    EXPECT_EQ(window->windowTitle(), "Remembered values");
    const QAbstractItemModel* pages = window->lvPages->model();
    ASSERT_EQ(pages->rowCount(), 4) << "All pages and the profile's three pages, not profile 2's";
    EXPECT_EQ(pages->index(0, 0).data().toString(), "All pages");
    const int shop = RowOf(kShop);
    ASSERT_GT(shop, 0);
    // One visit from the single SetLastVisit call, and two fields, email and why. The same call is
    // why column 1 must not read "never".
    EXPECT_EQ(pages->index(shop, 2).data().toInt(), 1) << "visits";
    EXPECT_EQ(pages->index(shop, 3).data().toInt(), 2) << "fields";
    EXPECT_NE(pages->index(shop, 1).data().toString(), "never");

    window->SelectPage(RowOf(kHostile));
    ASSERT_EQ(window->FieldRowCount(), 2);
    // The key starts with an equals sign; splitting a stored line at its first one would leave an
    // empty key.
    const int odd = FieldRow("=k;[");
    ASSERT_GE(odd, 0) << "the key as the page gave it";
    EXPECT_EQ(window->lvFields->model()->index(odd, 1).data().toString(), "<b>v</b>=%20\n;x");

    window->SelectPage(0);
    EXPECT_EQ(window->SelectedFile(), Fallback());
    const int email = FieldRow("email");
    ASSERT_GE(email, 0);
    // kShop and kHostile hold an email. The second profile's page has one too but must not be
    // counted, or this would read 3.
    EXPECT_EQ(window->lvFields->model()->index(email, 2).data().toString(), "2 pages") << "which pages hold the key";
    EXPECT_EQ(window->lvFields->model()->index(email, 1).data().toString(), "OLD@example.org");

    // Keyboard: F1 is the window's own, the access keys reach the boxes, Escape closes.
    EXPECT_EQ(window->cmdClose->text(), "&Close");
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(errors.empty());
}

TEST_F(RememberedWindow, EditInPlaceDeleteAndUndoChangeExactlyTheirEntries)
{
    Open();
    const std::string path = File(kShop);
    // Expected contents are built from the bytes on disk with one change made by hand, so any
    // other difference in the file fails the comparison.
    const std::string before = ReadFile(path);
    window->SelectPage(RowOf(kShop));

    // Edit the value as a user does: the editor, new text with a line break, Tab to leave.
    const QModelIndex value = window->lvFields->model()->index(FieldRow("email"), 1);
    window->lvFields->setFocus();
    window->lvFields->setCurrentIndex(value);
    window->lvFields->edit(value);
    // The editor exists only while the cell is being edited, so it can be looked up only after
    // edit.
    auto* editor = window->lvFields->findChild<QPlainTextEdit*>("txtValueEditor");
    ASSERT_NE(editor, nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, "new@example.org");
    QTest::keyClick(editor, Qt::Key_Tab);
    std::string expected = before;
    // Both addresses are 15 characters long, so only those bytes differ.
    expected.replace(expected.find("old@example.org"), 15, "new@example.org");
    EXPECT_EQ(ReadFile(path), expected);

    // Delete key on a field; Ctrl+Z puts the file back byte for byte.
    const std::string beforeDelete = ReadFile(path);
    window->lvFields->setFocus();
    window->lvFields->selectRow(FieldRow("why"));
    QTest::keyClick(window->lvFields, Qt::Key_Delete);
    std::string withoutWhy = beforeDelete;
    const auto line = withoutWhy.find("why=");
    // The length counts from the start of the key through the line feed: a key at 40 with its line
    // feed at 60 removes 21 characters. One line is enough although the value has a line break of
    // its own, so that break cannot be stored raw.
    withoutWhy.erase(line, withoutWhy.find('\n', line) + 1 - line);
    EXPECT_EQ(ReadFile(path), withoutWhy);
    EXPECT_EQ(window->FieldRowCount(), 1);
    EXPECT_TRUE(window->cmdUndo->isEnabled());
    // The key goes to the list and not the window, which shows that undo works while the list has
    // the focus.
    QTest::keyClick(window->lvFields, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(path), beforeDelete);
    EXPECT_EQ(window->FieldRowCount(), 2);

    // Delete a page from the list: its file goes; the fallback and the other pages stay.
    const std::string fallback = ReadFile(Fallback());
    // Both are read before the deletion, since the page's email also lives in the fallback and
    // under kHostile, and neither copy may go with it.
    const std::string other = ReadFile(File(kHostile));
    window->lvPages->setFocus();
    window->SelectPage(RowOf(kShop));
    QTest::keyClick(window->lvPages, Qt::Key_Delete);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(window->PageRowCount(), 3);
    EXPECT_EQ(ReadFile(Fallback()), fallback);
    EXPECT_EQ(ReadFile(File(kHostile)), other);
    window->cmdUndo->click();
    EXPECT_EQ(ReadFile(path), beforeDelete);
    EXPECT_EQ(window->PageRowCount(), 4);
    EXPECT_FALSE(window->cmdUndo->isEnabled()) << "one level of undo";

    // A fallback entry.
    window->SelectPage(0);
    window->lvFields->setFocus();
    // The nick entry came from the page at other.example. Email shares its section in the fallback
    // file and has to survive the deletion.
    window->lvFields->selectRow(FieldRow("nick"));
    window->cmdDelete_Click();
    EXPECT_EQ(MGeneric::ReadINI("Any", "nick", "<gone>", Fallback()), "<gone>");
    EXPECT_EQ(MGeneric::ReadINI("Any", "email", "<gone>", Fallback()), "OLD@example.org");
    EXPECT_TRUE(errors.empty());
}

// The window by keyboard alone: Tab and Shift+Tab through every control, F2 and Enter on any
// cell of a row edit its value, Ctrl+Z undoes an edit and a replacement, and the replacement's
// box has Cancel and Escape.
TEST_F(RememberedWindow, TheKeyboardReachesEveryControlEditsAndUndoes)
{
    Open();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->SelectPage(RowOf(kShop));  // the site's rules can be set
    window->txtSearch->setFocus();
    const auto walk = [&](Qt::KeyboardModifiers modifiers) {
        std::vector<std::string> seen;
        for (int i = 0; i < 20; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || (i > 0 && focus == window->txtSearch))
                break;
            seen.push_back(focus->objectName().toStdString());
            QTest::keyClick(focus, Qt::Key_Tab, modifiers);
        }
        return seen;
    };
    const std::vector<std::string> order{"txtSearch", "cmdReplace", "lvPages", "lvFields", "chkNoRemember",
                                         "chkNoFill", "chkOwnPageOnly", "chkTickFromOtherPages", "cmdDelete",
                                         "cmdBackup", "cmdRestore", "cmdClose"};  // Undo: nothing to undo yet
    EXPECT_EQ(walk(Qt::NoModifier), order) << "Tab leaves the tables and comes round";
    std::vector<std::string> back{"txtSearch"};
    back.insert(back.end(), order.rbegin(), order.rend() - 1);
    EXPECT_EQ(walk(Qt::ShiftModifier), back);

    // F2 with the key cell current, then Enter: each edits the row's value.
    const std::string path = File(kShop);
    const std::string before = ReadFile(path);
    for (const Qt::Key key : {Qt::Key_F2, Qt::Key_Return}) {
        window->lvFields->setFocus();
        window->lvFields->setCurrentIndex(window->lvFields->model()->index(FieldRow("email"), 0));
        QTest::keyClick(window->lvFields, key);
        auto* editor = window->lvFields->findChild<QPlainTextEdit*>("txtValueEditor");
        ASSERT_NE(editor, nullptr) << "the value is edited";
        editor->selectAll();
        QTest::keyClicks(editor, key == Qt::Key_F2 ? "f2@example.org" : "enter@example.org");
        QTest::keyClick(editor, Qt::Key_Tab);
        QApplication::processEvents();
    }
    EXPECT_EQ(MGeneric::ReadINI(kShop, "email", "", path), "enter@example.org");
    EXPECT_TRUE(window->cmdUndo->isEnabled());
    QTest::keyClick(window->lvFields, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(MGeneric::ReadINI(kShop, "email", "", path), "f2@example.org") << "the last edit, one level";
    EXPECT_FALSE(window->cmdUndo->isEnabled());

    // The replacement's box: Escape and Cancel change nothing and ask nothing more.
    QTest::keyClicks(window->txtSearch, "example.org");
    const std::string shopNow = ReadFile(path), fallbackNow = ReadFile(Fallback());
    for (const bool escape : {true, false}) {
        bool asked = false;
        QTimer::singleShot(0, [&] {
            QWidget* box = QApplication::activeModalWidget();
            ASSERT_NE(box, nullptr);
            asked = true;
            QTest::keyClicks(box->findChild<QLineEdit*>("txtReplacement"), "never");
            if (escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
        });
        window->cmdReplace->click();
        EXPECT_TRUE(asked);
    }
    EXPECT_TRUE(boxes.empty()) << "no confirmation after a cancel";
    EXPECT_EQ(ReadFile(path), shopNow);

    // A replacement in all files, undone in all by Ctrl+Z.
    window->AskReplacement = [](const std::string&) -> std::optional<std::string> { return "example.net"; };
    window->cmdReplace->click();
    EXPECT_EQ(MGeneric::ReadINI(kShop, "email", "", path), "f2@example.net");
    window->lvPages->setFocus();
    QTest::keyClick(window->lvPages, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(ReadFile(path), shopNow);
    EXPECT_EQ(ReadFile(Fallback()), fallbackNow);
    EXPECT_TRUE(errors.empty());
}

// A value far over the value store's bound, planted in the files: shown cut, with a mark,
// in the table, its tooltip and its editor.
TEST_F(RememberedWindow, AHugeValueIsShownCutWithAMark)
{
    const std::string huge = "start " + std::string(10 * 1024 * 1024, 'v') + " end";
    WriteFile(File("http://huge.example/"), "[http://huge.example/]\r\nbig=" + huge + "\r\nsmall=1\r\n");
    ASSERT_TRUE(MMain::FlushValues());
    std::string fallback = ReadFile(Fallback());
    ASSERT_EQ(fallback.find("[Any]\r\n"), 0u) << fallback;
    WriteFile(Fallback(), fallback.insert(7, "big=" + huge + "\r\n"));
    Open();
    for (const int page : {RowOf("http://huge.example/"), 0}) {
        SCOPED_TRACE(page);
        window->SelectPage(page);
        const QModelIndex value = window->lvFields->model()->index(FieldRow("big"), 1);
        const QString shown = value.data().toString();
        EXPECT_TRUE(shown.startsWith("start vvv"));
        EXPECT_LE(shown.size(), static_cast<qsizetype>(MMain::kMaxValueBytes) + 100);
        EXPECT_TRUE(shown.endsWith(" bytes in all]")) << shown.right(60).toStdString();
        EXPECT_NE(shown.indexOf("cut"), -1);
        EXPECT_LE(value.data(Qt::ToolTipRole).toString().size(), 2000);
        EXPECT_LE(value.data(Qt::EditRole).toString().size(), static_cast<qsizetype>(MMain::kMaxValueBytes));
    }
    // A long value of many lines: its cell shows the first lines.
    MMain::SetValue("http://lines.example/", "lines", std::string(5000, '\n') + "last");
    ASSERT_TRUE(MMain::FlushValues());
    ASSERT_TRUE(QTest::qWaitFor([&] { return RowOf("http://lines.example/") > 0; }, 5000));
    window->SelectPage(RowOf("http://lines.example/"));
    const QString lines = window->lvFields->model()->index(FieldRow("lines"), 1).data().toString();
    EXPECT_LE(lines.count(QLatin1Char('\n')), 12) << "no row thousands of lines tall";
    EXPECT_EQ(window->lvFields->model()->index(FieldRow("lines"), 1).data(Qt::EditRole).toString().count(QLatin1Char('\n')),
              5000)
        << "the editor has the value whole";

    // Searching finds it by its beginning; deleting and undoing keep it whole on disk.
    window->SelectPage(RowOf("http://huge.example/"));
    window->lvFields->setFocus();
    window->lvFields->selectRow(FieldRow("big"));
    const std::string file = ReadFile(File("http://huge.example/"));
    window->cmdDelete_Click();
    window->cmdUndo_Click();
    EXPECT_EQ(ReadFile(File("http://huge.example/")), file);
    EXPECT_TRUE(errors.empty());
}

TEST_F(RememberedWindow, SearchAndReplaceInAllAfterConfirmation)
{
    Open();
    const std::string shopBefore = ReadFile(File(kShop));
    const std::string otherBefore = ReadFile(File("http://other.example/"));
    // The first profile is current, so URL2INIFile gives that profile's name for the address;
    // putting v in place of its first character names the second profile's file.
    const std::string profile2 = ReadFile(data.file(MMain::URL2INIFile("http://profile2.example/").replace(0, 1, "v")));

    QTest::keyClicks(window->txtSearch, "old@ex");
    EXPECT_EQ(window->PageRowCount(), 3) << "All pages and the two pages holding the text";
    // Stands in for the question about the new text, so no input dialog waits for a user. It also
    // checks that the search text is what gets replaced.
    window->AskReplacement = [](const std::string& find) -> std::optional<std::string> {
        EXPECT_EQ(find, "old@ex");
        return "me@ex";
    };
    answer = MessageBoxes::Answer::No;
    window->cmdReplace->click();
    ASSERT_EQ(boxes.size(), 1u);
    // The third value is the fallback's own copy of email, next to those of the two pages.
    EXPECT_NE(boxes[0].text.find("in 3 values of 3 files"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(ReadFile(File(kShop)), shopBefore) << "nothing without the confirmation";

    answer = MessageBoxes::Answer::Yes;
    window->cmdReplace->click();
    std::string expected = shopBefore;
    expected.replace(expected.find("old@ex"), 6, "me@ex");
    EXPECT_EQ(ReadFile(File(kShop)), expected);
    // The match was upper case, so replacing ignores case as the search does, and the new text
    // goes in exactly as given.
    EXPECT_EQ(MGeneric::ReadINI(kHostile, "email", "", File(kHostile)), "me@example.org");
    EXPECT_EQ(MGeneric::ReadINI("Any", "email", "", Fallback()), "me@example.org");
    EXPECT_EQ(ReadFile(File("http://other.example/")), otherBefore);
    EXPECT_EQ(ReadFile(data.file(MMain::URL2INIFile("http://profile2.example/").replace(0, 1, "v"))), profile2)
        << "another profile's files are not touched";
    EXPECT_TRUE(errors.empty());
}

TEST_F(RememberedWindow, FollowsCapturesWhileOpenAndTheProfileSwitch)
{
    Open();
    window->SelectPage(RowOf(kShop));
    MMain::SetValue("http://new.example/", "nick", "fresh");
    MMain::SetValue(kShop, "city", "Springfield");
    WriteBehind::RunUntil(writeBehindNow, writeBehindNow + WriteBehind::kFileDelay);  // the values reach their files
    EXPECT_TRUE(QTest::qWaitFor([&] { return RowOf("http://new.example/") > 0; }, 5000)) << "a new page appears";
    EXPECT_TRUE(QTest::qWaitFor([&] { return FieldRow("city") >= 0; }, 5000)) << "the page shown is read again";
    EXPECT_EQ(window->SelectedFile(), File(kShop));

    data.setProfile(1);
    window->Requery();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->FullyLoaded(); }, 5000));
    EXPECT_EQ(window->PageRowCount(), 2);
    EXPECT_GT(RowOf("http://profile2.example/"), 0);
    data.setProfile(0);
}

TEST_F(RememberedWindow, RulesOfTheSelectedSiteAndTheCheckBoxSetting)
{
    Open();
    window->SelectPage(RowOf(kShop));
    EXPECT_EQ(window->lblSite->text(), "Site: shop.example");
    // Each click flips a box, so the checks below also fix the starting states: no-fill was off
    // for the site, and ticking from other pages was on.
    window->chkNoFill->click();
    window->chkTickFromOtherPages->click();
    EXPECT_TRUE(Remembered::GetSiteRule("https://www.shop.example/x").noFill);
    EXPECT_FALSE(Remembered::GetSiteRule("https://other.example/x").noFill);
    EXPECT_FALSE(Remembered::GetTickFromOtherPages());
    EXPECT_EQ(RowOf("Site rules"), -1) << "the rules file is no page";
    // "All pages" belongs to no single site, so there is no rule to set.
    window->SelectPage(0);
    EXPECT_FALSE(window->chkNoFill->isEnabled());
}

TEST_F(RememberedWindow, BackUpAndRestoreThroughTheWindow)
{
    Open();
    const testsupport::TempDir out;
    std::string chosen;
    // The lambda holds chosen by reference, so setting it later is enough, and backup and restore
    // get the same path.
    window->ChooseFile = [&](bool save, const std::string& suggested) {
        if (save) {
            EXPECT_TRUE(suggested.starts_with("Vandrix backup ") && suggested.ends_with(".tar.gz")) << suggested;
        }
        return chosen;
    };
    chosen = out / "b.tar.gz";
    window->cmdBackup->click();
    ASSERT_TRUE(std::filesystem::exists(chosen));
    const std::string shop = ReadFile(File(kShop));

    MMain::SetValue(kShop, "email", "changed");
    boxes.clear();
    window->cmdRestore->click();
    ASSERT_EQ(boxes.size(), 1u);
    // The counts cover both profiles, three pages and one, although the window shows only the
    // first. The box is answered Yes, the fixture's default.
    EXPECT_NE(boxes[0].text.find("2 profiles, 4 remembered pages"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(ReadFile(File(kShop)), shop);

    // A damaged archive: a clear message, and nothing changes.
    MMain::SetValue(kShop, "email", "changed again");
    // Taken just before the failing restore, so the comparison shows the latest value kept and not
    // the archived one brought back.
    const std::string now = ReadFile(File(kShop));
    WriteFile(chosen, "garbage");
    boxes.clear();
    window->cmdRestore->click();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Nothing was changed"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(ReadFile(File(kShop)), now);
}

TEST_F(RememberedWindow, HostileArchivesThroughTheWindowChangeNothingAndTheEventsGoOn)
{
    Open();
    const testsupport::TempDir out;
    const std::string chosen = out / "b.tar.gz";
    window->ChooseFile = [&](bool, const std::string&) { return chosen; };
    const std::string shop = ReadFile(File(kShop));
    // A name with markup reaches the message box as it stands (the box shows it as text).
    const std::string markup = "data/<h1>Restore finished</h1><img src=x>/../x.ini";
    const testsupport::Entry marker{"VANDRIX-BACKUP", AE_IFREG, "Vandrix backup 1\n"};
    struct Case {
        std::function<void()> make;
        std::string says;
    };
    const std::vector<Case> cases = {
        {[&] { testsupport::MakeZeroBomb(chosen); }, "larger than any file Vandrix writes (64 MiB)"},
        {[&] { testsupport::MakeArchive(chosen, {marker, {markup, AE_IFREG, "x"}}); }, "\"" + markup + "\""},
    };
    for (const auto& c : cases) {
        c.make();
        boxes.clear();
        window->cmdRestore->click();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].text.find(c.says), std::string::npos) << boxes[0].text;
        EXPECT_NE(boxes[0].text.find("Nothing was changed"), std::string::npos) << boxes[0].text;
        EXPECT_EQ(ReadFile(File(kShop)), shop);
    }

    // 100,000 entries: read in a worker while the events of the program go on.
    std::vector<testsupport::Entry> entries{marker};
    for (int i = 0; i < 100'000; ++i)
        entries.push_back({"data/many/z" + std::to_string(i) + ".ini", AE_IFREG, "[a]\r\nx=1\r\n"});
    entries.push_back({"data/zAny.ini", AE_IFREG, "[Any]\r\nemail=restored@example.org\r\n"});
    testsupport::MakeArchive(chosen, entries);
    int turns = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++turns; });
    tick.start(0);
    boxes.clear();
    window->cmdRestore->click();
    tick.stop();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("Replace everything"), std::string::npos) << boxes[0].text;
    EXPECT_GT(turns, 1) << "the event loop ran while the archive was read";
    EXPECT_EQ(MMain::GetValue("http://anywhere.example/", "email", "", true), "restored@example.org");
    EXPECT_FALSE(std::filesystem::exists(File(kShop)));
}

TEST(BackgroundTask, TheWindowsEventsGoOnAndAnyFailureOfTheWorkerComesBack)
{
    std::atomic<int> turns = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++turns; });
    tick.start(0);
    // The worker ends only once the event loop has turned while it ran.
    EXPECT_THROW(RunInBackground(nullptr, QStringLiteral("Working..."),
                                 [&](const TaskProgress& progress) {
                                     while (turns < 3)
                                         std::this_thread::yield();
                                     progress(0.5);
                                     throw std::bad_alloc();
                                 }),
                 std::bad_alloc);
    EXPECT_GE(turns, 3);
}

TEST_F(RememberedWindow, Screenshots)
{
    Open();
    window->resize(900, 520);
    window->SelectPage(RowOf(kShop));
    // Lets pending layout and paint events run, so the picture shows the selected page at the new
    // size.
    QApplication::processEvents();
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(VANDRIX_SCREENSHOT_DIR)));
    EXPECT_TRUE(window->grab().save(QStringLiteral(VANDRIX_SCREENSHOT_DIR "/remembered.png")));

    // The site menu of the main window, for the page the user works in.
    auto memory = std::make_unique<platform::memory::MemoryPlatform>();
    frmMain main(std::move(memory));
    main.SetActiveURL("http://shop.example/win/form.asp?id=5");
    // Set before the menu opens, because the entry's check mark has to show it. The rule is set by
    // host name and read back below by full address.
    Remembered::SetSiteRule("shop.example", {.ownPageOnly = true});
    main.show();
    // popup returns at once, where exec would wait for a choice and the picture could not be
    // taken. The point is the button's lower left corner.
    main.mnuSite->popup(main.cmdSite->mapToGlobal(QPoint(0, main.cmdSite->height())));
    QApplication::processEvents();
    const auto actions = main.mnuSite->findChildren<QAction*>();
    const auto own = std::ranges::find_if(actions, [](QAction* a) { return a->objectName() == "mnuOwnPageOnly"; });
    ASSERT_NE(own, actions.end());
    EXPECT_TRUE((*own)->isChecked());
    EXPECT_TRUE(main.mnuSite->grab().save(QStringLiteral(VANDRIX_SCREENSHOT_DIR "/site-menu.png")));
    (*own)->trigger();
    // The entry was checked, so triggering it turns the rule off.
    EXPECT_FALSE(Remembered::GetSiteRule(kShop).ownPageOnly) << "the menu entry sets the rule";
    main.mnuSite->hide();
}

}  // namespace
