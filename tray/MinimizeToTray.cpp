// Hiding the program in the notification area and bringing it back, and the
// MinLock button that hides it behind a password.

#include "ImageList.h"
#include "ProgramPictures.h"
#include "TrayIcon.h"
#include "app/AppInfo.h"
#include "app/Mainform2.h"
#include "editing/DialogPlacement.h"
#include "platform/ErrorReport.h"
#include "tray/Minlockpasswordform.h"
#include "tray/Unlockform.h"

#include <QScopeGuard>

#include <QAction>
#include <QCloseEvent>
#include <QMenu>
#include <QTimer>

void TfrmMain::CreateTrayIcon()
{
    setWindowIcon(ProgramPictures::ProgramIcon());

    ImageList = new TImageList(this);
    ProgramPictures::AddTo(*ImageList);
    PopupMenuTrayIcon = new QMenu(this);
    PopupMenuTrayIcon->setObjectName(QStringLiteral("PopupMenuTrayIcon"));
    restore =
        AddCommand(PopupMenuTrayIcon, QStringLiteral("restore"), QStringLiteral("&Open Vellumnote"),
                   QKeySequence(), QString(), &TfrmMain::restoreClick);
    exit = AddCommand(PopupMenuTrayIcon, QStringLiteral("exit"), QStringLiteral("&Exit"),
                      QKeySequence(), QString(), &TfrmMain::fileExitClick);

    TrayIcon = new TTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setMainWindow(this);
    TrayIcon->SetHintString(QStringLiteral("Vellumnote v1.0"));
    TrayIcon->SetIconSource(TTrayIcon::srcImageList);
    TrayIcon->SetPopupMenu(PopupMenuTrayIcon);
    TrayIcon->SetVisible(true);
    // The icon appears with the first picture of the list.
    TrayIcon->SetImageList(ImageList);
    connect(TrayIcon, &TTrayIcon::OnLeftBtnDblClick, this,
            [this] { RunCommand(this, [this] { TrayIconLeftBtnDblClick(); }); });
}

void TfrmMain::HideToTray()
{
    if (!TrayIcon->Visible())
        TrayIcon->Show();
    TrayIcon->SetHintString(windowTitle());
    TrayIcon->HideApplication();
}

void TfrmMain::MinimizeToTray()
{
    // A window just minimised comes back to its normal state first, so that
    // it is restored as a normal window later.
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
        AppRestore();
    }
    HideToTray();
    if (MinLocked)
        TrayIcon->SetImageListIndex(ProgramPictures::Padlock);
}

void TfrmMain::AppRestore()
{
    MinLocked = false;
}

void TfrmMain::RestoreFromTray()
{
    if (!MinLocked) {
        if (isMinimized()) {
            setWindowState(windowState() & ~Qt::WindowMinimized);
            AppRestore();
        }
        TrayIcon->ShowApplication();
        return;
    }
    // Locked: only the password brings the window back. A second request
    // while the dialog is up changes nothing.
    if (!m_unlockOpen) {
        m_unlockOpen = true;
        const auto reset = qScopeGuard([this] { m_unlockOpen = false; });
        ShowUnlockDialog();
    }
}

void TfrmMain::restoreClick()
{
    RestoreFromTray();
}

void TfrmMain::TrayIconLeftBtnDblClick()
{
    RestoreFromTray();
}

void TfrmMain::btnMinLockClick()
{
    MinLocked = true;
    MinimizeToTray();
}

bool TfrmMain::FormCloseQuery()
{
    // True: nowhere to hide, the close goes on (as the Exit command).
    if (!TrayIcon->isSystemTrayAvailable())
        return true;
    HideToTray();
    return false;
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
    if (event->type() != QEvent::WindowStateChange || !isMinimized() || !isVisible())
        return;
    // Without a notification area the window stays minimised on the taskbar,
    // where the user finds it again.
    if (!TrayIcon || !TrayIcon->isSystemTrayAvailable())
        return;
    // The state change is still being processed; hide once it is done.
    QTimer::singleShot(0, this, [this] {
        if (isMinimized())
            RunCommand(this, [this] { MinimizeToTray(); });
    });
}

void TfrmMain::ShowUnlockDialog()
{
    if (frmUnlock->isVisible())
        return;
    CenterOverMainForm(frmUnlock, this);
    if (!frmUnlock->Execute())
        return;
    MinLocked = false;
    TrayIcon->SetImageListIndex(ProgramPictures::Program);
    if (isMinimized())
        setWindowState(windowState() & ~Qt::WindowMinimized);
    TrayIcon->ShowApplication();
}

void TfrmMain::optionsMinLockPasswordClick()
{
    CenterOverMainForm(frmMinLockPassword, this);
    frmMinLockPassword->Execute();
}
