#include "TextCounts.h"

#include "platform/Utf8Sequence.h"
#include "platform/Utf8Text.h"

#include <QByteArray>
#include <QString>
#include <QTextBoundaryFinder>

#include <cstring>
#include <string>

namespace {

// Trim: all leading and trailing characters with codes 0 to 32. Every byte of
// a multi-byte UTF-8 sequence is 0x80 or above, so the bytes decide alone.
std::string_view trimmed(std::string_view text)
{
    std::size_t first = 0;
    while (first < text.size() && static_cast<unsigned char>(text[first]) <= 32)
        ++first;
    std::size_t last = text.size();
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= 32)
        --last;
    return text.substr(first, last - first);
}

// The end of the line that starts at `from`: the first CR or LF, or the end.
// memchr runs over the bytes far faster than a loop that tests both.
std::size_t lineEnd(std::string_view text, std::size_t from)
{
    const char *begin = text.data() + from;
    std::size_t rest = text.size() - from;
    const void *lf = std::memchr(begin, '\n', rest);
    std::size_t untilLf = lf ? static_cast<const char *>(lf) - begin : rest;
    const void *cr = std::memchr(begin, '\r', untilLf);
    std::size_t length = cr ? static_cast<const char *>(cr) - begin : untilLf;
    return from + length;
}

// A two-byte character that is a cluster of its own and never joins its
// neighbours: Latin-1 and the Latin extensions (U+0080 to U+02FF), Greek and
// Cyrillic (U+0370 to U+052F) without the Cyrillic combining marks U+0483 to
// U+0489. The combining diacritics U+0300 to U+036F and the marks and prepended
// signs of the scripts after Cyrillic are left to the boundary finder.
bool isSimpleTwoByte(unsigned char lead, unsigned char continuation)
{
    if (lead < 0xC2)
        return false;
    const unsigned codePoint = ((lead & 0x1Fu) << 6) | (continuation & 0x3Fu);
    return codePoint < 0x0300 || (codePoint >= 0x0370 && codePoint < 0x0483) ||
           (codePoint > 0x0489 && codePoint < 0x0530);
}

// A three-byte character that is a cluster of its own and never joins the
// next one: Vietnamese precomposed letters (U+1E00 to U+1EFF), dashes,
// quotation marks and other general punctuation (U+2010 to U+2027 and U+2030
// to U+205E, without the zero-width, bidirectional and line-separator
// controls), currency signs (U+20A0 to U+20C0), hiragana and katakana without
// their combining voicing marks (U+3041 to U+3096, U+30A1 to U+30FA) and the
// CJK ideographs (U+4E00 to U+9FFF).
bool isSimpleThreeByte(unsigned char lead, unsigned char second, unsigned char third)
{
    if (lead < 0xE1 || lead > 0xE9)
        return false;
    const unsigned codePoint = ((lead & 0x0Fu) << 12) | ((second & 0x3Fu) << 6) | (third & 0x3Fu);
    return (codePoint >= 0x1E00 && codePoint <= 0x1EFF) ||
           (codePoint >= 0x2010 && codePoint <= 0x2027) ||
           (codePoint >= 0x2030 && codePoint <= 0x205E) ||
           (codePoint >= 0x20A0 && codePoint <= 0x20C0) ||
           (codePoint >= 0x3041 && codePoint <= 0x3096) ||
           (codePoint >= 0x30A1 && codePoint <= 0x30FA) ||
           (codePoint >= 0x4E00 && codePoint <= 0x9FFF);
}

// Qt's boundary finder cuts the text of Indic, Thai, Tibetan, Myanmar and Khmer runs into
// syllables, and a character beyond U+FFFF inside such a run (an emoji after a Devanagari word)
// then gets a boundary between its two UTF-16 halves. That is never a boundary the user sees.
bool isInsideSurrogatePair(const QString &text, qsizetype at)
{
    return at > 0 && at < text.size() && text.at(at - 1).isHighSurrogate() &&
           text.at(at).isLowSurrogate();
}

