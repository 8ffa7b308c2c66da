#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSystemTrayIcon>
#include <QWidget>

#include "TrayShell.h"

// The notification area of a Linux (or any Qt) desktop: each added icon is a
// QSystemTrayIcon, and its activations come back to the hidden window as the
// mouse messages a Windows shell would send, posted so that a handler (say,
// one that opens a modal dialog) never runs inside the desktop's own event.
//
// Qt reports clicks, not buttons: a left click (Trigger) becomes a left
// button down and up, a double-click the left-button double-click, and the
// context request (a right click, or the desktop's menu key) a right button
// down and up, which opens the icon's menu. Qt has no right-button
// double-click and no mouse movement over the icon, so those two never come.
class QtTrayShell : public QObject, public TrayShell
{
    Q_OBJECT

public:
    explicit QtTrayShell(QObject *parent = nullptr);
    ~QtTrayShell() override;

    // The window that shows and hides with the application. Until it is set,
    // or while its window has not been created yet, the start-up switch
    // ShowMainForm takes its visibility instead.
    void SetMainForm(QWidget *form);
    // Whether the program shows its main window at start-up; cleared by
    // hiding the application before the main window exists.
    bool ShowMainForm() const { return m_showMainForm; }
    // Where an icon is on the screen, in screen coordinates; an empty rectangle
    // while it is not added or not (yet) shown by the desktop.
    QRect IconGeometry(TrayWindow window, quint32 id) const;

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
    struct Icon
    {
        QSystemTrayIcon *icon = nullptr;
        quint32 callbackMessage = 0;
    };
    using IconKey = QPair<TrayWindow, quint32>;

    void Apply(Icon &target, const NotifyIconData &data);
    void Activated(const IconKey &key, QSystemTrayIcon::ActivationReason reason);
    void Deliver(TrayWindow window, TrayMessage message);

    QHash<TrayWindow, TrayMessageHandler> m_windows;
    TrayWindow m_lastWindow = 0;
    QHash<IconKey, Icon> m_icons;
    QPointer<QWidget> m_mainForm;
    bool m_showMainForm = true;
};
