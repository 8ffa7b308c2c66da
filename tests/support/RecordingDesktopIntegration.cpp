/*
 * Each changing request goes through record() first and alters the in-memory state only if that
 * returns. A request listed as failing is thus logged but leaves the entry and the default as they
 * were.
 */
#include "RecordingDesktopIntegration.h"

namespace vntest {

void RecordingDesktopIntegration::record(const QString &name, const QString &arguments) const
{
    calls << name + '(' + arguments + ')';
    if (failing.contains(name))
        throw DesktopIntegrationError(name.toStdString() + " failed");
}

void RecordingDesktopIntegration::installEntry(const DesktopEntry &installed)
{
    record(QStringLiteral("installEntry"),
           QStringList{installed.name, installed.comment, installed.iconName, installed.programPath}
               .join(QLatin1String(", ")));
    entry = installed;
}

bool RecordingDesktopIntegration::isTextDefault() const
{
    // A question: on the desktop it cannot fail.
    calls << QStringLiteral("isTextDefault()");
    // Both are needed: removeEntry() leaves textDefault set, so the answer turns false without an
    // entry and true again once one is installed.
    return textDefault && entry.has_value();
}

void RecordingDesktopIntegration::makeTextDefault()
{
    record(QStringLiteral("makeTextDefault"));
    textDefault = true;
}

void RecordingDesktopIntegration::removeTextDefault()
{
    record(QStringLiteral("removeTextDefault"));
    textDefault = false;
}

void RecordingDesktopIntegration::removeEntry()
{
    record(QStringLiteral("removeEntry"));
    entry.reset();
}

} // namespace vntest
