/*
 * Plays the system side of a tray icon: it hands out message windows, keeps the icons added to the
 * notification area and logs the calls made to it, with their results where a test needs them. A
 * test sets the answers in advance, lets the code under test create its window and icon, and then
 * uses send() to deliver messages to the handler registered for that window. Requests to show,
 * post or pop up something are only logged and have no further effect here.
 */
#include "RecordingTrayShell.h"

#include <QMenu>

namespace vntest {

namespace {

QString point(const QPoint &at)
{
    return QStringLiteral("(%1, %2)").arg(at.x()).arg(at.y());
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

RecordingTrayShell::RecordingTrayShell() = default;
RecordingTrayShell::~RecordingTrayShell() = default;

void RecordingTrayShell::nameIcon(const QIcon &icon, const QString &name)
{
    m_iconNames.insert(icon.cacheKey(), name);
}

QString RecordingTrayShell::iconName(const QIcon &icon) const
{
    if (icon.isNull())
        return QStringLiteral("none");
    return m_iconNames.value(icon.cacheKey(), QStringLiteral("unnamed"));
}

bool RecordingTrayShell::send(TrayWindow window, TrayMessage &message)
{
    // Works on a copy of the handler, so it stays alive even if the message makes it destroy its
    // own window. An unknown or destroyed window gives an empty handler, and the message counts as
    // not delivered.
    const TrayMessageHandler handler = m_windows.value(window);
    if (!handler)
        return false;
    handler(message);
    return true;
}

NotifyIconData RecordingTrayShell::shownIcon() const
{
    // Meant for tests that expect exactly one icon; with none or several it warns and returns
    // empty data instead of picking one.
    if (area.size() != 1) {
        qWarning("the notification area holds %d icons, not one", int(area.size()));
        return {};
    }
    return area.first();
}

TrayWindow RecordingTrayShell::createMessageWindow(TrayMessageHandler handler)
{
    // The counter only goes up, so a destroyed window's number is not given out again and a late
    // call to it can be told apart in the log.
    const TrayWindow window = ++m_lastWindow;
    m_windows.insert(window, std::move(handler));
    calls << QStringLiteral("createMessageWindow() = %1").arg(window);
    return window;
}

void RecordingTrayShell::destroyMessageWindow(TrayWindow window)
{
    m_windows.remove(window);
    calls << QStringLiteral("destroyMessageWindow(%1)").arg(window);
}

bool RecordingTrayShell::notifyIcon(NotifyCommand command, const NotifyIconData &data)
{
    // An icon is identified by window and id together, so two windows may each have an icon with
    // the same id.
    const QPair<TrayWindow, quint32> key(data.window, data.id);
    const QString head =
        QStringLiteral("size %1, window %2, id %3").arg(data.size).arg(data.window).arg(data.id);
    // Icon name and tip are filled in by one arg() call, so a tip that contains "%1" is logged as
    // it is and not taken for a place marker. Head and body are joined in the same way below.
    const QString body = QStringLiteral("flags %1, message %2, icon %3, tip \"%4\"")
                             .arg(data.flags)
                             .arg(data.callbackMessage)
                             .arg(iconName(data.icon), data.tip);
    switch (command) {
    case Add:
        calls << QStringLiteral("notifyIcon(add, %1, %2)").arg(head, body);
        // Adding an icon twice fails and keeps the first data, but the attempt is already in the
        // log.
        if (area.contains(key))
            return false;
        area.insert(key, data);
        return true;
    case Modify:
        calls << QStringLiteral("notifyIcon(modify, %1, %2)").arg(head, body);
        if (!area.contains(key))
            return false;
        // The whole record is replaced, whichever flags are set, so the stored icon is exactly
        // what the last successful call passed.
        area.insert(key, data);
        return true;
    // Only window and id matter for a removal, so the rest is left out of the log. A second
    // removal of the same icon returns false.
    case Delete:
        calls << QStringLiteral("notifyIcon(delete, %1)").arg(head);
        return area.remove(key) > 0;
    }
    return false;
}

qintptr RecordingTrayShell::defWindowProc(TrayWindow window, const TrayMessage &message)
{
    calls << QStringLiteral("defWindowProc(%1, %2, %3, %4)")
                 .arg(window)
                 .arg(message.msg)
                 .arg(message.wParam)
                 .arg(message.lParam);
    // The answer is the one set by the test, whatever the message was.
    return defaultResult;
}

QPoint RecordingTrayShell::cursorPos()
{
    calls << QStringLiteral("cursorPos() = %1").arg(point(cursor));
    return cursor;
}

void RecordingTrayShell::setForegroundWindow(TrayWindow window)
{
    calls << QStringLiteral("setForegroundWindow(%1)").arg(window);
}

// The message is not delivered. A test that wants it to arrive must pass it to send() itself.
void RecordingTrayShell::postMessage(TrayWindow window, const TrayMessage &message)
{
    calls << QStringLiteral("postMessage(%1, %2, %3, %4)")
                 .arg(window)
                 .arg(message.msg)
                 .arg(message.wParam)
                 .arg(message.lParam);
}

void RecordingTrayShell::popupMenu(QMenu *menu, const QPoint &at)
{
    // A null menu is accepted and logged as "none".
    calls << QStringLiteral("popupMenu(%1, %2)")
                 .arg(menu ? menu->objectName() : QStringLiteral("none"), point(at));
}

bool RecordingTrayShell::mainFormWindowExists()
{
    // The answer is part of the line, so the log shows which state the caller saw. The two setters
    // below do not change it.
    calls << QStringLiteral("mainFormWindowExists() = %1").arg(flag(mainFormExists));
    return mainFormExists;
}

void RecordingTrayShell::setMainFormVisible(bool visible)
{
    calls << QStringLiteral("setMainFormVisible(%1)").arg(flag(visible));
}

void RecordingTrayShell::setShowMainForm(bool show)
{
    calls << QStringLiteral("setShowMainForm(%1)").arg(flag(show));
}

void RecordingTrayShell::showApplicationWindow(ShowCommand command)
{
    // Logged as the number behind the enumerator, so expected lines must contain that number and
    // not a name.
    calls << QStringLiteral("showApplicationWindow(%1)").arg(int(command));
}

int RecordingTrayShell::systemMajorVersion()
{
    // Tests set majorVersion to choose the system that the caller believes it runs on.
    calls << QStringLiteral("systemMajorVersion() = %1").arg(majorVersion);
    return majorVersion;
}

bool RecordingTrayShell::isNotificationAreaAvailable()
{
    calls << QStringLiteral("isNotificationAreaAvailable() = %1")
                 .arg(flag(notificationAreaAvailable));
    return notificationAreaAvailable;
}

} // namespace vntest
