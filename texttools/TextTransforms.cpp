#include "TextTransforms.h"

#include "FreshMemory.h"

#include <unicode/ucol.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace {

// One line to sort: its first sixteen key bytes as two numbers, so most
// comparisons settle without touching the key itself (lines often begin
// with the same word), and where the whole key lies. The key's length fits
// in 32 bits since a key covers at most KeyedCharacters of its line; the
// line's index does since SortLines takes fewer than 2^32 lines to key (a
// list of more would take well over 100 GB of memory).
struct SortEntry
{
    std::uint64_t prefix;
    std::uint64_t prefix2;
    const char *key;
    std::uint32_t length;
    std::uint32_t line;
};

// A line is keyed by at most its first 2^28 characters: the collator keeps
// a key's length in an int and takes up to five or six bytes a character,
// and case folding makes at most nine bytes of UTF-8 of one. Lines that
// agree in all of those keep their order.
constexpr qsizetype KeyedCharacters = qsizetype(1) << 28;

std::uint64_t KeyPrefix(const char *key, std::size_t length)
{
    unsigned char bytes[8] = {};
    std::memcpy(bytes, key, std::min<std::size_t>(length, 8));
    std::uint64_t prefix = 0;
    for (const unsigned char b : bytes)
        prefix = (prefix << 8) | b;
    return prefix;
}

// Byte order of the keys, then the position: lines that compare equal keep
// their order.
bool SortsBefore(const SortEntry &a, const SortEntry &b)
{
    if (a.prefix != b.prefix)
        return a.prefix < b.prefix;
    if (a.prefix2 != b.prefix2)
        return a.prefix2 < b.prefix2;
    const std::uint32_t common = std::min(a.length, b.length);
    if (common > 16) {
        const int byKey = std::memcmp(a.key + 16, b.key + 16, common - 16);
        if (byKey != 0)
            return byKey < 0;
    }
    if (a.length != b.length)
        return a.length < b.length;
    return a.line < b.line;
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
            appendFolded(line, keys);
            return;
        }
        const auto *text = reinterpret_cast<const UChar *>(line.utf16());
        const auto characters = int32_t(std::min(line.size(), KeyedCharacters));
        const std::size_t start = keys.size();
        const int32_t room =
            int32_t(std::min<qsizetype>(qsizetype(characters) * 4 + 16, INT32_MAX / 2));
        keys.resize(start + std::size_t(room));
        int32_t length = ucol_getSortKey(m_collator, text, characters,
                                         reinterpret_cast<uint8_t *>(keys.data() + start), room);
        if (length > room) {
            keys.resize(start + std::size_t(length));
            length = ucol_getSortKey(m_collator, text, characters,
                                     reinterpret_cast<uint8_t *>(keys.data() + start), length);
        }
        // The key's closing zero byte adds nothing to the order.
        keys.resize(start + std::size_t(std::max(length - 1, 0)));
    }

private:
    // ASCII folds letter by letter, straight into the buffer; a line with
    // any other character takes Qt's full case folding.
    static void appendFolded(const QString &whole, std::string &keys)
    {
        const QStringView line = QStringView(whole).first(std::min(whole.size(), KeyedCharacters));
        const std::size_t start = keys.size();
        keys.resize(start + std::size_t(line.size()));
        char *out = keys.data() + start;
        for (const QChar c : line) {
            const char16_t u = c.unicode();
            if (u >= 0x80) {
                keys.resize(start);
                const QString kept = line.size() == whole.size() ? whole : line.toString();
                const QByteArray folded = kept.toCaseFolded().toUtf8();
                keys.append(folded.constData(), std::size_t(folded.size()));
                return;
            }
            *out++ = char(u >= u'A' && u <= u'Z' ? u + 32 : u);
        }
    }

    UCollator *m_collator = nullptr;
};

// Runs work(0) .. work(count - 1), each on a thread of its own but the last,
// which runs on the calling thread.
template <typename Work> void RunSideBySide(std::size_t count, const Work &work)
{
    std::vector<std::thread> threads;
    threads.reserve(count);
    for (std::size_t i = 0; i + 1 < count; ++i)
        threads.emplace_back([&work, i] { work(i); });
    if (count > 0)
        work(count - 1);
    for (std::thread &thread : threads)
        thread.join();
}

