/*
 * Checks that saving over a file leaves its contents, owner, mode, links and attributes as
 * expected, on real files and mostly as root. The first test builds one situation per row in a
 * forked child, because mounting a disk, changing user and setting the recovery folder cannot be
 * undone or must not reach the test process; the child sends an `Outcome` back through a pipe, and
 * the parent turns it into a skip, a failure or a pass. The second test runs a separate program
 * with one system call made to fail by a preloaded library. The last one tests the matching of
 * leftover names alone.
 */
#include "DiskFaults.h"
#include "ForkedChild.h"
#include "document/Document.h"
#include "platform/AtomicFile.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "support/TestSupport.h"

#include <QDataStream>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

// A new value needs more than a row: the set-up and the checking switch in `saveInChild` both
// handle it, `failing` there must include it if the save is to be refused, and the root check in
// `saveKeepsWhatTheFileWas` must exempt it if it works for an ordinary user.
enum class Case {
    GroupWritableOfAnotherOwner,
    AnotherOwnerSavedByRoot,
    HardLink,
    Acl,
    AclSavedByOwner,
    ExtendedAttribute,
    SymbolicLink,
    LongName,
    ReadOnlyFile,
    FullDisk,
    FullDiskInPlace,
    OwnFileInRootsFolder,
    GroupWritableInRootsFolder,
    LinkToOtherUsersFile,
    NoRoomForABackup,
    LongPath,
    UnlistableFolder,
};

// The chown, setgid and setuid calls use these numbers, while the ACL case names nobody and users
// to setfacl, which looks the names up on the machine.
constexpr uid_t Nobody = 65534;
constexpr gid_t NoGroup = 65534;
constexpr gid_t Users = 100;
// Linux exposes a file's access ACL as this extended attribute, so the ACL can be compared before
// and after as raw bytes without an ACL library.
constexpr char AccessAcl[] = "system.posix_acl_access";
// The `user.` namespace is the one an ordinary owner may write, so the saver can copy this
// attribute without being root.
constexpr char UserAttribute[] = "user.vellumnote.origin";

} // namespace

// The macro specialises a Qt template and has to stand at global scope, which is why the unnamed
// namespace is closed and opened again around it. Test data columns of type `Case` depend on it.
Q_DECLARE_METATYPE(Case)

namespace {

// What the forked saver found: why the case could not be set up, or the
// problems it saw (none: the case holds).
struct Outcome
{
    // Looked at before `problems`: when it is not empty the case was never really tried, so the
    // test is skipped whatever else was noted.
    QString skipped;
    QStringList problems;
};

// Describes errno as the last failing call left it, so call it before anything else that may set
// errno. In the `||` chains below the first failure ends the chain, so the text belongs to that
// call.
QString reason()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Asks for the size first and then for the value. An attribute that is missing, unreadable or
// empty gives an empty array in each case, so callers that need the attribute must check for that
// themselves.
QByteArray attribute(const QString &path, const char *name)
{
    const QByteArray file = QFile::encodeName(path);
    const ssize_t size = ::getxattr(file.constData(), name, nullptr, 0);
    if (size < 0)
        return QByteArray();
    QByteArray value(size, '\0');
    const ssize_t got = ::getxattr(file.constData(), name, value.data(), size_t(size));
    // The value may have changed between the two calls: a shorter one is cut to what was read, a
    // longer one makes the second call fail and gives an empty array.
    return got < 0 ? QByteArray() : value.left(got);
}

// Uses lstat, so a symbolic link is reported as itself and not as its target; the checks that a
// link is still a link rely on this.
struct stat statOf(const QString &path)
{
    // Zeroed because the result of lstat is not checked: a missing file then gives no random field
    // values.
    struct stat info = {};
    ::lstat(QFile::encodeName(path).constData(), &info);
    return info;
}

// Becomes the ordinary user `nobody`, with `groups` as its groups.
QString becomeNobody(const QList<gid_t> &groups)
{
    // The test's temporary folder is root's alone; the user must reach the
    // files through it.
    if (::chmod(QFile::encodeName(vntest::environment().root()).constData(), 0711) != 0)
        return "the test folder cannot be opened to other users: " + reason();
    // An empty `groups` is passed on as an empty list, which drops the extra groups root had;
    // otherwise the saver could still reach files through them.
    std::vector<gid_t> list(groups.begin(), groups.end());
    // The order matters: setting the groups and the group id needs root's rights, which setuid
    // gives up. As root, setuid changes the real, effective and saved ids together, so there is no
    // way back and this may run only in a forked child.
    if (::setgroups(list.size(), list.data()) != 0 || ::setgid(NoGroup) != 0 ||
        ::setuid(Nobody) != 0)
        return QStringLiteral("root cannot become the user nobody here");
    // An empty string means success. The caller stores the result in `skipped`, where any text
    // skips the case.
    return QString();
}

} // namespace