// Counts the characters the user sees (grapheme clusters) in a stream of
// characters fed one at a time. ASCII and the two- and three-byte characters above are
// "simple": each is a cluster of its own and none joins the next one, so between two simple
// characters there is always a boundary (CR LF aside, and both are deleted before they get here).
// Simple characters are counted as they come, without decoding; only a stretch that holds other
// characters, together with the simple character just before it (which a combining mark may join),
// is decoded and handed to Qt's boundary finder.
class ClusterCounter
{
public:
    void addSimple(std::string_view character)
    {
        if (!m_stretch.empty()) {
            if (!m_stretchEndsSimple) {
                m_stretch.append(character);
                m_stretchEndsSimple = true;
                return;
            }
            finishStretch();
        }
        ++m_count;
        m_previous = character;
    }

    // `count` simple characters in a row, the last of them `last`, while no stretch is waiting:
    // each is a cluster of its own.
    void addSimpleRun(qint64 count, std::string_view last)
    {
        m_count += count;
        m_previous = last;
    }

    bool holdsStretch() const { return !m_stretch.empty(); }

    // One byte of a character that is not simple, or a malformed byte.
    void addOtherByte(unsigned char c)
    {
        if (m_stretch.empty()) {
            if (!m_previous.empty()) {
                m_stretch.append(m_previous);
                m_leadCounted = true;
            }
        } else if (!Utf8Sequence::isContinuation(c) && m_stretch.size() >= m_splitAt) {
            splitStretch();
        }
        m_stretch.push_back(static_cast<char>(c));
        m_stretchEndsSimple = false;
    }

    qint64 finish()
    {
        if (!m_stretch.empty())
            finishStretch();
        return m_count;
    }

private:
    static constexpr std::size_t StretchBytes = 64 * 1024;

    void finishStretch()
    {
        const QString text = utf8ToText(std::string_view(m_stretch));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qint64 clusters = 0;
        for (qsizetype at = finder.toNextBoundary(); at != -1; at = finder.toNextBoundary())
            clusters += isInsideSurrogatePair(text, at) ? 0 : 1;
        m_count += clusters - (m_leadCounted ? 1 : 0);
        m_previous = {};
        m_stretch.clear();
        m_leadCounted = false;
        m_splitAt = StretchBytes;
    }

    // A long stretch without two simple characters in a row (a text in a
    // non-Latin script) is counted up to its last inner cluster boundary and
    // only the last cluster, which further marks may still extend, is kept:
    // the memory stays bounded and the work linear. Whether a boundary lies
    // before a character depends on that character and on the ones before
    // it, never on later ones, so the count is the same as in one piece.
    void splitStretch()
    {
        const QString text = utf8ToText(std::string_view(m_stretch));
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
        qint64 clusters = 0;
        qsizetype lastInner = -1;
        for (qsizetype at = finder.toNextBoundary(); at != -1 && at < text.size();
             at = finder.toNextBoundary()) {
            if (isInsideSurrogatePair(text, at))
                continue;
            ++clusters;
            lastInner = at;
        }
        if (lastInner <= 0) {
            // One cluster of endless marks: look again only when it has doubled.
            m_splitAt = m_stretch.size() * 2;
            return;
        }
        m_count += clusters - (m_leadCounted ? 1 : 0);
        m_leadCounted = false;
        const QByteArray rest = text.mid(lastInner).toUtf8();
        m_stretch.assign(rest.constData(), std::size_t(rest.size()));
        m_splitAt = m_stretch.size() + StretchBytes;
    }

    qint64 m_count = 0;
    // The last simple character counted outside a stretch; it views the
    // caller's text, which outlives the counter.
    std::string_view m_previous;
    std::string m_stretch; // UTF-8 bytes waiting for the boundary finder
    bool m_stretchEndsSimple = false;
    bool m_leadCounted = false; // the stretch begins with a character already counted
    std::size_t m_splitAt = StretchBytes;
};

// Sixteen bytes side by side (the compiler's vector extension: SSE2 or NEON, or plain code).
using Lanes = unsigned char __attribute__((vector_size(16)));

Lanes loadLanes(const unsigned char *from)
{
    Lanes lanes;
    std::memcpy(&lanes, from, sizeof lanes);
    return lanes;
}

// All ones in each lane that holds a space, tab, CR or LF.
Lanes separatorLanes(Lanes bytes)
{
    return Lanes((bytes == ' ') | (bytes == '\t') | (bytes == '\r') | (bytes == '\n'));
}

