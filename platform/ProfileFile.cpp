#include "ProfileFile.h"

#include "AtomicFile.h"
#include "NativePath.h"
#include "Utf8Text.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char Quote = '"';
constexpr char Backslash = '\\';
constexpr QByteArrayView Utf8Bom("\xEF\xBB\xBF");

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QByteArrayView trimBlanks(QByteArrayView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.sliced(begin, end - begin);
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// A section name goes between "[" and the last "]" of its line, so only a line
// break can keep it from reading back.
bool isStorableSection(const QString &section)
{
    return !holdsLineBreak(section);
}

// A key ends at the first "=" of its line, and a line starting with "[" may
// read as a section header.
bool isStorableKey(const QString &key)
{
    return !key.isEmpty() && !key.contains(u'=') && !key.startsWith(u'[') && !holdsLineBreak(key);
}

// ---- Lines of the file -------------------------------------------------------

// One line: [begin, end) is its text without the line break (LF or CR LF);
// next is where the following line starts, and endsWithLf says whether it
// has a line break at all (the last line of a file may have none).
struct Line
{
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype next = 0;
    bool endsWithLf = false;
};

class LineReader
{
public:
    explicit LineReader(QByteArrayView bytes) : m_bytes(bytes)
    {
        // Editors on Windows like to start a UTF-8 file with a byte order mark;
        // it must not hide the first section header.
        if (bytes.startsWith(Utf8Bom))
            m_pos = Utf8Bom.size();
    }

    bool next(Line &line)
    {
        if (m_pos >= m_bytes.size())
            return false;
        const char *data = m_bytes.data();
        const auto *lf = static_cast<const char *>(
            std::memchr(data + m_pos, '\n', static_cast<size_t>(m_bytes.size() - m_pos)));
        line.begin = m_pos;
        line.end = lf ? lf - data : m_bytes.size();
        line.next = lf ? line.end + 1 : line.end;
        line.endsWithLf = lf != nullptr;
        // A CR that ends the file counts as the start of a line break, so the
        // line reads the same once a later write adds the LF after it.
        if (line.end > line.begin && data[line.end - 1] == '\r')
            --line.end;
        m_pos = line.next;
        return true;
    }

private:
    QByteArrayView m_bytes;
    qsizetype m_pos = 0;
};

enum class LineKind { Other, Section, Key };

struct ParsedLine
{
    LineKind kind = LineKind::Other;
    QByteArrayView name; // section or key name, trimmed
    // Key lines: the value, trimmed, as offsets into the file.
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
};

ParsedLine parseLine(QByteArrayView bytes, const Line &line)
{
    ParsedLine parsed;
    const QByteArrayView text = trimBlanks(bytes.sliced(line.begin, line.end - line.begin));
    if (text.isEmpty())
        return parsed;
    const char *data = text.data();
    const auto size = static_cast<size_t>(text.size());
    if (text.front() == '[') {
        // A "[" line without "]" is no header and falls through to the key rule.
        if (const auto *close = static_cast<const char *>(memrchr(data, ']', size))) {
            parsed.kind = LineKind::Section;
            parsed.name = trimBlanks(QByteArrayView(data + 1, close - (data + 1)));
            return parsed;
        }
    }
    const auto *equals = static_cast<const char *>(std::memchr(data, '=', size));
    if (!equals)
        return parsed;
    parsed.name = trimBlanks(QByteArrayView(data, equals - data));
    if (parsed.name.isEmpty())
        return parsed;
    parsed.kind = LineKind::Key;
    const QByteArrayView value = trimBlanks(QByteArrayView(equals + 1, data + size - (equals + 1)));
    parsed.valueBegin = value.data() - bytes.data();
    parsed.valueEnd = parsed.valueBegin + value.size();
    return parsed;
}

// A name as the caller gives it, ready to be compared with names in the file.
class WantedName
{
public:
    explicit WantedName(const QString &name) : m_name(name), m_utf8(name.toUtf8()) {}

    bool matches(QByteArrayView inFile) const
    {
        if (inFile == QByteArrayView(m_utf8))
            return true;
        return utf8ToText(inFile).compare(m_name, Qt::CaseInsensitive) == 0;
    }

    const QByteArray &utf8() const { return m_utf8; }

private:
    QString m_name;
    QByteArray m_utf8;
};

// ---- Values --------------------------------------------------------------------

bool needsQuoting(const QString &value)
{
    if (value.isEmpty())
        return false;
    if (holdsLineBreak(value) || isBlank(value.front()) || isBlank(value.back()))
        return true;
    return value.size() >= 2 && value.front() == u'"' && value.back() == u'"';
}

// A value's bytes that are not UTF-8 are kept the way a file name's are
// (NativePath.h): the Reopen list and the hand-off slot hold paths, which must
// read back as the very names they were.
QByteArray encodeValue(const QString &value)
{
    const QByteArray utf8 = nativePath(value);
    if (!needsQuoting(value))
        return utf8;
    QByteArray quoted;
    quoted.reserve(utf8.size() + utf8.size() / 8 + 2);
    quoted += Quote;
    for (const char c : utf8) {
        switch (c) {
        case Backslash:
            quoted += "\\\\";
            break;
        case Quote:
            quoted += "\\\"";
            break;
        case '\n':
            quoted += "\\n";
            break;
        case '\r':
            quoted += "\\r";
            break;
        default:
            quoted += c;
        }
    }
    quoted += Quote;
    return quoted;
}

QString decodeValue(QByteArrayView raw)
{
    if (raw.size() < 2 || raw.front() != Quote || raw.back() != Quote)
        return pathFromNative(raw);
    const QByteArrayView inner = raw.sliced(1, raw.size() - 2);
    QByteArray text;
    text.reserve(inner.size());
    for (qsizetype i = 0; i < inner.size(); ++i) {
        const char c = inner[i];
        if (c != Backslash || i + 1 == inner.size()) {
            text += c;
            continue;
        }
        switch (inner[i + 1]) {
        case Backslash:
            text += Backslash;
            break;
        case Quote:
            text += Quote;
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        default:
            // Not one of ours: a hand-written "C:\foo" keeps its backslash.
            text += Backslash;
            continue;
        }
        ++i;
    }
    return pathFromNative(text);
}

// ---- Finding a key -------------------------------------------------------------

struct KeyLocation
{
    bool keyFound = false;
    // When found: the value, trimmed, and the end of its line's text; a new
    // value replaces [valueBegin, lineEnd), so trailing blanks go with the old
    // one while a CR before the LF stays.
    qsizetype valueBegin = 0;
    qsizetype valueEnd = 0;
    qsizetype lineEnd = 0;

    bool sectionFound = false;
    // When only the section is found: where a new key line goes, after the last
    // key line of the first section of that name (or its header), and whether
    // that line ends the file without a line break.
    qsizetype insertAt = 0;
    bool insertNeedsBreak = false;
};

KeyLocation locateKey(QByteArrayView bytes, const WantedName &section, const WantedName &key)
{
    KeyLocation location;
    bool inSection = false;
    bool inFirstSection = false;
    LineReader reader(bytes);
    Line line;
    while (reader.next(line)) {
        const ParsedLine parsed = parseLine(bytes, line);
        if (parsed.kind == LineKind::Section) {
            inSection = section.matches(parsed.name);
            inFirstSection = inSection && !location.sectionFound;
            if (inFirstSection) {
                location.sectionFound = true;
                location.insertAt = line.next;
                location.insertNeedsBreak = !line.endsWithLf;
            }
        } else if (parsed.kind == LineKind::Key && inSection) {
            if (key.matches(parsed.name)) {
                location.keyFound = true;
                location.valueBegin = parsed.valueBegin;
                location.valueEnd = parsed.valueEnd;
                location.lineEnd = line.end;
                return location;
            }
            if (inFirstSection) {
                location.insertAt = line.next;
                location.insertNeedsBreak = !line.endsWithLf;
            }
        }
    }
    return location;
}

QByteArray withValue(QByteArray bytes, const WantedName &section, const WantedName &key,
                     const QByteArray &encodedValue)
{
    const KeyLocation location = locateKey(bytes, section, key);
    if (location.keyFound) {
        bytes.replace(location.valueBegin, location.lineEnd - location.valueBegin, encodedValue);
        return bytes;
    }
    QByteArray keyLine;
    keyLine.reserve(key.utf8().size() + encodedValue.size() + 2);
    keyLine += key.utf8();
    keyLine += '=';
    keyLine += encodedValue;
    keyLine += '\n';
    if (location.sectionFound) {
        if (location.insertNeedsBreak)
            keyLine.prepend('\n');
        bytes.insert(location.insertAt, keyLine);
        return bytes;
    }
    if (!bytes.isEmpty() && !bytes.endsWith('\n'))
        bytes += '\n';
    bytes += '[';
    bytes += section.utf8();
    bytes += "]\n";
    bytes += keyLine;
    return bytes;
}

// ---- File system ---------------------------------------------------------------

class FileDescriptor
{
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    ~FileDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }
    // Closes now and says whether the close succeeded, which for a file just
    // written is the last word on whether its data arrived.
    bool close()
    {
        const int fd = std::exchange(m_fd, -1);
        return fd >= 0 && ::close(fd) == 0;
    }
    void reset()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd;
};

