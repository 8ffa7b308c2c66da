#pragma once

#include "shared/BuiltOnFirstUse.h"

#include <QObject>
#include <QPointer>
#include <QString>

class MainWindowLink;
class QAction;
class QMenu;
class Settings;
class TImageList;
class TTrayIcon;
class TfrmMinLockPassword;
class TfrmUnlock;

// Hiding the program in the notification area and bringing it back, and the
// MinLock button that hides it behind a password.
class TrayCommands : public QObject
{
    Q_OBJECT

public:
    // Puts the program's icon on the main window and in the notification
    // area.
    explicit TrayCommands(MainWindowLink &main);

    // How the two MinLock dialogs are made, each when first used, keeping the
    // password in `settings`, which must outlive them.
    void createDialogs(Settings &settings);

    void HideToTray();
    void MinimizeToTray();
    void AppRestore();
    void RestoreFromTray();
    void restoreClick();
    void TrayIconLeftBtnDblClick();
    // A click on the icon: where the desktop reports clicks as the item's
    // activation (a StatusNotifierItem host, which never sends a
    // double-click), it brings the program back as a double-click does.
    void TrayIconLeftBtnUp();
    void btnMinLockClick();
    void optionsMinLockPasswordClick();
    // The main window's close request: hides the program instead, where the
    // desktop has a notification area to bring it back from. True when there
    // is none and the close goes on.
    bool FormCloseQuery();
    // The main window was just minimised: it goes to the notification area,
    // where there is one.
    void windowMinimized();

    // Set by MinLock: the window comes back only through the unlock dialog.
    // False at start-up, never saved.
    bool MinLocked() const { return m_minLocked; }
    void setMinLocked(bool locked) { m_minLocked = locked; }

    TTrayIcon *TrayIcon = nullptr;
    TImageList *ImageList = nullptr;
    QMenu *PopupMenuTrayIcon = nullptr;
    QAction *restore = nullptr;
    QAction *exit = nullptr;
    BuiltOnFirstUse<TfrmUnlock> frmUnlock;
    BuiltOnFirstUse<TfrmMinLockPassword> frmMinLockPassword;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The icon menu's Exit: the program's Exit command, with its questions
    // about modified documents.
    void fileExitClick();
    // The unlock dialog, modal; unlocking shows the window again.
    void showUnlockDialog();
    // MinLock where the desktop has no notification area: the window stays
    // on the taskbar, minimised, with its documents and commands out of
    // reach until the password is given.
    void lockOnTaskbar();
    void minimizeLocked();
    void setDocumentsCovered(bool covered);
    // The locked window is being brought back, or was clicked: asks for the
    // password once the event that says so is over.
    void askToUnlockLater(bool clicked);

    MainWindowLink &m_main;
    bool m_minLocked = false;
    bool m_unlockOpen = false;
    // Locked with the window left on the taskbar (no notification area).
    bool m_lockedOnTaskbar = false;
    // The locked window has been out of the user's use (not the active
    // window) since it was last minimised, so its activation is the user
    // bringing it back.
    bool m_awayFromUser = false;
    bool m_askPending = false;
    // Counts the locked window's minimises; an ask queued before the last
    // one is dropped.
    int m_lockGeneration = 0;
    QPointer<QWidget> m_focusBeforeLock;
};
