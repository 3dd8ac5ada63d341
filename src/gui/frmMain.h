#pragma once
// The main window: the profile box, the active page, the shortcut list with its popup menu,
// the visit labels, auto-jump, pause, exit and the status line. It owns the browser watching
// (the window collection and the browser holders) and the desktop-bar record.
//
// Positions are design units (twips, 15 to a logical pixel). The procedures keep the names the
// rest of the program and its documentation use; their bodies are grouped by subsystem:
// frmMain_Startup.cpp, frmMain_Profiles.cpp, frmMain_Shortcuts.cpp, frmMain_Status.cpp and
// frmMain.cpp.

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browser.h"
#include "Docking.h"
#include "Entries.h"
#include "ProfileNames.h"
#include "ShortcutsFile.h"
#include "WatchHost.h"

class QAction;
class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStatusBar;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;
class QToolButton;
class frmRemembered;
class SingleInstance;

namespace platform {
class EventPump;
}
namespace watch {
class BrowserWatch;
}

class frmMain : public QWidget, public watch::WatchHost {
    Q_OBJECT
public:
    // browser: the object model to watch; nullptr takes platform::CreatePlatform() during
    // start-up (after the single-instance check, so a second copy starts no browser).
    explicit frmMain(std::unique_ptr<platform::BrowserPlatform> browser = nullptr,
                     QWidget* parent = nullptr);
    ~frmMain() override;

    // --- Start-up and shutdown ----------------------------------------------------------
    // Brings the system up; false when the program must end now (a second copy, or a
    // failure that was already reported). The caller shows the window after a true result.
    bool Form_Load();
    // After a false Form_Load: 0 for a second copy, 1 when start-up failed.
    int StartupExitCode() const { return m_startupExitCode; }
    // Undocks and saves the two settings; every failure ignored. Runs once, on close.
    void Form_Unload();
    // Warns about an old browser and about a default browser that is not the watched one.
    void CheckEnvironment();
    // The browser's part of start-up, once: the environment's checks, the browser started and
    // its windows watched. Form_Load leaves it to the event loop once the docked bar has been
    // drawn; what needs the browser before that (opening a shortcut) runs it first.
    void StartBrowserWatch();

    // --- Layout ---------------------------------------------------------------------------
    // Docks on the first normal-state resize, undocks on minimize, stretches the list.
    void Form_Resize();

    // --- Profiles -------------------------------------------------------------------------
    void RequeryProfiles();
    void cboProfiles_Click();
    void cmdProfiles_Click();
    // The prefix letter of a profile's files; a negative index means the selected profile.
    std::string GetProfilePrefix(int a_iIndex = -1) const;

    // --- Shortcut list --------------------------------------------------------------------
    void RequeryShortcuts();
    void DrawShortcut(QTreeWidgetItem& a_oItem);
    void lvShortcuts_Click();
    void lvShortcuts_ItemClick(QTreeWidgetItem* a_oItem);
    void lvShortcuts_DblClick();
    void lvShortcuts_KeyDown(int& KeyCode, int Shift);
    // x, y: the pointer in pixels of the list's viewport.
    void lvShortcuts_MouseDown(int Button, int Shift, int x, int y);
    void lvShortcuts_MouseUp(int Button, int Shift, int x, int y);
    void mnuGotoShortcut_Click();
    void mnuEditShortcut_Click();
    void mnuRemoveShortcut_Click();
    void mnuProfile_Click(int a_iIndex);
    // History, export and import (frmMain_Entries.cpp). Export writes the current profile's
    // list (or entry log) to the file; import shows what it would add and adds it once the user
    // agrees, answering how many were added.
    void ShowHistory();
    bool ExportTo(const QString& path, bool entries);
    std::size_t ImportFrom(const QString& path);
    // Ctrl+Z: puts the shortcut removed last back, under its number with all its keys.
    void UndoRemoveShortcut();
    // Shift+F10 and the Menu key: the popup menu at the selected row.
    void PopupAtSelectedRow();
    void cmdAddShortcut_Click();
    void txtActive_Change();
    // The filter above the list shows the rows whose names contain its text (any letter
    // case); "Due first" orders due rows first, then those not due, then the expired ones,
    // each by name, and is remembered in the settings.
    void txtFilter_Change();
    void chkDueFirst_Click();
    bool RowShown(const QTreeWidgetItem& item) const;

