#include "AtomicFile.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

bool fail(QString *error, int code)
{
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(code));
    return false;
}

bool writeAll(int fd, std::string_view bytes)
{
    const char *data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        left -= size_t(written);
    }
    return true;
}

// Temporary files of earlier saves of the same file whose process has died
// (killed half-way, or the machine went down): nothing else would ever remove
// them. A save still running in another process keeps its file.
void removeDeadLeftovers(const QByteArray &folder, const QByteArray &prefix)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(prefix))
            continue;
        const qsizetype dash = name.indexOf('-', prefix.size());
        bool isNumber = false;
        const long pid = name.mid(prefix.size(), dash - prefix.size()).toLong(&isNumber);
        if (!isNumber || dash < 0 || pid <= 0 || pid == long(::getpid()))
            continue;
        if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
            ::unlinkat(::dirfd(dir), name.constData(), 0);
    }
    ::closedir(dir);
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

QString resolveLinks(const QString &path)
{
    QByteArray current = QFile::encodeName(path);
    for (int depth = 0; depth < 40; ++depth) {
        struct stat info;
        if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            break;
        QByteArray target(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.constData(), target.data(), target.size());
        if (length <= 0 || length >= target.size())
            break;
        target.truncate(length);
        current = target.startsWith('/') ? target : folderOf(current) + '/' + target;
    }
    return QFile::decodeName(current);
}

bool write(const QString &path, std::initializer_list<std::string_view> parts, QString *error,
           int mode)
{
    const QByteArray target = QFile::encodeName(resolveLinks(path));
    const QByteArray folder = folderOf(target);
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);
    // The process id in the name tells a later save whether the file was
    // left by a save that died.
    const QByteArray prefix = "." + name + ".vellumnote-";
    QByteArray temporary = folder + "/" + prefix + QByteArray::number(::getpid()) + "-XXXXXX";

    // The rename needs only the folder's permission; a file the user may not
    // write (read-only, or someone else's) must stay as it is all the same.
    if (::access(target.constData(), F_OK) == 0 && ::access(target.constData(), W_OK) != 0)
        return fail(error, errno);

    removeDeadLeftovers(folder, prefix);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, errno);

    struct stat old;
    const bool existed = ::stat(target.constData(), &old) == 0;
    mode_t newMode = 0666 & ~currentUmask();
    if (mode >= 0)
        newMode = mode_t(mode);
    else if (existed)
        newMode = old.st_mode & 07777;
    if (::fchmod(fd, newMode) != 0) {
        const int code = errno;
        ::close(fd);
        ::unlink(temporary.constData());
        return fail(error, code);
    }
    if (existed) {
        // Only succeeds for root or an unchanged owner; either way the mode is kept.
        [[maybe_unused]] const int ignored = ::fchown(fd, old.st_uid, old.st_gid);
    }

    int code = 0;
    for (std::string_view part : parts) {
        if (!writeAll(fd, part)) {
            code = errno;
            break;
        }
    }
    // A file system without fsync (EINVAL) still gets the data by the rename.
    if (code == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.constData());
        return fail(error, code);
    }
    if (::rename(temporary.constData(), target.constData()) != 0) {
        const int code = errno;
        ::unlink(temporary.constData());
        return fail(error, code);
    }
    // Make the rename itself durable.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

} // namespace AtomicFile
