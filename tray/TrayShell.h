#pragma once

#include <QIcon>
#include <QPoint>
#include <QString>
#include <QtGlobal>

#include <functional>

class QMenu;

// The hidden window that receives the notification area's callbacks; 0 is none.
using TrayWindow = quintptr;

// One message to the hidden window: its id, two parameters and the result
// slot the handler fills in.
struct TrayMessage
{
    quint32 msg = 0;
    quintptr wParam = 0;
    qintptr lParam = 0;
    qintptr result = 0;
};

using TrayMessageHandler = std::function<void(TrayMessage &)>;

// Message ids the tray icon speaks.
namespace TrayMessages {
constexpr quint32 Null = 0;
constexpr quint32 MouseMove = 512;
constexpr quint32 LeftButtonDown = 513;
constexpr quint32 LeftButtonUp = 514;
constexpr quint32 LeftButtonDoubleClick = 515;
constexpr quint32 RightButtonDown = 516;
constexpr quint32 RightButtonUp = 517;
constexpr quint32 RightButtonDoubleClick = 518;
} // namespace TrayMessages

// The record that describes one icon to the notification area. It is the
// same record for the icon's whole life: window and id name the icon, flags
// say which of callback message, icon and tip are meant.
struct NotifyIconData
{
    enum Flag : quint32 { FlagMessage = 1, FlagIcon = 2, FlagTip = 4 };
    static constexpr quint32 RecordSize = 88;
    // Room for the tip, its terminating zero included.
    static constexpr int TipFieldSize = 64;
    static constexpr int MaxTipLength = TipFieldSize - 1;

    quint32 size = RecordSize;
    TrayWindow window = 0;
    quint32 id = 0;
    quint32 flags = 0;
    quint32 callbackMessage = 0;
    QIcon icon;
    QString tip; // never longer than MaxTipLength
};

// The desktop services the tray icon is built on: the notification area
// itself, the hidden window that gets its callbacks, the few window and
// cursor calls the right-button menu needs, and the switches that show or
// hide the whole application. The program installs the Qt implementation;
// tests install a fake that records every call.
class TrayShell
{
public:
    enum NotifyCommand { Add = 0, Modify = 1, Delete = 2 };
    // Arguments of showApplicationWindow.
    enum ShowCommand { Hide = 0, Show = 5 };

    virtual ~TrayShell() = default;

    // The hidden window: every message posted or sent to it goes to handler.
    virtual TrayWindow createMessageWindow(TrayMessageHandler handler) = 0;
    virtual void destroyMessageWindow(TrayWindow window) = 0;
    // The notification-area call. The result says whether the desktop took
    // the command; the icon itself never looks at it.
    virtual bool notifyIcon(NotifyCommand command, const NotifyIconData &data) = 0;
    // What a window does with a message nobody handles; gives its result.
    virtual qintptr defWindowProc(TrayWindow window, const TrayMessage &message) = 0;

    // Cursor, foreground and posting, in screen coordinates.
    virtual QPoint cursorPos() = 0;
    virtual void setForegroundWindow(TrayWindow window) = 0;
    virtual void postMessage(TrayWindow window, const TrayMessage &message) = 0;
    virtual void popupMenu(QMenu *menu, const QPoint &at) = 0;

    // The application: whether its main window exists yet, that window's
    // visibility, the switch that decides whether the main window is shown at
    // start-up (used while it does not exist yet), and the application's own
    // window that carries the taskbar button.
    virtual bool mainFormWindowExists() = 0;
    virtual void setMainFormVisible(bool visible) = 0;
    virtual void setShowMainForm(bool show) = 0;
    virtual void showApplicationWindow(ShowCommand command) = 0;

    // Major version of the system's shell; before 4 it has no
    // notification-area call at all.
    virtual int systemMajorVersion() = 0;
    // Whether the desktop shows a notification area right now. Without one
    // an icon can be added but nobody sees it, so the main window must not
    // hide itself into it.
    virtual bool isNotificationAreaAvailable() = 0;
};

// The process-wide service. Unless one was installed, the Qt implementation,
// made on first use and owned by the application object. The caller keeps
// ownership of an installed one and keeps it alive while tray icons use it.
TrayShell &trayShell();
void setTrayShell(TrayShell *shell);
