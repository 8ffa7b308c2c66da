// The main window's side of its features: it builds them, reads their menus
// through the names the window's menu items carry, and forwards its handlers
// to them.

#include "Mainform2.h"
#include "editing/EditCommands.h"
#include "platform/ErrorReport.h"
#include "shared/Command.h"
#include "shared/Settings.h"
#include "texttools/TextToolCommands.h"
#include "tray/HelpCommands.h"
#include "tray/TrayCommands.h"

#include <QCloseEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

// --- What the features may ask of the window ---

QWidget *TfrmMain::mainWindow() const
{
    // The method is const but callers get a plain QWidget pointer, so the constness is cast away
    // here. The object itself is an ordinary window, which makes the result usable as a dialog
    // parent.
    return const_cast<TfrmMain *>(this);
}

QAction *TfrmMain::addCommand(QMenu *menu, const QString &name, const QString &caption,
                              const QKeySequence &shortcut, const QString &hint,
                              std::function<void()> handler)
{
    // The leading :: picks the free function. Without it the name would resolve to this member,
    // which hides the free one. The handler arrives by value and is moved on, so it is empty
    // afterwards.
    return ::addCommand(this, menu, name, caption, shortcut, hint, std::move(handler));
}

void TfrmMain::showCaretPosition()
{
    ShowCaretPosition();
}

// Runs the same path as Exit in the File menu, so it can return with the program still running: a
// refused question about a modified document ends fileExitClick before anything is stored.
void TfrmMain::exitProgram()
{
    fileExitClick();
}

// --- Building the features ---

void TfrmMain::createEditMenu()
{
    // createMenus calls this after adding File and before adding View. A menu bar shows its menus
    // in the order they were added, so moving the call can move what the feature appends.
    m_editCommands = new EditCommands(*this, menuBar());
}

// Must run before the first document is created. connectEditor collects the shortcuts of the
// window's actions once for each editor, so a command added later would leave its key with the
// editors that already exist.
void TfrmMain::createToolMenus()
{
    m_textTools = new TextToolCommands(*this, menuBar());
}

void TfrmMain::createHelpMenus()
{
    m_help = new HelpCommands(*this, menuBar());
}

void TfrmMain::createTrayIcon()
{
    m_tray = new TrayCommands(*this);
}

// Needs all three features and m_settings in place. The constructor calls it after FormCreate,
// when the first document is open and the stored view and placement have been applied.
void TfrmMain::createFeatureDialogs()
{
    m_help->createDialogs();
    m_editCommands->createDialogs();
    m_tray->createDialogs(*m_settings);
}

// --- The features' menus, read where they are kept ---

QMenu *TfrmMain::PopupMenuRightClick() const
{
    return m_editCommands->PopupMenuRightClick;
}

QMenu *TfrmMain::PopupMenuDateAndTime() const
{
    return m_textTools->PopupMenuDateAndTime;
}

QMenu *TfrmMain::PopupMenuHelp() const
{
    return m_help->PopupMenuHelp;
}

// The accessors from here to exit() read m_tray, which is set later than the menu features: they
// become usable after createTrayIcon, not after createMenus.
TTrayIcon *TfrmMain::TrayIcon() const
{
    return m_tray->TrayIcon;
}

TImageList *TfrmMain::ImageList() const
{
    return m_tray->ImageList;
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

// A File menu command served by the edit feature. createMenus connects it before m_editCommands
// exists, which works because the pointer is read only when the command runs.
void TfrmMain::filePrintClick()
{
    m_editCommands->filePrintClick();
}

void TfrmMain::btnPrintClick()
{
    // Goes through the menu's handler, so the button and the Print command cannot drift apart.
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
    // With the button at x 464 and y 8 in the toolbar, the menu opens at toolbar point (489, 9),
    // converted to screen coordinates.
    popupAtRightEdge(PopupMenuDateAndTime(), btnDateAndTime);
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

// HandleOpenRequest calls this before it opens the queued files, and goes on to open them whatever
// the outcome.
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

// The answer steers closeEvent: true lets it go on to leave the program, false ends the close
// there.
bool TfrmMain::FormCloseQuery()
{
    return m_tray->FormCloseQuery();
}

void TfrmMain::closeEvent(QCloseEvent *event)
{
    // fileExitClick sets m_exiting just before it hides the window and quits. A close event
    // arriving after that is accepted at once, because the questions have been answered and asking
    // again could hold up the quit.
    if (m_exiting) {
        event->accept();
        return;
    }
    // Refused before anything is asked, so the window survives a cancelled exit. When the program
    // does leave, fileExitClick hides the window and quits by itself; this event never closes it.
    event->ignore();
    if (!FormCloseQuery())
        return;
    // No notification area to come back from: closing the window is leaving
    // the program, with its questions about unsaved documents.
    runCommand(this, [this] { fileExitClick(); });
}

void TfrmMain::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // A state change is also sent for maximising and restoring, so the new state is checked:
    // maximised to minimised passes, minimised to normal does not. A hidden window is left out,
    // and m_tray is tested because the window exists before createTrayIcon has run.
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
    // Works like btnDateAndTimeClick: the button at x 520 puts the menu at toolbar point (545, 9).
    popupAtRightEdge(PopupMenuHelp(), btnHelp);
}
