#include "Uninstallform.h"

#include "platform/XdgDesktopIntegration.h"
#include "uninstall/UninstallSteps.h"

#include <QCoreApplication>

TForm1::TForm1(QWidget *parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Vellumnote Uninstall"));
    setGeometry(251, 149, 242, 85);
    // No background of its own and no paint handler: the window never draws.
    setAttribute(Qt::WA_NoSystemBackground);
    FormCreate();
}

void TForm1::FormCreate()
{
    // The setup tool's uninstaller runs on its own while the association is
    // undone; a missing one is no failure, and nothing is shown either way.
    startSetupUninstaller(QCoreApplication::applicationDirPath());

    XdgDesktopIntegration desktop;
    unregisterTextFileType(desktop);

    // Queued, so that it reaches the message loop that the program entry
    // starts after creating this window.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                              Qt::QueuedConnection);
}
