// Hiding the program in the notification area and bringing it back, and the
// MinLock button that hides it behind a password.

#include "TrayCommands.h"

#include "ImageList.h"
#include "Minlockpasswordform.h"
#include "ProgramPictures.h"
#include "TrayIcon.h"
#include "Unlockform.h"
#include "shared/Command.h"
#include "shared/DialogPlacement.h"
#include "shared/MainWindowLink.h"
#include "shared/MenuTable.h"

#include <QScopeGuard>

#include <QAction>
#include <QEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QWindowStateChangeEvent>

TrayCommands::TrayCommands(MainWindowLink &main) : QObject(main.mainWindow()), m_main(main)
{
    QWidget *window = main.mainWindow();
    window->setWindowIcon(ProgramPictures::programIcon());

    ImageList = new TImageList(this);
    ProgramPictures::addTo(*ImageList);
    PopupMenuTrayIcon = newPopupMenu(window, "PopupMenuTrayIcon");
    addMenuCommands(
        main, PopupMenuTrayIcon, this,
        {
            {&restore, "restore", "&Open Vellumnote", QKeySequence(), nullptr,
             &TrayCommands::restoreClick},
            {&exit, "exit", "&Exit", QKeySequence(), nullptr, &TrayCommands::fileExitClick},
        });

    TrayIcon = new TTrayIcon(this);
    TrayIcon->setObjectName(QStringLiteral("TrayIcon"));
    TrayIcon->setMainWindow(window);
    TrayIcon->SetHintString(QStringLiteral("Vellumnote v1.0"));
    TrayIcon->SetIconSource(TTrayIcon::srcImageList);
    TrayIcon->SetPopupMenu(PopupMenuTrayIcon);
    TrayIcon->SetVisible(true);
    // The icon appears with the first picture of the list.
    TrayIcon->SetImageList(ImageList);
    connectCommand(TrayIcon, &TTrayIcon::OnLeftBtnDblClick, window,
                   [this] { TrayIconLeftBtnDblClick(); });
    connectCommand(TrayIcon, &TTrayIcon::OnLeftBtnUp, window, [this] { TrayIconLeftBtnUp(); });
    // Where the window is locked on the taskbar, its coming back is seen
    // here.
    window->installEventFilter(this);
}

void TrayCommands::createDialogs(Settings &settings)
{
    Settings *const store = &settings;
    frmUnlock.setBuild([this, store] { return new TfrmUnlock(m_main.mainWindow(), *store); });
    frmMinLockPassword.setBuild(
        [this, store] { return new TfrmMinLockPassword(m_main.mainWindow(), *store); });
}

void TrayCommands::HideToTray()
{
    if (!TrayIcon->Visible())
        TrayIcon->Show();
    TrayIcon->SetHintString(m_main.mainWindow()->windowTitle());
    TrayIcon->HideApplication();
}

void TrayCommands::MinimizeToTray()
{
    // A window just minimised comes back to its normal state first, so that
    // it is restored as a normal window later.
    QWidget *window = m_main.mainWindow();
    if (window->isMinimized()) {
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        AppRestore();
    }
    HideToTray();
    if (m_minLocked)
        TrayIcon->SetImageListIndex(ProgramPictures::Padlock);
}

void TrayCommands::AppRestore()
{
    m_minLocked = false;
}

void TrayCommands::RestoreFromTray()
{
    if (!m_minLocked) {
        QWidget *window = m_main.mainWindow();
        if (window->isMinimized()) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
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
        showUnlockDialog();
    }
}

void TrayCommands::restoreClick()
{
    RestoreFromTray();
}

void TrayCommands::fileExitClick()
{
    m_main.exitProgram();
}

void TrayCommands::TrayIconLeftBtnDblClick()
{
    RestoreFromTray();
}

void TrayCommands::TrayIconLeftBtnUp()
{
    if (TrayIcon->isStatusNotifierItem())
        RestoreFromTray();
}

void TrayCommands::btnMinLockClick()
{
    m_minLocked = true;
    if (TrayIcon->isSystemTrayAvailable())
        MinimizeToTray();
    else
        lockOnTaskbar();
}

void TrayCommands::lockOnTaskbar()
{
    // Hidden, the window could never be found again: nothing in the desktop
    // would show it. It stays a normal minimised window instead, and the
    // padlock stands for the lock as it does in the notification area.
    m_lockedOnTaskbar = true;
    TrayIcon->SetImageListIndex(ProgramPictures::Padlock);
    setDocumentsCovered(true);
    minimizeLocked();
}