bool isSeparatorByte(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

qint64 CountFiveCharWords(std::string_view utf8Text)
{
    // The deleted characters are all 32 or below, so trimming first and
    // deleting afterwards leaves the same text as the other way round.
    const std::string_view text = trimmed(utf8Text);
    ClusterCounter counter;
    bool afterSpace = false;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto c = static_cast<unsigned char>(text[at]);
        if (c < 0x80 && !counter.holdsStretch()) {
            // Most text is long runs of ASCII, counted here in one tight loop with no branch on
            // the byte's kind: words are short, and a branch on each space would be mispredicted
            // every few bytes.
            qint64 run = 0;
            std::size_t last = at;
            for (; at < text.size(); ++at) {
                const auto b = static_cast<unsigned char>(text[at]);
                if (b >= 0x80)
                    break;
                const bool deleted = (b == '\r') | (b == '\n') | (b == '\t');
                const bool space = b == ' ';
                const bool counted = !deleted & !(space & afterSpace);
                afterSpace = deleted ? afterSpace : space;
                run += counted;
                last = counted ? at : last;
            }
            if (run > 0)
                counter.addSimpleRun(run, text.substr(last, 1));
            --at; // the loop's step comes back to the byte that ended the run
            continue;
        }
        if (c < 0x80) {
            if (c == '\r' || c == '\n' || c == '\t')
                continue;
            if (c == ' ') {
                if (afterSpace)
                    continue;
                afterSpace = true;
            } else {
                afterSpace = false;
            }
            counter.addSimple(text.substr(at, 1));
            continue;
        }
        afterSpace = false;
        if (c < 0xE0 && at + 1 < text.size() &&
            Utf8Sequence::isContinuation(static_cast<unsigned char>(text[at + 1])) &&
            isSimpleTwoByte(c, static_cast<unsigned char>(text[at + 1]))) {
            counter.addSimple(text.substr(at, 2));
            ++at;
            continue;
        }
        if (c >= 0xE1 && c <= 0xE9 && at + 2 < text.size() &&
            Utf8Sequence::isContinuation(static_cast<unsigned char>(text[at + 1])) &&
            Utf8Sequence::isContinuation(static_cast<unsigned char>(text[at + 2])) &&
            isSimpleThreeByte(c, static_cast<unsigned char>(text[at + 1]),
                              static_cast<unsigned char>(text[at + 2]))) {
            counter.addSimple(text.substr(at, 3));
            at += 2;
            continue;
        }
        counter.addOtherByte(c);
    }
    return counter.finish() / 5;
}

qint64 CountIndividualWords(std::string_view utf8Text)
{
    const std::string_view text = trimmed(utf8Text);
    if (text.empty())
        return 0;
    // The trimmed text begins with a word character; every further word begins with a pair
    // (separator, other character). The pairs are counted sixteen at a time: no state is carried
    // from byte to byte, so the text goes by at memory speed.
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    qint64 words = 1;
    std::size_t at = 1;
    while (at + 16 <= size) {
        // A byte counter per lane, emptied before it can overflow.
        Lanes counts = {};
        for (int round = 0; round < 255 && at + 16 <= size; ++round, at += 16) {
            const Lanes starts =
                separatorLanes(loadLanes(bytes + at - 1)) & ~separatorLanes(loadLanes(bytes + at));
            counts -= starts; // a start is all ones, that is minus one
        }
        for (int lane = 0; lane < 16; ++lane)
            words += counts[lane];
    }
    for (; at < size; ++at)
        words += isSeparatorByte(bytes[at - 1]) && !isSeparatorByte(bytes[at]);
    return words;
}

bool IsCommentLine(std::string_view trimmedLine)
{
    return trimmedLine.size() >= 2 && trimmedLine[0] == '/' && trimmedLine[1] == '/';
}

qint64 CountLinesOfCode(std::string_view utf8Text)
{
    qint64 lines = 0;
    std::size_t at = 0;
    const std::size_t size = utf8Text.size();
    while (at < size) {
        const std::size_t end = lineEnd(utf8Text, at);
        const std::string_view line = trimmed(utf8Text.substr(at, end - at));
        if (!line.empty() && !IsCommentLine(line))
            ++lines;
        at = end;
        if (at < size) {
            const bool crLf = utf8Text[at] == '\r' && at + 1 < size && utf8Text[at + 1] == '\n';
            at += crLf ? 2 : 1;
        }
    }
    return lines;
}
