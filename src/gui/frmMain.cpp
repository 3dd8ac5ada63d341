// The main window's controls, their places, and the routing of Qt's events to the window's
// handlers. The handlers themselves live beside their subsystems.
#include "frmMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>

#include "AppSettings.h"
#include "BrowserWatch.h"
#include "DesignUnits.h"
#include "EventPump.h"
#include "Help.h"
#include "MMain.h"
#include "PlainText.h"
#include "ProfileNames.h"
#include "Resources.h"
#include "SingleInstance.h"

namespace {

// The design size, which is also the narrowest width: the constructor ignores stored widths that
// are not larger, WidthGrip never goes below it, and StretchControls measures the extra width from
// it.
constexpr int kInsideWidth = 2535;   // twips
constexpr int kInsideHeight = 6420;  // twips
constexpr int kHelpTopic = 2;
constexpr int kMaxWidth = 640;  // logical pixels; a bar wider than that is no longer a bar
constexpr int kGripWidth = 4;   // the free edge that changes the width, logical pixels

// Creates a control with its name, place and font in one step. The parent owns the result, and the
// geometry counts from the parent's corner, so controls in fraBottom have coordinates of that
// panel and not of the window.
template <class T>
T* Make(QWidget* parent, const char* name, QRect geometry, const QFont& font)
{
    auto* w = new T(parent);
    w->setObjectName(QString::fromLatin1(name));
    w->setGeometry(geometry);
    w->setFont(font);
    return w;
}

QFrame* Rule(QWidget* parent, int index, QRect geometry)
{
    auto* f = new QFrame(parent);
    f->setObjectName(QStringLiteral("Frame(%1)").arg(index));
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setGeometry(geometry);
    return f;
}

// A label sized to its text, as the window's text labels are.
QLabel* TextLabel(QWidget* parent, const char* name, const QString& text, QRect geometry,
                  const QFont& font, Qt::Alignment alignment = Qt::AlignLeft)
{
    auto* l = Make<QLabel>(parent, name, geometry, font);
    l->setText(text);
    l->setAlignment(alignment | Qt::AlignTop);
    return l;
}

// Where the design font is missing, a wider fallback would cut a button's caption: the
// caption is then set in a slightly smaller size until it fits.
void FitCaption(QPushButton& button)
{
    // The ampersand marks the access key and is not drawn, so it must not count towards the width.
    QString text = button.text();
    text.remove(QLatin1Char('&'));
    const int room = button.width() - 8;
    QFont font = button.font();
    // Goes down in quarter points and ends at 6 even if the caption is still too wide: from 8.25
    // that is nine steps at most. The 8 pixels taken off the width are room for the button's
    // border.
    while (QFontMetrics(font).horizontalAdvance(text) > room && font.pointSizeF() > 6) {
        font.setPointSizeF(font.pointSizeF() - 0.25);
        button.setFont(font);
    }
}

}  // namespace

// With CustomizeWindowHint Qt shows just the title bar parts that are listed. Maximize is not
// among them, and changeEvent undoes it when it comes from elsewhere. The browser may be null, in
// which case nothing is started and DoEvents skips it.
frmMain::frmMain(std::unique_ptr<platform::BrowserPlatform> browser, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      m_browser(std::move(browser))
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Vandrix"));
    setWindowIcon(VandrixIcon());
    setFont(Design::Font(8.25));
    m_textWidthFont = Design::Font(8.25);
    resize(Design::Px(kInsideWidth), Design::Px(kInsideHeight));
    BuildControls();
    // The width the user gave the bar last time.
    if (const std::optional<QString> stored = AppSettings::Read(QStringLiteral("Width"))) {
        // A setting that is no number, not wider than the design or above kMaxWidth is ignored,
        // and the bar keeps its design width.
        bool ok = false;
        const int storedWidth = stored->toInt(&ok);
        if (ok && storedWidth > Design::Px(kInsideWidth) && storedWidth <= kMaxWidth)
            resize(storedWidth, height());
    }
    BuildPopupMenu();
    BuildSiteMenu();
    // Comes after the builders because it links widgets by pointer, so each of them has to exist
    // by now.
    SetTabOrder();
    Help::InstallF1(this, kHelpTopic);
    // The source captures this window, so the destructor has to take it back before cboProfiles is
    // gone.
    MMain::SetCurrentProfileSource([this] { return cboProfiles->currentIndex(); });
    if (m_browser)
        StartBrowser();
}

