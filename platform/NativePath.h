#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// File names on this system are bytes, and nothing makes them UTF-8: a disk or
// an archive from an older system holds names such as "caf\xE9.txt". Qt's own
// file functions decode a name as UTF-8 and turn every byte that does not fit
// into U+FFFD, which names no file (or another one), and its directory
// listings leave such names out altogether.
//
// The program therefore keeps every path as a QString that holds the name's
// bytes whole: valid UTF-8 is decoded as usual, and every byte that is not part
// of a valid sequence becomes the lone surrogate U+DC80 + (byte - 0x80), which
// no decoded text contains (the scheme Python calls surrogateescape). Encoding
// gives back the very same bytes. Every place where a path crosses between
// bytes and a QString goes through this pair: the command line, the hand-off
// request, drops, the settings file, recovery records, and every file access,
// which goes to the system with nativePath() (or to Qt through a descriptor
// opened that way).
//
// Bytes from pathFromNative() always come back from nativePath() unchanged, and
// a QString that is valid Unicode (all that Qt or the user can make) encodes
// as plain UTF-8. A lone surrogate outside U+DC80..U+DCFF has no byte to stand
// for; it becomes U+FFFD's UTF-8 (Qt's own encoder would write a "?").
QString pathFromNative(QByteArrayView bytes);
QByteArray nativePath(QStringView path);

// The path as the user reads it (a tab's caption, a menu entry, a message):
// each byte kept by pathFromNative() shown as its Windows-1252 character, the
// same reading the program gives a file's text that is not UTF-8; a byte that
// Windows-1252 leaves undefined shows as U+FFFD. A valid path is unchanged. Not
// for opening anything: the result may name another file.
QString pathForDisplay(const QString &path);

// What the system says of the file at `path`, links followed.
bool pathExists(const QString &path);
bool isExistingFile(const QString &path); // a regular file, not a folder or a device
bool isExistingFolder(const QString &path);

// The process's current folder, and changing it. QDir's pair loses a folder
// name that is not UTF-8.
QString currentFolder();
bool setCurrentFolder(const QString &folder);

// The path with every symbolic link, "." and ".." resolved; empty when it names
// nothing.
QString canonicalPath(const QString &path);
