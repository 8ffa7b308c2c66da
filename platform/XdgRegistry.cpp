#include "XdgRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace {

const QString FileTypeKey = QStringLiteral("VellumnoteFile");
const QString FileTypeKeyLower = FileTypeKey.toLower();
const QString TextExtensionKey = QStringLiteral(".txt");
const QByteArray TextMimeType = QByteArrayLiteral("text/plain");
const QByteArray DefaultApplicationsSection = QByteArrayLiteral("Default Applications");
const QString DesktopEntryGroup = QStringLiteral("[Desktop Entry]");
const QString StoredValuePrefix = QStringLiteral("X-Vellumnote-Value");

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
        throw RegistryError(QStringLiteral("Cannot read %1").arg(path).toStdString());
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
        throw RegistryError(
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

QString unescapeEntryString(const QString &text)
{
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != '\\' || i + 1 == text.size()) {
            plain += c;
            continue;
        }
        const QChar next = text.at(++i);
        if (next == 's')
            plain += ' ';
        else if (next == 'n')
            plain += '\n';
        else if (next == 't')
            plain += '\t';
        else if (next == 'r')
            plain += '\r';
        else if (next == '\\')
            plain += '\\';
        else
            plain += QStringView(text).mid(i - 1, 2);
    }
    return plain;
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
        // before our own extension keys, to keep the file easy to read.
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

// Entry keys may hold only letters, digits and "-". Key paths and value names
// are matched without regard to case, so they are stored in lower case, which
// leaves the capitals free to mark everything else: "U" and four hex digits
// for any other character, "-V" before a value name.
QString encodeName(const QString &name)
{
    QString encoded;
    for (const QChar c : name) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            encoded += c;
        else
            encoded += 'U' + QString::number(c.unicode(), 16).toUpper().rightJustified(4, '0');
    }
    return encoded;
}

// The entry key that keeps a value of a key below "VellumnoteFile"; path is
// the key path below it, in lower case.
QString storedValueKey(const QStringList &path, const QString &name)
{
    QString key = StoredValuePrefix;
    for (const QString &part : path)
        key += '-' + encodeName(part);
    if (!name.isEmpty())
        key += QLatin1String("-V") + encodeName(name.toLower());
    return key;
}

bool isStoredUnder(const QString &entryKey, const QString &subtreeKey)
{
    return entryKey == subtreeKey || entryKey.startsWith(subtreeKey + '-');
}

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

// Splits arguments the way a Windows command line groups them: at spaces,
// except inside double quotes, which are dropped.
QStringList splitWindowsArguments(const QString &text)
{
    QStringList arguments;
    QString current;
    bool inQuotes = false;
    bool started = false;
    for (const QChar c : text) {
        if (c == '"') {
            inQuotes = !inQuotes;
            started = true;
        } else if (!inQuotes && c.isSpace()) {
            if (started)
                arguments << current;
            current.clear();
            started = false;
        } else {
            current += c;
            started = true;
        }
    }
    if (started)
        arguments << current;
    return arguments;
}

// Turns a command in the Windows form ("<program>" "%1", or the program's path
// unquoted, possibly with spaces, followed by "%1") into an Exec line; "%1"
// (or "%L") is the file to open. Empty when the command names no program.
QString execLine(const QString &command)
{
    // The form the registration writes is taken whole: a path may hold
    // quotes itself, which this form cannot escape.
    static const QRegularExpression programAndFile(
        QStringLiteral("^\\s*\"(.+)\"\\s+(?:\"%[1L]\"|%[1L])\\s*$"),
        QRegularExpression::DotMatchesEverythingOption | QRegularExpression::CaseInsensitiveOption);
    if (const QRegularExpressionMatch match = programAndFile.match(command); match.hasMatch())
        return execArgument(match.captured(1)) + QStringLiteral(" %F");

    QString rest = command.trimmed();
    QString program;
    if (rest.startsWith('"')) {
        const qsizetype end = rest.indexOf('"', 1);
        program = end < 0 ? rest.mid(1) : rest.mid(1, end - 1);
        rest = end < 0 ? QString() : rest.mid(end + 1);
    } else {
        // Unquoted, the path ends where the first quoted or "%" argument
        // begins.
        static const QRegularExpression argumentsStart(QStringLiteral("\\s+(?=[\"%])"));
        const QRegularExpressionMatch match = argumentsStart.match(rest);
        program = match.hasMatch() ? rest.left(match.capturedStart()) : rest;
        rest = match.hasMatch() ? rest.mid(match.capturedEnd()) : QString();
    }
    if (program.isEmpty())
        return {};
    QStringList exec{execArgument(program)};
    for (const QString &argument : splitWindowsArguments(rest)) {
        if (argument == QLatin1String("%1") || argument.compare("%L", Qt::CaseInsensitive) == 0)
            exec << QStringLiteral("%F");
        else
            exec << execArgument(argument);
    }
    return exec.join(' ');
}

