/*
 * Logs each request and keeps the last picture and tip, so that a test can check both the sequence
 * and the end state. Pictures are told apart by cache key, so they must be named before the calls
 * that log them.
 */
#include "RecordingTrayDesktop.h"

#include <QMenu>

namespace vntest {

void RecordingTrayDesktop::nameIcon(const QIcon &picture, const QString &name)
{
    // Copies of a QIcon share this key, so the name also holds for the copy kept when the icon is
    // shown.
    m_iconNames.insert(picture.cacheKey(), name);
}

QString RecordingTrayDesktop::iconName(const QIcon &picture) const
{
    if (picture.isNull())
        return QStringLiteral("none");
    return m_iconNames.value(picture.cacheKey(), QStringLiteral("unnamed"));
}

void RecordingTrayDesktop::showIcon(const QIcon &picture, const QString &tip)
{
    calls << QStringLiteral("showIcon(%1, \"%2\")").arg(iconName(picture), tip);
    shown = true;
    icon = picture;
    toolTip = tip;
}

void RecordingTrayDesktop::hideIcon()
{
    calls << QStringLiteral("hideIcon()");
    // Picture and tip stay stored; the flag alone says that nothing is on show.
    shown = false;
}

void RecordingTrayDesktop::popUpMenu(QMenu *menu)
{
    calls << QStringLiteral("popUpMenu(%1)").arg(menu->objectName());
}

} // namespace vntest
