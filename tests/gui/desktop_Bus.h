#pragma once
// A session bus of the test's own (dbus-daemon, started and stopped by the test) and a small
// notification service on it that records every Notify it receives. The service can also
// stand in for logind and announce a resume from sleep.

#include <gtest/gtest.h>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace desktop_test {

class SessionBus {
public:
    SessionBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~SessionBus()
    {
        for (const QString& name : m_names)
            QDBusConnection::disconnectFromBus(name);
        m_daemon.terminate();
        m_daemon.waitForFinished(5000);
    }
    const QString& address() const { return m_address; }
    // A connection of its own to the bus, as another program would have.
    QDBusConnection Connect(const QString& name)
    {
        m_names << name;
        return QDBusConnection::connectToBus(m_address, name);
    }

private:
    QProcess m_daemon;
    QString m_address;
    QStringList m_names;
};

struct Notice {
    QString appName, icon, summary, body;
    QStringList actions;
    QVariantMap hints;
};

// org.freedesktop.Notifications, as far as a program that sends notices needs it.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit NotificationService(QDBusConnection connection) : m_connection(connection)
    {
        registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                                 QDBusConnection::ExportAllSlots) &&
                     m_connection.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    ~NotificationService() override
    {
        m_connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        m_connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    // A click on notice `id`.
    void Click(uint id)
    {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << QStringLiteral("default");
        m_connection.send(signal);
    }

    bool registered = false;
    std::vector<Notice> received;

public Q_SLOTS:
    uint Notify(const QString& appName, uint, const QString& icon, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap& hints, int)
    {
        received.push_back({appName, icon, summary, body, actions, hints});
        return static_cast<uint>(received.size());
    }
    QStringList GetCapabilities() { return capabilities; }

public:
    // What the service says it can do; a service that renders markup in bodies adds "body-markup".
    QStringList capabilities{QStringLiteral("body"), QStringLiteral("actions")};

private:
    QDBusConnection m_connection;
};

// Announces on the bus, as logind does on the system bus, that the system has resumed.
inline void AnnounceResume(QDBusConnection logind)
{
    logind.registerService(QStringLiteral("org.freedesktop.login1"));
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForSleep"));
    signal << false;
    logind.send(signal);
}

}  // namespace desktop_test
