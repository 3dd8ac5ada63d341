/*
 * Puts the bar's icon in the desktop's tray and hands clicks and menu choices on to the bar. The
 * constructor builds the menu first, then the icon, and gives the icon a picture before showing
 * it. SetDueCount redraws picture and tooltip only when the count differs from the last one, while
 * the Pause caption is taken from the bar's paused state and not kept here.
 */
#include "TrayIcon.h"

#include <QAction>
#include <QFont>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QSystemTrayIcon>

#include "DueNotices.h"
#include "RaiseBar.h"
#include "Resources.h"
#include "frmMain.h"

TrayIcon::TrayIcon(frmMain& bar, QObject* parent) : QObject(parent), m_bar(bar)
{
    m_menu = new QMenu(&bar);
    m_menu->setObjectName(QStringLiteral("mnuTray"));
    mnuShow = m_menu->addAction(QStringLiteral("&Show"));
    mnuPause = m_menu->addAction(QStringLiteral("&Pause"));
    QAction* mnuHistory = m_menu->addAction(QStringLiteral("&History..."));
    mnuHistory->setObjectName(QStringLiteral("mnuTrayHistory"));
    connect(mnuHistory, &QAction::triggered, this, [this] { m_bar.ShowHistory(); });
    m_menu->addSeparator();
    mnuExit = m_menu->addAction(QStringLiteral("E&xit"));
    QFont bold = m_menu->font();
    bold.setBold(true);
    mnuShow->setFont(bold);
    m_menu->setDefaultAction(mnuShow);
    connect(mnuShow, &QAction::triggered, this, [this] { RaiseBar(m_bar); });
    // The bar's handler is called directly, not by a click on its button, so the caption is
    // refreshed here as well.
    connect(mnuPause, &QAction::triggered, this, [this] {
        m_bar.cmdPause_Click();
        UpdatePauseCaption();
    });
    connect(mnuExit, &QAction::triggered, this, [this] { m_bar.cmdExit_Click(); });
    connect(m_menu, &QMenu::aboutToShow, this, [this] { UpdatePauseCaption(); });
    // The bar's own button changes the caption as well.
    connect(m_bar.cmdPause, &QPushButton::clicked, this, [this] { UpdatePauseCaption(); });

    m_icon = new QSystemTrayIcon(this);
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            RaiseBar(m_bar);
    });
    // m_count starts at -1, so this 0 counts as a change and gives the icon its first picture and
    // tooltip.
    SetDueCount(0);
    UpdatePauseCaption();
    m_icon->show();
}

TrayIcon::~TrayIcon()
{
    m_icon->hide();
    // The bar owns the menu and may be destroyed first; the QPointer is then null and the delete
    // does nothing.
    delete m_menu;
}

void TrayIcon::UpdatePauseCaption()
{
    // The same action as the bar's button: what a click does next.
    mnuPause->setText(m_bar.m_bPaused ? QStringLiteral("&Resume") : QStringLiteral("&Pause"));
}

void TrayIcon::SetDueCount(int count)
{
    if (count == m_count)
        return;
    m_count = count;
    m_icon->setIcon(CountIcon(count));
    m_icon->setToolTip(QStringLiteral("Vandrix: ") + QString::fromStdString(DueNotices::CountText(count)));
}

QIcon TrayIcon::CountIcon(int count)
{
    if (count <= 0)
        return VandrixIcon();
    constexpr int kSize = 64;
    QPixmap picture = VandrixIcon().pixmap(kSize, kSize);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    // The badge takes the lower right of the picture: on 64 pixels it starts at 24, 24 and is 40
    // wide and high.
    const QRect badge(kSize * 3 / 8, kSize * 3 / 8, kSize * 5 / 8, kSize * 5 / 8);
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(QColor(0xd0, 0x1c, 0x1c));
    p.drawEllipse(badge.adjusted(2, 2, -2, -2));
    QFont font;
    font.setBold(true);
    // One digit is drawn 21 pixels high, longer texts up to "99+" 16, to fit the circle.
    font.setPixelSize(count > 9 ? kSize / 4 : kSize / 3);
    p.setFont(font);
    p.drawText(badge, Qt::AlignCenter, count > 99 ? QStringLiteral("99+") : QString::number(count));
    // Painting must end before the pixmap is handed to the icon.
    p.end();
    return QIcon(picture);
}
