/*
 * Builds a folder that only the current user can enter, and uses a non-blocking flock on a file
 * inside it to tell whether another process already holds the lock. An empty folder name means
 * there is nowhere to lock, and tryAcquire() then succeeds without holding anything.
 */
#include "InstanceLock.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool isPrivateFolder(const QByteArray &path)
{
    // lstat looks at a symbolic link itself, not its target, so a link is refused. Any group or
    // other bit fails too: 0750 & 077 leaves 050.
    struct stat info;
    if (::lstat(path.constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

bool makePrivateFolder(const QByteArray &path)
{
    // An existing entry is accepted only if it passes the same check as a new one.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    return isPrivateFolder(path);
}

} // namespace

QString instanceRuntimeFolder()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QByteArray parent;
    if (!runtime.isEmpty() && runtime.startsWith('/')) {
        parent = runtime;
    } else {
        parent =
            QFile::encodeName(QDir::tempPath()) + "/vellumnote-" + QByteArray::number(::getuid());
        if (!makePrivateFolder(parent))
            return {};
    }
    const QByteArray folder = parent + "/vellumnote";
    if (!makePrivateFolder(folder))
        return {};
    return QFile::decodeName(folder);
}

InstanceLock::InstanceLock(const QString &folder)
    : m_path(folder.isEmpty() ? QString() : folder + QStringLiteral("/SINGLE.MUTEX"))
{
}

InstanceLock::~InstanceLock()
{
    release();
}

bool InstanceLock::tryAcquire()
{
    if (m_fd >= 0)
        return true;
    if (m_path.isEmpty())
        return true;
    // O_CLOEXEC: a program started by this one must not inherit the lock.
    const int fd = ::open(QFile::encodeName(m_path).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    // m_fd stays -1 here, so isHeld() still tells this result from a lock really held.
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Read errno before close(), which may overwrite it.
        const bool heldElsewhere = errno == EWOULDBLOCK;
        ::close(fd);
        return !heldElsewhere;
    }
    m_fd = fd;
    return true;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        ::flock(m_fd, LOCK_UN);
        ::close(m_fd);
        m_fd = -1;
    }
}
