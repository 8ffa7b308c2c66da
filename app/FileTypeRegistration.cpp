#include "FileTypeRegistration.h"

#include "platform/DesktopIntegration.h"

void registerTextFileType(DesktopIntegration &desktop, const QString &programPath)
{
    // Plain text already opens with our entry: nothing to do. Otherwise the
    // desktop may have given the type to another program meanwhile, and the
    // whole association is made again.
    if (desktop.isTextDefault())
        return;
    try {
        // The entry first: the desktop resolves a default only to an entry
        // that is there, and one that cannot be installed leaves the user's
        // defaults untouched. The icon is the one installed with the program,
        // under the entry's name.
        desktop.installEntry({QStringLiteral("Vellumnote"), QStringLiteral("Text Document"),
                              QStringLiteral("vellumnote"), programPath});
        desktop.makeTextDefault();
    } catch (const DesktopIntegrationError &) {
        // No right to write there. The association is a convenience; start-up
        // goes on without it.
    }
}
