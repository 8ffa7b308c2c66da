#pragma once

#include "app/Settings.h"
#include "platform/ColorValue.h"

#include <QFont>
#include <QString>

// How documents look and which options are on: the sections [Colors], [Font]
// and [Options] (without the MinLock password, which other copies share). Read
// once at start-up, written by Exit.
struct ViewSettings
{
    int textColor = ColorValue::Black;
    int backgroundColor = ColorValue::SystemWindow;
    QString fontName = QString::fromLatin1(SettingsKeys::DefaultFontName);
    int fontSize = SettingsKeys::DefaultFontSize;
    bool fontBold = false;
    bool fontItalic = false;
    bool wordWrap = true;
    bool toolbar = true;

    // Missing or unreadable values give the defaults above.
    static ViewSettings read(const Settings &settings);
    // Written in three steps: Exit stores the sections in a fixed order, with
    // the folders, the history and the window between the colours and the font.
    void writeColors(Settings &settings) const;
    void writeFontAndOptions(Settings &settings) const;

    // The font the values name; a size below 1 point is taken as 1.
    QFont font() const;
    void setFont(const QFont &font);
};
