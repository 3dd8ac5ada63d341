#include "SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Environment.h"

namespace {

constexpr char kRequest[] = "show\n";
constexpr qsizetype kRequestSize = sizeof kRequest - 1;
constexpr int kConnectionMilliseconds = 2000;
constexpr int kMostConnections = 4;

// The folder when it is a real folder (no link) of this user's.
bool OwnFolder(const QString& path, bool privateOnly)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    return !privateOnly || (st.st_mode & 077) == 0;
}

// The folder made (0700) when missing; an own folder that others may enter is closed to them.
bool MakeOwnFolder(const QString& path)
{
    ::mkdir(QFile::encodeName(path).constData(), 0700);
    if (OwnFolder(path, false))
        ::chmod(QFile::encodeName(path).constData(), 0700);
    return OwnFolder(path, true);
}

QString ChooseFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && OwnFolder(runtime, false))
        return runtime;
    // Without a runtime folder: one of the user's own in the cache folder, never the shared
    // temporary folder, where another user could have made the folder first.
    const QString cache = QFile::decodeName(QByteArray::fromStdString(Environment::CacheHome()));
    if (cache.isEmpty())
        return QString();
    QDir().mkpath(cache);
    const QString own = cache + QStringLiteral("/Vandrix");
    return MakeOwnFolder(own) ? own : QString();
}

// The user at the other end of a local connection is this one.
bool PeerIsThisUser(qintptr descriptor)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    return descriptor >= 0 &&
           ::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 &&
           peer.uid == ::getuid();
}

}  // namespace

SingleInstance::SingleInstance() : m_folder(ChooseFolder()) {}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

QString SingleInstance::LockPath() const { return m_folder + QStringLiteral("/vandrix.lock"); }
QString SingleInstance::SocketPath() const { return m_folder + QStringLiteral("/vandrix.socket"); }

bool SingleInstance::Acquire()
{
    if (m_folder.isEmpty())
        return true;
    m_lock = std::make_unique<QLockFile>(LockPath());
    // Held for the whole run: never stale by age; a lock whose process has died is taken over.
    m_lock->setStaleLockTime(0);
    if (m_lock->tryLock(0))
        return true;
    // Only a lock held by a running copy stops start-up.
    return m_lock->error() != QLockFile::LockFailedError;
}

void SingleInstance::Listen(std::function<void()> onShow)
{
    if (m_folder.isEmpty() || !m_lock || !m_lock->isLocked())
        return;
    m_onShow = std::move(onShow);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kMostConnections);
    // A socket left behind by a copy that did not end cleanly: the lock says none runs now.
    QLocalServer::removeServer(SocketPath());
    if (!m_server->listen(SocketPath())) {
        delete m_server;
        m_server = nullptr;
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* connection = m_server->nextPendingConnection())
            Accept(connection);
    });
}

void SingleInstance::Accept(QLocalSocket* connection)
{
    connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
    if (!PeerIsThisUser(connection->socketDescriptor()) ||
        findChildren<QLocalSocket*>().size() > kMostConnections) {
        connection->abort();
        connection->deleteLater();
        return;
    }
    // One request per connection, whole within a short time; anything else is dropped.
    QTimer::singleShot(kConnectionMilliseconds, connection, [connection] {
        connection->abort();
        connection->deleteLater();
    });
    connect(connection, &QLocalSocket::readyRead, this, [this, connection] {
        if (connection->bytesAvailable() < kRequestSize)
            return;
        const QByteArray request = connection->read(kRequestSize + 1);
        connection->abort();
        connection->deleteLater();
        if (request == kRequest && m_onShow)
            m_onShow();
    });
}

void SingleInstance::AskRunningCopyToShow()
{
    if (m_folder.isEmpty())
        return;
    QLocalSocket socket;
    socket.connectToServer(SocketPath());
    if (!socket.waitForConnected(1000) || !PeerIsThisUser(socket.socketDescriptor()))
        return;
    socket.write(kRequest, kRequestSize);
    socket.waitForBytesWritten(1000);
    socket.disconnectFromServer();
}
