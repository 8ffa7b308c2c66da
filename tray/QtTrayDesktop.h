#pragma once

#include "TrayDesktop.h"

// The notification area as Qt offers it: one QSystemTrayIcon. Its
// activations are passed on through the event loop, never from inside the
// desktop's own mouse event.
class QtTrayDesktop : public TrayDesktop
{
    Q_OBJECT

public:
    explicit QtTrayDesktop(QObject *parent = nullptr);

    void showIcon(const QIcon &icon, const QString &toolTip) override;
    void hideIcon() override;
    bool isSystemTrayAvailable() const override;
    QRect iconGeometry() const override;
    void popUpMenu(QMenu *menu) override;
    bool isStatusNotifierHost() const override;
    void setItemMenu(QMenu *menu) override;

private:
    QSystemTrayIcon *m_icon;
    bool m_statusNotifierItem;
};