frmMain::~frmMain()
{
    // The watchers hold references to this window and to the browser: end them first.
    m_watch.reset();
    // Reset by hand, since members are otherwise destroyed in the reverse order of their
    // declaration, which would make this order depend on the header.
    m_pump.reset();
    MMain::SetCurrentProfileSource(nullptr);
}

// Places everything at the design width first, then corrects for wider fonts, then records the
// places in m_stretching, and connects most signals last. That order matters: the records must
// hold the corrected places, and values set while building must not run the handlers.
void frmMain::BuildControls()
{
    const QFont font = Design::Font(8.25);

    lblHelp = Help::MakeHelpLabel(this);
    lblHelp->setGeometry(Design::Rect(60, 60, 2430, 210));
    lblHelp->setAlignment(Qt::AlignRight | Qt::AlignTop);

    Frame[0] = Rule(this, 0, Design::Rect(60, 360, 2415, 75));
    Label[2] = TextLabel(this, "Label(2)", QStringLiteral("Current Pr&ofile"),
                         Design::Rect(60, 540, 1050, 195), font);
    Label[2]->adjustSize();
    cboProfiles = Make<QComboBox>(this, "cboProfiles", Design::Rect(60, 840, 1695, 315), font);
    // Alt+O on the label opens the way to the combo box, as a label cannot take the focus itself.
    Label[2]->setBuddy(cboProfiles);
    cmdProfiles = Make<QPushButton>(this, "cmdProfiles", Design::Rect(1860, 840, 615, 315), font);
    cmdProfiles->setText(QStringLiteral("&Edit..."));
    Frame[3] = Rule(this, 3, Design::Rect(60, 1200, 2415, 75));

    imgCookie = Make<QLabel>(this, "imgCookie", Design::Rect(2220, 1320, 240, 240), font);
    imgCookie->setPixmap(QPixmap(QStringLiteral(":/images/cookie.png")));
    imgCookie->setAlignment(Qt::AlignCenter);
    imgCookie->hide();
    Label[0] = TextLabel(this, "Label(0)", QStringLiteral("&Active web page"),
                         Design::Rect(60, 1380, 1200, 195), font);
    Label[0]->adjustSize();
    txtActive = Make<QLineEdit>(this, "txtActive", Design::Rect(60, 1680, 2415, 285), font);
    txtActive->setReadOnly(true);
    Label[0]->setBuddy(txtActive);
    {
        // Gives the read-only box the colour of a button face, so that it does not look like a
        // field to type in.
        QPalette p = txtActive->palette();
        p.setColor(QPalette::Base, p.color(QPalette::Button));
        txtActive->setPalette(p);
    }
    // Never shown: the box only holds the address of the active page, written by SetActiveURL and
    // read back by ActiveURL. Its place in the layout has no effect on what the user sees.
    txtURL = Make<QLineEdit>(this, "txtURL", Design::Rect(720, 1800, 1575, 285), font);
    txtURL->setReadOnly(true);
    txtURL->hide();
    cmdAddShortcut = Make<QPushButton>(this, "cmdAddShortcut", Design::Rect(60, 2040, 2415, 315), font);
    cmdAddShortcut->setText(QStringLiteral("A&dd active page to shortcuts"));
    cmdAddShortcut->setEnabled(false);
    Frame[1] = Rule(this, 1, Design::Rect(60, 2400, 2415, 75));

    txtFilter = Make<QLineEdit>(this, "txtFilter", Design::Rect(60, 2760, 2415, 285), font);
    txtFilter->setPlaceholderText(QStringLiteral("Filter by name (Ctrl+F)"));
    txtFilter->setClearButtonEnabled(true);
    txtFilter->installEventFilter(this);
    chkDueFirst = Make<QCheckBox>(this, "chkDueFirst", Design::Rect(1500, 2505, 975, 225), font);
    chkDueFirst->setText(QStringLiteral("Due fi&rst"));
    chkDueFirst->setToolTip(QStringLiteral("When checked, due contests come first, expired ones last."));
    // A missing setting reads as an empty string and leaves the box unchecked. The toggled signal
    // is connected further down, so restoring the value does not run chkDueFirst_Click.
    chkDueFirst->setChecked(AppSettings::Read(QStringLiteral("DueFirst")).value_or(QString()) == QLatin1String("1"));
    {
        // A caption wider than the design's grows to the left: the right edge stays at 2475 twips,
        // in line with the controls below.
        const int fit = std::max(chkDueFirst->sizeHint().width(), chkDueFirst->width());
        chkDueFirst->setGeometry(Design::Px(2475) - fit, chkDueFirst->y(), fit, chkDueFirst->height());
    }

    lvShortcuts = Make<QTreeWidget>(this, "lvShortcuts", Design::Rect(60, 3090, 2415, 495),
                                    Design::Font(6.75));
    lvShortcuts->setColumnCount(1);
    lvShortcuts->header()->hide();
    // A stretched last section would fill the view and override the column width set below, as
    // this is the only column.
    lvShortcuts->header()->setStretchLastSection(false);
    lvShortcuts->setRootIsDecorated(false);
    lvShortcuts->setUniformRowHeights(true);
    lvShortcuts->setIconSize(QSize(12, 12));
    lvShortcuts->setSelectionMode(QAbstractItemView::SingleSelection);
    lvShortcuts->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The list must not raise context menu events of its own, because eventFilter passes the right
    // button to lvShortcuts_MouseDown and lvShortcuts_MouseUp.
    lvShortcuts->setContextMenuPolicy(Qt::PreventContextMenu);
    lvShortcuts->setColumnWidth(0, lvShortcuts->width() / 2);
    // Two filters are needed: keys and focus arrive at the tree itself, mouse events and the
    // resize of the visible area at its viewport.
    lvShortcuts->installEventFilter(this);
    lvShortcuts->viewport()->installEventFilter(this);
    Label[1] = TextLabel(this, "Label(1)", QStringLiteral("&Shortcuts:"),
                         Design::Rect(60, 2520, 750, 195), font);
    Label[1]->adjustSize();
    Label[1]->setBuddy(lvShortcuts);
    // The hint is a child of the viewport, so it lies over the empty list. It has no layout;
    // eventFilter sets its place whenever the viewport is resized.
    lblFirstStart = new QLabel(
        QStringLiteral("Open a contest page in the browser and press 'Add active page to shortcuts'"),
        lvShortcuts->viewport());
    lblFirstStart->setObjectName(QStringLiteral("lblFirstStart"));
    lblFirstStart->setWordWrap(true);
    lblFirstStart->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    lblFirstStart->setFont(font);
    lblFirstStart->setForegroundRole(QPalette::PlaceholderText);
    // Without this the label would take the clicks, and the viewport's event filter would not see
    // them.
    lblFirstStart->setAttribute(Qt::WA_TransparentForMouseEvents);
    lblFirstStart->hide();
    // A mouse click on another row raises both this signal and currentItemChanged below, so
    // lvShortcuts_ItemClick can run twice for one click and has to stand being repeated for the
    // same row.
    connect(lvShortcuts, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item, int) { lvShortcuts_ItemClick(item); });
    // Moving the selection with the keyboard is a row click as well.
    connect(lvShortcuts, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* current, QTreeWidgetItem*) {
                if (current)
                    lvShortcuts_ItemClick(current);
            });

    fraBottom = Make<QWidget>(this, "fraBottom", Design::Rect(0, 4800, 2535, 1320), font);
    Label1 = TextLabel(fraBottom, "Label1", QStringLiteral("Last Visit"), Design::Rect(0, 0, 735, 195),
                       font, Qt::AlignRight);
    lblLastEntry = TextLabel(fraBottom, "lblLastEntry", QString(), Design::Rect(900, 0, 735, 195), font);
    Label3 = TextLabel(fraBottom, "Label3", QStringLiteral("Visits"), Design::Rect(0, 240, 735, 195),
                       font, Qt::AlignRight);
    lblEntries = TextLabel(fraBottom, "lblEntries", QString(), Design::Rect(900, 240, 90, 195), font);
    Frame[2] = Rule(fraBottom, 2, Design::Rect(60, 480, 2415, 75));
    chkAutoJump = Make<QCheckBox>(fraBottom, "chkAutoJump", Design::Rect(120, 600, 2055, 195), font);
    chkAutoJump->setText(QStringLiteral("Auto-&jump to first field"));
    chkAutoJump->setToolTip(
        QStringLiteral("When checked, web pages will automatically show the first input box."));
    // A grey box (stored value 2) that the user clicks becomes a plain two-state box again.
    connect(chkAutoJump, &QCheckBox::stateChanged, this, [this](int state) {
        if (state != Qt::PartiallyChecked)
            chkAutoJump->setTristate(false);
    });
    // Where the design font is missing, the wider fallback must not cut the caption short.
    if (const int fit = chkAutoJump->sizeHint().width(); fit > chkAutoJump->width())
        chkAutoJump->resize(std::min(fit, Design::Px(2475) - chkAutoJump->x()), chkAutoJump->height());
    cmdPause = Make<QPushButton>(fraBottom, "cmdPause", Design::Rect(120, 900, 1095, 315), font);
    cmdPause->setText(QStringLiteral("&Pause"));
    cmdExit = Make<QPushButton>(fraBottom, "cmdExit", Design::Rect(1380, 900, 1035, 315), font);
    cmdExit->setText(QStringLiteral("E&xit"));

    StatusBar = Make<QStatusBar>(this, "StatusBar", Design::Rect(0, 6120, 2535, 300), font);
    StatusBar->setSizeGripEnabled(false);

    // The names of the bottom panel's values are never cut: where the font is wider than the
    // design's, their column widens and the values move right by as much.
    if (const int column = std::max({Label1->width(), Label1->sizeHint().width(), Label3->sizeHint().width()});
        column > Label1->width()) {
        // Label1's own width is among the candidates, so the column can only grow. If it is 49
        // pixels and "Last Visit" needs 55, both names become 55 wide and both values move 6 to
        // the right.
        const int wider = column - Label1->width();
        for (QLabel* name : {Label1, Label3})
            name->resize(column, name->height());
        for (QLabel* value : {lblLastEntry, lblEntries})
            value->move(value->x() + wider, value->y());
    }

    // Runs once the captions are set, as FitCaption measures the text the button has at that
    // moment.
    for (QPushButton* button : {cmdProfiles, cmdAddShortcut, cmdPause, cmdExit})
        FitCaption(*button);

    fraWidthGrip = new QWidget(this);
    fraWidthGrip->setObjectName(QStringLiteral("fraWidthGrip"));
    fraWidthGrip->setCursor(Qt::SizeHorCursor);
    fraWidthGrip->setToolTip(QStringLiteral("Drag to change the width of the bar"));
    // The grip has no class of its own; its mouse events reach WidthGrip through eventFilter.
    fraWidthGrip->installEventFilter(this);

    // Full-width controls stretch, those at the right edge move with it.
    for (QWidget* w : std::initializer_list<QWidget*>{lblHelp, Frame[0], cboProfiles, Frame[3], txtActive, txtURL,
                                                      cmdAddShortcut, Frame[1], txtFilter, lvShortcuts, Frame[2]})
        m_stretching.push_back({w, w->x(), w->width(), false});
    // The last field tells StretchControls what to do with the extra width: true moves the
    // control, false widens it. The x of cmdExit and the width of Frame[2] belong to fraBottom,
    // which works because that panel always spans the whole window.
    for (QWidget* w : std::initializer_list<QWidget*>{cmdProfiles, imgCookie, chkDueFirst, cmdExit})
        m_stretching.push_back({w, w->x(), w->width(), true});

    TimerClearStatus = new QTimer(this);
    TimerClearStatus->setObjectName(QStringLiteral("TimerClearStatus"));
    // Only the interval in milliseconds is set here; the timer does not run until it is started.
    TimerClearStatus->setInterval(500);

    connect(cboProfiles, &QComboBox::currentIndexChanged, this, [this](int) { cboProfiles_Click(); });
    connect(cmdProfiles, &QPushButton::clicked, this, [this] { cmdProfiles_Click(); });
    connect(txtActive, &QLineEdit::textChanged, this, [this] { txtActive_Change(); });
    // The address box reports to the same handler because textChanged is raised only when the text
    // differs: a new page with the same title as the last one would otherwise go unnoticed.
    connect(txtURL, &QLineEdit::textChanged, this, [this] { txtActive_Change(); });
    connect(txtFilter, &QLineEdit::textChanged, this, [this] { txtFilter_Change(); });
    connect(chkDueFirst, &QCheckBox::toggled, this, [this] { chkDueFirst_Click(); });
    connect(cmdAddShortcut, &QPushButton::clicked, this, [this] { cmdAddShortcut_Click(); });
    connect(cmdPause, &QPushButton::clicked, this, [this] { cmdPause_Click(); });
    connect(cmdExit, &QPushButton::clicked, this, [this] { cmdExit_Click(); });
    connect(TimerClearStatus, &QTimer::timeout, this, [this] { TimerClearStatus_Timer(); });
}

