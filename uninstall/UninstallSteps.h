#pragma once

#include <QString>

class DesktopIntegration;

// The name of the setup tool's own uninstaller, looked for beside Uninstall.
inline const QString SetupUninstallerName = QStringLiteral("unins000");

// Undoes the .txt association that the editor makes at every start: our
// desktop entry goes, and plain text is given back to the desktop's own
// default. Failures stay quiet.
void unregisterTextFileType(DesktopIntegration &desktop);

// Starts the setup tool's uninstaller found in `folder`, with no arguments and
// without waiting for it. Only that folder is looked in, never the current
// directory or the search path, so a file that someone placed there cannot be
// started in its place. Gives whether a program was started.
bool startSetupUninstaller(const QString &folder);
