/*
 * Turns a RecoveryRecord into bytes and back, and picks the folder such files live in. The writing
 * half (header, serialize) and the reading half (parse, read) share one field order and the same
 * name tables, so a change to one side needs its match in the other, or files already on disk no
 * longer parse. Reading goes through a Reader that moves forward past each accepted piece, and the
 * first mismatch makes parse return nullopt instead of a half-filled record.
 */
#include "RecoveryFile.h"

#include "platform/NativePath.h"

#include <QDir>
#include <QFile>

namespace {

const QByteArray Magic = "VellumnoteRecovery 1\n";

struct Name
{
    const char *text;
    int value;
};

// The encodings recovery files have always named this way; every other one
// is named as the program shows it ("Shift_JIS", "UTF-32 LE").
struct EncodingName
{
    const char *text;
    TextEncoding encoding;
};
const EncodingName EncodingNames[] = {
    {"utf8", TextEncoding::Utf8},
    {"utf8bom", TextEncoding::Utf8Bom},
    {"windows1252", TextEncoding::Windows1252},
    {"utf16le", TextEncoding::Utf16Le},
    {"utf16be", TextEncoding::Utf16Be},
};

// The table is searched first, so its encodings keep their short names, and TextEncoding's own
// name serves for the rest. encodingNamed searches in the same order, which lets each name written
// here be looked up the same way.
QByteArray encodingName(const TextEncoding &encoding)
{
    for (const EncodingName &name : EncodingNames) {
        if (name.encoding == encoding)
            return name.text;
    }
    return QByteArray(encoding.name().data(), qsizetype(encoding.name().size()));
}

std::optional<TextEncoding> encodingNamed(QByteArrayView text)
{
    for (const EncodingName &name : EncodingNames) {
        if (text == QByteArrayView(name.text))
            return name.encoding;
    }
    return TextEncoding::fromName(std::string_view(text.data(), size_t(text.size())));
}

// The first entry is also what nameOf writes for a value missing from the table, so reordering the
// entries changes that fallback.
const Name LineBreakNames[] = {
    {"crlf", int(LineBreakStyle::CrLf)},
    {"lf", int(LineBreakStyle::Lf)},
    {"cr", int(LineBreakStyle::Cr)},
};

template <size_t N> QByteArray nameOf(const Name (&names)[N], int value)
{
    for (const Name &name : names) {
        if (name.value == value)
            return name.text;
    }
    return names[0].text;
}

// Has no fallback, unlike nameOf: an unknown name gives nullopt, and parse then rejects the file.
template <size_t N> std::optional<int> valueOf(const Name (&names)[N], QByteArrayView text)
{
    for (const Name &name : names) {
        if (text == QByteArrayView(name.text))
            return name.value;
    }
    return std::nullopt;
}

// The length counts bytes, not characters, and lets a path or caption hold line breaks itself:
// "/a" under "path" becomes "path 2\n/a\n".
void appendField(QByteArray &out, const char *name, const QByteArray &bytes)
{
    out += name;
    out += ' ';
    out += QByteArray::number(bytes.size());
    out += '\n';
    out += bytes;
    out += '\n';
}

// Reads the file's fields in order; any deviation makes the whole file invalid.
class Reader
{
public:
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}

    // The rest of the line after "<name> ", or nullopt.
    std::optional<QByteArrayView> line(const char *name)
    {
        const QByteArrayView prefix(name);
        const qsizetype end = m_bytes.indexOf('\n', m_at);
        if (end < 0 || !m_bytes.sliced(m_at).startsWith(prefix) ||
            m_bytes.size() <= m_at + prefix.size() || m_bytes.at(m_at + prefix.size()) != ' ')
            return std::nullopt;
        // The length cannot go negative: neither the prefix nor the space after it is a line
        // break, so `end` lies beyond both. For "text 12\n" at position 0, `end` is 7 and the rest
        // is 7 - 0 - 4 - 1 = 2 bytes, "12".
        const QByteArrayView rest =
            m_bytes.sliced(m_at + prefix.size() + 1, end - m_at - prefix.size() - 1);
        m_at = end + 1;
        return rest;
    }

    // "<name> <n>\n" and n bytes, followed by a line break unless `last`.
    std::optional<QByteArray> field(const char *name, bool last = false)
    {
        const std::optional<QByteArrayView> length = line(name);
        if (!length)
            return std::nullopt;
        bool ok = false;
        const qint64 n = length->toLongLong(&ok);
        // Comparing n with the bytes left, rather than adding it to m_at first, cannot overflow
        // however large a number the file holds.
        if (!ok || n < 0 || n > m_bytes.size() - m_at)
            return std::nullopt;
        QByteArray bytes = m_bytes.sliced(m_at, n).toByteArray();
        m_at += n;
        if (!last) {
            if (m_at >= m_bytes.size() || m_bytes.at(m_at) != '\n')
                return std::nullopt;
            ++m_at;
        }
        return bytes;
    }