// How many parts a job of `count` items is cut into: one for short lists,
// where starting threads costs more than it saves.
std::size_t PartsFor(std::size_t count, std::size_t leastPerPart)
{
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(count / leastPerPart, 1, std::min<std::size_t>(cores, 8));
}

// Makes the keys of lines[others[first..last)] and sorts those entries.
void SortRun(const QStringList &lines, const std::vector<qsizetype> &others, std::size_t first,
             std::size_t last, const QLocale &locale, std::string &keys, SortEntry *entries)
{
    KeyMaker maker(locale);
    std::size_t characters = 0;
    for (std::size_t k = first; k < last; ++k)
        characters += std::size_t(lines.at(others[k]).size());
    keys.clear();
    keys.reserve(characters + 16);
    for (std::size_t k = first; k < last; ++k) {
        const std::size_t offset = keys.size();
        maker.append(lines.at(others[k]), keys);
        entries[k - first] = {0, 0, nullptr, std::uint32_t(keys.size() - offset), std::uint32_t(k)};
    }
    // The keys lie end to end: each starts where the one before ended. The
    // buffer no longer moves, so the entries can point into it.
    const char *key = keys.data();
    for (std::size_t k = first; k < last; ++k) {
        SortEntry &entry = entries[k - first];
        entry.key = key;
        entry.prefix = KeyPrefix(key, entry.length);
        entry.prefix2 = entry.length > 8 ? KeyPrefix(key + 8, entry.length - 8) : 0;
        key += entry.length;
    }
    std::sort(entries, entries + (last - first), SortsBefore);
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
    std::vector<qsizetype> others;
    others.reserve(std::size_t(lines.size()));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i).isEmpty()) {
            if (origins)
                origins->append(i);
        } else
            others.push_back(i);
    }
    const qsizetype empties = lines.size() - qsizetype(others.size());

    // A long list is cut into parts that are keyed and sorted side by side,
    // then merged pairwise, the pairs again side by side. Equal keys keep
    // their order (ties fall back on the position).
    const std::size_t count = others.size();
    if (count > UINT32_MAX)
        throw std::bad_alloc();
    const std::size_t parts = PartsFor(count, 20000);
    std::vector<std::string> keys(parts);
    std::vector<SortEntry> entries(count);
    std::vector<std::size_t> bounds(parts + 1);
    for (std::size_t p = 0; p <= parts; ++p)
        bounds[p] = count * p / parts;
    RunSideBySide(parts, [&](std::size_t p) {
        SortRun(lines, others, bounds[p], bounds[p + 1], locale, keys[p],
                entries.data() + bounds[p]);
    });
    std::vector<SortEntry> merged(parts > 1 ? count : 0);
    for (std::size_t width = 1; width < parts; width *= 2) {
        const std::size_t pairs = (parts + 2 * width - 1) / (2 * width);
        RunSideBySide(pairs, [&](std::size_t pair) {
            const std::size_t from = bounds[2 * width * pair];
            const std::size_t middle = bounds[std::min(parts, 2 * width * pair + width)];
            const std::size_t to = bounds[std::min(parts, 2 * width * (pair + 1))];
            std::merge(entries.begin() + from, entries.begin() + middle, entries.begin() + middle,
                       entries.begin() + to, merged.begin() + from, SortsBefore);
        });
        entries.swap(merged);
    }

    // The lines move into their places side by side as well; each part of
    // the result takes its lines from anywhere in the list.
    QStringList sorted(lines.size());
    QString *target = sorted.data() + empties;
    QString *source = lines.data();
    qsizetype *originTarget = nullptr;
    if (origins) {
        origins->resize(lines.size());
        originTarget = origins->data() + empties;
    }
    const std::size_t moveParts = PartsFor(count, 50000);
    RunSideBySide(moveParts, [&](std::size_t p) {
        for (std::size_t k = count * p / moveParts; k < count * (p + 1) / moveParts; ++k) {
            const qsizetype from = others[entries[k].line];
            target[k] = std::move(source[from]);
            if (originTarget)
                originTarget[k] = from;
        }
    });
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
    const FreshMemory mapped(result.constData(), std::size_t(result.capacity()) * sizeof(QString));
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