void frmMain::BuildPopupMenu()
{
    mnuPopup = new QMenu(this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    auto item = [](QMenu* menu, const char* name, const QString& caption) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    mnuGotoShortcut = item(mnuPopup, "mnuGotoShortcut", QStringLiteral("&Goto Shortcut"));
    QFont bold = mnuPopup->font();
    bold.setBold(true);
    mnuGotoShortcut->setFont(bold);
    mnuPopup->setDefaultAction(mnuGotoShortcut);
    mnuEditShortcut = item(mnuPopup, "mnuEditShortcut", QStringLiteral("&Edit Shortcut"));
    mnuRemoveShortcut = item(mnuPopup, "mnuRemoveShortcut", QStringLiteral("&Remove Shortcut"));
    mnuBar = mnuPopup->addSeparator();
    mnuBar->setObjectName(QStringLiteral("mnuBar"));
    mnuCopyToProfile = mnuPopup->addMenu(QStringLiteral("&Copy to Profile"));
    mnuCopyToProfile->setObjectName(QStringLiteral("mnuCopyToProfile"));
    // The index counts from 0 and the caption from 1: mnuProfile(0) reads "Profile 1" and calls
    // mnuProfile_Click(0). The lambda has to copy i, which has changed by the time the action is
    // triggered.
    for (int i = 0; i < Profiles::kProfileCount; ++i) {
        mnuProfile[i] = mnuCopyToProfile->addAction(QStringLiteral("Profile %1").arg(i + 1));
        mnuProfile[i]->setObjectName(QStringLiteral("mnuProfile(%1)").arg(i));
        connect(mnuProfile[i], &QAction::triggered, this, [this, i] { mnuProfile_Click(i); });
    }
    actUndoRemove = new QAction(QStringLiteral("&Undo Remove"), this);
    actUndoRemove->setObjectName(QStringLiteral("actUndoRemove"));
    actUndoRemove->setShortcut(QKeySequence::Undo);
    actUndoRemove->setShortcutContext(Qt::WindowShortcut);
    // The action is not put into mnuPopup here, and a shortcut works only for an action that
    // belongs to a widget. Adding it to the window makes Ctrl+Z work wherever the focus is in it,
    // unless the focused control takes the key for itself.
    addAction(actUndoRemove);
    connect(actUndoRemove, &QAction::triggered, this, [this] { UndoRemoveShortcut(); });
    actFindShortcut = new QAction(QStringLiteral("&Find"), this);
    actFindShortcut->setObjectName(QStringLiteral("actFindShortcut"));
    actFindShortcut->setShortcut(QKeySequence::Find);
    actFindShortcut->setShortcutContext(Qt::WindowShortcut);
    addAction(actFindShortcut);
    connect(actFindShortcut, &QAction::triggered, this, [this] {
        txtFilter->setFocus(Qt::ShortcutFocusReason);
        // Selects the old filter text, so that typing replaces it.
        txtFilter->selectAll();
    });
    connect(mnuGotoShortcut, &QAction::triggered, this, [this] { mnuGotoShortcut_Click(); });
    connect(mnuEditShortcut, &QAction::triggered, this, [this] { mnuEditShortcut_Click(); });
    connect(mnuRemoveShortcut, &QAction::triggered, this, [this] { mnuRemoveShortcut_Click(); });
    BuildEntriesMenu();
}

// Links neighbours in pairs, so the eleven controls take ten calls. A control added to the window
// has to be put into this list at its place, otherwise Tab reaches it in the order of creation.
void frmMain::SetTabOrder()
{
    const QWidget* order[] = {cboProfiles, cmdProfiles, txtActive, cmdSite, cmdAddShortcut, chkDueFirst,
                              txtFilter, lvShortcuts, chkAutoJump, cmdPause, cmdExit};
    for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        setTabOrder(const_cast<QWidget*>(order[i]), const_cast<QWidget*>(order[i + 1]));
    for (QWidget* w : {static_cast<QWidget*>(lblHelp), static_cast<QWidget*>(imgCookie),
                       static_cast<QWidget*>(txtURL), static_cast<QWidget*>(StatusBar)})
        w->setFocusPolicy(Qt::NoFocus);
}

// --- Qt events ----------------------------------------------------------------------------

void frmMain::closeEvent(QCloseEvent* event)
{
    // Runs before the event is accepted, while the window and its controls still exist. The event
    // is accepted in any case, so the unload cannot keep the window open.
    Form_Unload();
    event->accept();
}

// Works from the places recorded at the design width, never from the current ones, so repeated
// resizes do not add up. At 80 pixels over the design, a stretching control is 80 wider than
// recorded and a moving one 80 further right. Narrower windows count as 0.
void frmMain::StretchControls()
{
    const int wider = std::max(0, width() - Design::Px(kInsideWidth));
    for (const Stretching& s : m_stretching) {
        if (s.moves)
            s.control->move(s.x + wider, s.control->y());
        else
            s.control->resize(s.width + wider, s.control->height());
    }
    fraWidthGrip->setGeometry(0, 0, kGripWidth, height());
    // fraBottom and StatusBar also start at x 0; the grip has to lie above them to be reachable
    // along the whole height.
    fraWidthGrip->raise();
}

// Handles one drag from press to release. m_gripStartWidth is also the sign that a drag is on: 0
// means none, so moves and releases without a left press before them are passed on. Returning true
// keeps the event from the grip widget.
bool frmMain::WidthGrip(QEvent* event)
{
    const auto type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return false;
    auto* mouse = static_cast<QMouseEvent*>(event);
    // Global coordinates are needed, because the grip moves along with the left edge and a
    // position relative to it would shift during the drag.
    const int x = mouse->globalPosition().toPoint().x();
    if (type == QEvent::MouseButtonPress) {
        if (mouse->button() != Qt::LeftButton)
            return false;
        m_gripStartX = x;
        m_gripStartWidth = width();
        return true;
    }
    if (m_gripStartWidth == 0)
        return false;
    // At most half the screen: 512 pixels on a screen 1024 wide, the full 640 on one of 1920. The
    // outer max below keeps the upper limit from falling under the lower one, which std::clamp
    // does not allow.
    const int widest = std::min(kMaxWidth, screen() ? screen()->geometry().width() / 2 : kMaxWidth);
    // Moving left makes the bar wider: pressed at x 1000 with a width of 200 and dragged to 950,
    // it wants 200 + 1000 - 950 = 250.
    const int wanted = std::clamp(m_gripStartWidth + m_gripStartX - x, Design::Px(kInsideWidth),
                                  std::max(widest, Design::Px(kInsideWidth)));
    if (type == QEvent::MouseMove) {
        // The right edge stays; the left follows the pointer.
        if (wanted != width())
            setGeometry(geometry().right() + 1 - wanted, y(), wanted, height());
        return true;
    }
    // Ends the drag before anything that can throw, so a failed save does not leave the bar
    // following the pointer.
    m_gripStartWidth = 0;
    try {
        // Docking is told only at the release, not for every move. The width is stored whether
        // docked or not, and the constructor reads it at the next start.
        if (bDocked)
            Docking::Widen(*this, m_abd, wanted);
        AppSettings::Write(QStringLiteral("Width"), QString::number(wanted));
    } catch (const std::exception& e) {
        // Caught here because an exception must not pass through Qt's event dispatch. The same
        // holds for Form_Resize.
        MMain::ReportError(MMain::ToFailure(e), "frmMain.WidthGrip");
    }
    return true;
}

void frmMain::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    StretchControls();
    // The bottom panel and the status bar are attached to the bottom edge.
    StatusBar->setGeometry(0, height() - StatusBar->height(), width(), StatusBar->height());
    // Needs the status bar at its new place, since the panel sits directly on top of it.
    fraBottom->setGeometry(0, StatusBar->y() - fraBottom->height(), width(), fraBottom->height());
    // Before the first show Qt sends the pending resize while the window is still hidden;
    // the show itself runs the handler.
    if (isVisible())
        Form_Resize();
}

