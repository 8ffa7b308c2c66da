// The Help menu, its twin on the toolbar's Help button, and F1.

#include "HelpCommands.h"

#include "Aboutform.h"
#include "Readmeform.h"
#include "shared/DialogPlacement.h"
#include "shared/MainWindowLink.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

HelpCommands::HelpCommands(MainWindowLink &main, QMenuBar *menuBar)
    : QObject(main.mainWindow()), m_main(main)
{
    help = menuBar->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("help"));
    const QString readMeHint = QStringLiteral("ReadMe|View the readme before using Vellumnote");
    const QString aboutHint = QStringLiteral("About|View information about Vellumnote");
    // F1 belongs to the menu item, so it works wherever the focus is in the
    // main window.
    helpReadMe =
        main.addCommand(help, QStringLiteral("helpReadMe"), QStringLiteral("&ReadMe"),
                        QKeySequence(Qt::Key_F1), readMeHint, [this] { helpReadMeClick(); });
    help->addSeparator();
    helpAbout = main.addCommand(help, QStringLiteral("helpAbout"), QStringLiteral("&About..."),
                                QKeySequence(), aboutHint, [this] { helpAboutClick(); });

    PopupMenuHelp = new QMenu(main.mainWindow());
    PopupMenuHelp->setObjectName(QStringLiteral("PopupMenuHelp"));
    ReadMe1 = main.addCommand(PopupMenuHelp, QStringLiteral("ReadMe1"), QStringLiteral("&ReadMe"),
                              QKeySequence(), readMeHint, [this] { helpReadMeClick(); });
    PopupMenuHelp->addSeparator();
    About1 = main.addCommand(PopupMenuHelp, QStringLiteral("About1"), QStringLiteral("&About..."),
                             QKeySequence(), aboutHint, [this] { helpAboutClick(); });
}

void HelpCommands::createDialogs()
{
    frmAbout.setBuild([this] { return new TfrmAbout(m_main.mainWindow()); });
    frmReadMe.setBuild([this] { return new TfrmReadMe(m_main.mainWindow()); });
}

void HelpCommands::helpReadMeClick()
{
    CenterOverMainForm(frmReadMe, m_main.mainWindow());
    frmReadMe->execute();
}

void HelpCommands::helpAboutClick()
{
    CenterOverMainForm(frmAbout, m_main.mainWindow());
    frmAbout->execute();
}
