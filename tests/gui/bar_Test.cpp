// The bar as a new user meets it: access keys in every window and state, labels that fit at
// every scale, the site rule mark, the first-start hint, the visit labels across a profile
// switch, the row tooltip, the messages and the reuse of an open tab.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTextDocument>
#include <QToolButton>
#include <QTreeWidget>

#include <cstdio>
#include <set>

#include "AppSettings.h"
#include "LocalDates.h"
#include "MGeneric.h"
#include "Remembered.h"
#include "ShortcutState.h"
#include "TrayIcon.h"
#include "frmProfiles.h"
#include "frmRemembered.h"
#include "frmShortcut.h"
#include "gui/AccessKeys.h"
#include "gui/MainWindowFixture.h"

namespace {

using Bar = testsupport::MainWindowFixture;
using testsupport::AccessKey;

// The entries of a menu and its submenus: the program's own captions each carry a key no other
// entry of the same menu carries; a caption of the user's (a profile's or a site's name) shows
// its ampersands and so carries none.
void ExpectMenuKeys(QMenu& menu, const std::set<QAction*>& usersText = {})
{
    // Emitted by hand so that whatever is connected to the signal brings the entries up to date,
    // as it would before a real opening, without popping the menu up. The entries must be read
    // after this.
    emit menu.aboutToShow();
    // Keys are compared within one menu: the map is local to the call, so a submenu, checked by
    // the recursive call, starts empty and may use a key its parent uses too.
    std::map<QChar, QString> taken;
    for (QAction* action : menu.actions()) {
        // An entry hidden in the present state may share its key with a visible one, which is why
        // the callers check again in each state.
        if (action->isSeparator() || !action->isVisible())
            continue;
        const QString caption = action->text();
        const QChar key = AccessKey(caption);
        // Besides the entries passed in, a disabled entry with neither a submenu nor an object
        // name counts as the user's text. A disabled entry of the program's own therefore needs an
        // object name, or its access key is reported as an error.
        const bool users = usersText.contains(action) || (!action->isEnabled() && !action->menu() && action->objectName().isEmpty());
        if (users) {
            EXPECT_TRUE(key.isNull()) << menu.objectName().toStdString() << ": '" << caption.toStdString()
                                      << "' is the user's text, not an access key";
            continue;
        }
        EXPECT_FALSE(key.isNull()) << menu.objectName().toStdString() << ": '" << caption.toStdString()
                                   << "' has an access key";
        // Two captions without a key have already failed above; without this test they would also
        // be reported as sharing the null key.
        if (!key.isNull()) {
            // When the key is taken, emplace changes nothing and returns the earlier entry, so the
            // message can name both captions.
            const auto [at, fresh] = taken.emplace(key, caption);
            EXPECT_TRUE(fresh) << menu.objectName().toStdString() << ": '" << caption.toStdString() << "' and '"
                               << at->second.toStdString() << "' share " << QString(key).toStdString();
        }
        if (action->menu())
            ExpectMenuKeys(*action->menu(), usersText);
    }
}

// A tooltip as the person reads it (tooltips are given as escaped rich text).
std::string Shown(const QString& toolTip)
{
    // Parsing the text as HTML turns entities back into characters and markup into line breaks, so
    // the tests can compare with plain text, apostrophes and ampersands included.
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n')).toStdString();
}

std::set<QAction*> ProfileEntries(const frmMain& window)
{
    // A copy of the pointers held at the moment of the call. The callers fetch it again for each
    // check and don't keep a set from an earlier state.
    return {window.mnuProfile.begin(), window.mnuProfile.end()};
}

// Every window and menu of the program, in each of the states that change their captions.
TEST_F(Bar, AccessKeysAreUniqueInEveryWindowMenuAndState)
{
    // Qt takes a single ampersand in a caption for the mark of an access key, so this name shows
    // whether the menus escape what the user typed.
    MGeneric::WriteINI("Profiles", "Profile2", "Tom & Jerry", MMain::g_sProfilesFile);
    Add(1, "Win a Mixer", "http://mixer.example/");
    Add(2, "Weekly Cash", "http://cash.example/contest/enter");
    Load();
    window->show();
    TrayIcon tray(*window, nullptr);
    const auto everything = [&](const std::string& state) {
        SCOPED_TRACE(state);
        testsupport::ExpectAccessKeys(*window);
        ExpectMenuKeys(*window->mnuPopup, ProfileEntries(*window));
        ExpectMenuKeys(*window->mnuSite);
        ExpectMenuKeys(tray.Menu());
    };
    everything("at start, nothing active");
    window->SetActiveURL("http://cash.example/contest/enter");
    window->SetActiveTitle("Weekly Cash & Prizes");
    Select(2);
    everything("a page active, a row selected");
    window->cmdPause_Click();
    everything("paused");
    // The click toggles: this second one resumes, so the filter state below is checked unpaused.
    window->cmdPause_Click();
    window->txtFilter->setText("nothing matches");
    everything("filtered to no row");
    window->txtFilter->clear();
    window->cboProfiles->setCurrentIndex(3);
    // Stops the test if the profile has rows, since the next check would then run under a wrong
    // label.
    ASSERT_EQ(RowCount(), 0);
    everything("an empty profile");
    // The page of cash.example is still the active one, so the rule applies to it. Storing a rule
    // directly goes past the window, hence the call of ShowSiteRule to bring the mark up to date.
    Remembered::SetSiteRule("cash.example", {true, false, false});
    window->ShowSiteRule();
    everything("a site rule in force");

    {
        frmShortcut editor;
        testsupport::ExpectAccessKeys(editor);
    }
    {
        frmProfiles profiles;
        testsupport::ExpectAccessKeys(profiles);
    }
    window->cboProfiles->setCurrentIndex(0);
    MMain::SetValue("http://cash.example/contest/enter", "email", "tom&jerry@example.org");
    window->ShowRemembered();
    frmRemembered& remembered = *window->Remembered();
    // The first pass checks the window as it opens and selects a page at its end; the second pass
    // checks the result of that selection.
    for (const char* state : {"no page selected", "a page selected"}) {
        SCOPED_TRACE(state);
        testsupport::ExpectAccessKeys(remembered);
        for (QMenu* menu : remembered.findChildren<QMenu*>())
            ExpectMenuKeys(*menu);
        // Events run until the list has a row. Without one, index(0, 0) would be invalid and the
        // second pass would have no page selected.
        ASSERT_TRUE(QTest::qWaitFor([&] { return remembered.lvPages->model()->rowCount() > 0; }));
        remembered.lvPages->setCurrentIndex(remembered.lvPages->model()->index(0, 0));
    }
    EXPECT_TRUE(errors.empty());
}

// The keys the help names for the main window are its access keys, every one of them.
TEST_F(Bar, TheHelpNamesTheMainWindowsAccessKeys)
{
    QFile file(QStringLiteral(VANDRIX_TEST_BIN_DIR "/Vandrix.hlp"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    std::set<QChar> named, program;
    const QRegularExpression row(QStringLiteral("<tr><td>main window</td><td class=\"ui\">([^<]*)</td>"));
    // A cell may name several keys, so each match is taken: "Alt+P, Alt+S" gives p and s. They are
    // lower-cased to compare equal to what AccessKey returns.
    for (const QRegularExpressionMatch& m : row.globalMatch(html))
        for (const QRegularExpressionMatch& key : QRegularExpression(QStringLiteral("Alt\\+([A-Z])")).globalMatch(m.captured(1)))
            named.insert(key.captured(1).front().toLower());
    // Qt gives a label's access key an effect only if the label has a buddy, so other labels don't
    // count. A buddy label without a key puts a null character in the set, which the help can't
    // match, and the comparison fails.
    for (const QLabel* label : window->findChildren<QLabel*>())
        if (label->buddy())
            program.insert(AccessKey(label->text()));
    for (const QAbstractButton* button : window->findChildren<QAbstractButton*>())
        if (const QChar key = AccessKey(button->text()); !key.isNull())
            program.insert(key);
    // Comparing whole sets fails both for a key the help leaves out and for one it names that the
    // window doesn't have.
    EXPECT_EQ(named, program);
}

// The keys do what their captions say: Alt+P resumes while paused (Due first keeps its R), and
// Alt+S selects the first row of a list without a selection.
TEST_F(Bar, AccessKeysReachTheirControls)
{
    Add(1, "Win a Mixer", "http://mixer.example/");
    Add(2, "Weekly Cash", "http://cash.example/");
    Load();
    window->show();
    window->activateWindow();
    // Access keys reach the controls of the active window only, so the key presses must wait for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // A button's access key clicks it as a mouse would, a moment later.
    QTest::keyClick(window.get(), Qt::Key_P, Qt::AltModifier);
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->IsPaused(); }));
    const bool dueFirst = window->chkDueFirst->isChecked();
    QTest::keyClick(window.get(), Qt::Key_P, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->IsPaused(); })) << "Alt+P resumes";
    EXPECT_EQ(window->chkDueFirst->isChecked(), dueFirst) << "and leaves Due first alone";
    QTest::keyClick(window.get(), Qt::Key_R, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->chkDueFirst->isChecked() != dueFirst; })) << "Alt+R is Due first's";

    window->lvShortcuts->clearSelection();
    // Clearing the selection leaves the current item in place, so it is reset separately; the list
    // then has neither when Alt+S arrives.
    window->lvShortcuts->setCurrentItem(nullptr);
    window->txtFilter->setFocus();
    QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_TRUE(window->lvShortcuts->hasFocus());
    ASSERT_EQ(SelectedTag(), frmMain::RowTag(*Row(0))) << "the first row is selected";
    Select(2);
    window->txtFilter->setFocus();
    QTest::keyClick(window.get(), Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(SelectedTag(), 2) << "a selected row stays selected";
}

