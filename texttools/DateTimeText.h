#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>

// The six styles of the Insert menu and of the date/time button's menu.
enum class DateTimeStyle {
    ShortDate,
    LongDate,
    ShortTime,        // hours and minutes, no seconds
    LongTime,         // hours, minutes and seconds, no time-zone name
    ShortDateAndTime, // short date, one space, short time
    LongDateAndTime,  // long date, one space, long time
};

// The text a date/time command types in: `moment` written in the locale's own
// short or long date format and short or long time format. A combined style
// formats date and time of the one moment passed in, so the two halves never
// straddle a change of minute or day. No line break or space is added before
// or after.
QString dateTimeText(DateTimeStyle style, const QDateTime &moment,
                     const QLocale &locale = QLocale());
