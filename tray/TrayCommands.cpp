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

#include <QScopeGuard>

#include <QAction>
#include <QMenu>
#include <QTimer>

TrayCommands::TrayCommands(MainWindowLink &main, bool &minLocked)
    : QObject(main.mainWindow()), m_main(main), m_minLocked(minLocked)
{
    QWidget *window = main.mainWindow();
    window->setWindowIcon(ProgramPictures::programIcon());

    ImageList = new TImageList(this);
    ProgramPictures::addTo(*ImageList);
    PopupMenuTrayIcon = new QMenu(window);
    PopupMenuTrayIcon->setObjectName(QStringLiteral("PopupMenuTrayIcon"));
    restore = main.addCommand(PopupMenuTrayIcon, QStringLiteral("restore"),
                              QStringLiteral("&Open Vellumnote"), QKeySequence(), QString(),
                              [this] { restoreClick(); });
    exit = main.addCommand(PopupMenuTrayIcon, QStringLiteral("exit"), QStringLiteral("&Exit"),
                           QKeySequence(), QString(), [this] { m_main.exitProgram(); });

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
}

void TrayCommands::createDialogs(ProfileFile &settings)
{
    frmUnlock = new TfrmUnlock(m_main.mainWindow(), settings);
    frmMinLockPassword = new TfrmMinLockPassword(m_main.mainWindow(), settings);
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
    MinimizeToTray();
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
    if (frmUnlock->isVisible())
        return;
    QWidget *window = m_main.mainWindow();
    CenterOverMainForm(frmUnlock, window);
    if (!frmUnlock->execute())
        return;
    m_minLocked = false;
    TrayIcon->SetImageListIndex(ProgramPictures::Program);
    if (window->isMinimized())
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    TrayIcon->ShowApplication();
}

void TrayCommands::optionsMinLockPasswordClick()
{
    CenterOverMainForm(frmMinLockPassword, m_main.mainWindow());
    frmMinLockPassword->execute();
}