// Due first and the filter keep the selected row in view, and show the top of the list when
// none is selected.
TEST_F(Bar, OrderingAndFilteringKeepTheSelectedRowInView)
{
    const long T = Today();
    // Contests 5, 10 and so on to 40, eight in all, start nine days ago, the other 32 yesterday;
    // contest 33, followed below, is one of the latter. Adding 100 gives each title three digits,
    // which the filter texts below rely on.
    for (int n = 1; n <= 40; ++n)
        Add(n, "Contest " + std::to_string(100 + n), "http://c" + std::to_string(n) + ".example/", "1",
            Day(T - (n % 5 == 0 ? 9 : 1)));
    AppSettings::Write(QStringLiteral("DueFirst"), QStringLiteral("1"));
    // The setting is written first so that a newly built window starts with it. The new window is
    // constructed before the assignment destroys the fixture's earlier one.
    window = std::make_unique<frmMain>(std::make_unique<platform::memory::MemoryPlatform>());
    Load();
    window->resize(window->width(), 500);
    window->show();
    window->Form_Resize();
    window->RequeryShortcuts();
    // Looks the row up by its tag, because reordering changes its index. The whole row must lie
    // inside the viewport: one cut off at the edge counts as out of view, as does a tag not found.
    const auto inView = [&](int tag) {
        for (int i = 0; i < RowCount(); ++i)
            if (frmMain::RowTag(*Row(i)) == tag)
                return window->lvShortcuts->viewport()->rect().contains(window->lvShortcuts->visualItemRect(Row(i)));
        return false;
    };
    ASSERT_TRUE(window->chkDueFirst->isChecked());
    EXPECT_EQ(window->lvShortcuts->itemAt(2, 2), Row(0)) << "the list starts at its top, due rows first";
    EXPECT_EQ(frmMain::RowImage(*Row(0)), static_cast<int>(Shortcuts::StateImage::Due));

    Select(33);
    // Scrolls to the end first, so that the checks don't merely see the position Select left. The
    // box starts checked, so both passes of the loop really change it.
    window->lvShortcuts->scrollToItem(Row(RowCount() - 1));
    for (const bool dueFirst : {false, true}) {
        window->chkDueFirst->setChecked(dueFirst);
        EXPECT_TRUE(inView(33)) << "Due first " << dueFirst;
    }
    // Matches titles 130 to 139, among them 133, the selected contest 33. The next text, "Contest
    // 12", matches 120 to 129 and so hides it, which drops the selection: SelectedTag then gives
    // 0.
    window->txtFilter->setText("Contest 13");
    EXPECT_TRUE(inView(33));
    window->txtFilter->setText("Contest 12");
    EXPECT_EQ(SelectedTag(), 0);
    EXPECT_EQ(window->lvShortcuts->itemAt(2, 2)->isHidden(), false);
    window->txtFilter->clear();
    EXPECT_EQ(SelectedTag(), 0) << "a row the filter hid comes back unselected";
    EXPECT_EQ(window->lvShortcuts->itemAt(2, 2), Row(0)) << "no selection: the top";
}

