#include "LocalListener.h"

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool toAddress(const QByteArray &path, sockaddr_un &address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

// How many more descriptors the process may open: its limit less those open
// now (counted in /proc/self/fd; none when even that cannot be opened).
long long freeDescriptors()
{
    rlimit limit;
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return std::numeric_limits<long long>::max();
    DIR *folder = ::opendir("/proc/self/fd");
    if (!folder)
        return errno == EMFILE || errno == ENFILE ? 0 : std::numeric_limits<long long>::max();
    long long open = -1; // the folder's own descriptor is listed too
    while (const dirent *entry = ::readdir(folder)) {
        if (entry->d_name[0] != '.')
            ++open;
    }
    ::closedir(folder);
    return (long long)limit.rlim_cur - open;
}

} // namespace

LocalListener::LocalListener(QObject *parent)
    : QObject(parent), m_checkTimer(new QTimer(this)), m_retryTimer(new QTimer(this))
{
    m_checkTimer->setInterval(CheckEveryMs);
    connect(m_checkTimer, &QTimer::timeout, this, &LocalListener::check);
    m_retryTimer->setSingleShot(true);
    connect(m_retryTimer, &QTimer::timeout, this, [this] {
        if (m_fd < 0 && !m_path.isEmpty() && !makeSocket())
            return pauseAccepting();
        if (m_notifier)
            m_notifier->setEnabled(true);
        acceptConnections();
    });
}

LocalListener::~LocalListener()
{
    close();
}

qint64 LocalListener::nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool LocalListener::listen(const QString &path)
{
    close();
    m_path = path;
    if (!makeSocket()) {
        m_path.clear();
        return false;
    }
    m_checkTimer->start();
    return true;
}

void LocalListener::close()
{
    m_checkTimer->stop();
    m_retryTimer->stop();
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
        // Only the file this listener made goes; one that another copy put
        // there meanwhile stays.
        struct stat info;
        const QByteArray name = QFile::encodeName(m_path);
        if (::lstat(name.constData(), &info) == 0 && info.st_dev == m_device &&
            info.st_ino == m_inode)
            ::unlink(name.constData());
    }
    m_path.clear();
}

bool LocalListener::makeSocket()
{
    const QByteArray name = QFile::encodeName(m_path);
    sockaddr_un address;
    if (!toAddress(name, address))
        return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // Made beside the path and renamed over it: copies that connect meanwhile
    // reach the old socket (or none), never a half-made one. A path too long
    // for a second name is made in place.
    const QByteArray temporary = name + ".new" + QByteArray::number(::getpid());
    sockaddr_un temporaryAddress;
    const bool renamed = toAddress(temporary, temporaryAddress);
    const QByteArray &made = renamed ? temporary : name;
    ::unlink(made.constData());
    const sockaddr_un &bound = renamed ? temporaryAddress : address;
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&bound), sizeof bound) != 0 ||
        ::chmod(made.constData(), 0600) != 0 || ::listen(fd, SOMAXCONN) != 0 ||
        (renamed && ::rename(made.constData(), name.constData()) != 0)) {
        ::close(fd);
        ::unlink(made.constData());
        return false;
    }
    struct stat info;
    if (::lstat(name.constData(), &info) != 0) {
        ::close(fd);
        return false;
    }
    // Whoever connected to the old socket before it went is still served.
    acceptConnections();
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = fd;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LocalListener::acceptConnections);
    return true;
}

void LocalListener::pauseAccepting()
{
    if (m_notifier)
        m_notifier->setEnabled(false);
    m_retryTimer->start(RetryAcceptAfterMs);
}

void LocalListener::acceptConnections()
{
    while (m_fd >= 0) {
        // Connections never take the last descriptors: the program still has
        // to open the files they ask for, and its own.
        const bool full =
            m_connections.size() >= MaxConnections || freeDescriptors() <= ReservedDescriptors;
        if (full && !giveUpIdlest(GiveUpIdleAfterMs))
            return pauseAccepting();
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            if (error == EAGAIN || error == EWOULDBLOCK)
                return;
            // The connection went before it was taken: the next one.
            if (error == EINTR || error == ECONNABORTED || error == EPROTO)
                continue;
            // Out of descriptors or memory: a connection that does nothing
            // makes room, or the others wait until there is some.
            if ((error == EMFILE || error == ENFILE) && giveUpIdlest(GiveUpIdleAfterMs))
                continue;
            if (!m_reportedFailure) {
                // Said once: a process that holds the descriptors may keep
                // them for long.
                qWarning("cannot take a connection on %s: %s; trying again", qPrintable(m_path),
                         std::strerror(error));
                m_reportedFailure = true;
            }
            if (error != EMFILE && error != ENFILE && error != ENOBUFS && error != ENOMEM) {
                // The socket itself is broken: a new one in its place.
                delete m_notifier;
                m_notifier = nullptr;
                ::close(m_fd);
                m_fd = -1;
            }
            return pauseAccepting();
        }
        auto *socket = new QLocalSocket(this);
        if (!socket->setSocketDescriptor(fd)) {
            ::close(fd);
            delete socket;
            continue;
        }
        m_connections.append({socket, nowMs()});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            for (Connection &connection : m_connections) {
                if (connection.socket == socket)
                    connection.lastActivityMs = nowMs();
            }
        });
        connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
        emit connected(socket);
    }
}

bool LocalListener::giveUpIdlest(qint64 silentMs)
{
    const auto idlest = std::min_element(m_connections.begin(), m_connections.end(),
                                         [](const Connection &a, const Connection &b) {
                                             return a.lastActivityMs < b.lastActivityMs;
                                         });
    if (idlest == m_connections.end() || nowMs() - idlest->lastActivityMs < silentMs)
        return false;
    QLocalSocket *socket = idlest->socket;
    m_connections.erase(idlest);
    // Closes the descriptor at once, and the device before it says it is
    // disconnected, so its user reads nothing more; the object goes when
    // its user is done with it.
    socket->close();
    return true;
}

void LocalListener::forget(QLocalSocket *socket)
{
    m_connections.removeIf([socket](const Connection &c) { return c.socket == socket; });
}

void LocalListener::check()
{
    // Connections that have said nothing for long are given up.
    while (giveUpIdlest(IdleTimeoutMs)) {
    }
    if (m_path.isEmpty())
        return;
    struct stat info;
    const QByteArray name = QFile::encodeName(m_path);
    const bool gone = ::lstat(name.constData(), &info) != 0 && errno == ENOENT;
    if (m_fd < 0 || gone) {
        // Removed (or never made again after a failure): made anew, so later
        // copies still find this one.
        if (!makeSocket())
            return pauseAccepting();
        if (m_notifier)
            m_notifier->setEnabled(!m_retryTimer->isActive());
    }
}