// Form_Resize itself hides and shows the window when it docks, which brings another show event.
// The call queued by that one finds bDocked set and only fits the list, so the docking does not
// repeat.
void frmMain::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Docking hides and shows the window; it must not do that inside Qt's own show.
    QTimer::singleShot(0, this, [this] { Form_Resize(); });
}

void frmMain::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    // Drawn docked: the browser's start follows in the event loop, after this paint is shown.
    if (m_browserStartDue && bDocked && !bInResize) {
        // Cleared before the start is queued, so that later paints do not start the watch a second
        // time.
        m_browserStartDue = false;
        QTimer::singleShot(0, this, [this] { StartBrowserWatch(); });
    }
}

void frmMain::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowTitleChange)
        setToolTip(windowTitle());  // the caption in full, where the title bar cuts it short
    // A rule may have changed in another window meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        ShowSiteRule();
    if (event->type() == QEvent::WindowStateChange) {
        // A bar fills its strip: a window manager's maximize or full screen is undone.
        if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) {
            // This raises a further WindowStateChange, now without the two flags, and that event
            // runs Form_Resize. Hence the return without laying out here.
            setWindowState(windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
            return;
        }
        // Minimizing and restoring arrive here, and Form_Resize gives up the docked strip or takes
        // it again.
        Form_Resize();
    }
}