TEST_F(Bar, ASiteRuleInForceIsMarkedBesideTheActivePage)
{
    Add(1, "Win a Mixer", "http://mixer.example/");
    Load();
    window->show();
    window->SetActiveURL("http://shop.example/contest/enter?id=3");
    window->SetActiveTitle("Shop contest");
    EXPECT_FALSE(window->actSiteRule->isVisible()) << "no rule, no mark";

    // The rule set from the site menu shows at once; the tooltip names the site and the rule.
    emit window->mnuSite->aboutToShow();
    QAction* noFill = window->mnuSite->findChild<QAction*>(QStringLiteral("mnuNoFill"));
    ASSERT_NE(noFill, nullptr);
    noFill->trigger();
    EXPECT_TRUE(window->actSiteRule->isVisible());
    // The action being visible doesn't prove that anything is drawn, so the tool button that shows
    // it inside the line edit is checked as well.
    ASSERT_EQ(window->txtActive->findChildren<QToolButton*>().size(), 1);
    EXPECT_TRUE(window->txtActive->findChild<QToolButton*>()->isVisible()) << "the mark is drawn";
    EXPECT_EQ(Shown(window->actSiteRule->toolTip()), "Site rule in force\nshop.example: Don't fill here");
    QApplication::processEvents();
    // Saving a picture doesn't create missing folders, so the folder is made first.
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(VANDRIX_SCREENSHOT_DIR)));
    const QString path = QStringLiteral(VANDRIX_SCREENSHOT_DIR "/bar-siterule.png");
    ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));

    // A rule of a part of the site joins it; another site has no mark.
    Remembered::SetSiteRule("shop.example/contest/", {true, false, false});
    window->SetActiveURL("http://other.example/");
    EXPECT_FALSE(window->actSiteRule->isVisible());
    window->SetActiveURL("http://www.shop.example/contest/enter");
    EXPECT_EQ(Shown(window->actSiteRule->toolTip()),
              "Site rule in force\nshop.example: Don't fill here\nshop.example/contest/: Don't remember here");
    // A rule taken away elsewhere (the Remembered values window) is gone when the bar is back.
    Remembered::SetSiteRule("shop.example", {});
    Remembered::SetSiteRule("shop.example/contest/", {});
    window->cboProfiles->setCurrentIndex(0);
    window->ShowSiteRule();
    EXPECT_FALSE(window->actSiteRule->isVisible());
    EXPECT_TRUE(errors.empty());
}

