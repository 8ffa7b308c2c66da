#pragma once

#include <QGuiApplication>
#include <QIcon>
#include <QObject>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

class QMenu;

// What a tray icon needs of the desktop: one icon in the notification area
// with a picture and a tool tip, whether the desktop has a notification area
// at all and of which kind, where the icon sits, a menu popped up at the
// pointer or handed to the desktop, and what the user does to the icon. QtTrayDesktop is the real
// one; tests use a fake that records every call.
class TrayDesktop : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Puts the icon into the notification area, or brings the one that is
    // there up to date.
    virtual void showIcon(const QIcon &icon, const QString &toolTip) = 0;
    virtual void hideIcon() = 0;
    // Without a notification area an icon can be shown but nobody sees it.
    virtual bool isSystemTrayAvailable() const = 0;
    // In screen coordinates; empty while the desktop shows no icon.
    virtual QRect iconGeometry() const = 0;
    // Opens the menu where the pointer is, without waiting for it to close.
    virtual void popUpMenu(QMenu *menu) = 0;

    // Whether the icon is an item that the desktop draws and serves itself (a
    // StatusNotifierItem host: KDE, GNOME with AppIndicator, the Wayland
    // bars) rather than a window embedded in an X11 tray. Such a desktop
    // reports a click as the item's one activation, never a double-click,
    // and shows the item's menu itself.
    virtual bool isStatusNotifierHost() const = 0;
    // The menu the desktop shows for the icon where it shows menus itself
    // (none: no menu); an X11 tray leaves the menu to popUpMenu.
    virtual void setItemMenu(QMenu *menu) = 0;
    // Whether the desktop tells a window that it is minimised and when it is
    // no longer. A Wayland compositor never does: Qt reports a window back
    // in its normal state as soon as it asks to be minimised, and only the
    // window's activation says that the user has brought it back.
    virtual bool reportsMinimizedWindows() const
    {
        return !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    }

signals:
    // What the user did to the icon, reported once the desktop's own event is
    // over, so that a handler may open a modal dialog or destroy the icon.
    void activated(QSystemTrayIcon::ActivationReason reason);
};
