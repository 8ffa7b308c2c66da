#pragma once

#include "shared/Settings.h"

#include <QList>
#include <QMargins>
#include <QRect>

// Where the main window is: the section [Window State]. Read once at
// start-up, written by Exit.
struct WindowPlacement
{
    // How much of the window's top edge counts as its title bar when
    // deciding whether the user can still reach it: the bar's height, and
    // the width of it that must lie on a screen to be grabbed.
    static constexpr int TitleBarHeight = 24;
    static constexpr int TitleBarReach = 100;

    bool maximized = SettingsKeys::WindowIsMaximized.defaultValue;
    int left = SettingsKeys::WindowLeft.defaultValue;
    int top = SettingsKeys::WindowTop.defaultValue;
    int width = SettingsKeys::WindowWidth.defaultValue;
    int height = SettingsKeys::WindowHeight.defaultValue;

    // Missing or unreadable values give the settings' defaults; the values are
    // kept as stored, whatever they are (placedOn() makes them fit).
    static WindowPlacement read(const Settings &settings);
    void write(Settings &settings) const;

    // The stored bounds made to fit the desktop as it is now, given the
    // available area of each screen (the primary one first) and the frame the
    // desktop puts around the window (none, while it is not known): the
    // position of the frame's top left corner and the size of the window
    // inside it, as QWidget::move() and resize() take them. The size, frame
    // included, is at
    // most that of the screen the window lands on, and the window moved onto
    // that screen, whole, when it had to be made smaller or when not enough
    // of its title bar would be on any screen to grab it. Bounds that already
    // fit are kept as they are, partly off-screen included. A settings file can hold any number,
    // and a window as large as 2147483647 pixels square takes the machine with it; one wholly off
    // the screens cannot be reached.
    QRect placedOn(const QList<QRect> &screens, const QMargins &frame = QMargins()) const;
};