TEST_F(Bar, FirstStartHintUntilThereIsAShortcut)
{
    Load();
    window->show();
    QApplication::processEvents();
    EXPECT_TRUE(window->lblFirstStart->isVisible());
    EXPECT_EQ(window->lblFirstStart->text(),
              "Open a contest page in the browser and press 'Add active page to shortcuts'");
    EXPECT_EQ(window->txtActive->placeholderText(), "No active page yet");
    EXPECT_LE(window->txtActive->fontMetrics().horizontalAdvance(window->txtActive->placeholderText()),
              window->txtActive->width() - 30)
        << "the hint fits the box beside the mark's place";
    for (const QToolButton* mark : window->txtActive->findChildren<QToolButton*>())
        EXPECT_FALSE(mark->isVisible()) << "no site rule mark";
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(VANDRIX_SCREENSHOT_DIR)));
    const QString path = QStringLiteral(VANDRIX_SCREENSHOT_DIR "/bar-firststart.png");
    ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));

    Add(1, "Win a Mixer", "http://mixer.example/");
    // Add changes the stored list behind the window's back; the hint goes when the list is read
    // again.
    window->RequeryShortcuts();
    EXPECT_FALSE(window->lblFirstStart->isVisible());
    EXPECT_TRUE(window->txtActive->placeholderText().isEmpty());
}

