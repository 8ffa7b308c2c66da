#include "AtomicFile.h"

#include "NativePath.h"
#include <QByteArray>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <memory>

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
// Backups kept in the recovery folder, and the notes of in-place saves.
constexpr char SavePrefix[] = "save-";
constexpr char KeptSuffix[] = ".old";
constexpr char NoteSuffix[] = ".note";
constexpr char NoteMagic[] = "Vellumnote in-place save 1\n";
constexpr char AccessAcl[] = "system.posix_acl_access";
// How much of the new contents goes to the file in one write in place.
constexpr size_t PieceSize = 1 << 20;

QByteArray g_recoveryFolder;
StepHook g_stepHook = nullptr;

void reached(InPlaceStep step)
{
    if (g_stepHook)
        g_stepHook(step);
}

// What a file system without modes, owners or extended attributes answers
// when asked to set one: the save goes on without it.
bool isUnsupported(int code)
{
    return code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP || code == EPERM;
}

// The same for extended attributes, where "not permitted" is a real answer
// (a trusted or security attribute the saver may not set): such a file is
// written in place to keep it.
bool isMissingFeature(int code)
{
    return code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP;
}

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    if (slash == 0)
        return QByteArrayLiteral("/");
    return path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.mid(path.lastIndexOf('/') + 1);
}

