// Sort and Web-Ready Code on any lines. The sort must give back exactly the lines it was given,
// empty ones first, the rest in the locale's case-blind order, lines that compare equal in their
// old order; this under the C locale (its own path: code point order of the case-folded text)
// and under a few collating locales, each compared here line by line with Qt's collator, and
// for short lists and for lists long enough to be sorted in two halves and merged.
// Web-Ready Code must escape every bracket and nothing else and frame the lines once.

#include "FuzzFiles.h"

#include "texttools/TextTransforms.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <numeric>
#include <vector>

namespace {

// For each line of `sorted`, the position in `original` it came from; identical lines are
// matched in order, which is the only order in which they can be told apart. Empty when
// `sorted` holds a line that `original` has no unused copy of.
std::vector<qsizetype> origins(const QStringList &original, const QStringList &sorted)
{
    QHash<QString, std::deque<qsizetype>> positions;
    for (qsizetype k = 0; k < original.size(); ++k)
        positions[original.at(k)].push_back(k);
    std::vector<qsizetype> from;
    for (const QString &line : sorted) {
        const auto found = positions.find(line);
        if (found == positions.end() || found->empty())
            return {};
        from.push_back(found->front());
        found->pop_front();
    }
    return from;
}

void checkSort(const QStringList &lines, const QLocale &locale)
{
    const QStringList sorted = SortLines(lines, locale);
    VN_FUZZ_CHECK(sorted.size() == lines.size());
    const std::vector<qsizetype> from = origins(lines, sorted);
    VN_FUZZ_CHECK(from.size() == std::size_t(lines.size()));

    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const bool plain = locale.language() == QLocale::C;
    // UTF-8 bytes compare in code point order.
    const auto compare = [&](const QString &a, const QString &b) {
        return plain ? a.toCaseFolded().toUtf8().compare(b.toCaseFolded().toUtf8())
                     : collator.compare(a, b);
    };
    for (qsizetype i = 1; i < sorted.size(); ++i) {
        const QString &a = sorted.at(i - 1);
        const QString &b = sorted.at(i);
        if (b.isEmpty()) {
            VN_FUZZ_CHECK(a.isEmpty());
            continue;
        }
        if (a.isEmpty())
            continue;
        const int order = compare(a, b);
        VN_FUZZ_CHECK(order <= 0);
        if (order == 0)
            VN_FUZZ_CHECK(from[std::size_t(i - 1)] < from[std::size_t(i)]);
    }
}

void checkWebReady(const QStringList &lines)
{
    const QStringList web = MakeWebReadyCode(lines);
    VN_FUZZ_CHECK(web.size() == lines.size() + 2);
    VN_FUZZ_CHECK(web.front() == QStringLiteral("<pre>"));
    VN_FUZZ_CHECK(web.back() == QStringLiteral("</pre>"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString expected = lines.at(i);
        expected.replace(u'<', QStringLiteral("&lt;"));
        expected.replace(u'>', QStringLiteral("&gt;"));
        const QString &line = web.at(i + 1);
        VN_FUZZ_CHECK(line == expected);
        VN_FUZZ_CHECK(!line.contains(u'<') && !line.contains(u'>'));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    static const std::array<QLocale, 5> locales = {
        QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
        QLocale(QLocale::German, QLocale::Germany), QLocale(QLocale::Swedish, QLocale::Sweden),
        QLocale(QLocale::Turkish, QLocale::Turkey)};
    const std::uint8_t flags = input.byte();
    const QLocale &locale = locales[(flags & 0x7F) % locales.size()];
    const std::string_view rest = input.rest();
    QStringList lines = FuzzLinesOf(QString::fromUtf8(rest.data(), qsizetype(rest.size())));

    // A list of 20,000 lines and more is sorted in two halves side by side and merged. Such a
    // list costs a hundred times a short one, so only one in 32 inputs that ask for it gets it.
    const bool repeat = (flags & 0x80) && std::accumulate(data, data + size, 0u) % 32 == 0 &&
                        std::any_of(lines.begin(), lines.end(),
                                    [](const QString &line) { return !line.isEmpty(); });
    if (repeat) {
        QStringList filled;
        for (const QString &line : lines) {
            if (!line.isEmpty())
                filled.append(line);
        }
        for (qsizetype count = filled.size(); count <= 20000; count += filled.size())
            lines += filled;
    }

    checkSort(lines, locale);
    if (!repeat)
        checkWebReady(lines);
    return 0;
}
