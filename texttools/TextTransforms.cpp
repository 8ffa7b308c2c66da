#include "TextTransforms.h"

#include <QCollator>
#include <QCollatorSortKey>

#include <algorithm>
#include <numeric>
#include <vector>

QStringList SortLines(QStringList lines, const QLocale &locale)
{
    if (lines.size() < 2)
        return lines;

    // Empty lines go first, in front of everything, whatever the collation
    // makes of lines that hold only characters it ignores.
    QStringList sorted;
    sorted.reserve(lines.size());
    std::vector<qsizetype> others;
    others.reserve(std::size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty())
            sorted.append(QString());
        else
            others.push_back(i);
    }

    std::vector<std::size_t> order(others.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    if (locale.language() == QLocale::C) {
        // The C locale collates by character code; Qt's collator then makes
        // its sort keys from the plain text, ignoring the case setting, so the
        // case is folded here, once per line.
        std::vector<QString> folded;
        folded.reserve(others.size());
        for (const qsizetype i : others)
            folded.push_back(lines.at(i).toCaseFolded());
        std::sort(order.begin(), order.end(), [&folded](std::size_t a, std::size_t b) {
            const int byText = folded[a].compare(folded[b]);
            return byText < 0 || (byText == 0 && a < b);
        });
    } else {
        // One sort key per line, then byte comparisons of the keys: the
        // collator runs once per line instead of once per comparison.
        QCollator collator(locale);
        collator.setCaseSensitivity(Qt::CaseInsensitive);
        std::vector<QCollatorSortKey> keys;
        keys.reserve(others.size());
        for (const qsizetype i : others)
            keys.push_back(collator.sortKey(lines.at(i)));
        // Equal lines keep their order: ties fall back on the position.
        std::sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
            const int byKey = keys[a].compare(keys[b]);
            return byKey < 0 || (byKey == 0 && a < b);
        });
    }

    for (const std::size_t k : order)
        sorted.append(std::move(lines[others[k]]));
    return sorted;
}

QStringList MakeWebReadyCode(const QStringList &lines)
{
    // Every bracket is replaced as the scan reaches it and the scan never
    // looks at the entities it wrote, since they hold no bracket; this gives
    // the same text as replacing all "<" first and all ">" after, in one pass
    // over each line instead of an edit of the whole text per bracket.
    QStringList result;
    result.reserve(lines.size() + 2);
    result.append(QStringLiteral("<pre>"));
    for (const QString &line : lines) {
        qsizetype brackets = 0;
        for (const QChar c : line)
            brackets += (c == u'<' || c == u'>') ? 1 : 0;
        if (brackets == 0) {
            result.append(line);
            continue;
        }
        QString escaped;
        escaped.reserve(line.size() + 3 * brackets);
        for (const QChar c : line) {
            if (c == u'<')
                escaped.append(u"&lt;");
            else if (c == u'>')
                escaped.append(u"&gt;");
            else
                escaped.append(c);
        }
        result.append(escaped);
    }
    result.append(QStringLiteral("</pre>"));
    return result;
}

QString HtmlSkeletonText(QStringView lineBreak)
{
    static const char16_t *const Lines[] = {
        u"<html>",
        u"<head>",
        u"<title>",
        u"",
        u"</title>",
        u"<meta name=\"keywords\" content=\" \">",
        u"<meta name=\"description\" content=\" \">",
        u"</head>",
        u"<body bgcolor=\"\" background=\"\" text=\"\" link=\"\" vlink=\"\" alink=\"\">",
        u"",
        u"</body>",
        u"</html>",
    };
    QString text;
    bool first = true;
    for (const char16_t *line : Lines) {
        if (!first)
            text.append(lineBreak);
        text.append(QStringView(line));
        first = false;
    }
    return text;
}
