#include "AtomicFile.h"
#include "NativePath.h"

#include <QByteArray>
#include <QList>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

// Every temporary and backup name starts so; see the header for the forms.
constexpr char OwnPrefix[] = ".vellumnote-";
constexpr char BackupSuffix[] = ".bak";
constexpr char AccessAcl[] = "system.posix_acl_access";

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

bool syncFolder(const QByteArray &folder)
{
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return false;
    ::fsync(dirFd);
    ::close(dirFd);
    return true;
}

// Puts a fully written temporary file in place of `target`: flushes it to the
// disk (a file system without fsync, EINVAL, still gets the data by the
// rename), closes it and renames it over the target, then makes the rename
// itself durable. Returns 0, or the system's error code after removing the
// temporary file.
int putInPlace(int fd, const QByteArray &temporary, const QByteArray &target)
{
    int code = 0;
    if (::fsync(fd) != 0 && errno != EINVAL)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporary.constData(), target.constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.constData());
        return code;
    }
    syncFolder(folderOf(target));
    return 0;
}

bool isDead(long pid)
{
    return pid > 0 && pid != long(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH;
}

struct OwnName
{
    bool matches = false;
    long pid = 0;
    bool backup = false;
    QByteArray inode; // backups only
};

// ".vellumnote-<pid>-XXXXXX" or ".vellumnote-<pid>-<inode>.bak".
OwnName parseOwnName(const QByteArray &name)
{
    OwnName own;
    if (!name.startsWith(OwnPrefix))
        return own;
    const qsizetype start = qsizetype(sizeof OwnPrefix - 1);
    const qsizetype dash = name.indexOf('-', start);
    if (dash < 0)
        return own;
    bool isNumber = false;
    own.pid = name.mid(start, dash - start).toLong(&isNumber);
    if (!isNumber || own.pid <= 0)
        return own;
    const QByteArray rest = name.mid(dash + 1);
    if (rest.endsWith(BackupSuffix)) {
        own.inode = rest.chopped(qsizetype(sizeof BackupSuffix - 1));
        bool isInode = false;
        own.inode.toULongLong(&isInode);
        own.matches = isInode;
        own.backup = true;
    } else {
        own.matches = rest.size() == 6;
    }
    return own;
}

// What saves that died left in the folder (killed half-way, or the machine
// went down): nothing else would ever remove it. Temporary files go at once,
// the old file being whole beside them. A backup of the file being saved
// (`inode`, when not 0) goes too: the save that calls this has just put
// complete new contents in place. A save still running in another process
// keeps its files. Temporary files of older versions of the program, named
// after the file they belonged to, are recognised as well.
void removeDeadLeftovers(const QByteArray &folder, const QByteArray &name, ino_t inode)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray olderPrefix = "." + name + OwnPrefix;
    const QByteArray ownInode = QByteArray::number(qulonglong(inode));
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        const OwnName own = parseOwnName(entryName);
        bool remove = false;
        if (own.matches)
            remove = (!own.backup || (inode != 0 && own.inode == ownInode)) && isDead(own.pid);
        else if (entryName.startsWith(olderPrefix)) {
            const qsizetype dash = entryName.indexOf('-', olderPrefix.size());
            bool isNumber = false;
            const long pid =
                entryName.mid(olderPrefix.size(), dash - olderPrefix.size()).toLong(&isNumber);
            remove = isNumber && dash > 0 && isDead(pid);
        }
        if (remove)
            ::unlinkat(::dirfd(dir), entryName.constData(), 0);
    }
    ::closedir(dir);
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

QByteArray temporaryTemplate(const QByteArray &folder)
{
    return folder + "/" + OwnPrefix + QByteArray::number(::getpid()) + "-XXXXXX";
}

QList<QByteArray> splitNames(const QByteArray &list)
{
    QList<QByteArray> names;
    for (const QByteArray &name : list.split('\0')) {
        if (!name.isEmpty())
            names.append(name);
    }
    return names;
}

// The names of the extended attributes of a file, by path or by descriptor.
// Nothing on a file system without them.
bool attributeNames(const QByteArray &path, int fd, QList<QByteArray> &names)
{
    for (int attempt = 0; attempt < 4; ++attempt) {
        const ssize_t size =
            fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.constData(), nullptr, 0);
        if (size < 0)
            return errno == ENOTSUP;
        if (size == 0)
            return true;
        QByteArray list(size, '\0');
        const ssize_t got = fd >= 0
                                ? ::flistxattr(fd, list.data(), size_t(list.size()))
                                : ::listxattr(path.constData(), list.data(), size_t(list.size()));
        if (got >= 0) {
            list.truncate(got);
            names = splitNames(list);
            return true;
        }
        if (errno != ERANGE) // the list grew meanwhile: ask again
            return false;
    }
    return false;
}

