#include "XdgDesktopIntegration.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>

namespace {

const QByteArray TextMimeType = QByteArrayLiteral("text/plain");
const QByteArray DefaultApplicationsSection = QByteArrayLiteral("Default Applications");
const QString DesktopEntryGroup = QStringLiteral("[Desktop Entry]");
// Keys that earlier versions kept in the entry for their own bookkeeping.
const QString ObsoleteKeyPrefix = QStringLiteral("X-Vellumnote-Value");

QString xdgFolder(const char *variable, const QString &fallbackBelowHome)
{
    // A relative path in these variables is invalid and ignored, as the base
    // directory rules ask.
    const QString folder = qEnvironmentVariable(variable);
    if (!folder.isEmpty() && QDir::isAbsolutePath(folder))
        return folder;
    return QDir::homePath() + '/' + fallbackBelowHome;
}

enum class FileState { Missing, Read, Unreadable };

FileState readWholeFile(const QString &path, QByteArray &bytes)
{
    bytes.clear();
    QFile file(path);
    if (!file.exists())
        return FileState::Missing;
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        return FileState::Unreadable;
    bytes = file.readAll();
    return file.error() == QFileDevice::NoError ? FileState::Read : FileState::Unreadable;
}

// Reads a file that is about to be rewritten: one that is there but cannot be
// read must not be replaced by what little we know of it.
QByteArray readForRewrite(const QString &path)
{
    QByteArray bytes;
    if (readWholeFile(path, bytes) == FileState::Unreadable)
        throw DesktopIntegrationError(QStringLiteral("Cannot read %1").arg(path).toStdString());
    return bytes;
}

// Replaces the file at once (temporary file, then rename), so a failure at any
// moment leaves the old file whole. A symbolic link stays a link: its target
// is what gets replaced.
void saveAtomically(const QString &path, const QByteArray &bytes)
{
    const QFileInfo info(path);
    const QString target = info.isSymLink() ? info.symLinkTarget() : path;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        throw DesktopIntegrationError(
            QStringLiteral("Cannot write %1: %2").arg(target, file.errorString()).toStdString());
    }
}

// --- Desktop entry files ---------------------------------------------------

// The escapes of the desktop entry string type. Spaces at either end are
// escaped because those around the "=" do not belong to the value.
QString escapeEntryString(const QString &text)
{
    QString escaped;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == '\\')
            escaped += QLatin1String("\\\\");
        else if (c == '\n')
            escaped += QLatin1String("\\n");
        else if (c == '\t')
            escaped += QLatin1String("\\t");
        else if (c == '\r')
            escaped += QLatin1String("\\r");
        else if (c == ' ' && (i == 0 || i == text.size() - 1))
            escaped += QLatin1String("\\s");
        else
            escaped += c;
    }
    return escaped;
}

// The lines of a desktop entry file, edited in its [Desktop Entry] group
// only, so that whatever else the file holds stays as it is.
class EntryLines
{
public:
    explicit EntryLines(const QByteArray &bytes)
    {
        if (bytes.isEmpty())
            return;
        m_lines = QString::fromUtf8(bytes).split('\n');
        if (m_lines.last().isEmpty())
            m_lines.removeLast();
        for (QString &line : m_lines) {
            if (line.endsWith('\r'))
                line.chop(1);
        }
    }

    QByteArray toUtf8() const { return (m_lines.join('\n') + '\n').toUtf8(); }

    // The value as it stands in the file (still escaped); null when missing.
    QString value(const QString &key) const
    {
        const qsizetype line = find(key);
        if (line < 0)
            return {};
        const QString &text = m_lines.at(line);
        return text.mid(text.indexOf('=') + 1).trimmed();
    }

    void set(const QString &key, const QString &escapedValue)
    {
        const QString line = key + '=' + escapedValue;
        const qsizetype existing = find(key);
        if (existing >= 0) {
            m_lines[existing] = line;
            return;
        }
        qsizetype header = headerLine();
        if (header < 0) {
            m_lines.prepend(DesktopEntryGroup);
            header = 0;
        }
        // After the group's last non-blank line, so a blank line that sets it
        // apart from the next group stays where it is; the standard keys
        // before any extension keys, to keep the file easy to read.
        const bool extension = key.startsWith(QLatin1String("X-"));
        qsizetype at = header + 1;
        for (qsizetype i = header + 1; i < groupEnd(header); ++i) {
            if (!extension && keyOf(m_lines.at(i)).startsWith(QLatin1String("X-")))
                break;
            if (!m_lines.at(i).trimmed().isEmpty())
                at = i + 1;
        }
        m_lines.insert(at, line);
    }

    void setOrRemove(const QString &key, const QString &escapedValue)
    {
        if (escapedValue.isEmpty())
            remove(key);
        else
            set(key, escapedValue);
    }

    void remove(const QString &key)
    {
        const qsizetype line = find(key);
        if (line >= 0)
            m_lines.removeAt(line);
    }

