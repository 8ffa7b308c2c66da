#pragma once

#include "platform/Registry.h"

#include <QSet>
#include <QString>
#include <QStringList>

// The registry on a freedesktop desktop. Only the keys of the .txt
// association mean something here:
//
// - "VellumnoteFile" and every key below it live in our desktop entry,
//   $XDG_DATA_HOME/applications/vellumnote.desktop. Every value written there
//   is kept in an X-Vellumnote-Value… key so that it reads back exactly as
//   written; three of them also become the entry's own keys: the default
//   value of VellumnoteFile becomes Comment, that of DefaultIcon becomes Icon
//   and that of shell\open\command becomes Exec (the program's path quoted
//   wherever it holds a character that Exec lines reserve, "%1" as %F). The
//   key exists while the entry file does.
// - The default value of ".txt" is the default application of text/plain in
//   $XDG_CONFIG_HOME/mimeapps.list. It reads as "VellumnoteFile" only while
//   that default is our entry and the entry can be launched; writing
//   "VellumnoteFile" makes our entry the default, writing anything else takes
//   our entry out again so that the desktop's own choice applies.
// - Every other key has no meaning on the desktop: opening, creating and
//   writing succeed and leave nothing behind; its values read as "".
//
// Files are read afresh for every operation, since other copies of the
// program and the desktop's own settings tools change them too, and written
// atomically, so that a failed write leaves the old file whole.
class XdgRegistry : public Registry
{
public:
    static inline const QString DefaultDesktopEntryName = QStringLiteral("vellumnote.desktop");
    static inline const QString DefaultDisplayName = QStringLiteral("Vellumnote");

    // The folders come from $XDG_DATA_HOME and $XDG_CONFIG_HOME (defaults
    // ~/.local/share and ~/.config), resolved now.
    XdgRegistry();
    // Empty folders are resolved from the environment as above.
    XdgRegistry(const QString &dataHome, const QString &configHome,
                const QString &desktopEntryName = DefaultDesktopEntryName,
                const QString &displayName = DefaultDisplayName);

    void setRootKey(RootKey root) override;
    bool openKey(const QString &key, bool canCreate) override;
    QString readString(const QString &name) override;
    void writeString(const QString &name, const QString &value) override;
    bool deleteKey(const QString &key) override;
    void closeKey() override;

    QString desktopEntryPath() const { return m_desktopEntryPath; }
    QString mimeAppsPath() const { return m_mimeAppsPath; }

private:
    enum class Area { Other, TextExtension, DesktopEntry };

    // A key path in lower case, split at "\", with empty parts left out.
    QStringList resolve(const QString &key) const;
    static Area areaOf(const QStringList &path);
    bool exists(const QStringList &path) const;

    QString readDesktopValue(const QStringList &path, const QString &name) const;
    void writeDesktopValue(const QStringList &path, const QString &name, const QString &value);
    bool deleteDesktopKeys(const QStringList &path);
    bool desktopEntryLaunchable() const;

    QString readTextDefault() const;
    void writeTextDefault(const QString &value);

    QString m_desktopEntryPath;
    QString m_mimeAppsPath;
    QString m_desktopEntryName;
    QString m_displayName;
    QString m_iconName;

    QStringList m_current;
    bool m_open = false;
    // Keys (paths joined by "\") created through this object, which may have
    // nothing on disk to show for it, so that opening them again without
    // creating still succeeds.
    QSet<QString> m_created;
};