void TrayCommands::minimizeLocked()
{
    // A window that keeps the focus through its minimise has not been left
    // yet, whatever the desktop says about its state (see eventFilter).
    ++m_lockGeneration;
    QWidget *window = m_main.mainWindow();
    m_awayFromUser = !window->isActiveWindow();
    window->setWindowState(window->windowState() | Qt::WindowMinimized);
}

void TrayCommands::setDocumentsCovered(bool covered)
{
    // The tabs, the toolbar and the editors are the central widget; the menu
    // bar carries every command and its shortcut. A desktop that ignores the
    // minimise, or shows the window before it is unlocked, shows an empty
    // window whose commands do nothing to the documents.
    auto *window = qobject_cast<QMainWindow *>(m_main.mainWindow());
    if (!window)
        return;
    if (covered)
        m_focusBeforeLock = window->focusWidget();
    if (QWidget *centre = window->centralWidget())
        centre->setVisible(!covered);
    window->menuBar()->setEnabled(!covered);
    if (!covered && m_focusBeforeLock)
        m_focusBeforeLock->setFocus();
}

bool TrayCommands::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *window = m_main.mainWindow();
    if (watched != window || !m_lockedOnTaskbar)
        return QObject::eventFilter(watched, event);
    const bool stateReported = TrayIcon->reportsMinimizedWindows();
    switch (event->type()) {
    case QEvent::ActivationChange:
        // The taskbar and the window list bring a window back by activating
        // it. Where minimising is reported, a minimised window that is
        // activated (as the focus goes back to it from the unlock dialog)
        // is not back yet; elsewhere only the user's turning away first
        // tells a return from the window simply keeping the focus.
        if (!window->isActiveWindow())
            m_awayFromUser = true;
        else if (stateReported ? !window->isMinimized() : m_awayFromUser)
            askToUnlockLater(false);
        break;
    case QEvent::WindowStateChange:
        if (stateReported &&
            (static_cast<QWindowStateChangeEvent *>(event)->oldState() & Qt::WindowMinimized) &&
            !window->isMinimized())
            askToUnlockLater(false);
        break;
    case QEvent::MouseButtonPress:
        // A click into the empty window, where the desktop left it on the
        // screen.
        askToUnlockLater(true);
        return true;
    default:
        break;
    }
    return false;
}

void TrayCommands::askToUnlockLater(bool clicked)
{
    if (m_askPending)
        return;
    m_askPending = true;
    QTimer::singleShot(0, this, [this, clicked, generation = m_lockGeneration] {
        m_askPending = false;
        QWidget *window = m_main.mainWindow();
        if (!m_lockedOnTaskbar || generation != m_lockGeneration)
            return;
        // Gone again meanwhile: the window was passed through, not brought
        // back.
        if (!clicked && (TrayIcon->reportsMinimizedWindows() ? window->isMinimized()
                                                             : !window->isActiveWindow()))
            return;
        runCommand(window, [this] { RestoreFromTray(); });
    });
}

bool TrayCommands::FormCloseQuery()
{
    // True: nowhere to hide, the close goes on (as the Exit command).
    if (!TrayIcon->isSystemTrayAvailable())
        return true;
    HideToTray();
    return false;
}

void TrayCommands::windowMinimized()
{
    // Locked on the taskbar, the window stays there even if a notification
    // area has appeared since: the lock was set where there was none.
    if (m_lockedOnTaskbar)
        return;
    // Without a notification area the window stays minimised on the taskbar,
    // where the user finds it again.
    if (!TrayIcon->isSystemTrayAvailable())
        return;
    // The state change is still being processed; hide once it is done.
    QTimer::singleShot(0, this, [this] {
        QWidget *window = m_main.mainWindow();
        if (window->isMinimized())
            runCommand(window, [this] { MinimizeToTray(); });
    });
}

void TrayCommands::showUnlockDialog()
{
    if (frmUnlock.isVisible())
        return;
    QWidget *window = m_main.mainWindow();
    CenterOverMainForm(frmUnlock, window);
    if (!frmUnlock->execute()) {
        // Still locked: back to the taskbar, where the window came from.
        if (m_lockedOnTaskbar)
            minimizeLocked();
        return;
    }
    m_minLocked = false;
    TrayIcon->SetImageListIndex(ProgramPictures::Program);
    if (m_lockedOnTaskbar) {
        m_lockedOnTaskbar = false;
        setDocumentsCovered(false);
    }
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    TrayIcon->ShowApplication();
}

void TrayCommands::optionsMinLockPasswordClick()
{
    CenterOverMainForm(frmMinLockPassword, m_main.mainWindow());
    frmMinLockPassword->execute();
}