// Sees the events of the grip, the filter box, the list and the list's viewport before they do.
// True ends the event here; false lets the control handle it as usual.
bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fraWidthGrip)
        return WidthGrip(event);
    if (watched == txtFilter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Escape is taken only while there is text to clear; with an empty box it goes on to the
        // box.
        if (key == Qt::Key_Escape && !txtFilter->text().isEmpty()) {
            txtFilter->clear();
            return true;
        }
        if (key == Qt::Key_Down) {
            // The tab reason is chosen with care: a shortcut reason would trigger the branch below
            // that selects the first row.
            lvShortcuts->setFocus(Qt::TabFocusReason);
            return true;
        }
        return false;
    }
    if (watched == lvShortcuts && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        // Both Enter keys become 13, while the other keys keep Qt's own values, so
        // lvShortcuts_KeyDown has to compare those with Qt::Key constants. The shift mask adds 1
        // for Shift, 2 for Ctrl and 4 for Alt: Ctrl+Shift gives 3.
        int keyCode = enter ? 13 : key->key();
        int shift = 0;
        if (key->modifiers() & Qt::ShiftModifier) shift |= 1;
        if (key->modifiers() & Qt::ControlModifier) shift |= 2;
        if (key->modifiers() & Qt::AltModifier) shift |= 4;
        lvShortcuts_KeyDown(keyCode, shift);
        return enter || keyCode == 0;  // a handled key goes no further
    }
    if (watched == lvShortcuts && event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() == Qt::ShortcutFocusReason && !SelectedRow()) {
        // Alt+S on a list without a selection selects its first row.
        for (int i = 0; i < lvShortcuts->topLevelItemCount(); ++i)
            if (QTreeWidgetItem* row = lvShortcuts->topLevelItem(i); RowShown(*row)) {
                lvShortcuts->setCurrentItem(row);
                break;
            }
        return false;
    }
    if (watched == lvShortcuts->viewport()) {
        const auto type = event->type();
        if (type == QEvent::Resize)
            lblFirstStart->setGeometry(lvShortcuts->viewport()->rect().adjusted(6, 12, -6, 0));
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint pos = mouse->position().toPoint();
        // The button codes are 1 left, 2 right and 4 middle, and 0 for others; shift is the same
        // mask as for the keys.
        int button = 0;
        switch (mouse->button()) {
        case Qt::LeftButton: button = 1; break;
        case Qt::RightButton: button = 2; break;
        case Qt::MiddleButton: button = 4; break;
        default: break;
        }
        int shift = 0;
        if (mouse->modifiers() & Qt::ShiftModifier) shift |= 1;
        if (mouse->modifiers() & Qt::ControlModifier) shift |= 2;
        if (mouse->modifiers() & Qt::AltModifier) shift |= 4;
        if (type == QEvent::MouseButtonPress) {
            lvShortcuts_MouseDown(button, shift, pos.x(), pos.y());
            // The right button selects the row here; the list's own handling would add nothing.
            return button == 2;
        }
        if (type == QEvent::MouseButtonRelease) {
            if (button == 2) {
                lvShortcuts_MouseUp(button, shift, pos.x(), pos.y());
                return true;
            }
            // The filter runs before the list has dealt with the release, so the click is queued
            // to come after it. Qt sends press, release, double click and release for a double
            // click, so lvShortcuts_Click is queued twice around one lvShortcuts_DblClick.
            if (button == 1)
                QTimer::singleShot(0, this, [this] { lvShortcuts_Click(); });
            return false;
        }
        if (button == 1)
            QTimer::singleShot(0, this, [this] { lvShortcuts_DblClick(); });
        return false;
    }
    return QWidget::eventFilter(watched, event);
}

