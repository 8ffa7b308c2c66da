// The main window's side of its features: it builds them, points its fields
// at what they build, and forwards its handlers to them.

#include "Mainform2.h"
#include "Settings.h"
#include "editing/EditCommands.h"
#include "editing/Gotoform.h"
#include "editing/Printform.h"
#include "editing/Replaceform.h"
#include "platform/ErrorReport.h"
#include "shared/Command.h"
#include "texttools/TextToolCommands.h"
#include "tray/Aboutform.h"
#include "tray/HelpCommands.h"
#include "tray/ImageList.h"
#include "tray/Minlockpasswordform.h"
#include "tray/Readmeform.h"
#include "tray/TrayCommands.h"
#include "tray/TrayIcon.h"
#include "tray/Unlockform.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

// --- What the features may ask of the window ---

Editor *TfrmMain::activeEditor() const
{
    return ActiveEditor();
}

QWidget *TfrmMain::mainWindow() const
{
    return const_cast<TfrmMain *>(this);
}

QAction *TfrmMain::addCommand(QMenu *menu, const QString &name, const QString &caption,
                              const QKeySequence &shortcut, const QString &hint,
                              std::function<void()> handler)
{
    return ::addCommand(this, menu, name, caption, shortcut, hint, std::move(handler));
}

void TfrmMain::showCaretPosition()
{
    ShowCaretPosition();
}

void TfrmMain::exitProgram()
{
    fileExitClick();
}

// --- Building the features ---

void TfrmMain::CreateEditMenu()
{
    m_editCommands = new EditCommands(*this, menuBar());
    const EditCommands &e = *m_editCommands;
    edit = e.edit;
    editUndo = e.editUndo;
    editCut = e.editCut;
    editCopy = e.editCopy;
    editPaste = e.editPaste;
    editSelectAll = e.editSelectAll;
    editReplace = e.editReplace;
    editGoto = e.editGoto;
    PopupMenuRightClick = e.PopupMenuRightClick;
    rightclickCut = e.rightclickCut;
    rightclickCopy = e.rightclickCopy;
    rightclickPaste = e.rightclickPaste;
}

void TfrmMain::CreateToolMenus()
{
    m_textTools = new TextToolCommands(*this, menuBar());
    const TextToolCommands &t = *m_textTools;
    tools = t.tools;
    toolsCleanup = t.toolsCleanup;
    toolsWordCount = t.toolsWordCount;
    wordcount5Letters = t.wordcount5Letters;
    wordcountEachWord = t.wordcountEachWord;
    toolsSort = t.toolsSort;
    programming = t.programming;
    programmingLinesOfCode = t.programmingLinesOfCode;
    programmingHTMLSkeleton = t.programmingHTMLSkeleton;
    programmingWebReadyCode = t.programmingWebReadyCode;
    insert = t.insert;
    insertDate = t.insertDate;
    dateShort = t.dateShort;
    dateLong = t.dateLong;
    insertTime = t.insertTime;
    timeShort = t.timeShort;
    timeLong = t.timeLong;
    insertDateAndTime = t.insertDateAndTime;
    dateandtimeShort = t.dateandtimeShort;
    dateandtimeLong = t.dateandtimeLong;
    PopupMenuDateAndTime = t.PopupMenuDateAndTime;
    Date = t.Date;
    Short1 = t.Short1;
    Long1 = t.Long1;
    Time = t.Time;
    Short2 = t.Short2;
    Long2 = t.Long2;
    DateAndTime = t.DateAndTime;
    Short3 = t.Short3;
    Long3 = t.Long3;
}

void TfrmMain::CreateHelpMenus()
{
    m_help = new HelpCommands(*this, menuBar());
    help = m_help->help;
    helpReadMe = m_help->helpReadMe;
    helpAbout = m_help->helpAbout;
    PopupMenuHelp = m_help->PopupMenuHelp;
    ReadMe1 = m_help->ReadMe1;
    About1 = m_help->About1;
}

void TfrmMain::CreateTrayIcon()
{
    m_tray = new TrayCommands(*this, MinLocked);
    TrayIcon = m_tray->TrayIcon;
    ImageList = m_tray->ImageList;
    PopupMenuTrayIcon = m_tray->PopupMenuTrayIcon;
    restore = m_tray->restore;
    exit = m_tray->exit;
}

