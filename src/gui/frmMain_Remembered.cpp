// The main window's part of what is remembered: the site menu beside the active page and the
// "Remembered values" window.

#include <QComboBox>
#include <QMenu>
#include <QToolButton>

#include "DesignUnits.h"
#include "MMain.h"
#include "PlainText.h"
#include "Remembered.h"
#include "frmMain.h"
#include "frmRemembered.h"

void frmMain::BuildSiteMenu()
{
    cmdSite = new QToolButton(this);
    cmdSite->setObjectName(QStringLiteral("cmdSite"));
    cmdSite->setText(QStringLiteral("S&ite"));
    cmdSite->setToolTip(QStringLiteral("What Vandrix remembers and fills on the active page's site"));
    cmdSite->setGeometry(Design::Rect(1380, 1335, 780, 285));
    cmdSite->setPopupMode(QToolButton::InstantPopup);
    cmdSite->setFocusPolicy(Qt::StrongFocus);
    mnuSite = new QMenu(cmdSite);
    mnuSite->setObjectName(QStringLiteral("mnuSite"));
    cmdSite->setMenu(mnuSite);
    connect(mnuSite, &QMenu::aboutToShow, this, [this] { mnuSite_AboutToShow(); });
}

// The entries are made afresh each time, for the page active at that moment.
void frmMain::mnuSite_AboutToShow()
{
    mnuSite->clear();
    const std::string site = Remembered::SiteOfAddress(ActiveURL());
    const std::string part = Remembered::SiteOfAddress(ActiveURL(), true);
    const auto ruleEntries = [this](QMenu* menu, const std::string& where) {
        const Remembered::SiteRule rule = Remembered::GetSiteRuleOf(where);
        const auto entry = [&](const char* name, const QString& caption, bool Remembered::SiteRule::*member) {
            QAction* action = menu->addAction(caption);
            action->setObjectName(QString::fromLatin1(name));
            action->setCheckable(true);
            action->setChecked(rule.*member);
            action->setEnabled(!where.empty());
            connect(action, &QAction::toggled, this, [where, member](bool on) {
                Remembered::SiteRule changed = Remembered::GetSiteRuleOf(where);
                changed.*member = on;
                Remembered::SetSiteRule(where, changed);
            });
        };
        entry("mnuNoRemember", QStringLiteral("Don't &remember here"), &Remembered::SiteRule::noRemember);
        entry("mnuNoFill", QStringLiteral("Don't &fill here"), &Remembered::SiteRule::noFill);
        entry("mnuOwnPageOnly", QStringLiteral("Don't fill &other sites' values here"), &Remembered::SiteRule::ownPageOnly);
    };
    QAction* title = mnuSite->addAction(site.empty() ? QStringLiteral("No active page")
                                                     : PlainText::MenuText(site));
    title->setEnabled(false);
    ruleEntries(mnuSite, site);
    QMenu* partMenu = mnuSite->addMenu(QStringLiteral("Only in &this part: ") + PlainText::MenuText(part));
    partMenu->setObjectName(QStringLiteral("mnuSitePart"));
    partMenu->setEnabled(part != site + "/" && !part.empty());
    ruleEntries(partMenu, part);
    mnuSite->addSeparator();
    QAction* tick = mnuSite->addAction(QStringLiteral("&Tick check boxes from other pages"));
    tick->setObjectName(QStringLiteral("mnuTickFromOtherPages"));
    tick->setCheckable(true);
    tick->setChecked(Remembered::GetTickFromOtherPages());
    connect(tick, &QAction::toggled, this, [](bool on) { Remembered::SetTickFromOtherPages(on); });
    mnuSite->addSeparator();
    QAction* window = mnuSite->addAction(QStringLiteral("Re&membered values..."));
    window->setObjectName(QStringLiteral("mnuRemembered"));
    connect(window, &QAction::triggered, this, [this] { ShowRemembered(); });
}

void frmMain::ShowRemembered()
{
    try {
        if (!m_remembered) {
            m_remembered = new frmRemembered(this);
            m_remembered->setWindowFlag(Qt::Window);
            connect(cboProfiles, &QComboBox::currentIndexChanged, m_remembered, [this] { m_remembered->Requery(); });
            connect(m_remembered, &frmRemembered::DataReplaced, this, [this] {
                RequeryProfiles();
                RequeryShortcuts();
            });
        }
        m_remembered->show();
        m_remembered->raise();
        m_remembered->activateWindow();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "ShowRemembered");
    }
}
