#include "ColorValue.h"

#include <QGuiApplication>
#include <QPalette>

namespace ColorValue {

namespace {

QPalette::ColorRole roleOfSystemColor(int index)
{
    switch (index) {
    case 1:  // desktop
    case 4:  // menu
    case 15: // button face
        return QPalette::Button;
    case 2:  // active caption
    case 13: // highlight
        return QPalette::Highlight;
    case 14: // highlighted text
        return QPalette::HighlightedText;
    case 7:  // menu text
    case 9:  // caption text
    case 18: // button text
        return QPalette::ButtonText;
    case 8: // window text
        return QPalette::Text;
    case 16: // button shadow
        return QPalette::Dark;
    case 17: // grey text
        return QPalette::PlaceholderText;
    case 20: // button highlight
        return QPalette::Light;
    default: // 5 window and everything else
        return QPalette::Base;
    }
}

} // namespace

QColor toColor(int value)
{
    const auto bits = static_cast<unsigned>(value);
    if (bits & 0x80000000u)
        return QGuiApplication::palette().color(QPalette::Active,
                                                roleOfSystemColor(int(bits & 0xFFu)));
    return QColor(int(bits & 0xFF), int((bits >> 8) & 0xFF), int((bits >> 16) & 0xFF));
}

int fromColor(const QColor &color)
{
    const QColor rgb = color.toRgb();
    return rgb.red() | (rgb.green() << 8) | (rgb.blue() << 16);
}

} // namespace ColorValue