// Saving a file keeps what it was: its owner, group, mode, ACL and extended
// attributes, its other hard links and the symbolic link it was opened
// through, whatever its name, or says why it cannot and leaves the old
// contents whole. Each case runs in a forked copy of the test that sets the
// file up, becomes the user named in the row where that matters (the test runs
// as root, which may do anything), saves through the editor and looks at the
// result; the copy reports what it found.
class SaveCasesTest : public QObject
{
    Q_OBJECT

    QString reportPath;
    // CRLF line ends and, in the new text, a three-byte UTF-8 character show up any conversion on
    // the way through the editor. The old text is 27 bytes, the new one 31.
    QByteArray oldBytes = "old contents\r\nsecond line\r\n";
    // The full-disk cases replace this with a much larger text, but in the child's copy of the
    // object, so later rows still start from these 31 bytes.
    QByteArray newBytes = "new contents \xE2\x9C\x93\r\nsecond line\r\n";

    // Runs one case in a child and returns what it found. The child's memory is its own after the
    // fork, so the result has to travel as bytes: `skipped` first, then `problems`, written and
    // read in the same order.
    Outcome run(Case which, const QString &folder)
    {
        int channel[2];
        if (::pipe(channel) != 0)
            return Outcome{QStringLiteral("no pipe"), {}};
        const pid_t pid = reliability::startChild([&] {
            ::close(channel[0]);
            // Nothing is written until the case is over, so a child that dies halfway sends no
            // partial report.
            const Outcome outcome = saveInChild(which, folder);
            QByteArray bytes;
            QDataStream out(&bytes, QIODevice::WriteOnly);
            out << outcome.skipped << outcome.problems;
            // A short write ends the child with code 2, and the parent then reports a failed child
            // and does not decode a truncated stream.
            return ::write(channel[1], bytes.constData(), size_t(bytes.size())) == bytes.size() ? 0
                                                                                                : 2;
        });
        ::close(channel[1]);
        QByteArray bytes;
        char chunk[4096];
        // Reads until end of file, which comes only when no process holds the write end, so the
        // parent must have closed its own copy first. Reading comes before waiting because a
        // report larger than the pipe's buffer would otherwise block the child in write while the
        // parent waits for it to end.
        for (ssize_t got; (got = ::read(channel[0], chunk, sizeof chunk)) > 0;)
            bytes.append(chunk, got);
        ::close(channel[0]);
        const reliability::ChildEnd end = reliability::waitChild(pid, 60000);
        Outcome outcome;
        // The bytes are not decoded here: a stream cut off or never sent could come out as an
        // empty `Outcome`, which would count as a pass.
        if (!end.exited || end.exitCode != 0) {
            outcome.problems << QStringLiteral("the forked saver did not end normally");
            return outcome;
        }
        QDataStream in(bytes);
        in >> outcome.skipped >> outcome.problems;
        return outcome;
    }

