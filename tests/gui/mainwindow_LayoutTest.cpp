// The main window's controls, the stretch of the list, the status line and pause.
#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "DesignUnits.h"
#include "Help.h"
#include "frmProfiles.h"
#include "frmShortcut.h"
#include "gui/AccessKeys.h"
#include "gui/MainWindowFixture.h"

namespace {

using MainWindowLayout = testsupport::MainWindowFixture;

// The label or button text with its ampersands kept. Any other widget gives an empty string, which
// is why the combo box, text boxes and frames have "" as their caption in the table below.
QString Caption(QWidget* w)
{
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return {};
}

TEST_F(MainWindowLayout, ControlsCarryTheirNamesCaptionsAndDesignPlaces)
{
    struct Control {
        const char* name;
        const char* caption;
        // Left, top, width and height in design units, turned into pixels by Design::Rect only at
        // the comparison.
        QRect twips;
    };
    const Control controls[] = {
        {"lblHelp", "Help - Press F1", {60, 60, 2430, 210}},
        {"cboProfiles", "", {60, 840, 1695, 315}},
        {"cmdProfiles", "&Edit...", {1860, 840, 615, 315}},
        {"imgCookie", "", {2220, 1320, 240, 240}},
        {"txtActive", "", {60, 1680, 2415, 285}},
        {"txtURL", "", {720, 1800, 1575, 285}},
        {"cmdAddShortcut", "A&dd active page to shortcuts", {60, 2040, 2415, 315}},
        {"Frame(0)", "", {60, 360, 2415, 75}},
        {"Frame(1)", "", {60, 2400, 2415, 75}},
        {"Frame(3)", "", {60, 1200, 2415, 75}},
        {"Frame(2)", "", {60, 480, 2415, 75}},
        {"cmdPause", "&Pause", {120, 900, 1095, 315}},
        {"cmdExit", "E&xit", {1380, 900, 1035, 315}},
    };
    for (const Control& c : controls) {
        auto* w = window->findChild<QWidget*>(QString::fromLatin1(c.name));
        // Stops the test at a missing control, because the next lines use the pointer.
        ASSERT_NE(w, nullptr) << c.name << " must exist under its name";
        EXPECT_EQ(Caption(w), QString::fromLatin1(c.caption)) << c.name;
        // geometry() counts from the parent widget, so a row gives the place inside the control's
        // own container, not inside the window.
        EXPECT_EQ(w->geometry(), Design::Rect(c.twips.x(), c.twips.y(), c.twips.width(), c.twips.height()))
            << c.name << " sits at its design place";
    }
    // The names of the bottom values: their column may be wider where the design font is missing.
    for (const auto& [label, caption, top] : {std::tuple{window->Label1, "Last Visit", 0}, {window->Label3, "Visits", 240}}) {
        EXPECT_EQ(label->text(), caption);
        // Only the top left corner is held to the design; the width has 735 units as its lower
        // bound.
        EXPECT_EQ(label->pos(), Design::Rect(0, top, 735, 195).topLeft()) << caption;
        EXPECT_GE(label->width(), Design::Px(735)) << caption;
    }
    for (const auto& [name, text] : {std::pair{"Label(0)", "&Active web page"}, {"Label(1)", "&Shortcuts:"}, {"Label(2)", "Current Pr&ofile"}}) {
        auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(label, nullptr) << name;
        EXPECT_EQ(label->text(), QString::fromLatin1(text));
    }
    // The check box keeps its place; it may be wider where the design font is missing.
    EXPECT_EQ(window->chkAutoJump->text(), "Auto-&jump to first field");
    EXPECT_EQ(window->chkAutoJump->pos(), Design::Rect(120, 600, 2055, 195).topLeft());
    EXPECT_GE(window->chkAutoJump->width(), Design::Px(2055));
    // A label takes no focus itself: the access key in "&Shortcuts:" works only through the buddy.
    EXPECT_EQ(window->Label[1]->buddy(), window->lvShortcuts) << "Alt+S moves to the shortcut list";
    testsupport::ExpectAccessKeys(*window);
    EXPECT_EQ(window->chkAutoJump->toolTip(),
              "When checked, web pages will automatically show the first input box.");
    EXPECT_EQ(window->lblHelp->font().pointSizeF(), 9.0);
    EXPECT_TRUE(window->lblHelp->font().bold());
    EXPECT_EQ(window->lblHelp->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(window->lvShortcuts->font().pointSizeF(), 6.75);
    EXPECT_FALSE(window->cmdAddShortcut->isEnabled()) << "nothing to add before a page is active";
    EXPECT_TRUE(window->txtActive->isReadOnly());
    // Comparing two roles of the same palette, instead of a fixed colour, lets the check hold
    // under whatever colours the style brings.
    EXPECT_EQ(window->txtActive->palette().color(QPalette::Base),
              window->txtActive->palette().color(QPalette::Button))
        << "read-only boxes have the button face";
    // isHidden() asks whether the control itself was hidden, so it gives an answer although this
    // test never shows the window.
    EXPECT_TRUE(window->imgCookie->isHidden());
    EXPECT_TRUE(window->txtURL->isHidden());
    EXPECT_EQ(window->size(), QSize(Design::Px(2535), Design::Px(6420)));
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint) << "no maximize button";
}

TEST_F(MainWindowLayout, NothingIsClippedAtTheDefaultWidth)
{
    // The widest visit time of the year, a visit count in the thousands.
    now = DateTime::FromParts(2026, 12, 28, 22, 59, 0);
    Add(1, "Contest", "http://contest.example/");
    // The visit takes the time held in now, so 22:59 must come back below as 10:59 PM. Month, day
    // and hour all have two digits, which gives the longest text.
    MMain::SetLastVisit("http://contest.example/");
    Load();
    window->show();
    Select(1);
    window->lvShortcuts_Click();
    ASSERT_EQ(window->lblLastEntry->text(), "12/28/2026 10:59 PM");
    // The count is written straight into the label instead of recording thousands of visits.
    // adjustSize() then lets the label grow to its four digits, as setText() alone leaves the
    // geometry unchanged.
    window->lblEntries->setText(QStringLiteral("9999"));
    window->lblEntries->adjustSize();
    const int right = window->width();
    for (QWidget* w : window->findChildren<QWidget*>()) {
        const std::string name = w->objectName().toStdString();
        // Hidden controls take no room, widgets without a name or with a qt_ name are Qt's own
        // parts, and the status bar lays out its children itself.
        if (w->isHidden() || name.empty() || name.starts_with("qt_") || w->parentWidget() == window->StatusBar)
            continue;
        // Positions are relative to the parent, so they are mapped to the window before they are
        // compared with its edges.
        const QRect inWindow(w->mapTo(window.get(), QPoint(0, 0)), w->size());
        EXPECT_GE(inWindow.left(), 0) << name;
        // QRect::right() is left + width - 1: in a window 200 pixels wide the last column is 199.
        EXPECT_LE(inWindow.right(), right - 1) << name << " reaches past the window";
        QString text = Caption(w);
        if (text.isEmpty())
            continue;
        // A single ampersand only marks the access key and is not drawn, so it must not count
        // towards the width.
        text.remove(QLatin1Char('&'));
        // The text itself, beside a check box's box or inside a button's margins.
        const int extra = qobject_cast<QLabel*>(w) ? 0 : qobject_cast<QCheckBox*>(w) ? 16
                                                                                     : 8;
        // A caption of 60 pixels needs 60 in a label, 76 in a check box and 68 in another button.
        EXPECT_LE(QFontMetrics(w->font()).horizontalAdvance(text) + extra, w->width())
            << name << " '" << text.toStdString() << "' is cut short";
    }

    // Each text fits its control at the size the control has (its size hint, for the styles and
    // fonts that differ from the design), and none runs under a neighbour: at every scale, as a
    // second run of this test at QT_SCALE_FACTOR=2 shows.
    window->SetCookieImageVisible(true);
    // Goes through the labels and buttons below top, and serves the main window and both dialogs
    // alike. Two things are checked for each: the text fits its own widget, and the room it needs
    // stays clear of the named siblings.
    const auto fits = [](QWidget& top) {
        for (QWidget* w : top.findChildren<QWidget*>()) {
            const bool text = qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w);
            // isVisibleTo() also looks at the parents up to top, so a control inside a hidden
            // panel is left out.
            if (!text || !w->isVisibleTo(&top) || w->objectName().startsWith(QLatin1String("qt_")))
                continue;
            const std::string name = top.objectName().toStdString() + "." + w->objectName().toStdString();
            auto* label = qobject_cast<QLabel*>(w);
            // Wrapped text adapts to the width it gets, so what can be cut is its height. The
            // single-line and neighbour checks below do not apply to it.
            if (label && label->wordWrap()) {
                EXPECT_LE(label->heightForWidth(label->width()), label->height()) << name;
                continue;
            }
            auto* button = qobject_cast<QAbstractButton*>(w);
            // A label or button without text, such as one that shows a picture, has no caption to
            // cut.
            if ((label && label->text().isEmpty()) || (button && button->text().isEmpty()))
                continue;
            // A push button's hint has a least width of the style's; its caption is drawn inside
            // the button's frame.
            QString caption = button ? button->text() : QString();
            caption.remove(QLatin1Char('&'));
            // A push button is measured by its caption plus 8 pixels, while labels, check boxes
            // and the other buttons use the hint of their style.
            const int needed = qobject_cast<QPushButton*>(w) ? QFontMetrics(w->font()).horizontalAdvance(caption) + 8
                                                             : w->sizeHint().width();
            EXPECT_LE(needed, w->width()) << name << " is cut short";
            // No text runs under a neighbour.
            if (!w->parentWidget())
                continue;
            // The larger of the two widths is taken: a label 50 pixels wide whose text needs 60 is
            // tested as 60, so the overlap is found even where the widget itself ends in time.
            const QRect room(w->pos(), QSize(std::max(w->width(), needed), w->height()));
            // Only direct children of the same parent are compared, as their geometries share one
            // coordinate system. Frames, the width grip and the list are left out; the grip needs
            // its own name here because the test for "Frame" does not match "fraWidthGrip".
            for (QWidget* other : w->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                if (other != w && other->isVisibleTo(&top) && !other->objectName().isEmpty() &&
                    !other->objectName().startsWith(QLatin1String("Frame")) &&
                    other->objectName() != QLatin1String("fraWidthGrip") && other->objectName() != QLatin1String("lvShortcuts")) {
                    EXPECT_FALSE(room.intersects(other->geometry()))
                        << name << " runs under " << other->objectName().toStdString();
                }
        }
    };
    fits(*window);
    frmShortcut editor;
    editor.show();
    fits(editor);
    frmProfiles profiles;
    profiles.show();
    fits(profiles);

    window->SetActiveTitle("A very long page title that is much wider than the bar, with its end last");
    // A line edit scrolls to keep its cursor in view, and setText() leaves the cursor at the end.
    // Position 0 is therefore what brings the beginning of a long title into view.
    EXPECT_EQ(window->txtActive->cursorPosition(), 0) << "the box shows the title's beginning";
    EXPECT_EQ(window->toolTip(), window->windowTitle()) << "the caption in full";
    EXPECT_TRUE(window->windowTitle().startsWith("Vandrix v"));
}

TEST_F(MainWindowLayout, ControlsStretchWithTheWidthAndTheWidthIsRemembered)
{
    window->show();
    // The differences below are all taken from this width, so the test does not depend on how many
    // pixels the design comes to.
    const int designed = window->width();
    const QRect filter = window->txtFilter->geometry(), profiles = window->cmdProfiles->geometry();
    const QRect label = window->Label[1]->geometry();
    window->resize(designed + 80, window->height());
    // adjusted() moves the right edge alone, so the control grows; translated(), used for the
    // button below, moves both edges and keeps its width.
    EXPECT_EQ(window->txtFilter->geometry(), filter.adjusted(0, 0, 80, 0)) << "full-width controls stretch";
    EXPECT_EQ(window->lvShortcuts->width(), filter.width() + 80);
    EXPECT_EQ(window->cmdProfiles->geometry(), profiles.translated(80, 0)) << "right-hand controls move";
    EXPECT_EQ(window->Label[1]->geometry(), label) << "labels stay";
    EXPECT_EQ(window->findChild<QWidget*>("fraWidthGrip")->geometry(), QRect(0, 0, 4, window->height()));

    // The setting is stored before the second window is made, because that window has to take it
    // up by the time it is shown.
    AppSettings::Write("Width", "260");
    frmMain next(std::make_unique<platform::memory::MemoryPlatform>());
    next.show();
    EXPECT_EQ(next.width(), 260) << "the width the user gave it";
    // The whole difference goes to the stretching control: with a designed width of 170 the box
    // would gain 90 pixels.
    EXPECT_EQ(next.txtFilter->width(), filter.width() + 260 - designed);
    // Too small, too large and not a number: each falls back to the designed width and is not
    // moved to the nearest allowed one.
    for (const char* bad : {"12", "99999", "wide"}) {
        AppSettings::Write("Width", bad);
        frmMain other(std::make_unique<platform::memory::MemoryPlatform>());
        EXPECT_EQ(other.width(), designed) << bad;
    }
}

TEST_F(MainWindowLayout, TabOrderRunsFromTheProfilesToExit)
{
    const QWidget* expected[] = {window->cboProfiles, window->cmdProfiles, window->txtActive,
                                 window->cmdSite, window->cmdAddShortcut, window->chkDueFirst, window->txtFilter,
                                 window->lvShortcuts, window->chkAutoJump,
                                 window->cmdPause, window->cmdExit};
    // The focus chain, from the profile box on, restricted to the controls that take the focus.
    std::vector<const QWidget*> chain;
    QWidget* w = window->cboProfiles;
    // The focus chain is a ring through all widgets of the window, labels and frames included. The
    // walk ends when it is back at the profile box or has gathered as many controls as expected,
    // so a wrong order cannot make it run on.
    do {
        // The tab bit is also part of StrongFocus and WheelFocus, so this drops only widgets that
        // Tab does not reach.
        if (w->focusPolicy() & Qt::TabFocus)
            chain.push_back(w);
        w = w->nextInFocusChain();
    } while (w != window->cboProfiles && chain.size() < std::size(expected));
    EXPECT_EQ(chain, std::vector<const QWidget*>(std::begin(expected), std::end(expected)));
}

TEST_F(MainWindowLayout, PopupMenuHasGotoAsBoldDefaultAndTheFiveProfiles)
{
    // Separators have no caption, so a dash stands for them and their places are compared along
    // with the entries.
    QStringList captions;
    for (QAction* a : window->mnuPopup->actions())
        captions << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(captions, (QStringList{"&Goto Shortcut", "&Edit Shortcut", "&Remove Shortcut", "-", "&Copy to Profile", "-",
                                     "&History...", "E&xport List...", "Export E&ntries...", "&Import List..."}));
    EXPECT_EQ(window->mnuPopup->defaultAction(), window->mnuGotoShortcut);
    EXPECT_TRUE(window->mnuGotoShortcut->font().bold());
    // The actions are indexed from 0 and the profiles are numbered from 1: mnuProfile[0] reads
    // "Profile 1".
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(window->mnuProfile[i]->text(), QStringLiteral("Profile %1").arg(i + 1));
}

TEST_F(MainWindowLayout, ResizeStretchesTheListDownToTheBottomPanel)
{
    window->resize(window->width(), 700);
    // Qt holds back the resize event of a window that is not shown, so the layout is run by hand
    // after each resize().
    window->Form_Resize();
    // QRect::bottom() is the last row inside the rectangle; adding 1 gives the first row below it,
    // where the next control must begin without a gap.
    EXPECT_EQ(window->fraBottom->geometry().bottom() + 1, window->StatusBar->y())
        << "the panel sits directly above the status bar";
    EXPECT_EQ(window->StatusBar->geometry().bottom() + 1, 700) << "the status bar is at the very bottom";
    EXPECT_EQ(window->lvShortcuts->geometry().bottom() + 1, window->fraBottom->y())
        << "the list reaches exactly down to the bottom panel";
    EXPECT_EQ(window->lvShortcuts->y(), Design::Px(3090));

    // Kept from the 700 pixel layout, to show that the 100 pixel one leaves the list's height
    // untouched.
    const int stretched = window->lvShortcuts->height();
    window->resize(window->width(), 100);  // shorter than the list's top plus the panels
    window->Form_Resize();
    EXPECT_EQ(window->lvShortcuts->height(), stretched) << "a negative height keeps the list as it was";
    EXPECT_TRUE(errors.empty()) << "nothing is reported for a short window";
}

TEST_F(MainWindowLayout, ShowingDocksOnceAndMinimizingUndocks)
{
    window->show();
    // Showing and changing the state take effect through events, so each step lets them run before
    // it reads bDocked.
    QApplication::processEvents();
    EXPECT_TRUE(window->bDocked) << "the first show docks";
    window->setWindowState(Qt::WindowMinimized);
    QApplication::processEvents();
    EXPECT_FALSE(window->bDocked) << "minimizing removes the bar";
    window->setWindowState(Qt::WindowNoState);
    QApplication::processEvents();
    EXPECT_TRUE(window->bDocked) << "restoring docks again";
    // The flag must be down again once all the resizing is over.
    EXPECT_FALSE(window->bInResize);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MainWindowLayout, StatusLineClearsAfterMoreThanOneSecond)
{
    double clock = 1000.0;
    // The lambda refers to the local variable, so adding to clock moves the program's time and the
    // test never has to wait.
    DateTime::SetMonotonicClockForTests([&] { return clock; });

    window->SetStatus("   retrieving name  ");
    EXPECT_EQ(window->StatusText(), " retrieving name") << "one leading space, the text trimmed";
    EXPECT_TRUE(window->TimerClearStatus->isActive());
    // The event loop does not run in this test, so the timer cannot fire by itself; each tick is a
    // direct call of TimerClearStatus_Timer().
    EXPECT_EQ(window->TimerClearStatus->interval(), 500);

    clock += 1.0;
    window->TimerClearStatus_Timer();
    EXPECT_EQ(window->StatusText(), " retrieving name") << "exactly one second is not more than one";
    // The message is now 1.5 seconds old, past the limit of one second.
    clock += 0.5;
    window->TimerClearStatus_Timer();
    EXPECT_EQ(window->StatusText(), "");
    EXPECT_FALSE(window->TimerClearStatus->isActive()) << "the timer stops once the line is clear";

    // A stream of messages less than a second apart keeps the line filled with the last one.
    for (int i = 0; i < 6; ++i) {
        // Each message starts the second anew: a tick finds it 0.6 seconds old, although 3.6
        // seconds pass over the six rounds.
        window->SetStatus("link " + std::to_string(i));
        clock += 0.6;
        window->TimerClearStatus_Timer();
    }
    EXPECT_EQ(window->StatusText(), " link 5");

    window->SetStatus("");
    // The leading space is added even to an empty text, so this differs from the cleared line
    // above, which is "".
    EXPECT_EQ(window->StatusText(), " ") << "empty text shows a single space";
}

// A fill sets the line for every field: the status bar draws the first message at once and the
// latest of a burst soon after, never one of the burst it has passed over.
TEST_F(MainWindowLayout, StatusLineDrawsTheLatestOfABurst)
{
    window->show();
    for (int i = 0; i < 200; ++i)
        window->SetStatus("retrieving f" + std::to_string(i));
    // StatusText() gives the latest text at once, while the status bar still holds the first until
    // the event loop runs.
    EXPECT_EQ(window->StatusText(), " retrieving f199");
    EXPECT_EQ(window->StatusBar->currentMessage(), " retrieving f0") << "the first is drawn at once";
    QDeadlineTimer deadline(5000);
    // Turns the event loop until the last message is drawn or five seconds are over; after a
    // timeout the check below fails with the text that is still there.
    while (window->StatusBar->currentMessage() != " retrieving f199" && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(window->StatusBar->currentMessage(), " retrieving f199") << "the latest follows";
    window->TimerClearStatus_Timer();
}

TEST_F(MainWindowLayout, PauseSwitchesCaptionAndFlag)
{
    EXPECT_FALSE(window->IsPaused());
    window->cmdPause_Click();
    EXPECT_TRUE(window->IsPaused());
    // The ampersand stands before a p in both captions, so Alt+P pauses and also resumes.
    EXPECT_EQ(window->cmdPause->text(), "Resume (&paused)");
    EXPECT_EQ(window->StatusText(), " Paused");
    window->TimerClearStatus_Timer();
    EXPECT_EQ(window->StatusText(), " Paused") << "the line keeps saying so while paused";
    window->cmdPause_Click();
    EXPECT_FALSE(window->IsPaused());
    EXPECT_EQ(window->cmdPause->text(), "&Pause");
}

TEST_F(MainWindowLayout, HelpLabelOpensTheMainWindowTopic)
{
    window->show();
    QApplication::processEvents();
    window->lblHelp_Click();
    // The window opens in the course of event handling, so up to 20 rounds are allowed. The
    // pointer is tested first because HelpWindow() may still be null.
    for (int i = 0; i < 20 && !(Help::HelpWindow() && Help::HelpWindow()->isVisible()); ++i)
        QApplication::processEvents();
    ASSERT_NE(Help::HelpWindow(), nullptr) << "F1 sent by the label opens the help window";
    EXPECT_TRUE(Help::HelpWindow()->isVisible());
    // The help window is reached through Help and not through the main window, so the test closes
    // it itself.
    Help::HelpWindow()->close();
}

TEST_F(MainWindowLayout, AutoJumpValueFollowsTheThreeBoxStates)
{
    window->chkAutoJump->setCheckState(Qt::Unchecked);
    EXPECT_EQ(window->AutoJumpValue(), 0);
    window->chkAutoJump->setCheckState(Qt::Checked);
    // These numbers are not Qt's own: Qt::Checked is 2 and Qt::PartiallyChecked is 1. A plain cast
    // of the check state would swap the two.
    EXPECT_EQ(window->AutoJumpValue(), 1);
    window->chkAutoJump->setCheckState(Qt::PartiallyChecked);
    EXPECT_EQ(window->AutoJumpValue(), 2);
}

}  // namespace
