#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

class QMenu;
class QWidget;
class TImageList;
class TrayDesktop;

// One icon in the desktop's notification area. It turns what the user does
// to the icon into its mouse events, pops up its menu on a right click, and
// can hide or show the application's main window. All of it is logic over
// TrayDesktop, so a recording desktop shows exactly what each property change
// asks for.
//
// Visible is a wish, not a guarantee: while the chosen source has no picture
// nothing is shown, and the icon appears as soon as a source setter supplies
// one.
class TTrayIcon : public QObject
{
    Q_OBJECT

public:
    enum TIconSource { srcIcon = 0, srcImageList = 1 };
    enum TOperation { opInsert, opRemove };

    // Without a desktop of its own the icon uses the one installed with
    // installDesktop, or else makes its own QtTrayDesktop. A desktop handed in
    // must outlive the icon.
    explicit TTrayIcon(QObject *owner, TrayDesktop *desktop = nullptr);
    ~TTrayIcon() override;

    // The desktop that icons made from now on without one of their own use;
    // nullptr goes back to the real notification area. The caller keeps it
    // alive while those icons live.
    static void installDesktop(TrayDesktop *desktop);

    // Plain switches: the menu on a right click, and taking the icon out of
    // the notification area when the component is destroyed.
    bool AutoPopup = true;
    bool RemoveOnDelete = true;

    bool ApplicationVisible() const { return GetAppVisible(); }
    const QString &Hint() const { return m_hint; }
    const QIcon &Icon() const { return m_icon; }
    TIconSource IconSource() const { return m_iconSource; }
    TImageList *ImageList() const { return m_imageList; }
    int ImageListIndex() const { return m_imageListIndex; }
    QMenu *PopupMenu() const { return m_popupMenu; }
    bool ShowHint() const { return m_showHint; }
    bool Visible() const { return m_visible; }

    void SetAppVisible(bool value);
    // One value for every tray icon of the process: the last one given to any.
    bool GetAppVisible() const { return FAppVisible; }
    void SetHintString(const QString &value);
    void SetIcon(const QIcon &value);
    void SetIconSource(TIconSource value);
    // Referenced, not owned; forgotten when the list is destroyed.
    void SetImageList(TImageList *value);
    void SetImageListIndex(int value);
    // Referenced, not owned; forgotten when the menu is destroyed. Where the
    // desktop shows the icon's menu itself, this is the menu it shows.
    void SetPopupMenu(QMenu *value);
    void SetShowHint(bool value);
    void SetVisible(bool value);

    void Show();
    void Hide();
    // Shows the current picture and tip again while the icon is visible.
    void Refresh();
    void HideApplication();
    void ShowApplication();

    // The window that ApplicationVisible hides and shows (its taskbar entry
    // comes and goes with it). Referenced, not owned.
    void setMainWindow(QWidget *window);
    // Whether the desktop has a notification area now; without one the main
    // window must not hide itself into it.
    bool isSystemTrayAvailable() const;
    // Where the icon is on the screen; empty while the desktop shows none.
    QRect iconGeometry() const;
    // Whether the desktop draws the icon as a StatusNotifierItem, which the
    // user activates with a single click (reported as the left button going
    // down and up) and never double-clicks.
    bool isStatusNotifierItem() const;
    // Whether the main window hears of its own minimising (TrayDesktop).
    bool reportsMinimizedWindows() const;

signals:
    // Qt reports clicks, not buttons: a click is the left button going down
    // and up, a double-click comes after the click of its first press, and a
    // right click is the right button going down and up. The right-button
    // double-click and the mouse moving over the icon are never reported.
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
    void showCurrentPicture();
    void handleActivation(QSystemTrayIcon::ActivationReason reason);
    void watchForRemoval(QObject *component);
    void componentDestroyed(QObject *component);

    static bool FAppVisible;

    TrayDesktop *m_desktop;
    QPointer<QWidget> m_mainWindow;
    QString m_hint;
    QIcon m_icon;
    QIcon m_internalIcon;
    TIconSource m_iconSource = srcIcon;
    TImageList *m_imageList = nullptr;
    int m_imageListIndex = 0;
    QMenu *m_popupMenu = nullptr;
    bool m_showHint = true;
    bool m_visible = false;
};
