/*
 * Stateless helpers that pick the next tab, word captions and messages, and compare paths, working
 * from their arguments alone.
 */
#include "DocumentRules.h"

#include "platform/LocaleText.h"
#include "platform/NativePath.h"

namespace DocumentRules {

int tabToActivateAfterClose(int closedIndex, int remaining)
{
    if (remaining <= 0)
        return -1;
    // With 3 tabs left, closing index 1 gives 2, closing index 2 wraps to 0, and closing index 3,
    // the old last tab, restarts from 0 and gives 1.
    const int start = closedIndex < remaining ? closedIndex : 0;
    return (start + 1) % remaining;
}

QString fileNamePart(const QString &path)
{
    return pathForDisplay(path.mid(path.lastIndexOf('/') + 1));
}

QString untitledCaption(int number)
{
    return QStringLiteral("Untitled") + QString::number(number);
}

bool containsPath(const QStringList &paths, const QString &path)
{
    if (path.isEmpty())
        return false;
    for (const QString &entry : paths) {
        if (!entry.isEmpty() && sameText(entry, path))
            return true;
    }
    return false;
}

QString alreadyOpenMessage(const QString &path)
{
    return QStringLiteral("File ") + pathForDisplay(path) + QStringLiteral(" is already open.");
}

} // namespace DocumentRules