    // The row's shortcut number, address and state image (1 to 6).
    static int RowTag(const QTreeWidgetItem& item);
    static QString RowURL(const QTreeWidgetItem& item);
    static int RowImage(const QTreeWidgetItem& item);

    // --- What is remembered ---------------------------------------------------------------
    // The site menu beside the active page: the rules of the page's site, the check-box
    // setting, the "Remembered values" window (frmMain_Remembered.cpp).
    void mnuSite_AboutToShow();
    // The mark in the active page box while a site rule applies to the page; its tooltip names
    // the rules.
    void ShowSiteRule();
    QAction* actSiteRule = nullptr;
    void ShowRemembered();
    frmRemembered* Remembered() const { return m_remembered; }
    QToolButton* cmdSite = nullptr;
    QMenu* mnuSite = nullptr;

    // --- Status line, pause, exit, help ---------------------------------------------------
    void SetStatus(const std::string& a_sStatus) override;
    void TimerClearStatus_Timer();
    void cmdPause_Click();
    void cmdExit_Click();
    void lblHelp_Click();
    QString StatusText() const;

    // --- What the browser watchers need ---------------------------------------------------
    bool IsPaused() const override { return m_bPaused; }
    int AutoJumpValue() const override;
    void DoEvents() override;
    bool IsMainWindowVisible() const override { return isVisible(); }
    void SetActiveProfile(int a_iProfile) override { m_iActiveProfile = a_iProfile; }
    void SetActiveTitle(const std::string& text) override;
    std::string ActiveTitle() const override { return m_sActiveTitle; }
    void SetActiveURL(const std::string& text) override;
    std::string ActiveURL() const override;
    void SetCookieImageVisible(bool visible) override;
    void SetCookieTooltip(const std::string& text) override;
    void IEHolder_UpdateShortcut(int a_iIndex, const std::string& a_sURL) override;

    platform::BrowserPlatform* Browser() const { return m_browser.get(); }

    // --- Controls (object names equal the member names) -----------------------------------
    QLabel* lblHelp = nullptr;
    std::array<QFrame*, 4> Frame{};  // the horizontal rules; Frame[2] sits in fraBottom
    std::array<QLabel*, 3> Label{};  // "Active web page", "&Shortcuts:", "Current Profile"
    QComboBox* cboProfiles = nullptr;
    QPushButton* cmdProfiles = nullptr;
    QLabel* imgCookie = nullptr;
    QLineEdit* txtActive = nullptr;
    QLineEdit* txtURL = nullptr;
    QPushButton* cmdAddShortcut = nullptr;
    QLineEdit* txtFilter = nullptr;
    QCheckBox* chkDueFirst = nullptr;
    QTreeWidget* lvShortcuts = nullptr;
    QLabel* lblFirstStart = nullptr;  // the hint over an empty list
    QWidget* fraBottom = nullptr;
    QLabel* Label1 = nullptr;  // "Last Visit"
    QLabel* lblLastEntry = nullptr;
    QLabel* Label3 = nullptr;  // "Visits"
    QLabel* lblEntries = nullptr;
    QCheckBox* chkAutoJump = nullptr;
    QPushButton* cmdPause = nullptr;
    QPushButton* cmdExit = nullptr;
    QStatusBar* StatusBar = nullptr;
    QTimer* TimerClearStatus = nullptr;

