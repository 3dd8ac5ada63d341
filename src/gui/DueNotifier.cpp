/*
 * Sends notices over the session bus without blocking and calls back when one of them is clicked.
 * The constructor asks the service for its capabilities; texts given to Notify before the answer
 * are queued, and the reply handler sends them once it knows whether bodies must be escaped. The
 * ids the service returns are collected so that clicks can be matched to this object's own
 * notices.
 */
#include "DueNotifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include <utility>

#include "PlainText.h"

DueNotifier::DueNotifier(const QDBusConnection& session, std::function<void()> onClicked, QObject* parent)
    : QObject(parent), m_session(session), m_onClicked(std::move(onClicked))
{
    if (m_session.isConnected())
        m_session.connect(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                          QString::fromLatin1(kService), QStringLiteral("ActionInvoked"), this,
                          SLOT(OnActionInvoked(uint, QString)));
    if (!m_session.isConnected())
        return;
    const QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                            QString::fromLatin1(kService),
                                                            QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(m_session.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<QStringList> reply = *w;
        // Set on an error reply too, so queued notices go out with m_markup false instead of
        // waiting for good.
        m_asked = true;
        m_markup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
        // The exchange empties the queue before the first Send; texts leave in the order they
        // came.
        for (const QString& text : std::exchange(m_waiting, {}))
            Send(text);
        w->deleteLater();
    });
}

void DueNotifier::Notify(const QString& text)
{
    if (!m_session.isConnected() || text.isEmpty())
        return;
    if (m_asked)
        Send(text);
    else
        m_waiting << text;
}

void DueNotifier::Send(const QString& text)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                                       QString::fromLatin1(kService), QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), QStringLiteral("vandrix")},
                            {QStringLiteral("category"), QStringLiteral("im.received")}};
    // Id 0 asks for a new notice rather than replacing one, and -1 leaves the display time to the
    // service. The "default" action is what makes a click on the notice itself report back.
    call << QStringLiteral("Vandrix") << uint(0) << QStringLiteral("vandrix") << QStringLiteral("Vandrix")
         << PlainText::NotificationBody(text, m_markup)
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
    // The signal also reports clicks on other programs' notices; an id not in m_sent is ignored.
    if (m_sent.contains(id) && m_onClicked)
        m_onClicked();
}