// A folder to reach files in by name. One the user may enter and write but
// not list (mode 0300) is opened as a path alone: its files can still be
// made, renamed and removed, only its listing and its sync are missed.
int openFolder(const QByteArray &path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0 || errno != EACCES)
        return fd;
    return ::open(path.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// A folder opened once: the files in it are reached by name through it, so
// how long its own path is never matters.
class Folder
{
public:
    explicit Folder(const QByteArray &path) : m_path(path), m_fd(openFolder(path)) {}
    ~Folder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Folder(const Folder &) = delete;
    Folder &operator=(const Folder &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const QByteArray &path() const { return m_path; }
    QByteArray pathOf(const QByteArray &name) const
    {
        return m_path == "/" ? "/" + name : m_path + '/' + name;
    }
    void sync() const
    {
        if (m_fd >= 0)
            ::fsync(m_fd);
    }

private:
    QByteArray m_path;
    int m_fd;
};

// Opens or removes a file through its folder, so that a backup beside a file
// whose path is as long as a path may be is reached all the same.
int openByFolder(const QByteArray &path, int flags, mode_t mode = 0)
{
    const Folder folder(folderOf(path));
    if (!folder.isOpen())
        return -1;
    return ::openat(folder.fd(), nameOf(path).constData(), flags | O_CLOEXEC, mode);
}

void removeByFolder(const QByteArray &path)
{
    const Folder folder(folderOf(path));
    if (folder.isOpen() && ::unlinkat(folder.fd(), nameOf(path).constData(), 0) == 0)
        folder.sync();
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

// A new, empty file of the form ".vellumnote-<pid>-XXXXXX" in the folder,
// readable and writable by the user alone; -1 with errno set when none can be
// made.
int createTemporary(int dirFd, QByteArray *name)
{
    static constexpr char Letters[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        QByteArray candidate = OwnPrefix + QByteArray::number(::getpid()) + '-';
        for (int letter = 0; letter < 6; ++letter)
            candidate += Letters[QRandomGenerator::global()->bounded(int(sizeof Letters - 1))];
        const int fd =
            ::openat(dirFd, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            *name = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

// Puts a fully written temporary file in place of `target` in the same
// folder: flushes it to the disk (a file system without fsync, EINVAL, still
// gets the data by the rename), closes it and renames it over the target,
// then makes the rename itself durable. Returns 0, or the system's error code
// after removing the temporary file.
int putInPlace(int fd, int dirFd, const QByteArray &temporary, const QByteArray &target)
{
    int code = 0;
    if (::fsync(fd) != 0 && errno != EINVAL)
        code = errno;
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code == 0 && ::renameat(dirFd, temporary.constData(), dirFd, target.constData()) != 0)
        code = errno;
    if (code != 0) {
        ::unlinkat(dirFd, temporary.constData(), 0);
        return code;
    }
    ::fsync(dirFd);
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

// Whether two open files hold the same bytes.
bool sameContents(int first, int second)
{
    struct stat a;
    struct stat b;
    if (::fstat(first, &a) != 0 || ::fstat(second, &b) != 0 || a.st_size != b.st_size)
        return false;
    QByteArray left(PieceSize, Qt::Uninitialized);
    QByteArray right(PieceSize, Qt::Uninitialized);
    for (off_t at = 0; at < a.st_size;) {
        const ssize_t got = ::pread(first, left.data(), PieceSize, at);
        if (got <= 0 || ::pread(second, right.data(), size_t(got), at) != got ||
            std::memcmp(left.constData(), right.constData(), size_t(got)) != 0)
            return false;
        at += got;
    }
    return true;
}

bool sameContents(int dirFd, const QByteArray &first, const QByteArray &second)
{
    const int a = ::openat(dirFd, first.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    const int b = ::openat(dirFd, second.constData(), O_RDONLY | O_CLOEXEC);
    const bool same = a >= 0 && b >= 0 && sameContents(a, b);
    if (a >= 0)
        ::close(a);
    if (b >= 0)
        ::close(b);
    return same;
}

// What saves that died left in the folder (killed half-way, or the machine
// went down): nothing else would ever remove it. Temporary files go at once,
// the old file being whole beside them. A backup of the file about to be
// saved (`inode`, when not 0) goes only when it holds what the file holds:
// one that differs is the only copy of what the file held before a save that
// was cut short, and stays until the user is asked (interruptedSaves()). A
// save still running in another process keeps its files. Temporary files of
// older versions of the program, named after the file they belonged to, are
// recognised as well.
void removeDeadLeftovers(int dirFd, const QByteArray &name, ino_t inode)
{
    const int listFd = ::dup(dirFd);
    if (listFd < 0)
        return;
    DIR *dir = ::fdopendir(listFd);
    if (!dir) {
        ::close(listFd);
        return;
    }
    const QByteArray olderPrefix = "." + name + OwnPrefix;
    const QByteArray ownInode = QByteArray::number(qulonglong(inode));
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray entryName(entry->d_name);
        const OwnName own = parseOwnName(entryName);
        bool remove = false;
        if (own.matches) {
            remove = (!own.backup || (inode != 0 && own.inode == ownInode)) && isDead(own.pid);
            if (remove && own.backup)
                remove = sameContents(dirFd, name, entryName);
        } else if (entryName.startsWith(olderPrefix)) {
            const qsizetype dash = entryName.indexOf('-', olderPrefix.size());
            bool isNumber = false;
            const long pid =
                entryName.mid(olderPrefix.size(), dash - olderPrefix.size()).toLong(&isNumber);
            remove = isNumber && dash > 0 && isDead(pid);
        }
        if (remove)
            ::unlinkat(dirFd, entryName.constData(), 0);
    }
    ::closedir(dir);
}

mode_t currentUmask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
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
            return isMissingFeature(errno);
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
// to keep it; one the new file's file system takes none of is skipped.
bool copyAttributes(const QByteArray &from, int to, bool keepAcl)
{
    QList<QByteArray> oldNames;
    QList<QByteArray> newNames;
    if (!attributeNames(from, -1, oldNames) || !attributeNames(QByteArray(), to, newNames))
        return false;
    // The folder's default ACL may have given the new file an ACL the old one
    // never had.
    for (const QByteArray &name : std::as_const(newNames)) {
        if (!oldNames.contains(name) && ::fremovexattr(to, name.constData()) != 0 &&
            !isMissingFeature(errno))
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
        if (::fsetxattr(to, name.constData(), value.constData(), size_t(got), 0) != 0 &&
            !isMissingFeature(errno))
            return false;
    }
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

// Copies the whole of one open file into another from its start; the size
// copied in `copied`.
bool copyContents(int from, int to, off_t *copied)
{
    QByteArray chunk(PieceSize, Qt::Uninitialized);
    off_t at = 0;
    for (;;) {
        const ssize_t got = ::pread(from, chunk.data(), PieceSize, at);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (got == 0)
            break;
        if (!writeAllAt(to, std::string_view(chunk.constData(), size_t(got)), at))
            return false;
        at += got;
    }
    *copied = at;
    return true;
}

// Puts the backup's contents back into the file written in place; best
// effort, the backup stays either way.
void restoreFromBackup(int fd, const QByteArray &backup)
{
    const int from = openByFolder(backup, O_RDONLY);
    if (from < 0)
        return;
    off_t size = 0;
    if (copyContents(from, fd, &size) && ::ftruncate(fd, size) == 0)
        ::fsync(fd);
    ::close(from);
}

// The note of an in-place save in the recovery folder: the file and its
// backup, so that the next start can name both.
QByteArray noteText(const QByteArray &file, const QByteArray &backup)
{
    return NoteMagic + file.toPercentEncoding() + '\n' + backup.toPercentEncoding() + '\n';
}

bool parseNote(const QByteArray &text, QByteArray *file, QByteArray *backup)
{
    if (!text.startsWith(NoteMagic) || !text.endsWith('\n'))
        return false;
    const QList<QByteArray> lines =
        text.mid(qsizetype(sizeof NoteMagic - 1)).chopped(1).split('\n');
    if (lines.size() != 2 || lines.at(0).isEmpty() || lines.at(1).isEmpty())
        return false;
    *file = QByteArray::fromPercentEncoding(lines.at(0));
    *backup = QByteArray::fromPercentEncoding(lines.at(1));
    return file->startsWith('/') && backup->startsWith('/');
}

// Writes a small file of the program's own whole under `name`; false with
// errno set when it cannot.
bool writeWhole(const Folder &folder, const QByteArray &name, const QByteArray &bytes)
{
    QByteArray temporary;
    const int fd = createTemporary(folder.fd(), &temporary);
    if (fd < 0)
        return false;
    if (!writeAll(fd, std::string_view(bytes.constData(), size_t(bytes.size())))) {
        const int code = errno;
        ::close(fd);
        ::unlinkat(folder.fd(), temporary.constData(), 0);
        errno = code;
        return false;
    }
    if (const int code = putInPlace(fd, folder.fd(), temporary, name); code != 0) {
        errno = code;
        return false;
    }
    return true;
}

// The save for a file that the rename would change, or whose folder takes no
// new file. Its old contents go to a complete, flushed backup first, beside
// it or else in the recovery folder, and are noted there; then the new ones
// go over the old in the file itself, which keeps its inode and so its owner,
// group, mode, attributes and other hard links. The backup and the note go
// once the new contents are on the disk.
bool writeInPlace(const QByteArray &target, const Folder &folder, const struct stat &old,
                  std::initializer_list<std::string_view> parts, int mode, QString *error,
                  QString *keptBackup)
{
    const int fd = ::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return fail(error, errno);
    if (mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0 && !isUnsupported(errno)) {
        const int code = errno;
        ::close(fd);
        return fail(error, code);
    }
    const auto giveUp = [&](int code) {
        ::close(fd);
        return fail(error, code);
    };

    // The backup is written under a temporary name and renamed once it is
    // whole, so a backup name always stands for the complete old contents.
    // Beside the file where its folder takes one; else in the recovery folder,
    // which is the user's alone.
    const QByteArray pid = QByteArray::number(::getpid());
    const QByteArray inode = QByteArray::number(qulonglong(old.st_ino));
    std::unique_ptr<Folder> recovery;
    if (!g_recoveryFolder.isEmpty())
        recovery = std::make_unique<Folder>(g_recoveryFolder);
    const QByteArray savedAs =
        SavePrefix + pid + '-' + QByteArray::number(qulonglong(old.st_dev)) + '-' + inode;
    const Folder *backupFolder = &folder;
    QByteArray backupName = OwnPrefix + pid + '-' + inode + BackupSuffix;
    QByteArray temporary;
    int backupFd = createTemporary(folder.fd(), &temporary);
    if (backupFd < 0) {
        const int code = errno;
        if ((code != EACCES && code != EPERM) || !recovery || !recovery->isOpen())
            return giveUp(code);
        backupFolder = recovery.get();
        backupName = savedAs + KeptSuffix;
        backupFd = createTemporary(recovery->fd(), &temporary);
        if (backupFd < 0)
            return giveUp(errno);
    }
    const QByteArray backup = backupFolder->pathOf(backupName);
    const auto dropBackup = [&](int code) {
        ::close(backupFd);
        ::unlinkat(backupFolder->fd(), temporary.constData(), 0);
        return giveUp(code);
    };

    // The note comes first: a save killed from here on is found at the next
    // start. Without it a backup beside the file is still found when the file
    // is opened; one in the recovery folder would not be, so the save stops.
    QByteArray note;
    if (recovery && recovery->isOpen()) {
        if (writeWhole(*recovery, savedAs + NoteSuffix, noteText(target, backup)))
            note = savedAs + NoteSuffix;
        else if (backupFolder == recovery.get())
            return dropBackup(errno);
    }
    const auto dropNote = [&] {
        if (!note.isEmpty() && ::unlinkat(recovery->fd(), note.constData(), 0) == 0)
            recovery->sync();
    };
    reached(InPlaceStep::Noted);

    off_t oldSize = 0;
    int code = 0;
    if (!copyContents(fd, backupFd, &oldSize))
        code = errno;
    if (code == 0 &&
        (code = putInPlace(backupFd, backupFolder->fd(), temporary, backupName)) != 0) {
        ::close(fd);
        dropNote();
        return fail(error, code);
    }
    if (code != 0) {
        dropNote();
        return dropBackup(code);
    }
    reached(InPlaceStep::BackupMade);

    // The whole new text is at hand before the first byte of the file is
    // overwritten.
    off_t at = 0;
    for (std::string_view part : parts) {
        while (code == 0 && !part.empty()) {
            const std::string_view piece = part.substr(0, PieceSize);
            if (!writeAllAt(fd, piece, at)) {
                code = errno;
                break;
            }
            at += off_t(piece.size());
            part.remove_prefix(piece.size());
            reached(InPlaceStep::PartWritten);
        }
    }
    if (code == 0 && ::ftruncate(fd, at) != 0)
        code = errno;
    if (code == 0)
        reached(InPlaceStep::Written);
    if (code == 0 && ::fsync(fd) != 0 && errno != EINVAL)
        code = errno;
    if (code != 0)
        restoreFromBackup(fd, backup);
    if (::close(fd) != 0 && code == 0)
        code = errno;
    if (code != 0) {
        // The note stays with the backup: the next start finds the file
        // whole again and drops both, or offers the old contents back.
        if (keptBackup)
            *keptBackup = pathFromNative(backup);
        return fail(error, code);
    }
    reached(InPlaceStep::Synced);
    ::unlinkat(backupFolder->fd(), backupName.constData(), 0);
    backupFolder->sync();
    reached(InPlaceStep::BackupRemoved);
    dropNote();
    return true;
}

// After a save that put the new contents in place: the backup and the note
// an earlier save of the same file by this process kept when it failed are
// out of date, the user having saved since.
void forgetEarlierBackups(const Folder &folder, const struct stat &old)
{
    const QByteArray pid = QByteArray::number(::getpid());
    const QByteArray inode = QByteArray::number(qulonglong(old.st_ino));
    if (::unlinkat(folder.fd(), (OwnPrefix + pid + '-' + inode + BackupSuffix).constData(), 0) == 0)
        folder.sync();
    if (g_recoveryFolder.isEmpty())
        return;
    const Folder recovery(g_recoveryFolder);
    const QByteArray savedAs =
        SavePrefix + pid + '-' + QByteArray::number(qulonglong(old.st_dev)) + '-' + inode;
    if (!recovery.isOpen())
        return;
    const int kept = ::unlinkat(recovery.fd(), (savedAs + KeptSuffix).constData(), 0);
    const int noted = ::unlinkat(recovery.fd(), (savedAs + NoteSuffix).constData(), 0);
    if (kept == 0 || noted == 0)
        recovery.sync();
}

// The in-place saves of processes that no longer run, noted in the recovery
// folder; with `wanted`, only those of that file.
QList<KeptContents> notedSaves(const QByteArray &wanted)
{
    QList<KeptContents> noted;
    if (g_recoveryFolder.isEmpty())
        return noted;
    const Folder folder(g_recoveryFolder);
    DIR *dir = folder.isOpen() ? ::fdopendir(::dup(folder.fd())) : nullptr;
    if (!dir)
        return noted;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (!name.startsWith(SavePrefix) || !name.endsWith(NoteSuffix))
            continue;
        const qsizetype start = qsizetype(sizeof SavePrefix - 1);
        bool isNumber = false;
        const long pid = name.mid(start, name.indexOf('-', start) - start).toLong(&isNumber);
        if (!isNumber || !isDead(pid))
            continue;
        const int fd = ::openat(folder.fd(), name.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        QByteArray text(64 * 1024, Qt::Uninitialized);
        const ssize_t got = ::read(fd, text.data(), size_t(text.size()));
        ::close(fd);
        QByteArray file;
        QByteArray backup;
        if (got <= 0 || !parseNote(text.left(got), &file, &backup))
            continue;
        if (!wanted.isEmpty() && file != wanted)
            continue;
        noted.append(KeptContents{pathFromNative(file), pathFromNative(backup),
                                  pathFromNative(folder.pathOf(name))});
    }
    ::closedir(dir);
    return noted;
}

// Backups beside the file left by saves of processes that no longer run.
QList<KeptContents> backupsBeside(const QByteArray &file)
{
    QList<KeptContents> found;
    struct stat info;
    if (::stat(file.constData(), &info) != 0)
        return found;
    const Folder folder(folderOf(file));
    DIR *dir = folder.isOpen() ? ::fdopendir(::dup(folder.fd())) : nullptr;
    if (!dir)
        return found;
    const QByteArray inode = QByteArray::number(qulonglong(info.st_ino));
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        const OwnName own = parseOwnName(name);
        if (own.matches && own.backup && own.inode == inode && isDead(own.pid))
            found.append(
                KeptContents{pathFromNative(file), pathFromNative(folder.pathOf(name)), QString()});
    }
    ::closedir(dir);
    return found;
}

} // namespace

void setRecoveryFolder(const QString &folder)
{
    g_recoveryFolder = nativePath(folder);
}

QString recoveryFolder()
{
    return pathFromNative(g_recoveryFolder);
}

void setStepHook(StepHook hook)
{
    g_stepHook = hook;
}

QList<KeptContents> interruptedSaves(const QString &file)
{
    const QByteArray wanted = file.isEmpty() ? QByteArray() : nativePath(resolveLinks(file));
    QList<KeptContents> candidates = notedSaves(wanted);
    if (!wanted.isEmpty()) {
        for (const KeptContents &beside : backupsBeside(wanted)) {
            const bool noted =
                std::any_of(candidates.cbegin(), candidates.cend(),
                            [&](const KeptContents &kept) { return kept.backup == beside.backup; });
            if (!noted)
                candidates.append(beside);
        }
    }
    QList<KeptContents> found;
    for (const KeptContents &kept : std::as_const(candidates)) {
        const int backupFd = openByFolder(nativePath(kept.backup), O_RDONLY);
        if (backupFd < 0) {
            // The save ended after removing its backup, or was killed before
            // it had one: the note alone is left.
            if (errno == ENOENT && !kept.note.isEmpty())
                removeByFolder(nativePath(kept.note));
            continue;
        }
        const int fileFd = ::open(nativePath(kept.file).constData(), O_RDONLY | O_CLOEXEC);
        const bool same = fileFd >= 0 && sameContents(fileFd, backupFd);
        if (fileFd >= 0)
            ::close(fileFd);
        ::close(backupFd);
        if (same)
            discard(kept);
        else
            found.append(kept);
    }
    return found;
}

bool restore(const KeptContents &kept, QString *error)
{
    const int from = openByFolder(nativePath(kept.backup), O_RDONLY);
    if (from < 0)
        return fail(error, errno);
    // Into the file itself, which keeps its inode; a file removed since is
    // made anew.
    const int to = ::open(nativePath(kept.file).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (to < 0) {
        const int code = errno;
        ::close(from);
        return fail(error, code);
    }
    off_t size = 0;
    int code = 0;
    if (!copyContents(from, to, &size) || ::ftruncate(to, size) != 0 ||
        (::fsync(to) != 0 && errno != EINVAL))
        code = errno;
    ::close(from);
    if (::close(to) != 0 && code == 0)
        code = errno;
    if (code != 0)
        return fail(error, code);
    discard(kept);
    return true;
}

void discard(const KeptContents &kept)
{
    removeByFolder(nativePath(kept.backup));
    if (!kept.note.isEmpty())
        removeByFolder(nativePath(kept.note));
}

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
    const QByteArray name = nameOf(target);

    struct stat old;
    const bool existed = ::stat(target.constData(), &old) == 0;
    if (existed && !S_ISREG(old.st_mode))
        return fail(error, S_ISDIR(old.st_mode) ? EISDIR : EINVAL);
    // The rename needs only the folder's permission; a file the user may not
    // write (read-only, or someone else's) must stay as it is all the same.
    if (existed && ::access(target.constData(), W_OK) != 0)
        return fail(error, errno);
    const Folder folder(folderOf(target));
    if (!folder.isOpen())
        return fail(error, errno);

    mode_t newMode = 0666 & ~currentUmask();
    if (mode >= 0)
        newMode = mode_t(mode);
    else if (existed)
        newMode = old.st_mode & 07777;

    removeDeadLeftovers(folder.fd(), name, existed ? old.st_ino : 0);
    const auto inPlace = [&] {
        return writeInPlace(target, folder, old, parts, mode, error, keptBackup);
    };
    const auto finished = [&](bool ok) {
        if (ok && existed)
            forgetEarlierBackups(folder, old);
        return ok;
    };
    // Another hard link would keep the old contents after a rename.
    if (existed && old.st_nlink > 1)
        return finished(inPlace());

    QByteArray temporary;
    const int fd = createTemporary(folder.fd(), &temporary);
    if (fd < 0) {
        // A file the user may write in a folder they may not: as the file
        // itself is theirs to write, it is written in place.
        const int code = errno;
        if (existed && (code == EACCES || code == EPERM))
            return finished(inPlace());
        return fail(error, code);
    }
    const auto dropTemporary = [&] {
        ::close(fd);
        ::unlinkat(folder.fd(), temporary.constData(), 0);
    };

    if (existed) {
        struct stat created;
        // Only root, or an owner giving the file one of their own groups, may
        // set them; anyone else keeps them by writing the old file in place.
        if (::fstat(fd, &created) != 0 ||
            ((created.st_uid != old.st_uid || created.st_gid != old.st_gid) &&
             ::fchown(fd, old.st_uid, old.st_gid) != 0)) {
            dropTemporary();
            return finished(inPlace());
        }
    }
    // After the owner: a change of owner clears the set-user-id bits. A file
    // system without modes keeps the file as its mount gives it.
    if (::fchmod(fd, newMode) != 0 && !isUnsupported(errno)) {
        const int code = errno;
        dropTemporary();
        return fail(error, code);
    }
    if (existed && !copyAttributes(target, fd, mode < 0)) {
        dropTemporary();
        return finished(inPlace());
    }

    for (std::string_view part : parts) {
        if (!writeAll(fd, part)) {
            const int code = errno;
            dropTemporary();
            return fail(error, code);
        }
    }
    if (const int code = putInPlace(fd, folder.fd(), temporary, name); code != 0)
        return fail(error, code);
    return finished(true);
}

Replacement::Replacement(const QString &path, int mode)
{
    const QByteArray target = nativePath(path);
    m_name = nameOf(target);
    m_dirFd = openFolder(folderOf(target));
    if (m_dirFd < 0) {
        m_error = errno;
        return;
    }
    removeDeadLeftovers(m_dirFd, m_name, 0);
    m_fd = createTemporary(m_dirFd, &m_temporary);
    if (m_fd < 0) {
        m_error = errno;
        m_temporary.clear();
        return;
    }
    if (::fchmod(m_fd, mode_t(mode)) != 0 && !isUnsupported(errno))
        fail(errno);
}

Replacement::~Replacement()
{
    fail(ECANCELED);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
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
        ::unlinkat(m_dirFd, m_temporary.constData(), 0);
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
    const int code = putInPlace(m_fd, m_dirFd, m_temporary, m_name);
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