    QMenu* mnuPopup = nullptr;
    QAction* mnuGotoShortcut = nullptr;
    QAction* mnuEditShortcut = nullptr;
    QAction* mnuRemoveShortcut = nullptr;
    QAction* mnuBar = nullptr;
    QMenu* mnuCopyToProfile = nullptr;
    QAction* mnuHistory = nullptr;
    QPointer<class frmHistory> m_history;
    std::array<QAction*, Profiles::kProfileCount> mnuProfile{};
    QAction* actUndoRemove = nullptr;    // Ctrl+Z anywhere in the window
    QAction* actFindShortcut = nullptr;  // Ctrl+F: to the filter

    // --- State ----------------------------------------------------------------------------
    bool m_bPaused = false;
    Docking::APPBARDATA m_abd;
    bool bInResize = false;  // a resize is being handled
    bool bDocked = false;    // registered as a desktop bar, or being registered

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void StretchControls();         // the controls follow the window's width
    bool WidthGrip(QEvent* event);  // dragging the free edge changes the bar's width
    void BuildPopupMenu();
    void BuildEntriesMenu();
    void BuildSiteMenu();
    void SetTabOrder();
    bool AcquireSingleInstance();
    void StartBrowser();
    void ReadAutoJumpSetting();
    double TextWidth(const QString& text) const;  // twips, in the list's measuring font
    double ColumnWidth() const;                   // twips
    void SetColumnWidth(double twips);
    QTreeWidgetItem* SelectedRow() const;
    void OrderRows();   // number order, or due first
    void FilterRows();  // hides the rows the filter leaves out
    void SetRowImage(QTreeWidgetItem& item, int image);
    void ShowFirstStartHint();  // in the empty list and the empty active page box

    std::unique_ptr<platform::BrowserPlatform> m_browser;
    std::unique_ptr<platform::EventPump> m_pump;
    std::unique_ptr<watch::BrowserWatch> m_watch;
    std::unique_ptr<SingleInstance> m_instance;
    QFont m_textWidthFont;  // the window's own font for text widths (set to 7 points)
    // Widths already measured in that font (twips by text), so that a rebuild of the list
    // measures only titles it has not seen; emptied when the font changes.
    mutable QHash<QString, double> m_textWidths;
    mutable QString m_textWidthsFontKey;
    double m_lastStatusSeconds = 0;  // monotonic time of the last status message
    // A fill sets the status line for every field, and the status bar draws each message at
    // once: a message is shown at most every kStatusEveryMs, the latest one waiting meanwhile.
    static constexpr int kStatusEveryMs = 50;
    void ShowStatus(QString text);
    std::optional<QString> m_statusWaiting;
    QTimer* m_statusShow = nullptr;
    QElapsedTimer m_statusShown;
    // DoEvents lets the window's own events run every kEventsEveryMs at most (a fill calls it
    // after every field), the browser's at every call.
    static constexpr int kEventsEveryMs = 8;
    QElapsedTimer m_eventsRun;
    bool m_loaded = false;  // Form_Load finished; Form_Unload has work to do
    bool m_unloaded = false;
    bool m_browserStartDue = false;  // Form_Load left the browser's start to the event loop
    bool m_browserWatched = false;   // StartBrowserWatch has run
    int m_startupExitCode = 0;
    // The page the active page box shows: its profile (-1: none known) and its own title,
    // which the box shows after the profile's name when the bar shows another profile.
    int m_iActiveProfile = -1;
    std::string m_sActiveTitle;
    int ActivePageProfile() const;
    std::vector<Shortcuts::Removal> m_removals;  // what Ctrl+Z puts back, the last one last
    Entries::LogCache m_entryLog;                // the list's entry log, read when it changes
    // Controls that stretch with the window's width, or move with its right edge, from their
    // place at the designed width.
    struct Stretching {
        QWidget* control;
        int x, width;
        bool moves;
    };
    std::vector<Stretching> m_stretching;
    QWidget* fraWidthGrip = nullptr;             // the free (left) edge
    int m_gripStartX = 0, m_gripStartWidth = 0;  // a drag: where it began, the width then
    frmRemembered* m_remembered = nullptr;       // made when first opened
};
