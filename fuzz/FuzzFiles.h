#pragma once

// Qt helpers that several fuzz targets share: a folder for the files they write, and the
// document's lines as a plain reference.

#include "FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <string_view>

// A folder of the target's own, in memory where there is one, so the fsync of every write costs
// nothing. `pattern` names it, ending in "XXXXXX".
inline QString FuzzWorkFolder(const QString &pattern)
{
    static std::unique_ptr<QTemporaryDir> folder = [&pattern] {
        const QString shm = QStringLiteral("/dev/shm");
        const QString base = QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
        return std::make_unique<QTemporaryDir>(base + u'/' + pattern);
    }();
    VN_FUZZ_CHECK(folder->isValid());
    return folder->path();
}

inline void FuzzWriteBytes(const QString &path, std::string_view bytes)
{
    QFile file(path);
    VN_FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    VN_FUZZ_CHECK(file.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size()));
}

// The document's real lines: CR and LF both end a line.
inline QStringList FuzzLinesOf(const QString &text)
{
    QStringList lines;
    qsizetype begin = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == u'\r' || text.at(i) == u'\n') {
            lines.append(text.mid(begin, i - begin));
            begin = i + 1;
        }
    }
    lines.append(text.mid(begin));
    return lines;
}
