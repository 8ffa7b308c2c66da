// The Edit menu's two dialogs, Find and Replace and Go To Line, and File > Print.

#include "EditCommands.h"

#include "editing/Gotoform.h"
#include "editing/Printform.h"
#include "editing/Replaceform.h"
#include "platform/Editor.h"
#include "shared/DialogPlacement.h"
#include "shared/MainWindowLink.h"

void EditCommands::createDialogs()
{
    frmGoto.setBuild([this] { return new TfrmGoto(m_main); });
    frmPrint.setBuild([this] {
        return new TfrmPrint(m_main.mainWindow(), [this] { return m_main.activeEditor(); });
    });
    frmReplace.setBuild([this] {
        auto *dialog = new TfrmReplace(m_main);
        installEditShortcuts(dialog);
        return dialog;
    });
}

void EditCommands::editReplaceClick()
{
    CenterOverMainForm(frmReplace, m_main.mainWindow());
    // Already on screen it only moves and comes to the front; its on-show
    // step runs only when it goes from hidden to visible.
    frmReplace->show();
    frmReplace->raise();
    frmReplace->activateWindow();
}

void EditCommands::editGotoClick()
{
    CenterOverMainForm(frmGoto, m_main.mainWindow());
    frmGoto->exec();
}

void EditCommands::filePrintClick()
{
    CenterOverMainForm(frmPrint, m_main.mainWindow());
    frmPrint->show();
    frmPrint->raise();
    frmPrint->activateWindow();
}