    QStringList keys() const
    {
        QStringList names;
        const qsizetype header = headerLine();
        if (header < 0)
            return names;
        for (qsizetype i = header + 1; i < groupEnd(header); ++i) {
            const QString name = keyOf(m_lines.at(i));
            if (!name.isEmpty())
                names << name;
        }
        return names;
    }

private:
    static QString keyOf(const QString &line)
    {
        if (line.startsWith('#'))
            return {};
        const qsizetype equals = line.indexOf('=');
        return equals < 0 ? QString() : line.left(equals).trimmed();
    }

    qsizetype headerLine() const
    {
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            if (m_lines.at(i).trimmed() == DesktopEntryGroup)
                return i;
        }
        return -1;
    }

    qsizetype groupEnd(qsizetype header) const
    {
        for (qsizetype i = header + 1; i < m_lines.size(); ++i) {
            if (m_lines.at(i).startsWith('['))
                return i;
        }
        return m_lines.size();
    }

    qsizetype find(const QString &key) const
    {
        const qsizetype header = headerLine();
        if (header < 0)
            return -1;
        for (qsizetype i = header + 1; i < groupEnd(header); ++i) {
            if (keyOf(m_lines.at(i)) == key)
                return i;
        }
        return -1;
    }

    QStringList m_lines;
};

bool needsExecQuotes(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return argument.isEmpty() || std::any_of(argument.begin(), argument.end(),
                                             [](QChar c) { return reserved.contains(c); });
}

// One argument of an Exec line. Quotes only where the argument needs them:
// a path without reserved characters reads the same either way, and the
// generic xdg-mime resolves the program of an Exec line by its first word
// taken literally, so it cannot find a program whose plain path is quoted.
QString execArgument(const QString &argument)
{
    QString text = argument;
    text.replace('%', QLatin1String("%%"));
    if (!needsExecQuotes(text))
        return text;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

} // namespace

XdgDesktopIntegration::XdgDesktopIntegration() : XdgDesktopIntegration(QString(), QString()) {}

XdgDesktopIntegration::XdgDesktopIntegration(const QString &dataHome, const QString &configHome)
{
    const QString data = dataHome.isEmpty() ? xdgFolder("XDG_DATA_HOME", ".local/share") : dataHome;
    const QString config =
        configHome.isEmpty() ? xdgFolder("XDG_CONFIG_HOME", ".config") : configHome;
    m_entryPath = data + QStringLiteral("/applications/") + EntryId;
    m_mimeAppsPath = config + QStringLiteral("/mimeapps.list");
}

void XdgDesktopIntegration::installEntry(const DesktopEntry &desktopEntry)
{
    if (desktopEntry.programPath.isEmpty())
        throw DesktopIntegrationError("A desktop entry needs a program to run");
    const QByteArray before = readForRewrite(m_entryPath);
    EntryLines entry(before);
    entry.set(QStringLiteral("Type"), QStringLiteral("Application"));
    entry.set(QStringLiteral("Name"), escapeEntryString(desktopEntry.name));
    entry.set(QStringLiteral("MimeType"), QStringLiteral("text/plain;"));
    entry.set(QStringLiteral("Terminal"), QStringLiteral("false"));
    entry.set(QStringLiteral("Categories"), QStringLiteral("Utility;TextEditor;"));
    entry.setOrRemove(QStringLiteral("Icon"), escapeEntryString(desktopEntry.iconName));
    entry.setOrRemove(QStringLiteral("Comment"), escapeEntryString(desktopEntry.comment));
    entry.set(QStringLiteral("Exec"),
              escapeEntryString(execArgument(desktopEntry.programPath) + QStringLiteral(" %F")));
    for (const QString &key : entry.keys()) {
        if (key.startsWith(ObsoleteKeyPrefix))
            entry.remove(key);
    }
    // An entry that is already up to date is left alone.
    if (const QByteArray after = entry.toUtf8(); after != before)
        saveAtomically(m_entryPath, after);
}

void XdgDesktopIntegration::removeEntry()
{
    const QFileInfo info(m_entryPath);
    if (!info.exists() && !info.isSymLink())
        return;
    QFile file(m_entryPath);
    if (!file.remove()) {
        throw DesktopIntegrationError(QStringLiteral("Cannot remove %1: %2")
                                          .arg(m_entryPath, file.errorString())
                                          .toStdString());
    }
}

// The desktop ignores an entry that has nothing to run.
bool XdgDesktopIntegration::entryLaunchable() const
{
    QByteArray bytes;
    return readWholeFile(m_entryPath, bytes) == FileState::Read &&
           !EntryLines(bytes).value(QStringLiteral("Exec")).isEmpty();
}

// --- mimeapps.list ---------------------------------------------------------
//
// Edited as bytes, line by line, so that every line we do not change stays
// exactly as it was, whatever its encoding and line ends.

