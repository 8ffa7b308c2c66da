/*
 * Builds the path one level at a time, making and checking each folder before going below it, so a
 * parent that fails is never entered.
 */
#include "PrivateFolder.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Why `path` is no private folder of ours; empty when it is one.
QString problemOf(const QByteArray &path)
{
    // The error is kept, not acted on: a folder already there gives EEXIST, and the checks below
    // decide. It is saved because lstat may overwrite errno.
    const int made = ::mkdir(path.constData(), 0700) == 0 ? 0 : errno;
    struct stat info;
    if (::lstat(path.constData(), &info) != 0) {
        return QStringLiteral("it cannot be made (%1)")
            .arg(QString::fromLocal8Bit(std::strerror(made ? made : errno)));
    }
    if (S_ISLNK(info.st_mode))
        return QStringLiteral("it is a symbolic link");
    if (!S_ISDIR(info.st_mode))
        return QStringLiteral("it is not a folder");
    if (info.st_uid != ::getuid())
        return QStringLiteral("it belongs to another user");
    // No group or other bit may be set: 0750 & 077 leaves 050, so that folder is refused and shown
    // as "0750".
    if ((info.st_mode & 077) != 0) {
        return QStringLiteral("other users may open it (mode %1)")
            .arg(uint(info.st_mode & 07777), 4, 8, QLatin1Char('0'));
    }
    return {};
}

} // namespace

PrivateFolder privateFolder(const QByteArray &base, std::initializer_list<QByteArray> names)
{
    QByteArray path = base;
    for (const QByteArray &name : names) {
        path += '/' + name;
        const QString problem = problemOf(path);
        if (!problem.isEmpty())
            return PrivateFolder{QString(), QFile::decodeName(path), problem};
    }
    return PrivateFolder{QFile::decodeName(path), QString(), QString()};
}

PrivateFolder temporaryPrivateFolder(const QByteArray &name)
{
    return privateFolder(QFile::encodeName(QDir::tempPath()),
                         {"vellumnote-" + QByteArray::number(::getuid()), name});
}

PrivateFolder withFallback(const PrivateFolder &wanted, const QByteArray &fallbackName)
{
    if (!wanted.path.isEmpty())
        return wanted;
    // This may fail too; path then stays empty, and the refusal reported is still the one for the
    // folder first wanted.
    PrivateFolder fallback = temporaryPrivateFolder(fallbackName);
    fallback.refused = wanted.refused;
    fallback.reason = wanted.reason;
    return fallback;
}
