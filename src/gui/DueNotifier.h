#pragma once
// Desktop notifications through the freedesktop notification service on the session bus
// (org.freedesktop.Notifications). The calls never wait: without a bus or a service the notice
// is simply not seen, and nothing is reported. Clicking a notice shows the bar. The text is
// plain: it is cleaned of control characters and bidirectional overrides and, when the
// service says it renders markup in bodies (GetCapabilities: "body-markup"), escaped; a
// notice waits for that answer.

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class DueNotifier : public QObject {
    Q_OBJECT
public:
    DueNotifier(const QDBusConnection& session, std::function<void()> onClicked, QObject* parent);

    void Notify(const QString& text);

    static constexpr const char* kService = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

private Q_SLOTS:
    void OnActionInvoked(uint id, const QString& action);

private:
    QDBusConnection m_session;
    std::function<void()> m_onClicked;
    void Send(const QString& text);

    QSet<uint> m_sent;
    bool m_asked = false;  // the capabilities are known (or the service did not answer)
    bool m_markup = false;
    QStringList m_waiting;
};
