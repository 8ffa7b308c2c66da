#include "AbsolutePath.h"

#include "NativePath.h"

#include <QStringList>

#include <sys/stat.h>

namespace {

bool isSymbolicLink(const QString &path)
{
    struct stat status;
    return ::lstat(nativePath(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

QString joined(const QStringList &components)
{
    return QLatin1Char('/') + components.join(QLatin1Char('/'));
}

} // namespace

QString absoluteFilePath(const QString &path, const QString &base)
{
    if (path.isEmpty())
        return QString();
    QString full = path;
    if (!full.startsWith(QLatin1Char('/'))) {
        const QString folder = base.isEmpty() ? currentFolder() : base;
        full = folder + QLatin1Char('/') + path;
    }

    QStringList kept;
    const QStringList parts = full.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        if (part == QLatin1String("."))
            continue;
        if (part != QLatin1String("..")) {
            kept << part;
            continue;
        }
        if (kept.isEmpty())
            continue; // "/.." is "/"
        const QString sofar = joined(kept);
        if (!isSymbolicLink(sofar)) {
            kept.removeLast();
            continue;
        }
        // The system takes ".." after a link in the folder the link points
        // to: only the link's real target knows its parent.
        const QString target = canonicalPath(sofar);
        if (target.isEmpty()) {
            // A dangling link has no parent to go to; keep the ".." for the
            // system to refuse, as it would have.
            kept << part;
            continue;
        }
        kept = target.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!kept.isEmpty())
            kept.removeLast();
    }
    return joined(kept);
}