// Makes the extended attributes of the new file those of the old one, the
// access ACL among them (unless the caller chose the mode: a file made the
// user's alone must not get other users' rights back through its ACL). False
// when one of them cannot be copied, so the old file must be written in place
// to keep it.
bool copyAttributes(const QByteArray &from, int to, bool keepAcl)
{
    QList<QByteArray> oldNames;
    QList<QByteArray> newNames;
    if (!attributeNames(from, -1, oldNames) || !attributeNames(QByteArray(), to, newNames))
        return false;
    // The folder's default ACL may have given the new file an ACL the old one
    // never had.
    for (const QByteArray &name : std::as_const(newNames)) {
        if (!oldNames.contains(name) && ::fremovexattr(to, name.constData()) != 0)
            return false;
    }
    for (const QByteArray &name : std::as_const(oldNames)) {
        if (!keepAcl && name == AccessAcl)
            continue;
        const ssize_t size = ::getxattr(from.constData(), name.constData(), nullptr, 0);
        if (size < 0)
            return false;
        QByteArray value(size, '\0');
        const ssize_t got =
            ::getxattr(from.constData(), name.constData(), value.data(), size_t(value.size()));
        if (got < 0)
            return false;
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(got), 0) != 0)
            return false;
    }
    return true;
}

bool copyContents(int from, int to, off_t *copied)
{
    static constexpr size_t ChunkSize = 1 << 20;
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(from, chunk.data(), ChunkSize, at);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        if (!writeAll(to, std::string_view(chunk.constData(), size_t(got))))
            return false;
        at += got;
    }
    *copied = at;
    return true;
}

bool writeAllAt(int fd, std::string_view bytes, off_t at)
{
    const char *data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::pwrite(fd, data, left, at);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        at += written;
        left -= size_t(written);
    }
    return true;
}

// Puts the backup's contents back into the file written in place; best
// effort, the backup stays either way.
void restoreFromBackup(int fd, const QByteArray &backup, off_t size)
{
    const int from = ::open(backup.constData(), O_RDONLY | O_CLOEXEC);
    if (from < 0)
        return;
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    off_t at = 0;
    while (at < size) {
        const ssize_t got = ::pread(from, chunk.data(), size_t(chunk.size()), at);
        if (got <= 0 || !writeAllAt(fd, std::string_view(chunk.constData(), size_t(got)), at))
            break;
        at += got;
    }
    if (at == size && ::ftruncate(fd, size) == 0)
        ::fsync(fd);
    ::close(from);
}

// The save for a file that the rename would change: its old contents go to a
// complete, flushed backup first, then the new ones over the old in the file
// itself, which keeps its inode and so its owner, group, mode, attributes and
// other hard links.
bool writeInPlace(const QByteArray &target, const QByteArray &folder, const struct stat &old,
                  std::initializer_list<std::string_view> parts, int mode, QString *error,
                  QString *keptBackup)
{
    const int fd = ::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail(error, errno);
    if (mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0) {
        const int code = errno;
        ::close(fd);
        return fail(error, code);
    }

    // The backup is written under a temporary name and renamed once it is
    // whole, so a backup name always stands for the complete old contents.
    QByteArray temporary = temporaryTemplate(folder);
    const int backupFd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (backupFd < 0) {
        const int code = errno;
        ::close(fd);
        return fail(error, code);
    }
    const QByteArray backup = folder + "/" + OwnPrefix + QByteArray::number(::getpid()) + "-" +
                              QByteArray::number(qulonglong(old.st_ino)) + BackupSuffix;
    off_t oldSize = 0;
    int code = 0;
    // The backup is the user's alone: the old contents may be private.
    if (::fchmod(backupFd, 0600) != 0 || !copyContents(fd, backupFd, &oldSize) ||
        ::fsync(backupFd) != 0)
        code = errno;
    if (::close(backupFd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::rename(temporary.constData(), backup.constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.constData());
        ::close(fd);
        return fail(error, code);
    }
    syncFolder(folder);

    off_t at = 0;
    for (std::string_view part : parts) {
        if (!writeAllAt(fd, part, at)) {
            code = errno;
            break;
        }
        at += off_t(part.size());
    }
    if (code == 0 && ::ftruncate(fd, at) != 0)
        code = errno;
    if (code == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        code = errno;
    if (code != 0)
        restoreFromBackup(fd, backup, oldSize);
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0) {
        if (keptBackup)
            *keptBackup = pathFromNative(backup);
        return fail(error, code);
    }
    ::unlink(backup.constData());
    syncFolder(folder);
    return true;
}

} // namespace

