#pragma once

#include <QString>
#include <QtGlobal>

// What the program remembers of a file on disk when it reads or saves it, to
// tell later whether another program changed it: its size, its modification
// time and its identity (device and inode, which a file replaced by a rename
// does not keep). Permissions and the change time are left out on purpose: a
// chmod changes no text.
struct FileStamp
{
    bool exists = false;
    qint64 size = 0;
    qint64 modifiedNs = 0;
    quint64 device = 0;
    quint64 inode = 0;

    // The file a path ends at (symbolic links followed, as saving follows them).
    static FileStamp of(const QString &path);

    friend bool operator==(const FileStamp &, const FileStamp &) = default;
};
