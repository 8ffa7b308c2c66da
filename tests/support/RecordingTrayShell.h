#pragma once

#include "tray/TrayShell.h"

#include <QHash>
#include <QMap>
#include <QPair>
#include <QStringList>

namespace vntest {

// A notification area in memory that records every call as one line of text,
// so a test can compare the exact sequence of calls. Icons are written by the
// names given with nameIcon ("none" for an empty icon); menus by their object
// names. It keeps what the area shows, as a desktop would: an add for an icon
// that is there, or a modify or delete for one that is not, is refused.
class RecordingTrayShell : public TrayShell
{
public:
    RecordingTrayShell();
    ~RecordingTrayShell() override;

    QStringList calls;
    // What the area shows, by hidden window and icon id.
    QMap<QPair<TrayWindow, quint32>, NotifyIconData> area;

    // Answers the calls give.
    int majorVersion = 5;
    bool mainFormExists = true;
    bool notificationAreaAvailable = true;
    QPoint cursor{640, 470};
    qintptr defaultResult = 0;

    void nameIcon(const QIcon &icon, const QString &name);
    QString iconName(const QIcon &icon) const;
    // Hands a message to a hidden window as the desktop does, through the
    // handler the window was made with; false when there is no such window.
    bool send(TrayWindow window, TrayMessage &message);
    bool hasWindow(TrayWindow window) const { return m_windows.contains(window); }
    // The one icon in the area; fails the test's expectations when there is
    // not exactly one.
    NotifyIconData shownIcon() const;

    TrayWindow createMessageWindow(TrayMessageHandler handler) override;
    void destroyMessageWindow(TrayWindow window) override;
    bool notifyIcon(NotifyCommand command, const NotifyIconData &data) override;
    qintptr defWindowProc(TrayWindow window, const TrayMessage &message) override;
    QPoint cursorPos() override;
    void setForegroundWindow(TrayWindow window) override;
    void postMessage(TrayWindow window, const TrayMessage &message) override;
    void popupMenu(QMenu *menu, const QPoint &at) override;
    bool mainFormWindowExists() override;
    void setMainFormVisible(bool visible) override;
    void setShowMainForm(bool show) override;
    void showApplicationWindow(ShowCommand command) override;
    int systemMajorVersion() override;
    bool isNotificationAreaAvailable() override;

private:
    QHash<qint64, QString> m_iconNames;
    QHash<TrayWindow, TrayMessageHandler> m_windows;
    TrayWindow m_lastWindow = 0;
};

} // namespace vntest
