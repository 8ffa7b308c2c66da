#pragma once

#include <QList>
#include <QObject>
#include <QString>

#include <sys/types.h>

class QLocalSocket;
class QSocketNotifier;
class QTimer;

// A listening local socket at a path that keeps answering whatever happens
// to it, for the running copy's hand-off socket. QLocalServer closes its
// socket, and removes the file, the first time accept() fails, as it does
// when the process is out of file descriptors; a copy that can no longer be
// reached makes every later start fail. Here:
// - an accept() that fails for want of descriptors or memory waits a moment
//   and tries again; the connections meanwhile wait in the kernel's queue,
//   their bytes with them;
// - at most MaxConnections are open at a time, and never so many that fewer
//   than ReservedDescriptors are left to the rest of the program (which must
//   still open the files it is asked to). Beyond that, or when accept()
//   fails, a connection that has sent nothing for a while is given up to make
//   room; when none is idle, new ones wait in the kernel's queue (which
//   refuses connections once it is full). A connection silent for
//   IdleTimeoutMs is closed in any case;
// - the socket file is checked every CheckEveryMs (and after every failure)
//   and made again when it was removed. One replaced by another socket is left
//   alone: another copy that took the lock listens there now.
// The socket is made at a temporary name, given mode 0600 and renamed into
// place, so there is never a moment without a socket at the path, and no
// moment when others could connect.
class LocalListener : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxConnections = 128;
    // Descriptors connections leave free for the rest of the program.
    static constexpr int ReservedDescriptors = 8;
    static constexpr int IdleTimeoutMs = 10000;
    // A connection silent this long may be given up when room is needed: a
    // second copy writes its request the moment it is connected.
    static constexpr int GiveUpIdleAfterMs = 1000;
    static constexpr int CheckEveryMs = 2000;
    static constexpr int RetryAcceptAfterMs = 200;

    explicit LocalListener(QObject *parent = nullptr);
    ~LocalListener() override;

    // Listens at `path`, replacing whatever socket file is there.
    bool listen(const QString &path);
    void close();
    bool isListening() const { return m_fd >= 0; }
    QString path() const { return m_path; }
    // The connections open now.
    int connectionCount() const { return int(m_connections.size()); }

signals:
    // A new connection, already connected; the listener owns it until it is
    // deleted (deleteLater() once done with it).
    void connected(QLocalSocket *socket);

private:
    struct Connection
    {
        QLocalSocket *socket;
        qint64 lastActivityMs;
    };

    bool makeSocket();
    void acceptConnections();
    void pauseAccepting();
    void check();
    // Closes the connection silent longest, when it has been silent at least
    // `silentMs`; false when there is none.
    bool giveUpIdlest(qint64 silentMs);
    void forget(QLocalSocket *socket);
    static qint64 nowMs();

    QString m_path;
    int m_fd = -1;
    dev_t m_device = 0;
    ino_t m_inode = 0;
    QSocketNotifier *m_notifier = nullptr;
    QTimer *m_checkTimer;
    QTimer *m_retryTimer;
    QList<Connection> m_connections;
    bool m_reportedFailure = false; // said once a run
};
