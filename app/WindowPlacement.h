#pragma once

#include "app/Settings.h"

#include <QRect>

// Where the main window is: the section [Window State]. Read once at
// start-up, written by Exit.
struct WindowPlacement
{
    bool maximized = false;
    int left = SettingsKeys::DefaultLeft;
    int top = SettingsKeys::DefaultTop;
    int width = SettingsKeys::DefaultWidth;
    int height = SettingsKeys::DefaultHeight;

    // Missing or unreadable values give the defaults above. No check against
    // the screen's size: a stored place is taken as it is.
    static WindowPlacement read(const Settings &settings);
    void write(Settings &settings) const;
};