// What reading the settings file gave.
enum class FileState {
    Read,       // the bytes, or nothing for a missing file
    Unreadable, // it exists but could not be read
    Refused,    // not a regular file, or too large: neither parsed nor written
};

struct FileBytes
{
    FileState state = FileState::Read;
    QByteArray bytes;
};

// Says once per run and file why the program goes on without it.
void reportRefused(const QByteArray &path, const char *why)
{
    static QSet<QByteArray> reported;
    if (reported.contains(path))
        return;
    reported.insert(path);
    qWarning("The settings file %s %s; the program uses its defaults and leaves the file as "
             "it is.",
             path.constData(), why);
}

// The whole file; empty when it does not exist. Only a regular file is read,
// and it is opened without blocking, so a named pipe or a device put in its
// place cannot hang the program; one larger than ProfileFile::MaximumSize is
// not read at all.
FileBytes readFileBytes(const QByteArray &path)
{
    FileBytes result;
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.isValid()) {
        if (errno != ENOENT)
            result.state = FileState::Unreadable;
        return result;
    }
    struct stat info = {};
    if (::fstat(fd.get(), &info) != 0) {
        result.state = FileState::Unreadable;
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        reportRefused(path, "is not a regular file");
        result.state = FileState::Refused;
        return result;
    }
    if (info.st_size > ProfileFile::MaximumSize) {
        reportRefused(path, "is larger than 1 MiB");
        result.state = FileState::Refused;
        return result;
    }
    QByteArray &bytes = result.bytes;
    qsizetype used = 0;
    bytes.resize(std::max<qsizetype>(static_cast<qsizetype>(info.st_size) + 1, 4096));
    for (;;) {
        if (used == bytes.size()) {
            // It grew while being read.
            if (used > ProfileFile::MaximumSize) {
                reportRefused(path, "is larger than 1 MiB");
                return FileBytes{FileState::Refused, QByteArray()};
            }
            bytes.resize(bytes.size() * 2);
        }
        const ssize_t got = ::read(fd.get(), bytes.data() + used, bytes.size() - used);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return FileBytes{FileState::Unreadable, QByteArray()};
        }
        if (got == 0)
            break;
        used += got;
    }
    if (used > ProfileFile::MaximumSize) {
        reportRefused(path, "is larger than 1 MiB");
        return FileBytes{FileState::Refused, QByteArray()};
    }
    bytes.truncate(used);
    return result;
}

