#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// Parses an integer the way the settings file stores them: an optional sign,
// then decimal digits; a leading "$", or "0x"/"0X" followed by at least one
// more character, marks hexadecimal. Hexadecimal values of up to 32 bits wrap
// to a signed 32-bit int ("0x80000005" is -2147483643, "$FFFFFFFF" is -1).
// Empty text, surrounding blanks, trailing letters and decimal values outside
// the int range are no number.
std::optional<int> parseProfileInteger(QStringView text);

// One settings file in the Windows profile (INI) format.
//
// "[Section]" lines open a section and "key=value" lines hold values, split at
// the first "="; section and key names match without regard to letter case,
// and names and values are trimmed of surrounding spaces and tabs. Several
// sections of one name count as one, and the first of several equal keys
// wins. Lines that are none of these are kept as they are.
//
// The file is bytes; names and values are UTF-8, and the bytes of a value that
// are not are kept as a file name's are (NativePath.h), so a path stored there
// reads back as the same name. Writing replaces a value in
// its own line and leaves every other byte of the file alone, so comments,
// foreign lines and even binary garbage survive. A value that would not read
// back as written (a line break, surrounding blanks, enclosing double quotes)
// is stored in double quotes with \\, \", \n and \r escapes; a trimmed value
// that begins and ends with a double quote is read in that form.
//
// Two ways of use. OnDisk: nothing is cached, every read sees the file as it
// is on disk and every write stores its value at once. InMemory: the file is
// read once, at the first read or write, reads are answered from that copy,
// and writes change the copy and are kept until flush() stores all of them in
// one rewrite (the values other writers stored meanwhile stay, key by key).
// readStringNow and writeStringNow go to the disk in either way, for values
// that other processes share.
//
// Every write to the disk is serialised between processes by a lock file
// beside the settings file (path + ".lock"), waited for at most
// LockTimeoutMs, and replaces the file atomically, so a reader sees the old
// file or the new one, never a part of either. The file is the user's alone
// (mode 0600), in a folder created with mode 0700 when missing.
//
// Only a regular file is read, opened without blocking; one that is something
// else (a named pipe, a device) or larger than MaximumSize is neither parsed
// nor ever written: every read gives its default, it is reported once on
// standard error, and it stays exactly as it is.
class ProfileFile
{
public:
    enum class Mode { OnDisk, InMemory };
    // A settings file is a few kilobytes; anything much larger is not one.
    static constexpr qint64 MaximumSize = 1 << 20;
    static constexpr int LockTimeoutMs = 3000;

    // One value to store.
    struct Value
    {
        QString section;
        QString key;
        QString value;
    };

    explicit ProfileFile(QString path, Mode mode = Mode::OnDisk);
    // InMemory: what was written and not yet flushed is flushed now, so no
    // value is ever dropped unseen.
    ~ProfileFile();
    ProfileFile(const ProfileFile &) = default;
    ProfileFile &operator=(const ProfileFile &) = default;

    const QString &path() const { return m_path; }

    // A missing file or key reads as the default; a key present with an empty
    // value reads as the empty string.
    QString readString(const QString &section, const QString &key,
                       const QString &defaultValue) const;
    // False when the value could not be stored (a name that the format cannot
    // hold, a folder or file that cannot be written, the lock not had in
    // time, a file that would grow past MaximumSize, a file that is never
    // written); the file on disk is then what it was before. Never throws.
    bool writeString(const QString &section, const QString &key, const QString &value);

    // Read from and written to the disk at once, in either mode.
    QString readStringNow(const QString &section, const QString &key,
                          const QString &defaultValue) const;
    bool writeStringNow(const QString &section, const QString &key, const QString &value);

    // InMemory: stores every value written since the last flush in one
    // atomic rewrite of the file. False when that failed (the values are then
    // kept for a later flush, and the file is what it was); true when there
    // was nothing to store or the file is one that is never written (already
    // reported when it was read).
    bool flush();

    // A value that parseProfileInteger does not accept reads as the default.
    int readInteger(const QString &section, const QString &key, int defaultValue) const;
    // Written in decimal, with a minus sign when negative.
    bool writeInteger(const QString &section, const QString &key, int value);

    // Read as an integer with the default 1 or 0; any value but 0 is true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    // Written as "1" or "0".
    bool writeBool(const QString &section, const QString &key, bool value);

    // On disk, in either mode: reads the value and empties it in one step that no other writer can
    // come between, so a value stored meanwhile is never wiped unread. An
    // empty string when the key is missing or empty, or the file cannot be
    // written.
    QString takeString(const QString &section, const QString &key);

    // Appends "key=value" for each key of the section in the order of the
    // file, leaving out keys whose value is empty; `lines` is not emptied.
    void readSectionValues(const QString &section, QStringList &lines) const;

private:
    static std::optional<QString> lookupIn(const QByteArray &bytes, const QString &section,
                                           const QString &key);
    std::optional<QString> lookup(const QString &section, const QString &key) const;
    std::optional<QString> lookupOnDisk(const QString &section, const QString &key) const;
    const QByteArray &snapshot() const;

    QString m_path;
    Mode m_mode;
    mutable std::optional<QByteArray> m_snapshot; // InMemory: the file as read, with our writes
    QList<Value> m_pending;                       // InMemory: written, not yet flushed
};
