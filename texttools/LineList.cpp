/*
 * Cuts a text into its lines and puts lines back together into one text. The split can also record
 * the break that ended each line and whether the text ended with one; the two joins take such
 * facts back, one with a single break for all lines, the other looking up each line's former break
 * by index. The uniform join computes the exact length first and fills the buffer directly, on
 * several threads when the list is long.
 */
#include "LineList.h"

#include <QThread>

#include <algorithm>
#include <cstring>
#include <thread>
#include <vector>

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
        // CR LF is consumed as one break, so "a\r\nb" gives two lines, not an empty third between
        // them.
        if (c == u'\r' && i + 1 < size && text[i + 1] == u'\n')
            ++i;
        if (lineBreaks)
            lineBreaks->append(text.mid(breakStart, i + 1 - breakStart).toString());
        start = i + 1;
    }
    // For "a\n" start ends up at 2, the size, so no empty line follows; "a\nb" leaves start at 2
    // of 3 and "b" is still to be added.
    const bool trailingBreak = size > 0 && start == size;
    if (!trailingBreak && size > 0) {
        lines.append(text.mid(start).toString());
        if (lineBreaks)
            lineBreaks->append(QString());
    }
    if (endsWithLineBreak)
        *endsWithLineBreak = trailingBreak;
    return lines;
}

QString joinLines(const QStringList &lines, QStringView lineBreak, bool endWithLineBreak)
{
    // Must equal what the copying below writes, since the buffer starts uninitialized: "ab" and
    // "c" with CR LF make 7, or 5 without the final break.
    qsizetype total = 0;
    for (const QString &line : lines)
        total += line.size() + lineBreak.size();
    if (lines.isEmpty() || !endWithLineBreak)
        total = std::max<qsizetype>(total - lineBreak.size(), 0);
    QString text(total, Qt::Uninitialized);
    char16_t *const out = reinterpret_cast<char16_t *>(text.data());
    const std::size_t breakBytes = std::size_t(lineBreak.size()) * sizeof(char16_t);

    // Copies lines[first..last) to where they belong, each with the break
    // after it (but after the very last line, unless asked for).
    const auto copy = [&](qsizetype first, qsizetype last, qsizetype at) {
        for (qsizetype i = first; i < last; ++i) {
            const QString &line = lines.at(i);
            std::memcpy(out + at, line.constData(), std::size_t(line.size()) * sizeof(char16_t));
            at += line.size();
            // Tests against the whole list, not `last`, so the line at the end of a part still
            // gets its break.
            if (i + 1 < lines.size() || endWithLineBreak) {
                std::memcpy(out + at, lineBreak.data(), breakBytes);
                at += lineBreak.size();
            }
        }
    };

    // A long text is written in parts side by side: the lines of a sorted
    // list lie anywhere in memory, and each part waits for its own.
    const qsizetype count = lines.size();
    // Fewer than 100000 lines stay in one part; 120000 make two, given two cores.
    const qsizetype parts = std::clamp<qsizetype>(
        count / 50000, 1, std::min<qsizetype>(QThread::idealThreadCount(), 8));
    if (parts == 1) {
        copy(0, count, 0);
        return text;
    }
    std::vector<qsizetype> starts(std::size_t(parts) + 1, 0);
    std::vector<qsizetype> firsts(std::size_t(parts) + 1, count);
    qsizetype at = 0;
    // `i` and `at` carry on from part to part, so the lines are measured in one pass.
    for (qsizetype p = 0, i = 0; p < parts; ++p) {
        firsts[std::size_t(p)] = count * p / parts;
        for (; i < firsts[std::size_t(p)]; ++i)
            at += lines.at(i).size() + lineBreak.size();
        starts[std::size_t(p)] = at;
    }
    // The parts write to separate ranges and need no lock. The threads use this function's locals
    // by reference, so all are joined before it returns.
    std::vector<std::thread> threads;
    for (qsizetype p = 0; p + 1 < parts; ++p)
        threads.emplace_back(copy, firsts[std::size_t(p)], firsts[std::size_t(p) + 1],
                             starts[std::size_t(p)]);
    copy(firsts[std::size_t(parts) - 1], count, starts[std::size_t(parts) - 1]);
    for (std::thread &thread : threads)
        thread.join();
    return text;
}

QString joinLinesKeepingBreaks(const QStringList &lines, const QList<qsizetype> &origins,
                               const QStringList &lineBreaks, QStringView lineBreak,
                               bool endWithLineBreak)
{
    const auto breakOf = [&](qsizetype i) -> QStringView {
        // An index beyond the end of `origins` counts as -1.
        const qsizetype origin = origins.value(i, -1);
        if (origin >= 0 && origin < lineBreaks.size() && !lineBreaks.at(origin).isEmpty())
            return lineBreaks.at(origin);
        return lineBreak;
    };
    qsizetype total = 0;
    // Two is the length of CR LF; this is only a reservation, and a longer `lineBreak` just makes
    // the text grow.
    for (const QString &line : lines)
        total += line.size() + 2;
    QString text;
    text.reserve(total);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        text += lines.at(i);
        if (i + 1 < lines.size() || endWithLineBreak)
            text += breakOf(i);
    }
    return text;
}