const QStringList IconKey{QStringLiteral("defaulticon")};
const QStringList CommandKey{QStringLiteral("shell"), QStringLiteral("open"),
                             QStringLiteral("command")};

// The entry's own keys follow the stored default values: Comment that of
// the file type, Icon that of DefaultIcon, Exec that of the open command.
void updateLauncherKeys(EntryLines &entry, const QString &iconName)
{
    const auto stored = [&entry](const QStringList &key) {
        return unescapeEntryString(entry.value(storedValueKey(key, QString())));
    };
    entry.setOrRemove(QStringLiteral("Comment"), escapeEntryString(stored({})));
    // "<program>,<n>" is an icon inside a program file: here, the program's
    // own icon, known to the desktop by name.
    static const QRegularExpression iconInProgram(QStringLiteral(",\\s*-?\\d+\\s*$"));
    QString icon = stored(IconKey).trimmed();
    if (icon.contains(iconInProgram))
        icon = iconName;
    else if (icon.size() >= 2 && icon.startsWith('"') && icon.endsWith('"'))
        icon = icon.mid(1, icon.size() - 2);
    entry.setOrRemove(QStringLiteral("Icon"), escapeEntryString(icon));
    entry.setOrRemove(QStringLiteral("Exec"), escapeEntryString(execLine(stored(CommandKey))));
}

} // namespace

XdgRegistry::XdgRegistry() : XdgRegistry(QString(), QString()) {}

XdgRegistry::XdgRegistry(const QString &dataHome, const QString &configHome,
                         const QString &desktopEntryName, const QString &displayName)
    : m_desktopEntryName(desktopEntryName), m_displayName(displayName)
{
    const QString data = dataHome.isEmpty() ? xdgFolder("XDG_DATA_HOME", ".local/share") : dataHome;
    const QString config =
        configHome.isEmpty() ? xdgFolder("XDG_CONFIG_HOME", ".config") : configHome;
    m_desktopEntryPath = data + QStringLiteral("/applications/") + desktopEntryName;
    m_mimeAppsPath = config + QStringLiteral("/mimeapps.list");
    m_iconName = desktopEntryName;
    if (m_iconName.endsWith(QLatin1String(".desktop")))
        m_iconName.chop(8);
}

void XdgRegistry::setRootKey(RootKey)
{
    // There is only the one root; selecting it closes the current key, as on
    // Windows.
    closeKey();
}

QStringList XdgRegistry::resolve(const QString &key) const
{
    QStringList path = m_open && !key.startsWith('\\') ? m_current : QStringList();
    path += key.toLower().split('\\', Qt::SkipEmptyParts);
    return path;
}

XdgRegistry::Area XdgRegistry::areaOf(const QStringList &path)
{
    if (!path.isEmpty() && path.first() == FileTypeKeyLower)
        return Area::DesktopEntry;
    if (path == QStringList{TextExtensionKey})
        return Area::TextExtension;
    return Area::Other;
}

bool XdgRegistry::exists(const QStringList &path) const
{
    if (path.isEmpty() || m_created.contains(path.join('\\')))
        return true;
    switch (areaOf(path)) {
    case Area::TextExtension:
        return true; // text/plain is always known to the desktop
    case Area::DesktopEntry: {
        QByteArray bytes;
        if (readWholeFile(m_desktopEntryPath, bytes) != FileState::Read)
            return false;
        if (path.size() == 1)
            return true;
        const QString subtree = storedValueKey(path.mid(1), QString());
        const QStringList keys = EntryLines(bytes).keys();
        return std::any_of(keys.begin(), keys.end(),
                           [&](const QString &key) { return isStoredUnder(key, subtree); });
    }
    case Area::Other:
        break;
    }
    return false;
}

bool XdgRegistry::openKey(const QString &key, bool canCreate)
{
    const QStringList path = resolve(key);
    if (!exists(path)) {
        if (!canCreate)
            return false;
        // Creating a key creates the keys above it too.
        for (qsizetype i = 1; i <= path.size(); ++i)
            m_created.insert(path.mid(0, i).join('\\'));
    }
    m_current = path;
    m_open = true;
    return true;
}

QString XdgRegistry::readString(const QString &name)
{
    if (!m_open)
        return {};
    switch (areaOf(m_current)) {
    case Area::DesktopEntry:
        return readDesktopValue(m_current.mid(1), name);
    case Area::TextExtension:
        return name.isEmpty() ? readTextDefault() : QString();
    case Area::Other:
        break;
    }
    return {};
}

