#pragma once

#include <QColor>

// Colours as the settings file stores them: red in bits 0-7, green in 8-15,
// blue in 16-23; a value with the top bit set names the desktop colour with
// the index in its low bits (0x80000005, the window background, is stored as
// -2147483643). Documents keep the stored value, so a desktop colour stays a
// desktop colour across runs instead of freezing into today's RGB.
namespace ColorValue {

inline constexpr int Black = 0;
inline constexpr int SystemWindow = static_cast<int>(0x80000005u);
inline constexpr int SystemWindowText = static_cast<int>(0x80000008u);

QColor toColor(int value);
int fromColor(const QColor &color);

} // namespace ColorValue
