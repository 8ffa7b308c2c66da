#pragma once

#include <QString>

// Names the program shows and the folders it keeps its files in.
namespace AppInfo {

inline const QString ApplicationTitle = QStringLiteral("Vellumnote v2.2");
inline const QString ProgramName = QStringLiteral("Vellumnote22");
inline const QString DesktopEntryName = QStringLiteral("vellumnote.desktop");
inline const QString SettingsFileName = QStringLiteral("Vellumnote.ini");

// $XDG_CONFIG_HOME/Vellumnote.ini, one settings file per user for every copy.
QString settingsFilePath();

} // namespace AppInfo
