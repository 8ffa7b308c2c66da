#pragma once

#include "tray/TrayDesktop.h"

#include <QHash>
#include <QStringList>

namespace vntest {

// A notification area in memory that records every request as one line of
// text, so a test can compare the exact sequence. Icons are written by the
// names given with nameIcon ("none" for an empty icon), menus by their object
// names. It keeps what the area shows, as a desktop would.
class RecordingTrayDesktop : public TrayDesktop
{
    Q_OBJECT

public:
    QStringList calls;

    // What the area shows: whether there is an icon, its picture and tip.
    bool shown = false;
    QIcon icon;
    QString toolTip;

    // Answers the desktop gives.
    bool systemTrayAvailable = true;
    QRect geometry{1200, 0, 24, 24};
    bool statusNotifierHost = false;
    bool minimizedWindowsReported = true;
    // The menu handed to the desktop to show itself; kept, not recorded.
    QMenu *itemMenu = nullptr;

    void nameIcon(const QIcon &picture, const QString &name);
    QString iconName(const QIcon &picture) const;
    // The name of the picture shown, or "none" when no icon is shown.
    QString shownName() const { return shown ? iconName(icon) : QStringLiteral("none"); }
    // What the user did to the icon, reported as the desktop reports it.
    void activate(QSystemTrayIcon::ActivationReason reason) { emit activated(reason); }

    void showIcon(const QIcon &picture, const QString &tip) override;
    void hideIcon() override;
    bool isSystemTrayAvailable() const override { return systemTrayAvailable; }
    QRect iconGeometry() const override { return shown ? geometry : QRect(); }
    void popUpMenu(QMenu *menu) override;
    bool isStatusNotifierHost() const override { return statusNotifierHost; }
    void setItemMenu(QMenu *menu) override { itemMenu = menu; }
    bool reportsMinimizedWindows() const override { return minimizedWindowsReported; }

private:
    QHash<qint64, QString> m_iconNames;
};

} // namespace vntest
