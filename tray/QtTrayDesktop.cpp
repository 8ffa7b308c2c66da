/*
 * Carries out the tray operations with a single QSystemTrayIcon, owned by this object, and relays
 * its activations as the base class's signal.
 */
#include "QtTrayDesktop.h"

#include <QCursor>
#include <QMenu>

QtTrayDesktop::QtTrayDesktop(QObject *parent)
    : TrayDesktop(parent), m_icon(new QSystemTrayIcon(this))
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

// popup() returns at once, so the menu must outlive this call.
void QtTrayDesktop::popUpMenu(QMenu *menu)
{
    // A Qt popup grabs the pointer itself and closes on a click elsewhere.
    menu->popup(QCursor::pos());
}