// Creates the folder and any missing parents, each only for the user.
bool makeFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink())
        return false;
    const QString parent = info.absolutePath();
    if (parent != info.absoluteFilePath() && !makeFolder(parent))
        return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

// Waits for an exclusive flock on `fd` at most `timeoutMs`. The wait itself is
// the kernel's blocking flock, which hands the lock on in turn; only it runs
// on a thread of its own, so it can be given up. A waiter given up that gets
// the lock later lets go of it at once.
bool lockWithin(int fd, int timeoutMs)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return true;
    if (errno != EWOULDBLOCK && errno != EINTR)
        return false;
    // The waiter's own descriptor shares the open file, and so the lock.
    const int waiterFd = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (waiterFd < 0)
        return false;
    struct Wait
    {
        std::mutex mutex;
        std::condition_variable done;
        bool finished = false;
        bool locked = false;
        bool givenUp = false;
    };
    const auto wait = std::make_shared<Wait>();
    try {
        std::thread([wait, waiterFd] {
            int result;
            do
                result = ::flock(waiterFd, LOCK_EX);
            while (result != 0 && errno == EINTR);
            const std::lock_guard<std::mutex> guard(wait->mutex);
            wait->finished = true;
            wait->locked = result == 0;
            if (wait->givenUp && wait->locked)
                ::flock(waiterFd, LOCK_UN);
            ::close(waiterFd);
            wait->done.notify_all();
        }).detach();
    } catch (const std::system_error &) {
        ::close(waiterFd);
        return false;
    }
    std::unique_lock<std::mutex> guard(wait->mutex);
    if (wait->done.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                            [&] { return wait->finished; }))
        return wait->locked;
    wait->givenUp = true;
    return false;
}

