#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

#include "TrayShell.h"

class QMenu;
class TImageList;

// One icon in the desktop's notification area. It turns the mouse messages
// the notification area sends back into seven events, shows a popup menu
// when the right button is released, and can hide or show the whole
// application. All of it is logic over TrayShell, so a recording shell shows
// exactly which calls each property change makes.
//
// Visible is a wish, not a guarantee: while the chosen source has no picture
// nothing is sent, and the icon appears as soon as a source setter supplies
// one.
class TTrayIcon : public QObject
{
    Q_OBJECT

public:
    enum TIconSource { srcIcon = 0, srcImageList = 1 };
    enum TOperation { opInsert, opRemove };

    // The notification area's callbacks come back as this message, for the
    // icon with this id.
    static constexpr quint32 CallbackMessage = 2053;
    static constexpr quint32 IconId = 1005;
    // Notification-area calls exist from this shell version on.
    static constexpr int FirstShellVersion = 4;

    // The shell must outlive the icon.
    explicit TTrayIcon(QObject *owner, TrayShell &shell = trayShell());
    ~TTrayIcon() override;

    // Plain switches: the menu on a right-button release, and taking the icon
    // out of the notification area when the component is destroyed.
    bool AutoPopup = true;
    bool RemoveOnDelete = true;

    bool ApplicationVisible() const { return GetAppVisible(); }
    const QString &Hint() const { return FHint; }
    const QIcon &Icon() const { return FIcon; }
    TIconSource IconSource() const { return FIconSource; }
    TImageList *ImageList() const { return FImageList; }
    int ImageListIndex() const { return FImageListIndex; }
    QMenu *PopupMenu() const { return FPopupMenu; }
    bool ShowHint() const { return FShowHint; }
    bool Visible() const { return FVisible; }

    void SetAppVisible(bool value);
    // One value for every tray icon of the process: the last one given to any.
    bool GetAppVisible() const { return FAppVisible; }
    // The whole text is kept; what the notification area shows is cut to
    // NotifyIconData::MaxTipLength characters (see FitTip).
    void SetHintString(const QString &value);
    void SetIcon(const QIcon &value);
    void SetIconSource(TIconSource value);
    // Referenced, not owned; forgotten when the list is destroyed.
    void SetImageList(TImageList *value);
    void SetImageListIndex(int value);
    // Referenced, not owned; forgotten when the menu is destroyed.
    void SetPopupMenu(QMenu *value);
    void SetShowHint(bool value);
    void SetVisible(bool value);

    void Show();
    void Hide();
    // Sends the current picture and tip again while the icon is visible.
    void Refresh();
    void HideApplication();
    void ShowApplication();

    // The hidden window's message handler.
    virtual void WndProc(TrayMessage &message);

    // Whether the desktop shows a notification area now; without one the
    // main window must not hide itself into it.
    bool NotificationAreaAvailable() const { return FShell.isNotificationAreaAvailable(); }
    // The hidden window the notification area calls back.
    TrayWindow Handle() const { return FIconData.window; }
    // A hint as the tip field holds it: at most MaxTipLength characters, a cut
    // text ending in "…" so that the cut shows, and no half character.
    static QString FitTip(const QString &hint);

signals:
    void OnLeftBtnDown(TTrayIcon *sender);
    void OnRightBtnDown(TTrayIcon *sender);
    void OnLeftBtnUp(TTrayIcon *sender);
    void OnRightBtnUp(TTrayIcon *sender);
    void OnLeftBtnDblClick(TTrayIcon *sender);
    void OnRightBtnDblClick(TTrayIcon *sender);
    void OnMouseMove(TTrayIcon *sender);

protected:
    // Puts the source's current picture into the internal icon; false when
    // the source has none.
    virtual bool LoadInternalIcon();
    virtual void InsertIcon();
    virtual void ModifyIcon();
    virtual void RemoveIcon();
    // A referenced list or menu is going away.
    virtual void Notification(QObject *component, TOperation operation);

private:
    void SendIcon(TrayShell::NotifyCommand command);
    void WatchForRemoval(QObject *component);
    void ComponentDestroyed(QObject *component);

    static bool FAppVisible;

    TrayShell &FShell;
    bool FOldShell = false;
    QString FHint;
    QIcon FIcon;
    QIcon FInternalIcon;
    TIconSource FIconSource = srcIcon;
    TImageList *FImageList = nullptr;
    int FImageListIndex = 0;
    QMenu *FPopupMenu = nullptr;
    bool FShowHint = true;
    bool FVisible = false;
    NotifyIconData FIconData;
};
