#include "UninstallSteps.h"

#include "platform/Registry.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <exception>

namespace {

const QString FileTypeKey = QStringLiteral("VellumnoteFile");
const QString SystemFileTypeKey = QStringLiteral("TextFile");

// Opens a key relative to the current one, creating it when missing. A key
// that cannot be opened ends the work, so that a value meant for it never
// lands in the key that is still current.
void openOrCreate(Registry &registry, const QString &key)
{
    if (!registry.openKey(key, true))
        throw RegistryError(QStringLiteral("Cannot open %1").arg(key).toStdString());
}

void writeDefault(Registry &registry, const QString &value)
{
    registry.writeString(QString(), value);
}

void removeAssociation(Registry &registry)
{
    registry.setRootKey(Registry::RootKey::ClassesRoot);

    // Deepest first. A key that cannot be deleted is no reason to keep .txt
    // from being given back, so the results are not checked.
    registry.deleteKey(FileTypeKey + QStringLiteral("\\Shell\\Open\\Command"));
    registry.deleteKey(FileTypeKey + QStringLiteral("\\Shell\\Open"));
    registry.deleteKey(FileTypeKey + QStringLiteral("\\Shell"));
    registry.deleteKey(FileTypeKey);

    openOrCreate(registry, QStringLiteral(".txt"));
    writeDefault(registry, SystemFileTypeKey);
    registry.closeKey();

    // "shell", "open" and "command" each below the key opened before.
    openOrCreate(registry, SystemFileTypeKey);
    writeDefault(registry, QStringLiteral("Text Document"));
    openOrCreate(registry, QStringLiteral("shell"));
    writeDefault(registry, QStringLiteral("open"));
    openOrCreate(registry, QStringLiteral("open"));
    writeDefault(registry, QStringLiteral("&Open"));
    openOrCreate(registry, QStringLiteral("command"));
    writeDefault(registry, QStringLiteral("c:\\windows\\NOTEPAD.EXE %1"));
    registry.closeKey();

    openOrCreate(registry, SystemFileTypeKey + QStringLiteral("\\DefaultIcon"));
    writeDefault(registry, QStringLiteral("C:\\WINDOWS\\NOTEPAD.EXE,0"));
    registry.closeKey();
}

} // namespace

void UnregisterTextFileType(Registry &registry)
{
    try {
        removeAssociation(registry);
    } catch (const std::exception &) {
        // No right to change the association, or a key that cannot be opened:
        // there is nobody to tell, and nothing else depends on it.
    }
    registry.closeKey();
}

bool StartSetupUninstaller(const QString &folder)
{
    const QFileInfo program(QDir(folder).filePath(SetupUninstallerName));
    if (!program.isFile() || !program.isExecutable())
        return false;
    // An absolute path, so nothing is looked up in the search path.
    return QProcess::startDetached(program.absoluteFilePath(), QStringList());
}