// An exclusive flock held for the lifetime of the object; closing the
// descriptor releases it, and so does the kernel when the process dies. The
// descriptor is close-on-exec, or a program started meanwhile would keep
// holding the lock. Another copy holds it only for the moment of one write;
// one that keeps it longer (stopped, or stuck on a slow disk) is waited for a
// few seconds, then the write fails instead of hanging this copy too.
class ExclusiveLock
{
public:
    explicit ExclusiveLock(const QByteArray &path)
        : m_fd(::open(path.constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600))
    {
        if (!m_fd.isValid())
            return;
        struct stat info = {};
        if (::fstat(m_fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
            return;
        m_locked = lockWithin(m_fd.get(), ProfileFile::LockTimeoutMs);
    }
    bool isLocked() const { return m_locked; }

private:
    FileDescriptor m_fd;
    bool m_locked = false;
};

enum class StoreResult { Stored, Failed, Refused };

// The mode a write gives the settings file: the user's alone, whatever mode
// it had before. A symbolic link the user made to a file elsewhere is theirs
// to share as they like: its target keeps its mode once it exists.
int modeToWrite(const QString &path)
{
    const QFileInfo link(path);
    return link.isSymLink() && link.exists() ? -1 : 0600;
}

// The file's bytes under the lock, with the given values stored in them, in
// one atomic rewrite. Refused: the file is one that is never written (see
// readFileBytes), and is left as it is. A file that the values would make
// larger than ProfileFile::MaximumSize is not written either, or the next
// start would refuse it.
StoreResult storeValues(const QString &path, const QList<ProfileFile::Value> &values)
{
    if (values.isEmpty())
        return StoreResult::Stored;
    if (!makeFolder(QFileInfo(path).absolutePath()))
        return StoreResult::Failed;
    const ExclusiveLock lock(QFile::encodeName(path + QStringLiteral(".lock")));
    if (!lock.isLocked())
        return StoreResult::Failed;
    // Under the lock the file is what the last writer left, so no other
    // process's value is lost by writing back what was read before.
    // Through a symbolic link to its target, so a settings file that the
    // user links from elsewhere stays linked.
    const QString target = AtomicFile::resolveLinks(path);
    if (!makeFolder(QFileInfo(target).absolutePath()))
        return StoreResult::Failed;
    FileBytes current = readFileBytes(QFile::encodeName(target));
    if (current.state == FileState::Refused)
        return StoreResult::Refused;
    if (current.state != FileState::Read)
        return StoreResult::Failed;
    QByteArray bytes = current.bytes;
    for (const ProfileFile::Value &value : values)
        bytes = withValue(std::move(bytes), WantedName(value.section), WantedName(value.key),
                          encodeValue(value.value));
    // The file holds these values already, with the mode a write gives it
    // (every start empties a slot that is empty): it stays as it is, and no
    // start waits for the disk.
    const int mode = modeToWrite(path);
    if (bytes == current.bytes && current.state == FileState::Read) {
        struct stat status = {};
        if (mode < 0 || (::stat(QFile::encodeName(target).constData(), &status) == 0 &&
                         S_ISREG(status.st_mode) && int(status.st_mode & 07777) == mode))
            return StoreResult::Stored;
    }
    if (bytes.size() > ProfileFile::MaximumSize)
        return StoreResult::Failed;
    return AtomicFile::write(target, {std::string_view(bytes.constData(), size_t(bytes.size()))},
                             nullptr, mode)
               ? StoreResult::Stored
               : StoreResult::Failed;
}

} // namespace

std::optional<int> parseProfileInteger(QStringView text)
{
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text[pos] == u'-' || text[pos] == u'+')) {
        negative = text[pos] == u'-';
        ++pos;
    }
    const QStringView digits = text.sliced(pos);
    if (digits.isEmpty())
        return std::nullopt;

    qsizetype hexStart = -1;
    if (digits.front() == u'$')
        hexStart = 1;
    else if (digits.size() > 2 && digits[0] == u'0' && (digits[1] == u'x' || digits[1] == u'X'))
        hexStart = 2;

    if (hexStart >= 0) {
        const QStringView hex = digits.sliced(hexStart);
        if (hex.isEmpty())
            return std::nullopt;
        quint64 value = 0;
        for (const QChar c : hex) {
            const char16_t u = c.unicode();
            int digit;
            if (u >= u'0' && u <= u'9')
                digit = u - u'0';
            else if (u >= u'a' && u <= u'f')
                digit = u - u'a' + 10;
            else if (u >= u'A' && u <= u'F')
                digit = u - u'A' + 10;
            else
                return std::nullopt;
            value = value * 16 + static_cast<quint64>(digit);
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        // Colours keep the system-colour flag in the top bit, so 32 bits of
        // hexadecimal wrap around into the negative range.
        quint32 bits = static_cast<quint32>(value);
        if (negative)
            bits = 0u - bits;
        return static_cast<int>(bits);
    }

    const qint64 limit = negative ? 2147483648LL : 2147483647LL;
    qint64 value = 0;
    for (const QChar c : digits) {
        const char16_t u = c.unicode();
        if (u < u'0' || u > u'9')
            return std::nullopt;
        value = value * 10 + (u - u'0');
        if (value > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -value : value);
}

ProfileFile::ProfileFile(QString path, Mode mode) : m_path(std::move(path)), m_mode(mode) {}

ProfileFile::~ProfileFile()
{
    if (!m_pending.isEmpty())
        flush();
}

const QByteArray &ProfileFile::snapshot() const
{
    if (!m_snapshot) {
        // A file that cannot be read gives the defaults, as a missing one does.
        FileBytes read = readFileBytes(QFile::encodeName(m_path));
        m_snapshot = read.state == FileState::Read ? std::move(read.bytes) : QByteArray();
    }
    return *m_snapshot;
}

std::optional<QString> ProfileFile::lookupIn(const QByteArray &bytes, const QString &section,
                                             const QString &key)
{
    const QString keyName = trimBlanks(key);
    if (!isStorableKey(keyName) || bytes.isEmpty())
        return std::nullopt;
    const KeyLocation location =
        locateKey(bytes, WantedName(trimBlanks(section)), WantedName(keyName));
    if (!location.keyFound)
        return std::nullopt;
    return decodeValue(
        QByteArrayView(bytes).sliced(location.valueBegin, location.valueEnd - location.valueBegin));
}

std::optional<QString> ProfileFile::lookup(const QString &section, const QString &key) const
{
    if (m_mode == Mode::InMemory)
        return lookupIn(snapshot(), section, key);
    return lookupOnDisk(section, key);
}

std::optional<QString> ProfileFile::lookupOnDisk(const QString &section, const QString &key) const
{
    const FileBytes read = readFileBytes(QFile::encodeName(m_path));
    if (read.state != FileState::Read)
        return std::nullopt;
    return lookupIn(read.bytes, section, key);
}

QString ProfileFile::readString(const QString &section, const QString &key,
                                const QString &defaultValue) const
{
    return lookup(section, key).value_or(defaultValue);
}

QString ProfileFile::readStringNow(const QString &section, const QString &key,
                                   const QString &defaultValue) const
{
    return lookupOnDisk(section, key).value_or(defaultValue);
}

bool ProfileFile::writeString(const QString &section, const QString &key, const QString &value)
{
    if (m_mode == Mode::OnDisk)
        return writeStringNow(section, key, value);
    const QString sectionName = trimBlanks(section);
    const QString keyName = trimBlanks(key);
    if (!isStorableSection(sectionName) || !isStorableKey(keyName))
        return false;
    try {
        m_snapshot =
            withValue(snapshot(), WantedName(sectionName), WantedName(keyName), encodeValue(value));
        // Only the latest value of a key is stored.
        const WantedName wantedSection(sectionName);
        const WantedName wantedKey(keyName);
        m_pending.removeIf([&](const Value &pending) {
            return wantedSection.matches(pending.section.toUtf8()) &&
                   wantedKey.matches(pending.key.toUtf8());
        });
        m_pending.append(Value{sectionName, keyName, value});
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool ProfileFile::writeStringNow(const QString &section, const QString &key, const QString &value)
{
    const QString sectionName = trimBlanks(section);
    const QString keyName = trimBlanks(key);
    if (!isStorableSection(sectionName) || !isStorableKey(keyName))
        return false;
    try {
        return storeValues(m_path, {Value{sectionName, keyName, value}}) == StoreResult::Stored;
    } catch (const std::exception &) {
        // Out of memory on a huge file: the old file is still whole.
        return false;
    }
}

bool ProfileFile::flush()
{
    try {
        if (storeValues(m_path, m_pending) == StoreResult::Failed)
            return false;
    } catch (const std::exception &) {
        return false;
    }
    m_pending.clear();
    return true;
}

QString ProfileFile::takeString(const QString &section, const QString &key)
{
    const QString sectionName = trimBlanks(section);
    const QString keyName = trimBlanks(key);
    if (!isStorableSection(sectionName) || !isStorableKey(keyName))
        return QString();
    try {
        const ExclusiveLock lock(QFile::encodeName(m_path + QStringLiteral(".lock")));
        if (!lock.isLocked())
            return QString();
        const QString target = AtomicFile::resolveLinks(m_path);
        const FileBytes current = readFileBytes(QFile::encodeName(target));
        if (current.state != FileState::Read || current.bytes.isEmpty())
            return QString();
        const KeyLocation location =
            locateKey(current.bytes, WantedName(sectionName), WantedName(keyName));
        if (!location.keyFound)
            return QString();
        const QString value =
            decodeValue(QByteArrayView(current.bytes)
                            .sliced(location.valueBegin, location.valueEnd - location.valueBegin));
        if (value.isEmpty())
            return value;
        const QByteArray bytes = withValue(current.bytes, WantedName(sectionName),
                                           WantedName(keyName), encodeValue(QString()));
        if (!AtomicFile::write(target, {std::string_view(bytes.constData(), size_t(bytes.size()))},
                               nullptr, modeToWrite(m_path)))
            return QString();
        return value;
    } catch (const std::exception &) {
        return QString();
    }
}

int ProfileFile::readInteger(const QString &section, const QString &key, int defaultValue) const
{
    const std::optional<QString> text = lookup(section, key);
    if (!text)
        return defaultValue;
    return parseProfileInteger(*text).value_or(defaultValue);
}

bool ProfileFile::writeInteger(const QString &section, const QString &key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool ProfileFile::readBool(const QString &section, const QString &key, bool defaultValue) const
{
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

bool ProfileFile::writeBool(const QString &section, const QString &key, bool value)
{
    return writeString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void ProfileFile::readSectionValues(const QString &section, QStringList &lines) const
{
    QByteArray onDisk;
    if (m_mode == Mode::OnDisk) {
        FileBytes read = readFileBytes(QFile::encodeName(m_path));
        if (read.state != FileState::Read)
            return;
        onDisk = std::move(read.bytes);
    }
    const QByteArray &bytes = m_mode == Mode::OnDisk ? onDisk : snapshot();
    const WantedName wanted(trimBlanks(section));
    QSet<QString> seenKeys;
    bool inSection = false;
    LineReader reader(bytes);
    Line line;
    while (reader.next(line)) {
        const ParsedLine parsed = parseLine(bytes, line);
        if (parsed.kind == LineKind::Section) {
            inSection = wanted.matches(parsed.name);
            continue;
        }
        if (parsed.kind != LineKind::Key || !inSection)
            continue;
        const QString keyName = utf8ToText(parsed.name);
        // The first of several equal keys is the one a read sees.
        const QString folded = keyName.toCaseFolded();
        if (seenKeys.contains(folded))
            continue;
        seenKeys.insert(folded);
        const QString value = decodeValue(
            QByteArrayView(bytes).sliced(parsed.valueBegin, parsed.valueEnd - parsed.valueBegin));
        if (!value.isEmpty())
            lines.append(keyName + u'=' + value);
    }
}
