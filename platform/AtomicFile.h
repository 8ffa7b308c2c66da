#pragma once

#include <QByteArray>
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
//   attributes), or where a rename would cut the file off its other hard links,
//   the file is written in place instead. Its old contents are first copied to
//   a backup beside it, which is removed once the new contents are on the disk;
//   a save that fails in place puts the old contents back as far as it can and
//   keeps the backup, and one that is killed leaves the backup behind.
// - A symbolic link is followed to its final target, so the link stays a link.
//
// The temporary and backup files have short names of a fixed form, whatever
// the target is called, so any file that can exist can be saved:
// ".vellumnote-<pid>-XXXXXX" and ".vellumnote-<pid>-<inode>.bak". The process id
// tells a later save whether the file was left by a save that died; such
// temporary files are removed, a backup only by the next save of its file.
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

    QByteArray m_target;
    QByteArray m_temporary;
    int m_fd = -1;
    int m_error = 0;
};

// The path a write to `path` ends up at: the target of a chain of symbolic
// links, or the path itself.
QString resolveLinks(const QString &path);

// Whether a file name is one of the temporary or backup names above.
bool isOwnLeftoverName(const QString &name);

} // namespace AtomicFile
