#pragma once
// When the program ends: when the bar closes (its Exit button, its close box, the tray's Exit),
// on SIGTERM, SIGINT or SIGHUP, and when the desktop session ends. Each of these ends it the
// normal way, through the bar's close, so that the settings are written. Closing any other
// window (a message box that was the only one on the screen, say) never ends it.

#include <QObject>

class QApplication;
class QSocketNotifier;
class QWidget;

class Lifetime : public QObject {
    Q_OBJECT
public:
    // Installs the rules for the application and its bar; the signals' handlers stay installed
    // while this object lives.
    Lifetime(QApplication& app, QWidget& bar);
    ~Lifetime() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& m_bar;
    QSocketNotifier* m_signals = nullptr;
    bool m_closing = false;  // a close of the bar is under way
};
