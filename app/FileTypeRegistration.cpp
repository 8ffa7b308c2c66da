#include "FileTypeRegistration.h"

#include "platform/Registry.h"

#include <exception>

namespace {

const QString FileTypeKey = QStringLiteral("VellumnoteFile");

// Every key is opened relative to the current one, created when missing. A key
// that cannot be opened ends the registration there, so that nothing meant
// for it lands in the key that is still current. Closing the last key is left
// to the caller.
void writeAssociation(Registry &registry, const QString &programPath)
{
    registry.setRootKey(Registry::RootKey::ClassesRoot);
    if (!registry.openKey(FileTypeKey, true) ||
        !registry.openKey(QStringLiteral("DefaultIcon"), true))
        return;
    registry.writeString(QString(), programPath + QStringLiteral(",0"));
    registry.closeKey();

    if (!registry.openKey(QStringLiteral(".txt"), true))
        return;
    if (registry.readString(QString()) == FileTypeKey)
        return; // the association is in place
    registry.writeString(QString(), FileTypeKey);
    registry.closeKey();

    if (!registry.openKey(FileTypeKey, true))
        return;
    registry.writeString(QString(), QStringLiteral("Text Document"));
    if (!registry.openKey(QStringLiteral("shell"), true))
        return;
    registry.writeString(QString(), QStringLiteral("open"));
    if (!registry.openKey(QStringLiteral("open"), true))
        return;
    registry.writeString(QString(), QStringLiteral("&Open"));
    if (!registry.openKey(QStringLiteral("command"), true))
        return;
    // The path is quoted, so that one holding spaces cannot be taken for a
    // shorter path to some other program followed by arguments.
    registry.writeString(QString(), '"' + programPath + QStringLiteral("\" \"%1\""));
}

} // namespace

void RegisterTextFileType(Registry &registry, const QString &programPath)
{
    try {
        writeAssociation(registry, programPath);
    } catch (const std::exception &) {
        // A RegistryError: no right to write there. The association is a
        // convenience; start-up goes on without it.
    }
    registry.closeKey();
}
