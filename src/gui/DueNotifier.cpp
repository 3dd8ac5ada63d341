/*
 * Shows desktop notifications over the session bus and runs a callback when one of them is
 * clicked. Notify sends without blocking, and the id in the server's reply goes into m_sent;
 * OnActionInvoked looks up incoming signals in that set.
 */
#include "DueNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

DueNotifier::DueNotifier(const QDBusConnection& session, std::function<void()> onClicked, QObject* parent)
    : QObject(parent), m_session(session), m_onClicked(std::move(onClicked))
{
    if (m_session.isConnected())
        m_session.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                          QString::fromLatin1(kService), QStringLiteral("ActionInvoked"), this,
                          SLOT(OnActionInvoked(uint, QString)));
}

void DueNotifier::Notify(const QString& text)
{
    if (!m_session.isConnected() || text.isEmpty())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kService), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("vandrix")},
                            {QStringLiteral("category"), QStringLiteral("im.received")}};
    // Id 0 replaces no earlier notification, and -1 leaves the expiry time to the server. Actions
    // are pairs of key and label, here "default" and "Show".
    call << QStringLiteral("Vandrix") << uint(0) << QStringLiteral("vandrix") << QStringLiteral("Vandrix") << text
         << QStringList{QStringLiteral("default"), QStringLiteral("Show")} << hints << -1;
    auto* watcher = new QDBusPendingCallWatcher(m_session.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<uint> reply = *w;
        if (!reply.isError())
            m_sent.insert(reply.value());
        w->deleteLater();
    });
}

void DueNotifier::OnActionInvoked(uint id, const QString&)
{
    // The signal can also concern other programs' notifications, so only ids from our own replies
    // count.
    if (m_sent.contains(id) && m_onClicked)
        m_onClicked();
}
