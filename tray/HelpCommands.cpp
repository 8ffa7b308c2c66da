// The Help menu, its twin on the toolbar's Help button, and F1.

#include "app/Mainform2.h"
#include "editing/DialogPlacement.h"
#include "tray/Aboutform.h"
#include "tray/Readmeform.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

void TfrmMain::CreateHelpMenus()
{
    help = menuBar()->addMenu(QStringLiteral("&Help"));
    help->setObjectName(QStringLiteral("help"));
    const QString readMeHint = QStringLiteral("ReadMe|View the readme before using Vellumnote");
    const QString aboutHint = QStringLiteral("About|View information about Vellumnote");
    // F1 belongs to the menu item, so it works wherever the focus is in the
    // main window.
    helpReadMe = AddCommand(help, QStringLiteral("helpReadMe"), QStringLiteral("&ReadMe"),
                            QKeySequence(Qt::Key_F1), readMeHint, &TfrmMain::helpReadMeClick);
    help->addSeparator();
    helpAbout = AddCommand(help, QStringLiteral("helpAbout"), QStringLiteral("&About..."),
                           QKeySequence(), aboutHint, &TfrmMain::helpAboutClick);

    PopupMenuHelp = new QMenu(this);
    PopupMenuHelp->setObjectName(QStringLiteral("PopupMenuHelp"));
    ReadMe1 = AddCommand(PopupMenuHelp, QStringLiteral("ReadMe1"), QStringLiteral("&ReadMe"),
                         QKeySequence(), readMeHint, &TfrmMain::helpReadMeClick);
    PopupMenuHelp->addSeparator();
    About1 = AddCommand(PopupMenuHelp, QStringLiteral("About1"), QStringLiteral("&About..."),
                        QKeySequence(), aboutHint, &TfrmMain::helpAboutClick);
}

void TfrmMain::helpReadMeClick()
{
    CenterOverMainForm(frmReadMe, this);
    frmReadMe->Execute();
}

void TfrmMain::helpAboutClick()
{
    CenterOverMainForm(frmAbout, this);
    frmAbout->Execute();
}

void TfrmMain::btnHelpClick()
{
    PopupAtRightEdge(PopupMenuHelp, btnHelp);
}
