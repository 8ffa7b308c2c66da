/*
 * Moves the main window's place and maximized state between the settings and plain fields, each
 * under its own key.
 */
#include "WindowPlacement.h"

using namespace SettingsKeys;

WindowPlacement WindowPlacement::read(const Settings &settings)
{
    WindowPlacement placement;
    placement.maximized = settings.readBool(WindowIsMaximized, placement.maximized);
    // Each value falls back alone: with only Width=800 stored, the result is left 200, top 120,
    // width 800, height 500.
    placement.left = settings.readInteger(WindowLeft, placement.left);
    placement.top = settings.readInteger(WindowTop, placement.top);
    placement.width = settings.readInteger(WindowWidth, placement.width);
    placement.height = settings.readInteger(WindowHeight, placement.height);
    return placement;
}

void WindowPlacement::write(Settings &settings) const
{
    settings.writeBool(WindowIsMaximized, maximized);
    settings.writeInteger(WindowLeft, left);
    settings.writeInteger(WindowTop, top);
    settings.writeInteger(WindowWidth, width);
    settings.writeInteger(WindowHeight, height);
}