    // Works in a fixed order: make the file, give it the owner, links or mode of the case, record
    // its state, load and edit it, give up root where the case asks for it, save, and compare. A
    // returned first field means the case could not be set up, a returned second field that the
    // check itself failed.
    Outcome saveInChild(Case which, const QString &folder)
    {
        Outcome outcome;
        QStringList &problems = outcome.problems;
        // Gathers failures and goes on, so one run reports all the properties that were broken and
        // the parent gets them together.
        const auto expect = [&](bool holds, const QString &what) {
            if (!holds)
                problems << what;
        };
        QString name = QStringLiteral("doc.txt");
        // A temporary name made by adding to this one would pass the 255 bytes Linux file systems
        // usually allow, so the save works only with a name that does not grow with the
        // document's.
        if (which == Case::LongName) {
            // 83 CJK characters of three bytes and ".txt": 253 bytes, near the
            // longest name a file may have.
            name = QString(83, QChar(0x6F22)) + ".txt";
        }
        // Where the file lives, and where the saver keeps what cannot be
        // kept beside a file.
        QString home = folder;
        // Beside `folder`, not in it, so that it stays out of the listing of `folder` and outside
        // the small disk mounted there in the full-disk cases.
        const QString recovery = folder + " recovery";
        if (!QDir().mkpath(recovery) || ::chmod(QFile::encodeName(recovery).constData(), 0700) != 0)
            return Outcome{"no recovery folder can be made: " + reason(), {}};
        // With an empty path a file in a folder the user cannot write has no place for a backup,
        // which is the whole difference between `NoRoomForABackup` and `OwnFileInRootsFolder`.
        AtomicFile::setRecoveryFolder(which == Case::NoRoomForABackup ? QString() : recovery);
        if (which == Case::LinkToOtherUsersFile) {
            // The link stays in `folder`, which becomes nobody's, while the file lives here in a
            // folder of root's, so the two places can be checked for leftovers separately.
            home = folder + " of another user";
            if (!QDir().mkpath(home))
                return Outcome{"the other user's folder cannot be made: " + reason(), {}};
        } else if (which == Case::LongPath) {
            // Folders of 200 bytes down to a path of 4095 bytes, the longest
            // a path may be, for a short name.
            name = QStringLiteral("a.txt");
            // Linux allows 4096 bytes with the closing null. 4095 less 5 for a.txt and 1 for the
            // slash leaves 4089 for the folder. A temporary file's name is longer than a.txt, so
            // its full path would no longer fit.
            const qsizetype wanted = 4095 - name.size() - 1;
            while (QFile::encodeName(home).size() < wanted) {
                // The bytes left after the next slash. From 3789 bytes, room is 299 and 200 are
                // taken, giving 3990; then room is 98 and the path ends at exactly 4089. From 4088
                // room is 0, yet one letter is still added, giving 4090, and the check after the
                // loop then skips the case.
                const qsizetype room = wanted - QFile::encodeName(home).size() - 1;
                home += '/' + QString(qMin<qsizetype>(200, qMax<qsizetype>(room, 1)), QChar('d'));
                if (::mkdir(QFile::encodeName(home).constData(), 0755) != 0)
                    return Outcome{"the deep folders cannot be made: " + reason(), {}};
            }
            if (QFile::encodeName(home + '/' + name).size() != 4095)
                return Outcome{QStringLiteral("no path of 4095 bytes here"), {}};
        }
        const QString file = home + '/' + name;
        const QString link = folder + "/link.txt";
        const QString second = folder + "/second name.txt";
        const QByteArray fileName = QFile::encodeName(file);
        // The path the document is loaded from and saved to. It differs from `file` when the case
        // goes through a link; the checks afterwards look at `file` itself.
        QString openedAs = file;
        bool asNobody = false;
        QList<gid_t> groups;

        if (which == Case::FullDisk || which == Case::FullDiskInPlace) {
            // Mounted before the file is written, because a mount hides what the folder held
            // before. The size is 1 MiB, and any text returned is the reason to skip.
            outcome.skipped = vntest::mountPrivateTmpfs(folder, 1 << 20);
            if (!outcome.skipped.isEmpty())
                return outcome;
        }
        QFile setup(file);
        if (!setup.open(QIODevice::WriteOnly) || setup.write(oldBytes) != oldBytes.size())
            return Outcome{"the file cannot be written: " + setup.errorString(), {}};
        // Closing flushes Qt's write buffer, so the bytes are in the file before it is linked,
        // given away and loaded.
        setup.close();

        // Everything here runs before the change of user, since giving files away needs root. The
        // branches for hard links, symbolic links, long names and long paths need no such right,
        // so those cases also run for an ordinary user.
        switch (which) {
        case Case::GroupWritableOfAnotherOwner:
            // A shared project folder: root's, writable by the group "users".
            if (::chown(QFile::encodeName(folder).constData(), 0, Users) != 0 ||
                ::chmod(QFile::encodeName(folder).constData(), 0775) != 0 ||
                ::chown(fileName.constData(), 0, Users) != 0 ||
                ::chmod(fileName.constData(), 0664) != 0)
                return Outcome{"the shared folder cannot be set up: " + reason(), {}};
            // The saver is a member of the group but not the owner: it may write the file and the
            // folder, but could not give a new file back to root.
            asNobody = true;
            groups = {Users};
            break;
        // The saver stays root, which may give a replacement file to nobody, so no method of
        // saving is demanded; the owner and mode checks common to all cases decide.
        case Case::AnotherOwnerSavedByRoot:
            if (::chown(fileName.constData(), Nobody, NoGroup) != 0 ||
                ::chmod(fileName.constData(), 0640) != 0)
                return Outcome{"the file cannot be given to nobody: " + reason(), {}};
            break;
        case Case::HardLink:
        // The second link is what makes the full-disk save write into the existing file; without
        // it the case would be the same as `FullDisk`.
        case Case::FullDiskInPlace:
            if (::link(fileName.constData(), QFile::encodeName(second).constData()) != 0)
                return Outcome{"no hard link can be made: " + reason(), {}};
            break;
        case Case::Acl:
        case Case::AclSavedByOwner: {
            if (QStandardPaths::findExecutable("setfacl").isEmpty())
                return Outcome{QStringLiteral("setfacl (Debian package acl) is not installed"), {}};
            // The result is negative when setfacl cannot be started or crashes, and its exit code
            // otherwise, so any value but 0 skips the case.
            const int code = QProcess::execute(
                "setfacl", {"-m", "u:nobody:rw,g:users:r", QFile::decodeName(fileName)});
            if (code != 0)
                return Outcome{"setfacl failed here (no ACLs on this file system?)", {}};
            // The folder is given away along with the file, so that nobody can create a new file
            // there and the ACL has to be carried over to it.
            if (which == Case::AclSavedByOwner) {
                if (::chown(QFile::encodeName(folder).constData(), Nobody, NoGroup) != 0 ||
                    ::chown(fileName.constData(), Nobody, NoGroup) != 0)
                    return Outcome{"the file cannot be given to nobody: " + reason(), {}};
                asNobody = true;
            }
            break;
        }
        case Case::ExtendedAttribute:
            // 10 is the length of the text without its closing null, so the value compares equal
            // to the plain text after the save. The last 0 asks for neither create-only nor
            // replace-only.
            if (::setxattr(fileName.constData(), UserAttribute, "downloaded", 10, 0) != 0)
                return Outcome{"no user extended attributes here: " + reason(), {}};
            if (::chown(QFile::encodeName(folder).constData(), Nobody, NoGroup) != 0 ||
                ::chown(fileName.constData(), Nobody, NoGroup) != 0)
                return Outcome{"the file cannot be given to nobody: " + reason(), {}};
            asNobody = true;
            break;
        case Case::SymbolicLink:
            // The target is relative, so it is resolved from the folder that holds the link, where
            // doc.txt also lies.
            if (::symlink("doc.txt", QFile::encodeName(link).constData()) != 0)
                return Outcome{"no symbolic link can be made: " + reason(), {}};
            openedAs = link;
            break;
        case Case::ReadOnlyFile:
            // The folder belongs to nobody, so a rename over the file would be allowed; the
            // expected refusal has to come from the file's own mode, 0444.
            if (::chown(QFile::encodeName(folder).constData(), Nobody, NoGroup) != 0 ||
                ::chown(fileName.constData(), Nobody, NoGroup) != 0 ||
                ::chmod(fileName.constData(), 0444) != 0)
                return Outcome{"the file cannot be given to nobody: " + reason(), {}};
            asNobody = true;
            break;
        case Case::OwnFileInRootsFolder:
        case Case::NoRoomForABackup:
            // The user's own file in a folder of root's, which the user may
            // not write.
            if (::chmod(QFile::encodeName(folder).constData(), 0755) != 0 ||
                ::chown(fileName.constData(), Nobody, NoGroup) != 0 ||
                ::chown(QFile::encodeName(recovery).constData(), Nobody, NoGroup) != 0)
                return Outcome{"the file cannot be given to nobody: " + reason(), {}};
            asNobody = true;
            break;
        case Case::GroupWritableInRootsFolder:
            if (::chmod(QFile::encodeName(folder).constData(), 0755) != 0 ||
                ::chown(fileName.constData(), 0, Users) != 0 ||
                ::chmod(fileName.constData(), 0664) != 0 ||
                ::chown(QFile::encodeName(recovery).constData(), Nobody, NoGroup) != 0)
                return Outcome{"the shared file cannot be set up: " + reason(), {}};
            // Nobody may write the file through its group but can create nothing beside it, so the
            // recovery folder, handed over above, is the place for a backup.
            asNobody = true;
            groups = {Users};
            break;
        case Case::LinkToOtherUsersFile:
            // The user's own link to root's file that anyone may write.
            if (::chmod(QFile::encodeName(home).constData(), 0755) != 0 ||
                ::chmod(fileName.constData(), 0666) != 0 ||
                ::chown(QFile::encodeName(folder).constData(), Nobody, NoGroup) != 0 ||
                ::chown(QFile::encodeName(recovery).constData(), Nobody, NoGroup) != 0 ||
                ::symlink(fileName.constData(), QFile::encodeName(link).constData()) != 0)
                return Outcome{"the link cannot be set up: " + reason(), {}};
            openedAs = link;
            asNobody = true;
            break;
        case Case::UnlistableFolder:
            // A drop folder: the user may enter and write it, not list it.
            if (::chown(QFile::encodeName(folder).constData(), Nobody, NoGroup) != 0 ||
                ::chown(fileName.constData(), Nobody, NoGroup) != 0 ||
                ::chmod(QFile::encodeName(folder).constData(), 0300) != 0)
                return Outcome{"the folder cannot be given to nobody: " + reason(), {}};
            asNobody = true;
            break;
        case Case::LongName:
        case Case::LongPath:
        case Case::FullDisk:
            break;
        }

        // Taken after the set-up, which changes the owner, mode and link count, so that any
        // difference found later comes from the save.
        const struct stat before = statOf(file);
        const QByteArray aclBefore = attribute(file, AccessAcl);
        // Without this check a missing ACL would compare equal to a missing ACL after the save,
        // and the case would pass without testing anything.
        if ((which == Case::Acl || which == Case::AclSavedByOwner) && aclBefore.isEmpty())
            return Outcome{QStringLiteral("setfacl left no ACL on the file"), {}};

        Document document(QStringLiteral("Untitled1"));
        Editor &editor = *document.editor();
        document.load(openedAs);
        // Makes sure the old text was really loaded, so that the checks after the save are not
        // judging a document that opened wrongly.
        if (editor.utf8() != std::string_view(oldBytes.constData(), size_t(oldBytes.size())))
            return Outcome{QString(), {QStringLiteral("the file did not open as it was")}};
        editor.replaceAllText(std::string_view(newBytes.constData(), size_t(newBytes.size())));

        if (which == Case::FullDisk || which == Case::FullDiskInPlace) {
            // Room for the backup of the small old file, none for the new text.
            if (!vntest::fillDisk(folder + "/filler", 64 * 1024))
                return Outcome{QStringLiteral("the tmpfs cannot be filled"), {}};
            // Adds the 31 bytes until at least 524288 are reached: 16913 copies, 524303 bytes.
            // That is far more than the room left on the filled disk, yet fits the 1 MiB disk once
            // the filler is gone.
            QByteArray large;
            while (large.size() < 512 * 1024)
                large += newBytes;
            newBytes = large;
            editor.replaceAllText(std::string_view(newBytes.constData(), size_t(newBytes.size())));
        }
        // The last step before the save, as nothing after it can use root's rights. The checks
        // that follow also run as nobody.
        if (asNobody) {
            outcome.skipped = becomeNobody(groups);
            if (!outcome.skipped.isEmpty())
                return outcome;
        }

        // Stays empty when the save succeeds, so the checks below use it both as the sign of
        // success and as the text of the error.
        QString message;
        try {
            document.writeFile(openedAs);
        } catch (const AppError &error) {
            message = error.message();
        }

        const struct stat after = statOf(file);
        // Hidden entries must be included, because the temporary and backup names begin with a
        // dot.
        QStringList listing =
            QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Here the link and the file lie in different folders, and a leftover could be in either.
        if (which == Case::LinkToOtherUsersFile)
            listing +=
                QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Names that are not in the list are ignored, so the same removals serve all the cases;
        // what remains is what the save left behind.
        listing.removeAll(QStringLiteral("filler"));
        listing.removeAll(name);
        listing.removeAll(QStringLiteral("link.txt"));
        listing.removeAll(QStringLiteral("second name.txt"));
        // A save that failed in place notes its backup until the file is
        // seen whole again; none other leaves anything there.
        QStringList kept =
            QDir(recovery).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (which == Case::FullDiskInPlace && kept.size() == 1 && kept.first().endsWith(".note"))
            kept.clear();
        expect(kept.isEmpty(), "left in the recovery folder: " + kept.join(", "));
        // For these cases the save must be refused and the old text kept, which the switch below
        // checks. Owner and mode are compared for failed saves too.
        const bool failing = which == Case::ReadOnlyFile || which == Case::FullDisk ||
                             which == Case::FullDiskInPlace || which == Case::NoRoomForABackup;
        if (!failing) {
            expect(message.isEmpty(), "the save failed: " + message);
            expect(vntest::readFile(file) == newBytes,
                   QStringLiteral("the file lacks the new text"));
            expect(listing.isEmpty(), "left beside the file: " + listing.join(", "));
        }
        expect(after.st_uid == before.st_uid && after.st_gid == before.st_gid,
               QStringLiteral("owner or group changed from %1:%2 to %3:%4")
                   .arg(before.st_uid)
                   .arg(before.st_gid)
                   .arg(after.st_uid)
                   .arg(after.st_gid));
        // The mask drops the file type and keeps the permission, set-id and sticky bits. The
        // message prints them in octal, so 0640 appears as 640.
        expect((after.st_mode & 07777) == (before.st_mode & 07777),
               QStringLiteral("mode changed from %1 to %2")
                   .arg(before.st_mode & 07777, 0, 8)
                   .arg(after.st_mode & 07777, 0, 8));

        switch (which) {
        case Case::GroupWritableOfAnotherOwner:
        case Case::OwnFileInRootsFolder:
        case Case::GroupWritableInRootsFolder:
        case Case::LinkToOtherUsersFile:
            // The same inode proves the file was written in place. In a folder of root's nobody
            // cannot put a new file at all, and in the shared folder a new one would belong to
            // nobody, which only root could change.
            expect(after.st_ino == before.st_ino, QStringLiteral("not written in place"));
            if (which == Case::LinkToOtherUsersFile)
                expect(S_ISLNK(statOf(link).st_mode),
                       QStringLiteral("the link is no longer a link"));
            break;
        case Case::HardLink:
            // A rename would give this name a new inode with a link count of 1 and leave the
            // second name on the old one.
            expect(after.st_ino == before.st_ino && after.st_nlink == 2,
                   QStringLiteral("the hard link was broken"));
            expect(vntest::readFile(second) == newBytes,
                   QStringLiteral("the other hard link still holds the old text"));
            break;
        case Case::Acl:
        case Case::AclSavedByOwner:
            expect(attribute(file, AccessAcl) == aclBefore, QStringLiteral("the ACL was lost"));
            break;
        case Case::ExtendedAttribute:
            expect(attribute(file, UserAttribute) == "downloaded",
                   QStringLiteral("the extended attribute was lost"));
            break;
        case Case::SymbolicLink:
            expect(S_ISLNK(statOf(link).st_mode), QStringLiteral("the link is no longer a link"));
            break;
        case Case::ReadOnlyFile:
        case Case::FullDisk:
        case Case::NoRoomForABackup:
            // The message must end after the path: no backup is named, because nothing of the old
            // contents had to be rescued.
            expect(message == "Cannot create file " + file, "the message was: " + message);
            expect(vntest::readFile(file) == oldBytes, QStringLiteral("the old text is gone"));
            expect(listing.isEmpty(), "left beside the file: " + listing.join(", "));
            break;
        case Case::FullDiskInPlace: {
            // The file was being written in place: its old text is put back,
            // and the backup that holds it is named and kept.
            const QRegularExpression form(
                "^Cannot create file " + QRegularExpression::escape(file) +
                "\\. Its old contents are kept in (" + QRegularExpression::escape(folder) +
                "/\\.vellumnote-\\d+-\\d+\\.bak)$");
            const QRegularExpressionMatch match = form.match(message);
            expect(match.hasMatch(), "the message was: " + message);
            if (match.hasMatch()) {
                // The path is taken from the message itself, so this also proves that what the
                // user is told leads to the kept contents.
                expect(vntest::readFile(match.captured(1)) == oldBytes,
                       QStringLiteral("the backup does not hold the old text"));
                // `listing` was taken right after the failed save, so the named backup must be the
                // one extra entry at that time.
                expect(listing == QStringList{QFileInfo(match.captured(1)).fileName()},
                       "left beside the file: " + listing.join(", "));
            }
            expect(vntest::readFile(file) == oldBytes, QStringLiteral("the old text is not back"));
            // Both names share one inode, so this would also show a restore that had put a new
            // file in place of the first name.
            expect(vntest::readFile(second) == oldBytes,
                   QStringLiteral("the other hard link lost the old text"));
            // Saved once there is room, now by a rename (the other link is
            // gone): the kept old text is out of date, and nothing is left to
            // offer back at the next start.
            QFile::remove(folder + "/filler");
            QFile::remove(second);
            try {
                // Uses the same document object, so this also shows that a failed save leaves the
                // text in the editor ready to be saved again.
                document.writeFile(openedAs);
            } catch (const AppError &error) {
                problems << "the save with room failed: " + error.message();
            }
            expect(vntest::readFile(file) == newBytes, QStringLiteral("the new text is missing"));
            // Lists the folder afresh, since `listing` still holds the state after the failed
            // save. The filler and the second link were removed above, so one name must remain.
            expect(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) ==
                       QStringList{"doc.txt"},
                   QStringLiteral("the backup stayed after a save"));
            expect(QDir(recovery).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                   QStringLiteral("the note stayed after a save"));
            break;
        }
        case Case::UnlistableFolder:
            // Saved by a rename, as the folder takes new files.
            expect(after.st_ino != before.st_ino, QStringLiteral("written in place"));
            break;
        // The checks common to all successful saves cover these: new text, same owner and mode,
        // nothing left over.
        case Case::AnotherOwnerSavedByRoot:
        case Case::LongName:
        case Case::LongPath:
            break;
        }
        return outcome;
    }

