// The Reopen list as loaded from any settings file ("FileHistory"), then changed and stored again.
// Loading keeps every non-empty stored path whole and in the file's order; adding a path puts it
// on top once, drops its other spellings and keeps the rest in order, ten at most; the ten keys
// written read back as written, and a list stored in a file of its own loads back unchanged; an
// entry's menu caption shows the path itself, readably where its bytes are not UTF-8. The path
// added is any bytes, as a file name can be.

#include "FuzzFiles.h"

#include "app/ReopenList.h"
#include "platform/LocaleText.h"
#include "platform/NativePath.h"
#include "platform/ProfileFile.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace {

const QString Section = QStringLiteral("FileHistory");

// The non-empty values of the section, in the file's order: what a load must give.
QStringList storedPaths(const ProfileFile &settings)
{
    QStringList lines;
    settings.readSectionValues(Section, lines);
    QStringList paths;
    for (const QString &line : lines) {
        const QString value = line.mid(line.indexOf(u'=') + 1);
        if (!value.isEmpty())
            paths.append(value);
    }
    return paths;
}

QStringList afterAdding(const QStringList &entries, const QString &path)
{
    if (path.isEmpty())
        return entries;
    QStringList expected{path};
    for (const QString &entry : entries) {
        if (!sameText(entry, path))
            expected.append(entry);
    }
    return expected.mid(0, ReopenList::MaxEntries);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    const std::string_view added = input.shortString();
    const QString path = pathFromNative(QByteArrayView(added.data(), qsizetype(added.size())));
    const std::string_view contents = input.rest();

    const QString file =
        FuzzWorkFolder(QStringLiteral("vn-fuzz-reopen-XXXXXX")) + QStringLiteral("/Vellumnote.ini");
    FuzzWriteBytes(file, contents);
    ProfileFile settings(file);

    ReopenList list;
    list.load(settings);
    VN_FUZZ_CHECK(list.entries() == storedPaths(settings));
    VN_FUZZ_CHECK(list.count() == list.entries().size());
    for (const QString &entry : list.entries()) {
        VN_FUZZ_CHECK(!entry.isEmpty());
        QString caption = ReopenList::menuCaption(entry);
        VN_FUZZ_CHECK(caption.count(u'&') == 2 * entry.count(u'&'));
        VN_FUZZ_CHECK(caption.replace(QStringLiteral("&&"), QStringLiteral("&")) ==
                      pathForDisplay(entry));
    }

    const QStringList before = list.entries();
    list.AddToHistory(path);
    VN_FUZZ_CHECK(list.entries() == afterAdding(before, path));
    if (!path.isEmpty())
        VN_FUZZ_CHECK(list.count() <= ReopenList::MaxEntries && list.entries().front() == path);

    if (flags & 1) {
        const QStringList kept = list.entries();
        list.removeObsolete();
        QStringList existing;
        for (const QString &entry : kept) {
            if (ReopenList::fileExists(entry))
                existing.append(entry);
        }
        VN_FUZZ_CHECK(list.entries() == existing);
    }

    const QStringList values = list.storedValues();
    VN_FUZZ_CHECK(values.size() == ReopenList::MaxEntries);
    for (int i = 0; i < ReopenList::MaxEntries; ++i)
        VN_FUZZ_CHECK(values.at(i) == list.entries().value(i));

    // Stored over the file it came from: each of the ten keys reads back as written.
    VN_FUZZ_CHECK(list.save(settings));
    const QString missing = QStringLiteral("\x01missing");
    for (int n = 1; n <= ReopenList::MaxEntries; ++n) {
        VN_FUZZ_CHECK(settings.readString(Section, ReopenList::storedKey(n), missing) ==
                      values.at(n - 1));
    }

    // Stored in a file of its own: it loads back as it was, cut to ten.
    const QString fresh =
        FuzzWorkFolder(QStringLiteral("vn-fuzz-reopen-XXXXXX")) + QStringLiteral("/Fresh.ini");
    QFile::remove(fresh);
    ProfileFile freshSettings(fresh);
    VN_FUZZ_CHECK(list.save(freshSettings));
    ReopenList reloaded;
    reloaded.load(freshSettings);
    VN_FUZZ_CHECK(reloaded.entries() == list.entries().mid(0, ReopenList::MaxEntries));
    return 0;
}
