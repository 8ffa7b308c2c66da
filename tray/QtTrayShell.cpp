#include "QtTrayShell.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMenu>

namespace {

TrayShell *g_installed = nullptr;

} // namespace

TrayShell &trayShell()
{
    if (g_installed)
        return *g_installed;
    // Owned by the application object, so its QSystemTrayIcons go before the
    // application does.
    static QPointer<QtTrayShell> fallback;
    if (!fallback)
        fallback = new QtTrayShell(QCoreApplication::instance());
    return *fallback;
}

void setTrayShell(TrayShell *shell)
{
    g_installed = shell;
}

QtTrayShell::QtTrayShell(QObject *parent) : QObject(parent) {}

QtTrayShell::~QtTrayShell()
{
    for (const Icon &entry : std::as_const(m_icons))
        delete entry.icon;
}

void QtTrayShell::SetMainForm(QWidget *form)
{
    m_mainForm = form;
}

QRect QtTrayShell::IconGeometry(TrayWindow window, quint32 id) const
{
    const auto found = m_icons.constFind(IconKey(window, id));
    if (found == m_icons.constEnd() || !found->icon->isVisible())
        return {};
    return found->icon->geometry();
}

TrayWindow QtTrayShell::createMessageWindow(TrayMessageHandler handler)
{
    const TrayWindow window = ++m_lastWindow;
    m_windows.insert(window, std::move(handler));
    return window;
}

void QtTrayShell::destroyMessageWindow(TrayWindow window)
{
    m_windows.remove(window);
}

bool QtTrayShell::notifyIcon(NotifyCommand command, const NotifyIconData &data)
{
    const IconKey key(data.window, data.id);
    auto found = m_icons.find(key);
    switch (command) {
    case Add: {
        if (!m_windows.contains(data.window))
            return false;
        // The icon is there already (its picture was emptied and then set
        // again): bring it up to date rather than leave the old picture.
        if (found != m_icons.end()) {
            Apply(*found, data);
            return true;
        }
        Icon entry;
        entry.icon = new QSystemTrayIcon(this);
        connect(entry.icon, &QSystemTrayIcon::activated, this,
                [this, key](QSystemTrayIcon::ActivationReason reason) { Activated(key, reason); });
        Apply(entry, data);
        entry.icon->show();
        m_icons.insert(key, entry);
        return true;
    }
    case Modify:
        if (found == m_icons.end())
            return false;
        Apply(*found, data);
        return true;
    case Delete:
        if (found == m_icons.end())
            return false;
        // Callbacks are posted, never run inside the icon's own signal, so
        // the icon can go at once.
        delete found->icon;
        m_icons.erase(found);
        return true;
    }
    return false;
}

void QtTrayShell::Apply(Icon &target, const NotifyIconData &data)
{
    if (data.flags & NotifyIconData::FlagMessage)
        target.callbackMessage = data.callbackMessage;
    if (data.flags & NotifyIconData::FlagIcon)
        target.icon->setIcon(data.icon);
    if (data.flags & NotifyIconData::FlagTip)
        target.icon->setToolTip(data.tip.left(NotifyIconData::MaxTipLength));
}

void QtTrayShell::Activated(const IconKey &key, QSystemTrayIcon::ActivationReason reason)
{
    const auto found = m_icons.constFind(key);
    if (found == m_icons.constEnd() || found->callbackMessage == 0)
        return;
    QList<qintptr> mouseMessages;
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        mouseMessages = {TrayMessages::LeftButtonDown, TrayMessages::LeftButtonUp};
        break;
    case QSystemTrayIcon::DoubleClick:
        mouseMessages = {TrayMessages::LeftButtonDoubleClick};
        break;
    case QSystemTrayIcon::Context:
        mouseMessages = {TrayMessages::RightButtonDown, TrayMessages::RightButtonUp};
        break;
    default:
        break;
    }
    for (const qintptr mouse : std::as_const(mouseMessages))
        postMessage(key.first, TrayMessage{found->callbackMessage, key.second, mouse, 0});
}

qintptr QtTrayShell::defWindowProc(TrayWindow, const TrayMessage &)
{
    return 0;
}

QPoint QtTrayShell::cursorPos()
{
    return QCursor::pos();
}

void QtTrayShell::setForegroundWindow(TrayWindow)
{
    // The hidden window is no desktop window; a Qt popup menu grabs the
    // pointer itself and closes on a click elsewhere, which is all the
    // foreground switch is for.
}

void QtTrayShell::postMessage(TrayWindow window, const TrayMessage &message)
{
    QMetaObject::invokeMethod(
        this, [this, window, message] { Deliver(window, message); }, Qt::QueuedConnection);
}

void QtTrayShell::Deliver(TrayWindow window, TrayMessage message)
{
    // A copy: the handler may destroy its own window on the way.
    const TrayMessageHandler handler = m_windows.value(window);
    if (handler)
        handler(message);
}

void QtTrayShell::popupMenu(QMenu *menu, const QPoint &at)
{
    if (menu)
        menu->popup(at);
}

bool QtTrayShell::mainFormWindowExists()
{
    return m_mainForm && m_mainForm->testAttribute(Qt::WA_WState_Created);
}

void QtTrayShell::setMainFormVisible(bool visible)
{
    if (!m_mainForm)
        return;
    m_mainForm->setVisible(visible);
    if (visible) {
        // Shown again from the tray, the window comes to the front as a newly
        // shown window does.
        m_mainForm->raise();
        m_mainForm->activateWindow();
    }
}

void QtTrayShell::setShowMainForm(bool show)
{
    m_showMainForm = show;
}

void QtTrayShell::showApplicationWindow(ShowCommand)
{
    // On these desktops the taskbar entry belongs to the main window itself
    // and comes and goes with it; there is no separate application window.
}

int QtTrayShell::systemMajorVersion()
{
    // Qt offers the notification-area call on every system it runs on;
    // whether a desktop shows a notification area is isNotificationAreaAvailable.
    return 5;
}

bool QtTrayShell::isNotificationAreaAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}
