#pragma once

// Faults of the disk for tests that save: a small private file system, and
// filling it up. Both are for a forked child (ForkedChild.h), which may
// change its own mounts without touching the machine's.

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace vntest {

inline bool writeProcFile(const char *path, const QByteArray &text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    ::close(fd);
    return ok;
}

// Gives this (single-threaded, forked) process a mount namespace of its own
// and a small tmpfs over `folder`: as root directly, otherwise inside a user
// namespace in which this user is root. Returns why not, or empty.
inline QString mountPrivateTmpfs(const QString &folder, qint64 size)
{
    const auto reason = [] { return QString::fromLocal8Bit(std::strerror(errno)); };
    if (::unshare(CLONE_NEWNS) != 0) {
        const QString asRoot = reason();
        const uid_t uid = ::getuid();
        const gid_t gid = ::getgid();
        if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
            return "neither a mount namespace (" + asRoot + ") nor a user namespace (" + reason() +
                   ") may be created here";
        if (!writeProcFile("/proc/self/setgroups", "deny") ||
            !writeProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
            !writeProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1"))
            return QStringLiteral("the user namespace's id maps cannot be written");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return "mounts cannot be made private: " + reason();
    const QByteArray options = "size=" + QByteArray::number(size);
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, options.constData()) !=
        0)
        return "no tmpfs may be mounted: " + reason();
    return QString();
}

// Fills the file system of `filler`'s folder until only `room` bytes are free.
inline bool fillDisk(const QString &filler, qint64 room)
{
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(QFileInfo(filler).absolutePath()).constData(), &disk) != 0)
        return false;
    qint64 left = qint64(disk.f_bavail) * qint64(disk.f_frsize) - room;
    QFile file(filler);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(64 * 1024, 'f');
    while (left > 0) {
        const qint64 written = file.write(block.constData(), qMin<qint64>(left, block.size()));
        if (written <= 0)
            break;
        left -= written;
    }
    return file.flush();
}

} // namespace vntest