namespace {

QByteArray sectionOf(const QByteArray &line)
{
    const QByteArray trimmed = line.trimmed();
    if (trimmed.startsWith('[') && trimmed.endsWith(']'))
        return trimmed.mid(1, trimmed.size() - 2);
    return {};
}

bool isTextDefaultLine(const QByteArray &line)
{
    const qsizetype equals = line.indexOf('=');
    return equals > 0 && line.left(equals).trimmed() == TextMimeType;
}

QList<QByteArray> desktopIds(const QByteArray &line)
{
    QList<QByteArray> ids;
    for (const QByteArray &id : line.mid(line.indexOf('=') + 1).split(';')) {
        if (!id.trimmed().isEmpty())
            ids << id.trimmed();
    }
    return ids;
}

// Calls visit(index) for every text/plain line of a [Default Applications]
// section; gives back the index after which a new such line belongs (-1 when
// there is no such section).
template <typename Visit> qsizetype forEachTextDefault(const QList<QByteArray> &lines, Visit visit)
{
    bool inDefaults = false;
    qsizetype insertAfter = -1;
    bool firstSection = true;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray section = sectionOf(lines.at(i));
        if (!section.isNull()) {
            if (inDefaults)
                firstSection = false;
            inDefaults = section == DefaultApplicationsSection;
            if (inDefaults && firstSection)
                insertAfter = i;
            continue;
        }
        if (!inDefaults)
            continue;
        if (isTextDefaultLine(lines.at(i)))
            visit(i);
        if (firstSection && !lines.at(i).trimmed().isEmpty())
            insertAfter = i;
    }
    return insertAfter;
}

} // namespace

bool XdgDesktopIntegration::isTextDefault() const
{
    QByteArray bytes;
    if (readWholeFile(m_mimeAppsPath, bytes) != FileState::Read)
        return false;
    const QList<QByteArray> lines = bytes.split('\n');
    QByteArray first;
    bool found = false;
    forEachTextDefault(lines, [&](qsizetype i) {
        if (!found) {
            const QList<QByteArray> ids = desktopIds(lines.at(i));
            first = ids.isEmpty() ? QByteArray() : ids.first();
            found = true;
        }
    });
    return first == EntryId.toUtf8() && entryLaunchable();
}

void XdgDesktopIntegration::makeTextDefault()
{
    setTextDefault(true);
}

void XdgDesktopIntegration::removeTextDefault()
{
    setTextDefault(false);
}

void XdgDesktopIntegration::setTextDefault(bool ours)
{
    const QByteArray bytes = readForRewrite(m_mimeAppsPath);
    if (bytes.isEmpty() && !ours)
        return;
    QList<QByteArray> lines = bytes.isEmpty() ? QList<QByteArray>() : bytes.split('\n');
    const QByteArray entryId = EntryId.toUtf8();
    const QByteArray lineEnd =
        !lines.isEmpty() && lines.first().endsWith('\r') ? QByteArrayLiteral("\r") : QByteArray();

    // Ours goes first, any other entries stay behind it, so that taking ours
    // out again gives the line back as it was.
    QList<qsizetype> emptied;
    bool found = false;
    const qsizetype insertAfter = forEachTextDefault(lines, [&](qsizetype i) {
        found = true;
        QByteArray &line = lines[i];
        const bool crlf = line.endsWith('\r');
        QList<QByteArray> ids = desktopIds(line);
        const bool trailingSemicolon = line.trimmed().endsWith(';');
        QList<QByteArray> changed = ids;
        changed.removeAll(entryId);
        if (ours)
            changed.prepend(entryId);
        if (changed == ids)
            return;
        if (changed.isEmpty()) {
            emptied << i;
            return;
        }
        line = line.left(line.indexOf('=') + 1) + changed.join(';') +
               (trailingSemicolon ? QByteArrayLiteral(";") : QByteArray()) +
               (crlf ? QByteArrayLiteral("\r") : QByteArray());
    });
    for (auto it = emptied.crbegin(); it != emptied.crend(); ++it)
        lines.removeAt(*it);

    if (ours && !found) {
        const QByteArray line = TextMimeType + '=' + entryId + lineEnd;
        if (insertAfter >= 0) {
            lines.insert(insertAfter + 1, line);
        } else {
            // A section of our own at the end of the file, set apart from
            // the one before by a blank line. The last element of lines is
            // what follows the file's final line end.
            if (lines.isEmpty()) {
                lines << QByteArray();
            } else if (!lines.last().isEmpty()) {
                lines.last() += lineEnd;
                lines << QByteArray();
            }
            if (lines.size() > 1 && !lines.at(lines.size() - 2).trimmed().isEmpty())
                lines.insert(lines.size() - 1, lineEnd);
            lines.insert(lines.size() - 1, '[' + DefaultApplicationsSection + ']' + lineEnd);
            lines.insert(lines.size() - 1, line);
        }
    }

    const QByteArray updated = lines.join('\n');
    if (updated != bytes)
        saveAtomically(m_mimeAppsPath, updated);
}
