/*
 * Cuts text into lines and joins lines into text again. splitIntoLines scans once and can fill a
 * list of breaks parallel to the lines; joinLinesKeepingBreaks finds each line's break there
 * through its origin index, while joinLines puts one break throughout.
 */
#include "LineList.h"

QStringList splitIntoLines(QStringView text, bool *endsWithLineBreak, QStringList *lineBreaks)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != u'\n' && c != u'\r')
            continue;
        lines.append(text.mid(start, i - start).toString());
        const qsizetype breakStart = i;
        // CR LF is one break; taken singly, "a\r\nb" would gain an empty line in the middle.
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        if (lineBreaks)
            lineBreaks->append(text.mid(breakStart, i + 1 - breakStart).toString());
        start = i + 1;
    }
    // start equals size only when the last character belonged to a break: 2 and 2 for "a\n", but 0
    // and 1 for "a".
    const bool trailingBreak = size > 0 && start == size;
    if (!trailingBreak && size > 0) {
        lines.append(text.mid(start).toString());
        // The empty entry keeps lineBreaks as long as lines, provided it came in empty.
        if (lineBreaks)
            lineBreaks->append(QString());
    }
    if (endsWithLineBreak)
        *endsWithLineBreak = trailingBreak;
    return lines;
}

QString joinLines(const QStringList &lines, QStringView lineBreak, bool endWithLineBreak)
{
    qsizetype total = 0;
    for (const QString &line : lines)
        total += line.size() + lineBreak.size();
    QString text;
    text.reserve(total);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += lineBreak;
        text += lines.at(i);
    }
    if (endWithLineBreak && !lines.isEmpty())
        text += lineBreak;
    return text;
}

QString joinLinesKeepingBreaks(const QStringList &lines, const QList<qsizetype> &origins,
                               const QStringList &lineBreaks, QStringView lineBreak,
                               bool endWithLineBreak)
{
    const auto breakOf = [&](qsizetype i) -> QStringView {
        // A missing origin reads as -1 and so falls back to lineBreak.
        const qsizetype origin = origins.value(i, -1);
        if (origin >= 0 && origin < lineBreaks.size() && !lineBreaks.at(origin).isEmpty())
            return lineBreaks.at(origin);
        return lineBreak;
    };
    qsizetype total = 0;
    for (const QString &line : lines)
        total += line.size() + 2;
    QString text;
    text.reserve(total);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        text += lines.at(i);
        // If "a\r\nb" is reversed, origins are 1 and 0: "b" had no break and takes lineBreak, and
        // "a" gets its CR LF only with endWithLineBreak.
        if (i + 1 < lines.size() || endWithLineBreak)
            text += breakOf(i);
    }
    return text;
}