void TfrmMain::CreateFeatureDialogs()
{
    m_help->createDialogs();
    m_editCommands->createDialogs();
    m_tray->createDialogs(*m_settings);
    frmAbout = m_help->frmAbout;
    frmReadMe = m_help->frmReadMe;
    frmGoto = m_editCommands->frmGoto;
    frmPrint = m_editCommands->frmPrint;
    frmReplace = m_editCommands->frmReplace;
    frmUnlock = m_tray->frmUnlock;
    frmMinLockPassword = m_tray->frmMinLockPassword;
}

// --- Edit commands and their dialogs ---

void TfrmMain::editClick()
{
    m_editCommands->editClick();
}

void TfrmMain::PopupMenuRightClickPopup()
{
    m_editCommands->PopupMenuRightClickPopup();
}

void TfrmMain::editUndoClick()
{
    m_editCommands->editUndoClick();
}

void TfrmMain::editCutClick()
{
    m_editCommands->editCutClick();
}

void TfrmMain::editCopyClick()
{
    m_editCommands->editCopyClick();
}

void TfrmMain::editPasteClick()
{
    m_editCommands->editPasteClick();
}

void TfrmMain::editSelectAllClick()
{
    m_editCommands->editSelectAllClick();
}

void TfrmMain::editReplaceClick()
{
    m_editCommands->editReplaceClick();
}

void TfrmMain::editGotoClick()
{
    m_editCommands->editGotoClick();
}

void TfrmMain::filePrintClick()
{
    m_editCommands->filePrintClick();
}

void TfrmMain::btnPrintClick()
{
    filePrintClick();
}

// --- Text tools ---

void TfrmMain::toolsCleanupClick()
{
    m_textTools->toolsCleanupClick();
}

void TfrmMain::wordcount5LettersClick()
{
    m_textTools->wordcount5LettersClick();
}

void TfrmMain::wordcountEachWordClick()
{
    m_textTools->wordcountEachWordClick();
}

void TfrmMain::toolsSortClick()
{
    m_textTools->toolsSortClick();
}

void TfrmMain::programmingLinesOfCodeClick()
{
    m_textTools->programmingLinesOfCodeClick();
}

void TfrmMain::programmingHTMLSkeletonClick()
{
    m_textTools->programmingHTMLSkeletonClick();
}

void TfrmMain::programmingWebReadyCodeClick()
{
    m_textTools->programmingWebReadyCodeClick();
}

void TfrmMain::insertDateClick()
{
    m_textTools->insertDateClick();
}

void TfrmMain::dateLongClick()
{
    m_textTools->dateLongClick();
}

void TfrmMain::insertTimeClick()
{
    m_textTools->insertTimeClick();
}

void TfrmMain::timeLongClick()
{
    m_textTools->timeLongClick();
}

void TfrmMain::dateandtimeShortClick()
{
    m_textTools->dateandtimeShortClick();
}

void TfrmMain::dateandtimeLongClick()
{
    m_textTools->dateandtimeLongClick();
}

void TfrmMain::btnDateAndTimeClick()
{
    PopupAtRightEdge(PopupMenuDateAndTime, btnDateAndTime);
}

// --- Notification area and MinLock ---

void TfrmMain::HideToTray()
{
    m_tray->HideToTray();
}

void TfrmMain::MinimizeToTray()
{
    m_tray->MinimizeToTray();
}

void TfrmMain::AppRestore()
{
    m_tray->AppRestore();
}

void TfrmMain::RestoreFromTray()
{
    m_tray->RestoreFromTray();
}

void TfrmMain::restoreClick()
{
    m_tray->restoreClick();
}

void TfrmMain::TrayIconLeftBtnDblClick()
{
    m_tray->TrayIconLeftBtnDblClick();
}

void TfrmMain::btnMinLockClick()
{
    m_tray->btnMinLockClick();
}

void TfrmMain::optionsMinLockPasswordClick()
{
    m_tray->optionsMinLockPasswordClick();
}

bool TfrmMain::FormCloseQuery()
{
    return m_tray->FormCloseQuery();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    if (m_exiting) {
        event->accept();
        return;
    }
    event->ignore();
    if (!FormCloseQuery())
        return;
    // No notification area to come back from: closing the window is leaving
    // the program, with its questions about unsaved documents.
    RunCommand(this, [this] { fileExitClick(); });
}

void TfrmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible() && m_tray)
        m_tray->windowMinimized();
}

// --- Help ---

void TfrmMain::helpReadMeClick()
{
    m_help->helpReadMeClick();
}

void TfrmMain::helpAboutClick()
{
    m_help->helpAboutClick();
}

void TfrmMain::btnHelpClick()
{
    PopupAtRightEdge(PopupMenuHelp, btnHelp);
}
