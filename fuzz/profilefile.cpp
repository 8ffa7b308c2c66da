// The settings file reader and writer on any file contents, section, key and value.
//
// Reading: whatever the file holds, reads do not fail; a whole section read agrees with reading
// its keys one by one; integer and flag reads agree with the integer parser. Writing: a write
// that the names allow succeeds, reads back exactly what was written, leaves every other value
// of the file as it was, and changes the bytes of the file in one place only, removing nothing
// but the old value. A write that the names do not allow leaves the file byte for byte alone.

#include "FuzzFiles.h"

#include "platform/ProfileFile.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

QByteArray readBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.mid(begin, end - begin);
}

bool holdsLineBreak(const QString &text)
{
    return text.contains(u'\n') || text.contains(u'\r');
}

// The names the format can hold: a key ends at the first "=", a line opening with "[" is a
// section header, and neither may span lines.
bool isStorableKey(const QString &key)
{
    const QString name = trimBlanks(key);
    return !name.isEmpty() && !name.contains(u'=') && !name.startsWith(u'[') &&
           !holdsLineBreak(name);
}

bool isStorableSection(const QString &section)
{
    return !holdsLineBreak(trimBlanks(section));
}

// A key read back from the file names itself exactly only when its bytes were UTF-8.
bool isPlainName(const QString &name)
{
    return !name.contains(QChar::ReplacementCharacter);
}

// A section's values by case-folded key, as readSectionValues lists them.
QHash<QString, QString> sectionValues(const ProfileFile &file, const QString &section)
{
    QStringList lines;
    file.readSectionValues(section, lines);
    QHash<QString, QString> values;
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        VN_FUZZ_CHECK(equals > 0);
        const QString key = line.left(equals);
        VN_FUZZ_CHECK(!values.contains(key.toCaseFolded()));
        values.insert(key.toCaseFolded(), line.mid(equals + 1));
    }
    return values;
}

void checkSectionAgreesWithKeys(const ProfileFile &file, const QString &section)
{
    QStringList lines;
    file.readSectionValues(section, lines);
    const QString missing = QStringLiteral("\x01missing");
    for (const QString &line : lines) {
        const qsizetype equals = line.indexOf(u'=');
        const QString key = line.left(equals);
        if (!isStorableKey(key) || !isPlainName(key) || !isPlainName(section))
            continue;
        VN_FUZZ_CHECK(file.readString(section, key, missing) == line.mid(equals + 1));
    }
}

// The bytes before and after the one changed place; what was removed from the old file there.
QByteArray removedBytes(const QByteArray &before, const QByteArray &after)
{
    const qsizetype limit = std::min(before.size(), after.size());
    qsizetype prefix = 0;
    while (prefix < limit && before[prefix] == after[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < limit - prefix &&
           before[before.size() - 1 - suffix] == after[after.size() - 1 - suffix])
        ++suffix;
    return before.mid(prefix, before.size() - prefix - suffix);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const auto text = [](std::string_view bytes) {
        return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
    };
    const QString section = text(input.shortString());
    const QString key = text(input.shortString());
    const QString value = text(input.shortString());
    const QString otherSection = text(input.shortString());
    const std::string_view contents = input.rest();

    const QString path = FuzzWorkFolder(QStringLiteral("vn-fuzz-profile-XXXXXX")) +
                         QStringLiteral("/Vellumnote.ini");
    FuzzWriteBytes(path, contents);
    ProfileFile file(path);

    // Reading.
    const QString missing = QStringLiteral("\x01missing");
    const QString read = file.readString(section, key, missing);
    const bool present = read != missing;
    const int fallback = int(flags) - 128;
    const int integer = file.readInteger(section, key, fallback);
    VN_FUZZ_CHECK(integer == (present ? parseProfileInteger(read).value_or(fallback) : fallback));
    VN_FUZZ_CHECK(file.readBool(section, key, flags & 1) ==
                  (file.readInteger(section, key, flags & 1 ? 1 : 0) != 0));
    checkSectionAgreesWithKeys(file, section);
    checkSectionAgreesWithKeys(file, otherSection);

    if (!(flags & 2))
        return 0;

    // Writing.
    const QByteArray before = readBytes(path);
    const QHash<QString, QString> sectionBefore = sectionValues(file, section);
    const QHash<QString, QString> otherBefore = sectionValues(file, otherSection);

    const bool storable = isStorableKey(key) && isStorableSection(section);
    const bool written = file.writeString(section, key, value);
    VN_FUZZ_CHECK(written == storable);
    const QByteArray after = readBytes(path);
    if (!written) {
        VN_FUZZ_CHECK(after == before);
        return 0;
    }
    VN_FUZZ_CHECK((QFile::permissions(path) & (QFile::ReadGroup | QFile::ReadOther)) == 0);
    VN_FUZZ_CHECK(file.readString(section, key, missing) == value);
    // Only the old value goes; the line it stood in, and every other line, stays.
    VN_FUZZ_CHECK(!removedBytes(before, after).contains('\n'));

    if (!isPlainName(section) || !isPlainName(key))
        return 0; // names that are not UTF-8 may match more than one spelling
    QHash<QString, QString> sectionExpected = sectionBefore;
    const QString folded = trimBlanks(key).toCaseFolded();
    if (value.isEmpty())
        sectionExpected.remove(folded);
    else
        sectionExpected.insert(folded, value);
    VN_FUZZ_CHECK(sectionValues(file, section) == sectionExpected);
    if (!isPlainName(otherSection))
        return 0;
    const bool sameSection =
        trimBlanks(otherSection).compare(trimBlanks(section), Qt::CaseInsensitive) == 0;
    VN_FUZZ_CHECK(sectionValues(file, otherSection) ==
                  (sameSection ? sectionExpected : otherBefore));
    return 0;
}
