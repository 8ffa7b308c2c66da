/*
 * Holds an exclusive flock() on a file in the given folder, so that a second copy of the program
 * can tell that a first one is running. The lock lasts as long as the descriptor in m_fd stays
 * open: tryAcquire() stores it there and release(), also run by the destructor, gives it up.
 */
#include "InstanceLock.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

PrivateFolder instanceRuntimeFolderChoice()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.isEmpty() || !runtime.startsWith('/'))
        return temporaryPrivateFolder("vellumnote");
    return withFallback(privateFolder(runtime, {"vellumnote"}), "vellumnote");
}

QString instanceRuntimeFolder()
{
    return instanceRuntimeFolderChoice().path;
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
    if (fd < 0)
        return true;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // errno is read before close() can change it. Only EWOULDBLOCK means another holder.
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
