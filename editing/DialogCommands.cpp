// The Edit menu's two dialogs, Find and Replace and Go To Line, and File > Print.

#include "app/Mainform2.h"
#include "editing/DialogPlacement.h"
#include "editing/Gotoform.h"
#include "editing/Printform.h"
#include "editing/Replaceform.h"

void TfrmMain::editReplaceClick()
{
    CenterOverMainForm(frmReplace, this);
    // Already on screen it only moves and comes to the front; its on-show
    // step runs only when it goes from hidden to visible.
    frmReplace->show();
    frmReplace->raise();
    frmReplace->activateWindow();
}

void TfrmMain::editGotoClick()
{
    CenterOverMainForm(frmGoto, this);
    frmGoto->exec();
}

void TfrmMain::filePrintClick()
{
    CenterOverMainForm(frmPrint, this);
    frmPrint->show();
    frmPrint->raise();
    frmPrint->activateWindow();
}

void TfrmMain::btnPrintClick()
{
    filePrintClick();
}
