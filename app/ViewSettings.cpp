/*
 * Carries the look of documents between the settings, plain fields and a QFont. read() fills a
 * default-built object, the two write calls store separate groups of fields, and font() and
 * setFont() convert the four font fields.
 */
#include "ViewSettings.h"

using namespace SettingsKeys;

ViewSettings ViewSettings::read(const Settings &settings)
{
    ViewSettings view;
    // The field still holds its default when passed as the fallback, so the initialisers in the
    // struct are the one place to change it.
    view.textColor = settings.readInteger(ColorsFont, view.textColor);
    view.backgroundColor = settings.readInteger(ColorsBackground, view.backgroundColor);
    view.fontName = settings.readString(FontName, view.fontName);
    view.fontSize = settings.readInteger(FontSize, view.fontSize);
    // Read as a number, so any value but 0 means bold; a missing key gives 0.
    view.fontBold = settings.readInteger(FontBold, 0) != 0;
    view.fontItalic = settings.readInteger(FontItalic, 0) != 0;
    view.wordWrap = settings.readBool(OptionsWordWrap, view.wordWrap);
    view.toolbar = settings.readBool(OptionsToolbar, view.toolbar);
    return view;
}

void ViewSettings::writeColors(Settings &settings) const
{
    settings.writeInteger(ColorsFont, textColor);
    settings.writeInteger(ColorsBackground, backgroundColor);
}

void ViewSettings::writeFontAndOptions(Settings &settings) const
{
    settings.writeString(FontName, fontName);
    settings.writeInteger(FontSize, fontSize);
    settings.writeBool(FontBold, fontBold);
    settings.writeBool(FontItalic, fontItalic);
    settings.writeBool(OptionsWordWrap, wordWrap);
    settings.writeBool(OptionsToolbar, toolbar);
}

QFont ViewSettings::font() const
{
    QFont font(fontName);
    // QFont needs a point size above 0: a stored 0 or -3 becomes 1, while 10 stays 10.
    font.setPointSize(qMax(1, fontSize));
    font.setBold(fontBold);
    font.setItalic(fontItalic);
    return font;
}

void ViewSettings::setFont(const QFont &font)
{
    fontName = font.family();
    fontSize = font.pointSize();
    fontBold = font.bold();
    fontItalic = font.italic();
}
