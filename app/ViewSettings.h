#pragma once

#include "shared/Settings.h"

#include <QFont>
#include <QString>

// How documents look and which options are on: the sections [Colors], [Font]
// and [Options] (without the MinLock password, which other copies share). Read
// once at start-up, written by Exit.
struct ViewSettings
{
    int textColor = SettingsKeys::ColorsFont.defaultValue;
    int backgroundColor = SettingsKeys::ColorsBackground.defaultValue;
    QString fontName = SettingsKeys::FontName.defaultValue;
    int fontSize = SettingsKeys::FontSize.defaultValue;
    bool fontBold = SettingsKeys::FontBold.defaultValue;
    bool fontItalic = SettingsKeys::FontItalic.defaultValue;
    bool wordWrap = SettingsKeys::OptionsWordWrap.defaultValue;
    bool toolbar = SettingsKeys::OptionsToolbar.defaultValue;

    // Missing or unreadable values give the settings' defaults.
    static ViewSettings read(const Settings &settings);
    // Written in three steps: Exit stores the sections in a fixed order, with
    // the folders, the history and the window between the colours and the font.
    void writeColors(Settings &settings) const;
    void writeFontAndOptions(Settings &settings) const;

    // The font the values name; a size below 1 point is taken as 1.
    QFont font() const;
    void setFont(const QFont &font);
};
