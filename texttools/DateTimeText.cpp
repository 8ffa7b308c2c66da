#include "DateTimeText.h"

#include <QList>

namespace {

// A date/time format string cut into fields (a run of one letter, "mm", "AP")
// and the literal text between them (separators and quoted words), so that a
// field can be taken out together with the separator that belongs to it.
struct FormatPiece
{
    QString text;
    QChar field; // the field's letter; null for literal text
};

QList<FormatPiece> splitFormat(const QString &format)
{
    QList<FormatPiece> pieces;
    qsizetype at = 0;
    while (at < format.size()) {
        const QChar c = format.at(at);
        qsizetype end = at + 1;
        if (c == u'\'') {
            // A quoted literal; two quotes inside stand for one.
            while (end < format.size()) {
                if (format.at(end) == u'\'') {
                    if (end + 1 < format.size() && format.at(end + 1) == u'\'') {
                        end += 2;
                        continue;
                    }
                    ++end;
                    break;
                }
                ++end;
            }
        } else if (c.isLetter()) {
            while (end < format.size() && format.at(end) == c)
                ++end;
        } else {
            while (end < format.size() && !format.at(end).isLetter() && format.at(end) != u'\'')
                ++end;
        }
        const QString text = format.mid(at, end - at);
        pieces.append({text, c.isLetter() ? c : QChar()});
        at = end;
    }
    return pieces;
}

// Takes out every field of the given letters together with the literal text
// that separates it from the field before it (the ":" of ":ss", the space of
// " t"), or from the field after it when it comes first.
void removeFields(QList<FormatPiece> &pieces, QStringView letters)
{
    for (qsizetype i = 0; i < pieces.size();) {
        if (pieces.at(i).field.isNull() || !letters.contains(pieces.at(i).field)) {
            ++i;
            continue;
        }
        if (i > 0 && pieces.at(i - 1).field.isNull()) {
            pieces.remove(i - 1, 2);
            --i;
        } else if (i + 1 < pieces.size() && pieces.at(i + 1).field.isNull()) {
            pieces.remove(i, 2);
        } else {
            pieces.remove(i);
        }
    }
}

bool hasField(const QList<FormatPiece> &pieces, QChar letter)
{
    for (const FormatPiece &piece : pieces) {
        if (piece.field == letter)
            return true;
    }
    return false;
}

QString joined(const QList<FormatPiece> &pieces)
{
    QString format;
    for (const FormatPiece &piece : pieces)
        format += piece.text;
    return format.trimmed();
}

// The locale's short time format, hours and minutes only: should a locale
// write seconds (or milliseconds) even in its short form, they go.
QString shortTimeFormat(const QLocale &locale)
{
    QList<FormatPiece> pieces = splitFormat(locale.timeFormat(QLocale::ShortFormat));
    removeFields(pieces, u"sz");
    return joined(pieces);
}

// The locale's long time format with its seconds and without the time-zone
// name that Qt's long form carries; should a locale's long form lack seconds,
// they follow the minutes.
QString longTimeFormat(const QLocale &locale)
{
    QList<FormatPiece> pieces = splitFormat(locale.timeFormat(QLocale::LongFormat));
    removeFields(pieces, u"t");
    if (!hasField(pieces, u's')) {
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (pieces.at(i).field == u'm') {
                pieces.insert(i + 1, {QStringLiteral(":"), QChar()});
                pieces.insert(i + 2, {QStringLiteral("ss"), QChar(u's')});
                break;
            }
        }
    }
    return joined(pieces);
}

} // namespace

QString dateTimeText(DateTimeStyle style, const QDateTime &moment, const QLocale &locale)
{
    const QDate date = moment.date();
    const QTime time = moment.time();
    const auto shortDate = [&] { return locale.toString(date, QLocale::ShortFormat); };
    const auto longDate = [&] { return locale.toString(date, QLocale::LongFormat); };
    const auto shortTime = [&] { return locale.toString(time, shortTimeFormat(locale)); };
    const auto longTime = [&] { return locale.toString(time, longTimeFormat(locale)); };
    switch (style) {
    case DateTimeStyle::ShortDate:
        return shortDate();
    case DateTimeStyle::LongDate:
        return longDate();
    case DateTimeStyle::ShortTime:
        return shortTime();
    case DateTimeStyle::LongTime:
        return longTime();
    case DateTimeStyle::ShortDateAndTime:
        return shortDate() + u' ' + shortTime();
    case DateTimeStyle::LongDateAndTime:
        return longDate() + u' ' + longTime();
    }
    return QString();
}
