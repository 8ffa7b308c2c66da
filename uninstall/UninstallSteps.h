#pragma once

#include <QString>

class Registry;

// The name of the setup tool's own uninstaller, looked for beside Uninstall.
inline const QString SetupUninstallerName = QStringLiteral("unins000");

// Undoes the .txt association that the editor writes at every start: the
// program's file type goes, and .txt is given back to the system's text file
// type. Any failure ends the work quietly where it happened.
void UnregisterTextFileType(Registry &registry);

// Starts the setup tool's uninstaller found in `folder`, with no arguments and
// without waiting for it. Only that folder is looked in, never the current
// directory or the search path, so a file that someone placed there cannot be
// started in its place. Gives whether a program was started.
bool StartSetupUninstaller(const QString &folder);
