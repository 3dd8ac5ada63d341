// The main window's part of what is remembered: the site menu beside the active page and the
// "Remembered values" window.

#include <QAction>
#include <QComboBox>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QToolButton>

#include <algorithm>

#include "DesignUnits.h"
#include "MMain.h"
#include "PlainText.h"
#include "Remembered.h"
#include "frmMain.h"
#include "frmRemembered.h"

namespace {

// The mark of a site rule: a small amber disc with a white bar, drawn for the box's height.
QIcon SiteRuleMark()
{
    QPixmap mark(QSize(24, 24));
    mark.fill(Qt::transparent);
    QPainter painter(&mark);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x8a, 0x4b, 0x00), 1.5));
    painter.setBrush(QColor(0xf0, 0x9a, 0x1a));
    painter.drawEllipse(QRectF(2, 2, 20, 20));
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(6, 10.5, 12, 3), 1, 1);
    return QIcon(mark);
}

}  // namespace

void frmMain::BuildSiteMenu()
{
    cmdSite = new QToolButton(this);
    cmdSite->setObjectName(QStringLiteral("cmdSite"));
    cmdSite->setText(QStringLiteral("S&ite"));
    cmdSite->setToolTip(QStringLiteral("What Vandrix remembers and fills on the active page's site"));
    // Right of the label above the active page, at the cookie's left: no wider than its caption
    // needs, so the label keeps its room.
    {
        const int width = std::min(cmdSite->sizeHint().width(), Design::Px(780));
        const int right = imgCookie->x() - Design::Px(60);
        cmdSite->setGeometry(right - width, Design::Px(1335), width, Design::Px(285));
        m_stretching.push_back({cmdSite, cmdSite->x(), cmdSite->width(), true});
    }
    cmdSite->setPopupMode(QToolButton::InstantPopup);
    cmdSite->setFocusPolicy(Qt::StrongFocus);
    mnuSite = new QMenu(cmdSite);
    mnuSite->setObjectName(QStringLiteral("mnuSite"));
    cmdSite->setMenu(mnuSite);
    connect(mnuSite, &QMenu::aboutToShow, this, [this] { mnuSite_AboutToShow(); });

    actSiteRule = new QAction(SiteRuleMark(), QString(), txtActive);
    actSiteRule->setObjectName(QStringLiteral("actSiteRule"));
    actSiteRule->setVisible(false);
    txtActive->addAction(actSiteRule, QLineEdit::TrailingPosition);
    // Its click opens the site menu, where the rules are changed.
    connect(actSiteRule, &QAction::triggered, cmdSite, &QToolButton::showMenu);
}

void frmMain::ShowSiteRule()
{
    if (!actSiteRule)
        return;
    const std::string address = ActiveURL();
    QStringList applying;
    try {
        if (!address.empty())
            for (const auto& [site, rule] : Remembered::ListSiteRules())
                if (rule.any() && Remembered::SiteMatches(site, address)) {
                    QStringList names;
                    if (rule.noRemember)
                        names << QStringLiteral("Don't remember here");
                    if (rule.noFill)
                        names << QStringLiteral("Don't fill here");
                    if (rule.ownPageOnly)
                        names << QStringLiteral("Don't fill other sites' values here");
                    applying << QString::fromStdString(site) + QStringLiteral(": ") + names.join(QStringLiteral(", "));
                }
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "ShowSiteRule");
    }
    actSiteRule->setToolTip(applying.isEmpty() ? QString()
                                               : PlainText::ToolTip(QStringLiteral("Site rule in force\n") +
                                                                    applying.join(QLatin1Char('\n'))));
    actSiteRule->setVisible(!applying.isEmpty());
    // The box draws a hidden action's button all the same, greyed: the button is hidden too.
    for (QObject* drawn : actSiteRule->associatedObjects())
        if (auto* button = qobject_cast<QWidget*>(drawn); button && button != txtActive)
            button->setVisible(!applying.isEmpty());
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
            connect(action, &QAction::toggled, this, [this, where, member](bool on) {
                Remembered::SiteRule changed = Remembered::GetSiteRuleOf(where);
                changed.*member = on;
                Remembered::SetSiteRule(where, changed);
                ShowSiteRule();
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
    QAction* tick = mnuSite->addAction(QStringLiteral("Tic&k check boxes from other pages"));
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
        // The connections are made together with the window, as making them on each call would run
        // their handlers several times for one signal.
        if (!m_remembered) {
            m_remembered = new frmRemembered(this);
            m_remembered->setWindowFlag(Qt::Window);
            // RequeryProfiles sets the index with the box's signals blocked, so a refill of the
            // box does not come through here.
            connect(cboProfiles, &QComboBox::currentIndexChanged, m_remembered, [this] { m_remembered->Requery(); });
            connect(m_remembered, &frmRemembered::DataReplaced, this, [this] {
                // The profiles go first, because their handler sets the shortcuts file that the
                // list is then read from.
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