// --- Layout -------------------------------------------------------------------------------

void frmMain::Form_Resize()
{
    // Docking, hiding and showing cause resize events that lead back here; the flag makes those
    // nested calls return at once. Every way out below has to clear it, or the window would stop
    // docking and fitting its list.
    if (bInResize)
        return;
    bInResize = true;
    try {
        if (isMinimized()) {
            bDocked = false;
            Docking::Undock(m_abd);
        } else if (!bDocked) {
            bDocked = true;
            hide();
            Docking::Dock(Docking::ABE_RIGHT, *this, m_abd);
            show();
        }
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "frmMain.Form_Resize");
        bInResize = false;
        return;
    }
    // The list reaches down to the bottom panel; a window too short for that keeps the
    // list's height as it was.
    const int height = this->height() - fraBottom->height() - StatusBar->height() - lvShortcuts->y();
    // With a height of 1040, a panel of 88, a status bar of 20 and the list at y 206, the list
    // gets 726. A negative result leaves it alone.
    if (height >= 0)
        lvShortcuts->resize(lvShortcuts->width(), height);
    bInResize = false;
}

// --- What the browser watchers need ---------------------------------------------------------

int frmMain::AutoJumpValue() const
{
    // Gives the box as the number it is stored under, where 2 is the grey state. The return after
    // the switch covers values outside the enumeration.
    switch (chkAutoJump->checkState()) {
    case Qt::Unchecked: return 0;
    case Qt::Checked: return 1;
    case Qt::PartiallyChecked: return 2;
    }
    return 0;
}

