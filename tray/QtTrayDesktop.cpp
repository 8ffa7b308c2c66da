#include "QtTrayDesktop.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QMenu>

namespace {

// Qt makes its tray icons StatusNotifierItems on the session bus when, the
// first time it makes one in a process, the desktop's StatusNotifierWatcher
// has a host registered; otherwise they are X11 tray windows. It keeps that
// choice for the whole run, and so does this: the same question, asked once,
// right after the first icon was made.
bool iconsAreStatusNotifierItems()
{
    static const bool items = [] {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
        QDBusInterface watcher(watcherName, QStringLiteral("/StatusNotifierWatcher"), watcherName,
                               bus);
        return watcher.isValid() && watcher.property("IsStatusNotifierHostRegistered").toBool();
    }();
    return items;
}

} // namespace

QtTrayDesktop::QtTrayDesktop(QObject *parent)
    : TrayDesktop(parent), m_icon(new QSystemTrayIcon(this)),
      m_statusNotifierItem(iconsAreStatusNotifierItems())
{
    connect(m_icon, &QSystemTrayIcon::activated, this, &TrayDesktop::activated,
            Qt::QueuedConnection);
}

void QtTrayDesktop::showIcon(const QIcon &icon, const QString &toolTip)
{
    m_icon->setIcon(icon);
    m_icon->setToolTip(toolTip);
    m_icon->show();
}

void QtTrayDesktop::hideIcon()
{
    m_icon->hide();
}

bool QtTrayDesktop::isSystemTrayAvailable() const
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

QRect QtTrayDesktop::iconGeometry() const
{
    // A hidden icon gives an empty rectangle, whatever position the desktop last reported.
    return m_icon->isVisible() ? m_icon->geometry() : QRect();
}

void QtTrayDesktop::popUpMenu(QMenu *menu)
{
    // On Wayland a program knows neither where the pointer is nor, with its
    // window in the tray, a surface of its own to open a popup from: the
    // menu would come up as a window of its own. There the desktop shows
    // the item's menu, where it shows menus at all.
    if (QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return;
    // A Qt popup grabs the pointer itself and closes on a click elsewhere.
    menu->popup(QCursor::pos());
}

bool QtTrayDesktop::isStatusNotifierHost() const
{
    return m_statusNotifierItem;
}

void QtTrayDesktop::setItemMenu(QMenu *menu)
{
    // Exported on the session bus for the host to show. An X11 tray gets no
    // menu: Qt would pop it up itself on the button press, before the
    // icon's own events.
    if (m_statusNotifierItem)
        m_icon->setContextMenu(menu);
}