private slots:
    // The row names are also used as folder names, so they must differ from each other and contain
    // no slash.
    void saveKeepsWhatTheFileWas_data()
    {
        QTest::addColumn<Case>("which");
        QTest::newRow("group-writable file of another owner, saved by a member")
            << Case::GroupWritableOfAnotherOwner;
        QTest::newRow("file of another owner, saved by root") << Case::AnotherOwnerSavedByRoot;
        QTest::newRow("second hard link") << Case::HardLink;
        QTest::newRow("ACL, saved by root") << Case::Acl;
        QTest::newRow("ACL, saved by its owner") << Case::AclSavedByOwner;
        QTest::newRow("extended attribute, saved by its owner") << Case::ExtendedAttribute;
        QTest::newRow("opened through a symbolic link") << Case::SymbolicLink;
        QTest::newRow("name of 253 bytes") << Case::LongName;
        QTest::newRow("read-only file, saved by its owner") << Case::ReadOnlyFile;
        QTest::newRow("full disk") << Case::FullDisk;
        QTest::newRow("full disk, file with a second hard link") << Case::FullDiskInPlace;
        QTest::newRow("own file in a folder of root's") << Case::OwnFileInRootsFolder;
        QTest::newRow("group-writable file in a folder of root's, saved by a member")
            << Case::GroupWritableInRootsFolder;
        QTest::newRow("own link to another user's file that anyone may write")
            << Case::LinkToOtherUsersFile;
        QTest::newRow("own file in a folder of root's, no recovery folder")
            << Case::NoRoomForABackup;
        QTest::newRow("path of 4095 bytes") << Case::LongPath;
        QTest::newRow("own file in a folder the user may write but not list")
            << Case::UnlistableFolder;
    }

    void saveKeepsWhatTheFileWas()
    {
        QFETCH(Case, which);
        // The four cases named here use files of the current user alone; the others change owners,
        // become another user or mount a disk.
        if (::geteuid() != 0 && which != Case::HardLink && which != Case::SymbolicLink &&
            which != Case::LongName && which != Case::LongPath)
            QSKIP("needs root, to give files to other users and to become one");
        const QString folder =
            vntest::environment().root() + "/cases/" + QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const Outcome outcome = run(which, folder);
        // Tested before `problems`, so that a machine lacking a tool or a right shows a skip and
        // not a failure.
        if (!outcome.skipped.isEmpty())
            QSKIP(qPrintable("the case cannot be set up here: " + outcome.skipped));
        QVERIFY2(outcome.problems.isEmpty(), qPrintable(outcome.problems.join("; ")));
    }

    // What a file system without modes, owners or extended attributes cannot
    // keep is skipped (FAT, exFAT, SMB, sshfs and other FUSE mounts answer
    // chmod and the like so); a disk that fails to take the bytes still fails
    // the save and leaves the old file.
    void saveSkipsWhatTheFileSystemCannotKeep_data()
    {
        // `call` and `code` choose which call fails and with which errno; `saves` says whether the
        // save must succeed all the same.
        QTest::addColumn<QString>("call");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("saves");
        QTest::newRow("chmod not implemented (FUSE)") << "fchmod" << ENOSYS << true;
        QTest::newRow("chmod not permitted (SMB)") << "fchmod" << EPERM << true;
        QTest::newRow("chmod not supported") << "fchmod" << EOPNOTSUPP << true;
        QTest::newRow("chown not implemented") << "fchown" << ENOSYS << true;
        QTest::newRow("extended attributes not implemented") << "xattr" << ENOSYS << true;
        QTest::newRow("extended attributes not supported") << "xattr" << ENOTSUP << true;
        // The same call as in the first rows with another errno: EIO reports a real disk error, so
        // the saver has to judge the errno and not merely the call that failed.
        QTest::newRow("chmod fails on the disk") << "fchmod" << EIO << false;
        QTest::newRow("write fails on the disk") << "write" << EIO << false;
    }

    // Needs a new process and not a fork, because the dynamic loader reads LD_PRELOAD when a
    // program starts. The program's exit code and output take the place of an `Outcome`.
    void saveSkipsWhatTheFileSystemCannotKeep()
    {
        QFETCH(QString, call);
        QFETCH(int, code);
        QFETCH(bool, saves);
        const QString folder = vntest::environment().root() + "/unsupported/" +
                               QString::fromLatin1(QTest::currentDataTag());
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + "/doc.txt";
        // Lies one level above the case's folder, so it does not count as a leftover when that
        // folder is listed.
        const QString source = folder + "/../new text of " + QTest::currentDataTag();
        vntest::writeFile(file, oldBytes);
        vntest::writeFile(source, newBytes);
        QVERIFY(::chmod(QFile::encodeName(file).constData(), 0640) == 0);
        // An owner the saver must give the new file, so chown is called.
        if (call == "fchown" && ::chown(QFile::encodeName(file).constData(), Nobody, NoGroup) != 0)
            QSKIP("the file cannot be given to nobody here");
        // An attribute to carry over, so that it is listed and set.
        ::setxattr(QFile::encodeName(file).constData(), UserAttribute, "downloaded", 10, 0);

        QProcess save;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("LD_PRELOAD", VN_FAILING_CALLS);
        environment.insert("VN_FAIL_CALL", call);
        environment.insert("VN_FAIL_ERRNO", QString::number(code));
        // Lets the program run without a display.
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        // A sanitizer's runtime wants to come first; the preloaded calls do.
        environment.insert("ASAN_OPTIONS",
                           environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
        save.setProcessEnvironment(environment);
        // The file to save over comes first, the file with the new text second.
        save.start(VN_SAVE_FILE, {file, source});
        QVERIFY(save.waitForFinished(60000));
        const QString message = QString::fromUtf8(save.readAllStandardOutput());
        // An exit code means something only after a normal exit, so a crash is ruled out before
        // the code is compared.
        QCOMPARE(save.exitStatus(), QProcess::NormalExit);
        const QStringList listing =
            QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        if (saves) {
            QVERIFY2(save.exitCode() == 0, qPrintable("the save failed: " + message));
            QCOMPARE(vntest::readFile(file), newBytes);
        } else {
            QCOMPARE(save.exitCode(), 1);
            // Compared exactly, so the program must print the message without a line end or
            // anything else.
            QCOMPARE(message, "Cannot create file " + file);
            QCOMPARE(vntest::readFile(file), oldBytes);
            // A failed save must leave the mode alone too, which matters most for the row where
            // changing the mode is what fails.
            QCOMPARE(statOf(file).st_mode & 07777, mode_t(0640));
        }
        // Holds for both outcomes: a failed save has to remove its temporary file as well.
        QCOMPARE(listing, QStringList{"doc.txt"});
    }

    // The accepted forms are a process number followed by six characters, or by digits and .bak.
    // The refused names each break one part: three characters where six belong, a letter for the
    // process number, no leading dot. A looser match could take a user's own file for a leftover.
    void leftoverNamesHaveAFixedForm()
    {
        QVERIFY(AtomicFile::isOwnLeftoverName(".vellumnote-123-abcXYZ"));
        QVERIFY(AtomicFile::isOwnLeftoverName(".vellumnote-123-98765.bak"));
        QVERIFY(!AtomicFile::isOwnLeftoverName(".vellumnote-123-abc"));
        QVERIFY(!AtomicFile::isOwnLeftoverName(".vellumnote-x-abcdef"));
        QVERIFY(!AtomicFile::isOwnLeftoverName("vellumnote-123-abcdef"));
    }
};

VN_TEST_MAIN(SaveCasesTest)
#include "tst_savecases.moc"
