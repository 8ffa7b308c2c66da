// The Help menu, its twin on the toolbar's Help button, and F1.

#include "HelpCommands.h"

#include "Aboutform.h"
#include "Readmeform.h"
#include "shared/DialogPlacement.h"
#include "shared/MainWindowLink.h"
#include "shared/MenuTable.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

HelpCommands::HelpCommands(MainWindowLink &main, QMenuBar *menuBar)
    : QObject(main.mainWindow()), m_main(main)
{
    const char *const readMeHint = "ReadMe|View the readme before using Vellumnote";
    const char *const aboutHint = "About|View information about Vellumnote";
    help = addMenu(menuBar, "help", QStringLiteral("&Help"));
    // F1 belongs to the menu item, so it works wherever the focus is in the
    // main window.
    addMenuCommands(main, help, this,
                    {
                        {&helpReadMe, "helpReadMe", "&ReadMe", QKeySequence(Qt::Key_F1), readMeHint,
                         &HelpCommands::helpReadMeClick},
                        {},
                        {&helpAbout, "helpAbout", "&About...", QKeySequence(), aboutHint,
                         &HelpCommands::helpAboutClick},
                    });

    PopupMenuHelp = newPopupMenu(main.mainWindow(), "PopupMenuHelp");
    addMenuCommands(main, PopupMenuHelp, this,
                    {
                        {&ReadMe1, "ReadMe1", "&ReadMe", QKeySequence(), readMeHint,
                         &HelpCommands::helpReadMeClick},
                        {},
                        {&About1, "About1", "&About...", QKeySequence(), aboutHint,
                         &HelpCommands::helpAboutClick},
                    });
}

void HelpCommands::createDialogs()
{
    frmAbout.setBuild([this] { return new TfrmAbout(m_main.mainWindow()); });
    frmReadMe.setBuild([this] { return new TfrmReadMe(m_main.mainWindow()); });
}

void HelpCommands::helpReadMeClick()
{
    // Done at each showing, since the dialog is reused and the main window may have moved since
    // the last time.
    CenterOverMainForm(frmReadMe, m_main.mainWindow());
    frmReadMe->execute();
}

void HelpCommands::helpAboutClick()
{
    CenterOverMainForm(frmAbout, m_main.mainWindow());
    frmAbout->execute();
}
