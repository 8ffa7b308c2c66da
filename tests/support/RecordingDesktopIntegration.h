#pragma once

#include "platform/DesktopIntegration.h"

#include <QSet>
#include <QStringList>

#include <optional>

namespace vntest {

// A desktop in memory that records every request as one line of text, so a
// test can compare the exact sequence of what is asked of the desktop.
class RecordingDesktopIntegration : public DesktopIntegration
{
public:
    mutable QStringList calls;
    // Our installed entry, if any.
    std::optional<DesktopEntry> entry;
    // Whether the user's default for text/plain names our entry.
    bool textDefault = false;
    // Requests (by name, e.g. "makeTextDefault") that fail: they are recorded,
    // change nothing and throw. isTextDefault() never fails.
    QSet<QString> failing;

    void installEntry(const DesktopEntry &entry) override;
    // As on the desktop: named the default, and the entry there to launch.
    bool isTextDefault() const override;
    void makeTextDefault() override;
    void removeTextDefault() override;
    void removeEntry() override;

private:
    void record(const QString &name, const QString &arguments = QString()) const;
};

} // namespace vntest