TEST_F(Bar, VisitLabelsFollowTheProfileAndCopySaysWhereTo)
{
    MGeneric::WriteINI("Profiles", "Profile2", "Holidays", MMain::g_sProfilesFile);
    Add(1, "Win a Mixer", "http://mixer.example/");
    MMain::SetLastVisit("http://mixer.example/");
    Load();
    window->show();
    Select(1);
    EXPECT_FALSE(window->lblLastEntry->text().isEmpty());
    EXPECT_EQ(window->lblEntries->text(), "1");
    // Index 1 is the profile named Holidays above. Its list has no selected row, so both labels
    // must be blanked and not keep the first profile's values.
    window->cboProfiles->setCurrentIndex(1);
    EXPECT_EQ(window->lblLastEntry->text(), "") << "the other profile's visits are not shown";
    EXPECT_EQ(window->lblEntries->text(), "");

    window->cboProfiles->setCurrentIndex(0);
    // The copy acts on the selected row, and the profile switch lost the selection, so the row is
    // selected again before the menu entry is triggered.
    Select(1);
    window->mnuProfile[1]->trigger();
    EXPECT_EQ(window->StatusText(), " Copied to Holidays");
    EXPECT_TRUE(errors.empty());
}

TEST_F(Bar, RowTooltipAndDatesInTheUsersLocale)
{
    // Chosen so that formats can't be confused: day 28 can't be a month, and 22:59 reads 10:59 PM
    // on a 12-hour clock. It is set before SetLastVisit, which stamps the visit with this clock.
    now = DateTime::FromParts(2026, 12, 28, 22, 59, 0);
    Add(1, "Win a Mixer", "http://mixer.example/", "2", "2026-12-01", "2027-01-31");
    MMain::SetLastVisit("http://mixer.example/");
    Load();
    EXPECT_EQ(Shown(Row(0)->toolTip(0)), "Win a Mixer\nhttp://mixer.example/\nStarts: 12/1/2026, ends: 1/31/2027\n"
                                         "Reminder: Every Week\nLast visit: 12/28/2026 10:59 PM, visits: 1\n"
                                         "Last entry: never Entries: 0");
    // A default-constructed QLocale holds the current default, kept here to be restored at the
    // end. The checks in between are EXPECTs, so a failure doesn't skip the restoring and leave
    // later tests with German formats.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The tooltips and labels hold finished text, so they are built again under the new locale
    // before they are compared.
    window->RequeryShortcuts();
    Select(1);
    EXPECT_EQ(window->lblLastEntry->text(), "28.12.2026 22:59") << "a German date with a 24-hour time";
    EXPECT_NE(Shown(Row(0)->toolTip(0)).find("Starts: 01.12.2026, ends: 31.01.2027"), std::string::npos)
        << Shown(Row(0)->toolTip(0));
    QLocale::setDefault(before);
}

TEST_F(Bar, AnOpenContestComesToTheFrontAndATrackingLinkIsNoNewPage)
{
    Add(1, "Win a Mixer", "http://mixer.example/enter?id=7");
    Load();
    // The tab's address differs from the listed one just by utm_source, so the double-click must
    // find it in spite of the tracking parameter. Opened through the shell, it isn't counted in
    // openedAddresses, which stays empty until the program opens a page itself.
    auto tab = browser->shell().open(browser->newDocument("http://mixer.example/enter?id=7&utm_source=mail"),
                                     platform::memory::Delivery::Now);
    Select(1);
    window->lvShortcuts_DblClick();
    EXPECT_EQ(tab->broughtToFront(), 1) << "the open tab comes to the front";
    EXPECT_TRUE(browser->openedAddresses().empty()) << "no second tab";

    browser->shell().close(tab, platform::memory::Delivery::Now);
    window->lvShortcuts_DblClick();
    EXPECT_EQ(browser->openedAddresses(), std::vector<std::string>{"http://mixer.example/enter?id=7"});

    // The page reached through a tracking link is the contest already listed.
    window->SetActiveTitle("Win a Mixer");
    // Without utm_campaign and fbclid this is enter?id=7, the listed contest, so there is nothing
    // to add. Parameters that aren't for tracking still count: id=8 below is a new page and
    // enables the button.
    window->SetActiveURL("http://mixer.example/enter?utm_campaign=x&id=7&fbclid=1");
    EXPECT_FALSE(window->cmdAddShortcut->isEnabled());
    window->SetActiveURL("http://mixer.example/enter?id=8");
    EXPECT_TRUE(window->cmdAddShortcut->isEnabled());
}

}  // namespace
