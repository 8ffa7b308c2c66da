#include "UninstallSteps.h"

#include "platform/DesktopIntegration.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

void unregisterTextFileType(DesktopIntegration &desktop)
{
    // No right to change the association: there is nobody to tell, and
    // nothing else depends on it. An entry that cannot be removed is no
    // reason to keep plain text from being given back.
    try {
        desktop.removeEntry();
    } catch (const DesktopIntegrationError &) {
    }
    try {
        desktop.removeTextDefault();
    } catch (const DesktopIntegrationError &) {
    }
}

bool startSetupUninstaller(const QString &folder)
{
    const QFileInfo program(QDir(folder).filePath(SetupUninstallerName));
    if (!program.isFile() || !program.isExecutable())
        return false;
    // An absolute path, so nothing is looked up in the search path.
    return QProcess::startDetached(program.absoluteFilePath(), QStringList());
}