QString resolveLinks(const QString &path)
{
    QByteArray current = nativePath(path);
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
    return pathFromNative(current);
}

bool isOwnLeftoverName(const QString &name)
{
    return parseOwnName(nativePath(name)).matches;
}

bool write(const QString &path, std::initializer_list<std::string_view> parts, QString *error,
           int mode, QString *keptBackup)
{
    if (keptBackup)
        keptBackup->clear();
    const QByteArray target = nativePath(resolveLinks(path));
    const QByteArray folder = folderOf(target);
    const QByteArray name = target.mid(target.lastIndexOf('/') + 1);

    struct stat old;
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return fail(error, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
    // The rename needs only the folder's permission; a file the user may not
    // write (read-only, or someone else's) must stay as it is all the same.
    if (existed && ::access(target.constData(), W_OK) != 0)
        return fail(error, errno);

    mode_t newMode = 0666 & ~currentUmask();
    if (mode >= 0)
        newMode = mode_t(mode);
    else if (existed)
        newMode = old.st_mode & 07777;

    const auto finished = [&](bool ok) {
        if (ok)
            removeDeadLeftovers(folder, name, existed ? old.st_ino : 0);
        return ok;
    };

    // Another hard link would keep the old contents after a rename.
    if (existed && old.st_nlink > 1)
        return finished(writeInPlace(target, folder, old, parts, mode, error, keptBackup));

    removeDeadLeftovers(folder, name, 0);
    QByteArray temporary = temporaryTemplate(folder);
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(error, errno);
    const auto dropTemporary = [&] {
        ::close(fd);
        ::unlink(temporary.constData());
    };

    if (existed) {
        struct stat created;
        // Only root, or an owner giving the file one of their own groups, may
        // set them; anyone else keeps them by writing the old file in place.
        if (::fstat(fd, &created) != 0 ||
            ((created.st_uid != old.st_uid || created.st_gid != old.st_gid) &&
             ::fchown(fd, old.st_uid, old.st_gid) != 0)) {
            dropTemporary();
            return finished(writeInPlace(target, folder, old, parts, mode, error, keptBackup));
        }
    }
    // After the owner: a change of owner clears the set-user-id bits.
    if (::fchmod(fd, newMode) != 0) {
        const int code = errno;
        dropTemporary();
        return fail(error, code);
    }
    if (existed && !copyAttributes(target, fd, mode < 0)) {
        dropTemporary();
        return finished(writeInPlace(target, folder, old, parts, mode, error, keptBackup));
    }

    for (std::string_view part : parts) {
        if (!writeAll(fd, part)) {
            const int code = errno;
            dropTemporary();
            return fail(error, code);
        }
    }
    if (const int code = putInPlace(fd, temporary, target); code != 0)
        return fail(error, code);
    return finished(true);
}

Replacement::Replacement(const QString &path, int mode) : m_target(nativePath(path))
{
    const QByteArray folder = folderOf(m_target);
    removeDeadLeftovers(folder, m_target.mid(m_target.lastIndexOf('/') + 1), 0);
    m_temporary = temporaryTemplate(folder);
    m_fd = ::mkostemp(m_temporary.data(), O_CLOEXEC);
    if (m_fd < 0) {
        m_error = errno;
        m_temporary.clear();
        return;
    }
    if (::fchmod(m_fd, mode_t(mode)) != 0)
        fail(errno);
}

Replacement::~Replacement()
{
    fail(ECANCELED);
}

void Replacement::fail(int code)
{
    if (m_error == 0)
        m_error = code;
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_temporary.isEmpty()) {
        ::unlink(m_temporary.constData());
        m_temporary.clear();
    }
}

bool Replacement::append(std::string_view bytes)
{
    if (m_fd < 0)
        return false;
    if (!writeAll(m_fd, bytes)) {
        fail(errno);
        return false;
    }
    return true;
}

bool Replacement::commit()
{
    if (m_fd < 0)
        return false;
    const int code = putInPlace(m_fd, m_temporary, m_target);
    // Either way the descriptor is closed and the temporary file gone.
    m_fd = -1;
    m_temporary.clear();
    if (code != 0) {
        fail(code);
        return false;
    }
    return true;
}

QString Replacement::error() const
{
    return m_error == 0 ? QString() : QString::fromLocal8Bit(std::strerror(m_error));
}

} // namespace AtomicFile
