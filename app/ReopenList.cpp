/*
 * Keeps recently used file paths in memory and moves them to and from numbered keys of a settings
 * section. Loading passes the section's raw lines to a parser that replaces the whole list. Adding
 * and removing entries then changes memory alone, so a caller has to save for a change to reach
 * the settings object.
 */
#include "ReopenList.h"

#include "platform/LocaleText.h"
#include "platform/NativePath.h"
#include "platform/ProfileFile.h"
#include "shared/Settings.h"

// The two limits are declared separately; the build stops if only one is changed.
static_assert(ReopenList::MaxEntries == SettingsKeys::FileHistoryKeys);

const QString ReopenList::RemoveObsoleteCaption = QStringLiteral("Remove Obsolete");
const QString ReopenList::RemoveAllCaption = QStringLiteral("Remove All");
const QString ReopenList::OpenErrorCaption = QStringLiteral("Open Error");

QString ReopenList::noLongerExistsMessage(const QString &path)
{
    return QStringLiteral("File ") + pathForDisplay(path) +
           QStringLiteral(" no longer exists.  Use 'Remove Obsolete' to get rid of old files.");
}

QString ReopenList::menuCaption(const QString &path)
{
    QString caption = pathForDisplay(path);
    caption.replace(u'&', QStringLiteral("&&"));
    return caption;
}

bool ReopenList::fileExists(const QString &path)
{
    return isExistingFile(path);
}

QString ReopenList::storedKey(int number)
{
    return QStringLiteral("File") + QString::number(number);
}

void ReopenList::load(const ProfileFile &settings)
{
    QStringList lines;
    settings.readSectionValues(QString::fromLatin1(SettingsKeys::FileHistorySection), lines);
    loadSectionLines(lines);
}

void ReopenList::loadSectionLines(const QStringList &lines)
{
    m_entries.clear();
    for (const QString &line : lines) {
        // A key name never holds "=", so everything after the first one is
        // the path, whatever it contains.
        const qsizetype split = line.indexOf(u'=');
        // "File3=/a=b.txt" gives "/a=b.txt"; a line without "=" is taken whole as a path.
        const QString path = split < 0 ? line : line.mid(split + 1);
        // Skips the empty values that save() writes for unused slots.
        if (!path.isEmpty())
            m_entries.append(path);
    }
}

void ReopenList::AddToHistory(const QString &path)
{
    if (path.isEmpty())
        return;
    // Every equal entry goes, not just the first: a list loaded from a file
    // that an older version wrote may hold the same path twice.
    m_entries.removeIf([&path](const QString &entry) { return sameText(entry, path); });
    m_entries.prepend(path);
    // Without the size test, resize would pad a shorter list with empty paths.
    if (m_entries.size() > MaxEntries)
        m_entries.resize(MaxEntries);
}

void ReopenList::removeObsolete()
{
    m_entries.removeIf([](const QString &entry) { return !fileExists(entry); });
}

void ReopenList::removeAll()
{
    m_entries.clear();
}

QStringList ReopenList::storedValues() const
{
    QStringList values = m_entries.mid(0, MaxEntries);
    // After a list shrinks from 5 entries to 3, the padding blanks File4 and File5, so old paths
    // don't return at the next load.
    while (values.size() < MaxEntries)
        values.append(QString());
    return values;
}

bool ReopenList::save(ProfileFile &settings) const
{
    const QString section = QString::fromLatin1(SettingsKeys::FileHistorySection);
    const QStringList values = storedValues();
    bool stored = true;
    // writeString stands left of &&, so one failed write doesn't skip the later keys.
    for (int i = 0; i < values.size(); ++i)
        stored = settings.writeString(section, storedKey(i + 1), values.at(i)) && stored;
    return stored;
}
