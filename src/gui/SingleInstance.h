#pragma once
// One copy of the program per user. The running copy holds a lock file in the user's runtime
// folder ($XDG_RUNTIME_DIR, or when that is unset the folder "Vandrix" of the user's own, mode
// 0700, in the user's cache folder) and listens on a local socket beside it. A second copy finds the lock taken, asks
// the running copy over the socket to show its bar, and ends.
//
// The socket is the user's alone (mode 0600 in a folder only the user may enter), a
// connection from another user is dropped, and the one request it takes is "show".

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QLockFile;

class SingleInstance : public QObject {
    Q_OBJECT
public:
    SingleInstance();
    ~SingleInstance() override;

    // False when another copy of the program is running. A folder that cannot hold the lock
    // does not keep the program from running.
    bool Acquire();
    // Takes requests from later copies: onShow runs for each "show" that arrives.
    void Listen(std::function<void()> onShow);
    // Tells the running copy to show its bar. Waits a second at most; every failure is silent.
    void AskRunningCopyToShow();

    // The folder of the lock and the socket; empty when there is none the user alone owns.
    const QString& Folder() const { return m_folder; }
    QString LockPath() const;
    QString SocketPath() const;

private:
    void Accept(QLocalSocket* connection);

    QString m_folder;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    std::function<void()> m_onShow;
};