// Lets the window stay alive during long work without a full pass on each call: within
// kEventsEveryMs of the last pass only the browser's pending work is dispatched. A full pass can
// run any handler of the window, so callers must expect its state to have changed afterwards.
void frmMain::DoEvents()
{
    if (m_eventsRun.isValid() && !m_eventsRun.hasExpired(kEventsEveryMs)) {
        if (m_browser)
            m_browser->DispatchPending();
        return;
    }
    QCoreApplication::processEvents();
    // Started after the pass, so the interval counts from its end and a slow pass is not followed
    // at once by another.
    m_eventsRun.start();
}

void frmMain::SetActiveTitle(const std::string& text)
{
    // The page's own title as the box shows it, kept for adding the page; another person's
    // page says whose it is: "Profile 2: Win a Car".
    m_sActiveTitle = PlainText::Clean(text, PlainText::Lines::Join).toStdString();
    std::string shown = text;
    // The index counts from 0 and ReadProfileName from 1, so index 1 asks for profile 2. An empty
    // title gets no prefix, which keeps the box empty when there is no page.
    if (const int profile = ActivePageProfile(); profile != MMain::CurrentProfileIndex() && !text.empty())
        shown = Profiles::ReadProfileName(profile + 1) + ": " + text;
    // Setting a different text runs txtActive_Change at once, so m_sActiveTitle has to be up to
    // date before this line.
    txtActive->setText(PlainText::Clean(shown, PlainText::Lines::Join));
    txtActive->setCursorPosition(0);  // a long title shows its beginning
}

int frmMain::ActivePageProfile() const
{
    // A negative m_iActiveProfile means the page has no profile of its own. It then counts as the
    // current one, and SetActiveTitle adds no name.
    return m_iActiveProfile >= 0 ? m_iActiveProfile : MMain::CurrentProfileIndex();
}
// Writing a different address runs txtActive_Change before this returns, just as a new title does.
void frmMain::SetActiveURL(const std::string& text) { txtURL->setText(QString::fromStdString(text)); }
std::string frmMain::ActiveURL() const { return txtURL->text().toStdString(); }
void frmMain::SetCookieImageVisible(bool visible) { imgCookie->setVisible(visible); }
void frmMain::SetCookieTooltip(const std::string& text)
{
    // Qt shows a tooltip that looks like HTML as rich text, so the text goes through PlainText
    // instead of straight to setToolTip.
    PlainText::SetToolTip(imgCookie, QString::fromStdString(text));
}
