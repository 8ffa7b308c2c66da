#include "uninstall/Uninstallform.h"

#include <QApplication>

#include <cstdio>
#include <exception>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vellumnote Uninstall"));
    try {
        // Form1 is never shown: it has nothing to show, and a window mapped
        // only until the quit request arrives would just flicker.
        TForm1 Form1;
        return app.exec();
    } catch (const std::exception &error) {
        // Uninstall shows no messages; whoever started it from a terminal
        // still learns why it failed.
        std::fprintf(stderr, "Vellumnote Uninstall: %s\n", error.what());
        return 1;
    }
}