    bool skip(QByteArrayView expected)
    {
        if (!m_bytes.sliced(m_at).startsWith(expected))
            return false;
        m_at += expected.size();
        return true;
    }

    bool atEnd() const { return m_at == m_bytes.size(); }

private:
    QByteArrayView m_bytes;
    // Stays between 0 and the size of m_bytes; at the size itself, sliced() still gives a valid
    // empty view, so reading on at the end fails cleanly.
    qsizetype m_at = 0;
};

} // namespace

namespace RecoveryFile {

QByteArray header(const RecoveryRecord &record, qint64 textLength)
{
    QByteArray out = Magic;
    appendField(out, "path", nativePath(record.path));
    appendField(out, "caption", record.caption.toUtf8());
    out += "encoding " + encodingName(record.encoding) + '\n';
    out += "linebreaks " + nameOf(LineBreakNames, int(record.lineBreaks)) + '\n';
    const FileStamp &stamp = record.stamp;
    out += "stamp " + QByteArray::number(stamp.exists ? 1 : 0) + ' ' +
           QByteArray::number(stamp.size) + ' ' + QByteArray::number(stamp.modifiedNs) + ' ' +
           QByteArray::number(stamp.device) + ' ' + QByteArray::number(stamp.inode) + '\n';
    // Written by hand because appendField would need the text itself and would add a line break
    // after it. The caller must follow this with exactly textLength bytes: parse refuses a file
    // with fewer or more.
    out += "text " + QByteArray::number(textLength) + '\n';
    return out;
}

QByteArray serialize(const RecoveryRecord &record)
{
    return header(record, record.text.size()) + record.text;
}

std::optional<RecoveryRecord> parse(QByteArrayView bytes)
{
    Reader reader(bytes);
    if (!reader.skip(Magic))
        return std::nullopt;
    RecoveryRecord record;
    const std::optional<QByteArray> path = reader.field("path");
    // Each read depends on the one before, so a failure carries through to the single check below
    // and later fields are not tried from a wrong position.
    const std::optional<QByteArray> caption = path ? reader.field("caption") : std::nullopt;
    if (!caption)
        return std::nullopt;
    record.path = pathFromNative(*path);
    record.caption = QString::fromUtf8(*caption);

    const std::optional<QByteArrayView> encodingName = reader.line("encoding");
    const std::optional<TextEncoding> encoding =
        encodingName ? encodingNamed(*encodingName) : std::nullopt;
    const std::optional<QByteArrayView> lineBreakName =
        encoding ? reader.line("linebreaks") : std::nullopt;
    const std::optional<int> lineBreaks =
        lineBreakName ? valueOf(LineBreakNames, *lineBreakName) : std::nullopt;
    if (!lineBreaks)
        return std::nullopt;
    record.encoding = *encoding;
    record.lineBreaks = LineBreakStyle(*lineBreaks);

    const std::optional<QByteArrayView> stampLine = reader.line("stamp");
    if (!stampLine)
        return std::nullopt;
    // Splitting keeps empty parts, so a doubled space gives six parts and is refused here, as is a
    // missing number.
    const QList<QByteArray> parts = stampLine->toByteArray().split(' ');
    if (parts.size() != 5)
        return std::nullopt;
    bool ok[5] = {};
    const qint64 exists = parts[0].toLongLong(&ok[0]);
    record.stamp.size = parts[1].toLongLong(&ok[1]);
    record.stamp.modifiedNs = parts[2].toLongLong(&ok[2]);
    // Device and inode are read as unsigned, so values above the signed 64-bit range still parse.
    record.stamp.device = parts[3].toULongLong(&ok[3]);
    record.stamp.inode = parts[4].toULongLong(&ok[4]);
    if (!(ok[0] && ok[1] && ok[2] && ok[3] && ok[4]) || (exists != 0 && exists != 1))
        return std::nullopt;
    record.stamp.exists = exists == 1;

    const std::optional<QByteArray> text = reader.field("text", true);
    if (!text || !reader.atEnd())
        return std::nullopt;
    record.text = *text;
    return record;
}

std::optional<RecoveryRecord> read(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    // The record holds copies, not views, so it outlives the temporary bytes. A read cut short
    // fails in parse on a missing field or a length that no longer fits.
    return parse(in.readAll());
}

PrivateFolder folderChoice()
{
    QByteArray state = qgetenv("XDG_STATE_HOME");
    // A relative path is treated like an unset one; otherwise the folder would depend on the
    // directory the program was started from.
    if (state.isEmpty() || !state.startsWith('/'))
        state = QFile::encodeName(QDir::homePath()) + "/.local/state";
    // The folders above ours are the user's and may be shared as they like;
    // ours are made private at creation.
    QDir().mkpath(QFile::decodeName(state));
    return withFallback(privateFolder(state, {"vellumnote", "recovery"}), "recovery");
}

QString folder()
{
    return folderChoice().path;
}

} // namespace RecoveryFile
