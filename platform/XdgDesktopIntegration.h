#pragma once

#include "platform/DesktopIntegration.h"

#include <QString>

// The association on a freedesktop desktop: our entry is
// $XDG_DATA_HOME/applications/vellumnote.desktop, and the default for
// text/plain is the first entry named on a text/plain line of
// $XDG_CONFIG_HOME/mimeapps.list.
//
// Files are read afresh for every operation, since other copies of the
// program and the desktop's own settings tools change them too, and written
// atomically, so that a failed write leaves the old file whole. Only our own
// lines change: every other line of mimeapps.list stays byte for byte, and
// in the entry whatever is not ours stays as it is.
class XdgDesktopIntegration : public DesktopIntegration
{
public:
    static inline const QString EntryId = QStringLiteral("vellumnote.desktop");

    // The folders come from $XDG_DATA_HOME and $XDG_CONFIG_HOME (defaults
    // ~/.local/share and ~/.config), resolved now.
    XdgDesktopIntegration();
    // Empty folders are resolved from the environment as above.
    XdgDesktopIntegration(const QString &dataHome, const QString &configHome);

    void installEntry(const DesktopEntry &entry) override;
    bool isTextDefault() const override;
    void makeTextDefault() override;
    void removeTextDefault() override;
    void removeEntry() override;

    QString entryPath() const { return m_entryPath; }
    QString mimeAppsPath() const { return m_mimeAppsPath; }

private:
    bool entryLaunchable() const;
    void setTextDefault(bool ours);

    QString m_entryPath;
    QString m_mimeAppsPath;
};
