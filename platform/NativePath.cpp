/*
 * Converts paths between the system's raw bytes and QString without losing a byte, and wraps the
 * file calls that need such paths. pathFromNative() maps a byte outside valid UTF-8 to a lone
 * surrogate and nativePath() maps it back; paths go out to stat(), chdir() and realpath() through
 * the second, and come in from getcwd() and realpath() through the first. pathForDisplay() goes
 * one way: its result must not be used as a path again.
 */
#include "NativePath.h"

#include "TextCodec.h"
#include "Utf8Sequence.h"
#include "Utf8Text.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char16_t EscapeBase = 0xDC00; // a kept byte b is U+DC00 + b, b >= 0x80
constexpr char16_t FirstEscape = 0xDC80;
constexpr char16_t LastEscape = 0xDCFF;
constexpr char16_t Replacement = 0xFFFD;

// The code point of the well-formed sequence of `length` bytes at `at`, or -1
// when the bytes there are not one.
char32_t sequenceAt(const unsigned char *at, qsizetype left, size_t length)
{
    // The bounds test stands before the reads, so at[1] is not touched when a two-byte lead is the
    // last byte left.
    if (length == 0 || qsizetype(length) > left || !Utf8Sequence::secondByteFits(at[0], at[1]))
        return char32_t(-1);
    for (size_t k = 2; k < length; ++k) {
        if (!Utf8Sequence::isContinuation(at[k]))
            return char32_t(-1);
    }
    // Indexed by the sequence length: the mask keeps the lead byte's payload, and each further
    // byte adds six bits. For C3 A9, 0xC3 & 0x1F is 3, and (3 << 6) | 0x29 gives 0xE9, the letter
    // é.
    static constexpr unsigned char leadBits[] = {0, 0, 0x1F, 0x0F, 0x07};
    char32_t code = at[0] & leadBits[length];
    for (size_t k = 1; k < length; ++k)
        code = (code << 6) | (at[k] & 0x3F);
    return code;
}

void appendUtf8(QByteArray &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// False for every failure of stat(), not just a missing file: a dangling link or a folder that may
// not be searched reads the same.
bool statOf(const QString &path, struct stat &info)
{
    return !path.isEmpty() && ::stat(nativePath(path).constData(), &info) == 0;
}

} // namespace

QString pathFromNative(QByteArrayView bytes)
{
    // Nearly every name is valid UTF-8, which Qt's decoder reads much faster.
    if (isValidUtf8(std::string_view(bytes.data(), size_t(bytes.size()))))
        return utf8ToText(bytes);
    QString path;
    path.reserve(bytes.size());
    const auto *at = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = at[i];
        if (lead < 0x80) {
            path += QChar(char16_t(lead));
            ++i;
            continue;
        }
        const size_t length = Utf8Sequence::sequenceLength(lead);
        // In "caf\xE9.txt" the lead E9 announces three bytes, but "." cannot follow it, so E9
        // alone becomes U+DCE9 and reading goes on at ".".
        const char32_t code = sequenceAt(at + i, size - i, length);
        if (code == char32_t(-1)) {
            // Only this byte is kept apart: the next one may start a valid
            // sequence of its own.
            path += QChar(char16_t(EscapeBase + lead));
            ++i;
            continue;
        }
        if (code < 0x10000) {
            path += QChar(char16_t(code));
        } else {
            path += QChar(QChar::highSurrogate(code));
            path += QChar(QChar::lowSurrogate(code));
        }
        i += qsizetype(length);
    }
    return path;
}

QByteArray nativePath(QStringView path)
{
    if (std::none_of(path.begin(), path.end(), [](QChar c) { return c.isSurrogate(); }))
        return path.toUtf8();
    QByteArray bytes;
    bytes.reserve(path.size() + path.size() / 2);
    const qsizetype size = path.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = path[i].unicode();
        // The pair test must come first, since the low half of a valid pair can itself lie in
        // U+DC80..U+DCFF. U+1F480 is D83D DC80; taken unit by unit, its second half would be
        // written as the byte 0x80.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && path[i + 1].isLowSurrogate()) {
            appendUtf8(bytes, QChar::surrogateToUcs4(unit, path[i + 1].unicode()));
            ++i;
        } else if (unit >= FirstEscape && unit <= LastEscape) {
            bytes += char(unit - EscapeBase);
        } else if (QChar::isSurrogate(unit)) {
            appendUtf8(bytes, Replacement);
        } else {
            appendUtf8(bytes, unit);
        }
    }
    return bytes;
}

QString pathForDisplay(const QString &path)
{
    QString shown = path;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const char16_t unit = shown.at(i).unicode();
        if (!QChar::isSurrogate(unit))
            continue;
        if (QChar::isHighSurrogate(unit) && i + 1 < shown.size() &&
            shown.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        // One unit replaces one unit, so the index and length stay right. U+DCE9 gives the byte
        // E9, shown as é; U+DC81 has no Windows-1252 character and stays U+FFFD.
        char16_t readable = Replacement;
        if (unit >= FirstEscape && unit <= LastEscape) {
            const char byte = char(unit - EscapeBase);
            std::string utf8;
            appendWindows1252AsUtf8(std::string_view(&byte, 1), utf8);
            const QString character = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
            // The bytes Windows-1252 leaves undefined come back as C1 control
            // characters, which show as nothing.
            if (character.size() == 1 && character.at(0).unicode() >= 0xA0)
                readable = character.at(0).unicode();
        }
        shown[i] = QChar(readable);
    }
    return shown;
}

bool pathExists(const QString &path)
{
    struct stat info;
    return statOf(path, info);
}

bool isExistingFile(const QString &path)
{
    struct stat info;
    return statOf(path, info) && S_ISREG(info.st_mode);
}

bool isExistingFolder(const QString &path)
{
    struct stat info;
    return statOf(path, info) && S_ISDIR(info.st_mode);
}

QString currentFolder()
{
    // With a null buffer getcwd() allocates one of the size needed, to be released with free(),
    // not delete; hence the deleter.
    const std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    return folder ? pathFromNative(folder.get()) : QString();
}

bool setCurrentFolder(const QString &folder)
{
    return !folder.isEmpty() && ::chdir(nativePath(folder).constData()) == 0;
}

QString canonicalPath(const QString &path)
{
    if (path.isEmpty())
        return QString();
    // realpath() also returns a malloc'd buffer, or null when a component does not exist or cannot
    // be reached.
    const std::unique_ptr<char, decltype(&std::free)> resolved(
        ::realpath(nativePath(path).constData(), nullptr), &std::free);
    return resolved ? pathFromNative(resolved.get()) : QString();
}
