/*
 * Works out the settings path from the environment afresh on each call.
 */
#include "AppInfo.h"

#include <QDir>

namespace AppInfo {

QString settingsFilePath()
{
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path counts as unset.
    if (folder.isEmpty() || !QDir::isAbsolutePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    return folder + '/' + SettingsFileName;
}

} // namespace AppInfo
