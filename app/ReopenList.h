#pragma once

#include <QString>
#include <QStringList>

class ProfileFile;

// The files offered under File, Reopen: newest first, each a path exactly as
// it was given to the program. The list knows nothing of menus; the main
// window builds its submenu from entries() after every change.
//
// Stored in the settings file as section "FileHistory", keys File1 to File10,
// the key with number n holding entry n - 1 or the empty string when the list
// is shorter.
class ReopenList
{
public:
    static constexpr int MaxEntries = 10;

    // The submenu's two fixed commands, below a separator.
    static const QString RemoveObsoleteCaption; // "Remove Obsolete"
    static const QString RemoveAllCaption;      // "Remove All"
    // Caption of the message a click on a missing file's entry gives, the same
    // as of the message when the file is open already.
    static const QString OpenErrorCaption; // "Open Error"

    // "File <path> no longer exists.  Use 'Remove Obsolete' to get rid of old
    // files."
    static QString noLongerExistsMessage(const QString &path);

    // The caption of an entry's menu item: the full path, readable where the
    // name is not UTF-8 (pathForDisplay), with every "&" doubled so that Qt
    // shows it instead of taking it as a mnemonic marker. The path itself
    // belongs in the item's data, not in its caption.
    static QString menuCaption(const QString &path);

    // Whether a file (not a folder) exists at `path`; a link counts by its
    // target.
    static bool fileExists(const QString &path);

    // The key of stored entry `number`, counted from 1: "File1" ... "File10".
    static QString storedKey(int number);

    const QStringList &entries() const { return m_entries; }
    int count() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.isEmpty(); }

    // Replaces the list by the section's non-empty values, in the order of
    // the keys in the file. Each "key=value" line is split at its first "="
    // here, once, so a path that holds "=" keeps its whole text and is
    // compared as the path it is from the start. Keys beyond File10 that a
    // hand edit added are loaded too; the next AddToHistory trims them.
    void load(const ProfileFile &settings);
    void loadSectionLines(const QStringList &lines);

    // Puts `path` at the top. Any entry equal to it without regard to letter
    // case is removed first, so the path stands at the top and nowhere else,
    // in its new letter case; the list is then cut to MaxEntries. An empty
    // path names no file and is not added.
    void AddToHistory(const QString &path);

    // Drops every entry for which no file exists, keeping the order of the
    // others; each entry is tested once.
    void removeObsolete();

    void removeAll();

    // The values of File1 to File10, in this order: always MaxEntries of
    // them, the empty string past the end of the list.
    QStringList storedValues() const;
    // Writes File1 to File10. False when any value could not be stored.
    bool save(ProfileFile &settings) const;

private:
    QStringList m_entries;
};