void XdgRegistry::writeString(const QString &name, const QString &value)
{
    if (!m_open)
        throw RegistryError("No registry key is open");
    switch (areaOf(m_current)) {
    case Area::DesktopEntry:
        writeDesktopValue(m_current.mid(1), name, value);
        break;
    case Area::TextExtension:
        if (name.isEmpty())
            writeTextDefault(value);
        break;
    case Area::Other:
        break;
    }
}

bool XdgRegistry::deleteKey(const QString &key)
{
    const QStringList path = resolve(key);
    if (path.isEmpty())
        return false; // the root itself is not ours to delete
    const QString joined = path.join('\\');
    m_created.removeIf([&](const QString &created) {
        return created == joined || created.startsWith(joined + '\\');
    });
    // A deleted key can no longer be written to.
    if (m_open && m_current.mid(0, path.size()) == path)
        closeKey();
    try {
        switch (areaOf(path)) {
        case Area::DesktopEntry:
            return deleteDesktopKeys(path.mid(1));
        case Area::TextExtension:
            writeTextDefault(QString());
            return true;
        case Area::Other:
            break;
        }
    } catch (const RegistryError &) {
        return false;
    }
    return true;
}

void XdgRegistry::closeKey()
{
    m_current.clear();
    m_open = false;
}

QString XdgRegistry::readDesktopValue(const QStringList &path, const QString &name) const
{
    QByteArray bytes;
    if (readWholeFile(m_desktopEntryPath, bytes) != FileState::Read)
        return {};
    return unescapeEntryString(EntryLines(bytes).value(storedValueKey(path, name)));
}

void XdgRegistry::writeDesktopValue(const QStringList &path, const QString &name,
                                    const QString &value)
{
    const QByteArray before = readForRewrite(m_desktopEntryPath);
    EntryLines entry(before);
    // The keys that make the file a valid launcher for text files, kept
    // right whatever the file held before.
    entry.set(QStringLiteral("Type"), QStringLiteral("Application"));
    entry.set(QStringLiteral("Name"), escapeEntryString(m_displayName));
    entry.set(QStringLiteral("MimeType"), QStringLiteral("text/plain;"));
    entry.set(QStringLiteral("Terminal"), QStringLiteral("false"));
    entry.set(QStringLiteral("Categories"), QStringLiteral("Utility;TextEditor;"));
    entry.set(storedValueKey(path, name), escapeEntryString(value));
    updateLauncherKeys(entry, m_iconName);
    // Every start writes the icon again; an unchanged file is left alone.
    if (const QByteArray after = entry.toUtf8(); after != before)
        saveAtomically(m_desktopEntryPath, after);
}

bool XdgRegistry::deleteDesktopKeys(const QStringList &path)
{
    if (path.isEmpty()) {
        // The whole file type: the entry goes.
        return !QFileInfo::exists(m_desktopEntryPath) || QFile::remove(m_desktopEntryPath);
    }
    QByteArray bytes;
    const FileState state = readWholeFile(m_desktopEntryPath, bytes);
    if (state != FileState::Read)
        return state == FileState::Missing;
    EntryLines entry(bytes);
    const QString subtree = storedValueKey(path, QString());
    bool removed = false;
    for (const QString &key : entry.keys()) {
        if (isStoredUnder(key, subtree)) {
            entry.remove(key);
            removed = true;
        }
    }
    if (!removed)
        return true;
    updateLauncherKeys(entry, m_iconName);
    saveAtomically(m_desktopEntryPath, entry.toUtf8());
    return true;
}

bool XdgRegistry::desktopEntryLaunchable() const
{
    QByteArray bytes;
    return readWholeFile(m_desktopEntryPath, bytes) == FileState::Read &&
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

QString XdgRegistry::readTextDefault() const
{
    QByteArray bytes;
    if (readWholeFile(m_mimeAppsPath, bytes) != FileState::Read)
        return {};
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
    const QString id = QString::fromUtf8(first);
    if (id == m_desktopEntryName && desktopEntryLaunchable())
        return FileTypeKey;
    return id == FileTypeKey ? QString() : id;
}

void XdgRegistry::writeTextDefault(const QString &value)
{
    const bool ours = value == FileTypeKey;
    const QByteArray bytes = readForRewrite(m_mimeAppsPath);
    if (bytes.isEmpty() && !ours)
        return;
    QList<QByteArray> lines = bytes.isEmpty() ? QList<QByteArray>() : bytes.split('\n');
    const QByteArray entryId = m_desktopEntryName.toUtf8();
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
