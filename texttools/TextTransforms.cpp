#include "TextTransforms.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// One line to sort: its first eight key bytes as a number, so most
// comparisons settle without touching the key itself, and where the rest of
// its key lies.
struct SortEntry
{
    std::uint64_t prefix;
    std::size_t offset;
    std::uint32_t length;
    std::uint32_t line;
};

std::uint64_t KeyPrefix(const char *key, std::size_t length)
{
    unsigned char bytes[8] = {};
    std::memcpy(bytes, key, std::min<std::size_t>(length, 8));
    std::uint64_t prefix = 0;
    for (const unsigned char b : bytes)
        prefix = (prefix << 8) | b;
    return prefix;
}

// The sort keys of a run of lines, end to end in one buffer: byte order of
// the keys is the collation order of the lines, letter case ignored.
class KeyMaker
{
public:
    explicit KeyMaker(const QLocale &locale)
    {
        // The C locale collates by character code: the key is the case-folded
        // text in UTF-8, whose byte order is the order of the code points.
        if (locale.language() == QLocale::C)
            return;
        UErrorCode status = U_ZERO_ERROR;
        m_collator = ucol_open(locale.bcp47Name().toLatin1().constData(), &status);
        if (U_FAILURE(status)) {
            m_collator = nullptr;
            return;
        }
        // Secondary strength: base letters and accents count, case does not.
        ucol_setStrength(m_collator, UCOL_SECONDARY);
    }
    ~KeyMaker()
    {
        if (m_collator)
            ucol_close(m_collator);
    }
    KeyMaker(const KeyMaker &) = delete;
    KeyMaker &operator=(const KeyMaker &) = delete;

    void append(const QString &line, std::string &keys)
    {
        if (!m_collator) {
            const QByteArray folded = line.toCaseFolded().toUtf8();
            keys.append(folded.constData(), std::size_t(folded.size()));
            return;
        }
        const auto *text = reinterpret_cast<const UChar *>(line.utf16());
        const std::size_t start = keys.size();
        const int32_t room = int32_t(std::min<qsizetype>(line.size() * 4 + 16, INT32_MAX / 2));
        keys.resize(start + std::size_t(room));
        int32_t length = ucol_getSortKey(m_collator, text, int32_t(line.size()),
                                         reinterpret_cast<uint8_t *>(keys.data() + start), room);
        if (length > room) {
            keys.resize(start + std::size_t(length));
            length = ucol_getSortKey(m_collator, text, int32_t(line.size()),
                                     reinterpret_cast<uint8_t *>(keys.data() + start), length);
        }
        // The key's closing zero byte adds nothing to the order.
        keys.resize(start + std::size_t(std::max(length - 1, 0)));
    }

private:
    UCollator *m_collator = nullptr;
};

// Makes the keys of lines[others[first..last)] and sorts those entries.
void sortRun(const QStringList &lines, const std::vector<qsizetype> &others, std::size_t first,
             std::size_t last, const QLocale &locale, std::string &keys,
             std::vector<SortEntry> &entries)
{
    KeyMaker maker(locale);
    keys.clear();
    entries.clear();
    entries.reserve(last - first);
    for (std::size_t k = first; k < last; ++k) {
        const std::size_t offset = keys.size();
        maker.append(lines.at(others[k]), keys);
        entries.push_back({0, offset, std::uint32_t(keys.size() - offset), std::uint32_t(k)});
    }
    for (SortEntry &entry : entries)
        entry.prefix = KeyPrefix(keys.data() + entry.offset, entry.length);
    std::sort(entries.begin(), entries.end(), [&keys](const SortEntry &a, const SortEntry &b) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const std::uint32_t common = std::min(a.length, b.length);
        if (common > 8) {
            const int byKey =
                std::memcmp(keys.data() + a.offset + 8, keys.data() + b.offset + 8, common - 8);
            if (byKey != 0)
                return byKey < 0;
        }
        if (a.length != b.length)
            return a.length < b.length;
        return a.line < b.line;
    });
}

} // namespace

QStringList SortLines(QStringList lines, const QLocale &locale, QList<qsizetype> *origins)
{
    if (origins) {
        origins->clear();
        origins->reserve(lines.size());
    }
    if (lines.size() < 2) {
        if (origins && !lines.isEmpty())
            origins->append(0);
        return lines;
    }

    // Empty lines go first, in front of everything, whatever the collation
    // makes of lines that hold only characters it ignores.
    QStringList sorted;
    sorted.reserve(lines.size());
    std::vector<qsizetype> others;
    others.reserve(std::size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty()) {
            sorted.append(QString());
            if (origins)
                origins->append(i);
        } else
            others.push_back(i);
    }

    // Two halves are keyed and sorted side by side, then merged: a long list
    // takes about half the time on a machine with two cores or more. Equal
    // keys keep their order (ties fall back on the position).
    const std::size_t count = others.size();
    const bool split = count >= 20000 && std::thread::hardware_concurrency() > 1;
    const std::size_t middle = split ? count / 2 : count;
    std::string keysA, keysB;
    std::vector<SortEntry> entriesA, entriesB;
    if (split) {
        std::thread second([&] { sortRun(lines, others, middle, count, locale, keysB, entriesB); });
        sortRun(lines, others, 0, middle, locale, keysA, entriesA);
        second.join();
    } else {
        sortRun(lines, others, 0, count, locale, keysA, entriesA);
    }

    const auto before = [&](const SortEntry &a, const std::string &keysOfA, const SortEntry &b,
                            const std::string &keysOfB) {
        if (a.prefix != b.prefix)
            return a.prefix < b.prefix;
        const std::uint32_t common = std::min(a.length, b.length);
        if (common > 8) {
            const int byKey = std::memcmp(keysOfA.data() + a.offset + 8,
                                          keysOfB.data() + b.offset + 8, common - 8);
            if (byKey != 0)
                return byKey < 0;
        }
        if (a.length != b.length)
            return a.length < b.length;
        return a.line < b.line;
    };
    std::size_t a = 0;
    std::size_t b = 0;
    while (a < entriesA.size() || b < entriesB.size()) {
        const bool takeB = a == entriesA.size() ||
                           (b < entriesB.size() && before(entriesB[b], keysB, entriesA[a], keysA));
        const SortEntry &entry = takeB ? entriesB[b++] : entriesA[a++];
        sorted.append(std::move(lines[others[entry.line]]));
        if (origins)
            origins->append(others[entry.line]);
    }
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
