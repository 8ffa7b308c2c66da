/*
 * Copies the look and option values between a Settings store and plain fields, and turns the font
 * fields into a QFont and back; changed fields reach the store only through the write methods.
 */
#include "ViewSettings.h"

using namespace SettingsKeys;

ViewSettings ViewSettings::read(const Settings &settings)
{
    ViewSettings view;
    view.textColor = settings.get(ColorsFont);
    view.backgroundColor = settings.get(ColorsBackground);
    view.fontName = settings.get(FontName);
    view.fontSize = settings.get(FontSize);
    view.fontBold = settings.get(FontBold);
    view.fontItalic = settings.get(FontItalic);
    view.wordWrap = settings.get(OptionsWordWrap);
    view.toolbar = settings.get(OptionsToolbar);
    return view;
}

void ViewSettings::writeColors(Settings &settings) const
{
    settings.set(ColorsFont, textColor);
    settings.set(ColorsBackground, backgroundColor);
}

void ViewSettings::writeFontAndOptions(Settings &settings) const
{
    settings.set(FontName, fontName);
    settings.set(FontSize, fontSize);
    settings.set(FontBold, fontBold);
    settings.set(FontItalic, fontItalic);
    settings.set(OptionsWordWrap, wordWrap);
    settings.set(OptionsToolbar, toolbar);
}

QFont ViewSettings::font() const
{
    QFont font(fontName);
    // QFont refuses point sizes of 0 or less, so a stored -5 becomes 1 here, while fontSize itself
    // keeps -5 and is written back so.
    font.setPointSize(qMax(1, fontSize));
    font.setBold(fontBold);
    font.setItalic(fontItalic);
    return font;
}

void ViewSettings::setFont(const QFont &font)
{
    fontName = font.family();
    fontSize = font.pointSize();
    // True for weights above Medium: a DemiBold font comes back from font() as Bold.
    fontBold = font.bold();
    fontItalic = font.italic();
}
