#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <initializer_list>
#include <string_view>

// How the program writes a file it saves. The choice is the one GLib's
// g_file_replace makes, and for the same reasons:
//
// - Normally the file is never written in place. The bytes go to a temporary
//   file beside the target, are flushed to the disk, and the temporary file is
//   then renamed over the target, which the kernel does atomically. A save that
//   fails or is killed half-way (full disk, size limit, power loss) leaves the
//   old file whole. Because the rename puts a new file in place, the old file's
//   owner, group, mode, extended attributes and ACL (an extended attribute too)
//   are given to the new one first.
// - Where the new file cannot be made the same as the old one (the saver may
//   not give it the old owner or group, or may not copy one of its extended
//   attributes), where a rename would cut the file off its other hard links,
//   or where the folder takes no new file (a file the user may write in a
//   folder they may not), the file is written in place instead, once the whole
//   new text is at hand. Its old contents are first copied to a complete,
//   flushed backup: beside the file, or, where the folder takes none, in the
//   recovery folder (setRecoveryFolder), which is the user's alone. The backup
//   is removed only once the new contents are on the disk. A save that fails
//   in place puts the old contents back as far as it can and keeps the backup;
//   one that is killed leaves the backup behind. Each backup is also noted in
//   the recovery folder, so interruptedSaves() finds it at the next start, and
//   a backup beside a file is found when that file is opened. A backup is
//   never removed as a leftover while the file differs from it.
// - A symbolic link is followed to its final target, so the link stays a link.
// - What the file system cannot keep (no modes, owners or extended attributes
//   on FAT, SMB or FUSE mounts: chmod and the like answer "not supported" or
//   "not permitted") is skipped; a failure to write the bytes never is.
//
// The temporary and backup files have short names of a fixed form, whatever
// the target is called, and are reached through the folder, never by a path
// of their own, so any file that can exist can be saved, even one whose path
// is as long as a path may be: ".vellumnote-<pid>-XXXXXX" and
// ".vellumnote-<pid>-<inode>.bak"; in the recovery folder "save-<pid>-<device>-
// <inode>.old" and its note ".note". The process id tells a later save whether
// the file was left by a save that died; such temporary files are removed at
// once, a backup only when the file holds the very same bytes again, or once
// the user has chosen between the two (restore(), discard()).
namespace AtomicFile {

// Writes the parts one after the other as the file's new contents. Returns
// false and fills `error` (when given) with the system's reason if anything
// failed. The old file is then untouched and nothing is left behind, except
// when the file was being written in place: `keptBackup` (when given) then
// names the backup that holds the old contents, and is empty otherwise.
// `mode`, when not -1, is the new file's permission bits instead of the old
// file's.
bool write(const QString &path, std::initializer_list<std::string_view> parts,
           QString *error = nullptr, int mode = -1, QString *keptBackup = nullptr);

// A file of the program's own, written piece by piece and put in place whole:
// the pieces go to a temporary file beside it (named as above), and commit()
// flushes that to the disk and renames it over the file. Until then the file
// is as it was; a replacement destroyed without commit(), or one where
// anything failed, takes its temporary file with it. Meant for files nobody
// else keeps (the recovery files): nothing of an old file is carried over
// (owner, attributes, other hard links), and a symbolic link at `path` is
// replaced rather than followed.
class Replacement
{
public:
    // `mode` is the new file's permission bits.
    Replacement(const QString &path, int mode);
    ~Replacement();
    Replacement(const Replacement &) = delete;
    Replacement &operator=(const Replacement &) = delete;

    // False once anything failed: nothing more is written then, and error()
    // gives the system's reason.
    bool append(std::string_view bytes);
    bool commit();
    QString error() const;

private:
    void fail(int code);

    QByteArray m_name;
    QByteArray m_temporary;
    int m_dirFd = -1;
    int m_fd = -1;
    int m_error = 0;
};

// The folder where in-place saves note their backups and keep the old
// contents of files whose own folder takes no backup: the recovery folder,
// private to the user. Empty (the default): nothing is noted, and a file
// whose folder takes no backup cannot be written in place.
void setRecoveryFolder(const QString &folder);
QString recoveryFolder();

// The old contents a save written in place kept, left by a save that was
// killed or failed: `file` is what was saved, `backup` holds its old contents.
struct KeptContents
{
    QString file;
    QString backup;
    QString note; // in the recovery folder; empty for a backup found beside the file
};

// The backups left by saves of processes that no longer run whose files now
// differ from them; backups that hold what their file holds again are
// removed. Every one noted in the recovery folder, or, with `file`, only
// those of that file (resolved through symbolic links), beside it as well.
QList<KeptContents> interruptedSaves(const QString &file = QString());
// Puts the old contents back into the file, in place, so it keeps its owner,
// mode and links; the backup goes once they are on the disk. False, with the
// system's reason in `error`, when they cannot be: the backup stays.
bool restore(const KeptContents &kept, QString *error = nullptr);
// The file stays as it is; the backup goes.
void discard(const KeptContents &kept);

// The steps of a save written in place, each reached once its work is done:
// the note written, the backup whole and on the disk, each piece of up to
// 1 MiB of the new contents written over the old, all of them written and the
// file cut to their length, the file on the disk, the backup removed. A test
// can stop the save at one of them to see what a kill there leaves.
enum class InPlaceStep { Noted, BackupMade, PartWritten, Written, Synced, BackupRemoved };
using StepHook = void (*)(InPlaceStep);
void setStepHook(StepHook hook);

// The path a write to `path` ends up at: the target of a chain of symbolic
// links, or the path itself.
QString resolveLinks(const QString &path);

// Whether a file name is one of the temporary or backup names above.
bool isOwnLeftoverName(const QString &name);

} // namespace AtomicFile
