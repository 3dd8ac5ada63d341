#pragma once
// The bar's icon in the desktop's tray: the number of due contests of the current profile in
// its picture and tooltip; a click shows and raises the bar; its menu has Show, Pause and
// Exit. Where the desktop has no tray the icon is simply not seen.

#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QString>

class QAction;
class QIcon;
class QSystemTrayIcon;
class frmMain;

class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(frmMain& bar, QObject* parent);
    ~TrayIcon() override;

    void SetDueCount(int count);
    int DueCount() const { return m_count; }

    QSystemTrayIcon& Icon() const { return *m_icon; }
    QMenu& Menu() const { return *m_menu; }
    QAction* mnuShow = nullptr;
    QAction* mnuPause = nullptr;
    QAction* mnuExit = nullptr;

    // The program's icon with the count on it (the plain icon for none).
    static QIcon CountIcon(int count);

private:
    void UpdatePauseCaption();

    frmMain& m_bar;
    QPointer<QMenu> m_menu;  // the bar's child, for the bar's font and style
    QSystemTrayIcon* m_icon = nullptr;
    int m_count = -1;
};
