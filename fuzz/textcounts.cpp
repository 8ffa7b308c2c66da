// The three counts on any buffer, valid UTF-8 or not. Each is held against the plain way of
// computing it: the five-character count against building the text it describes and handing all
// of it to Qt's grapheme boundary finder at once (the counter itself decodes only stretches of
// it, in pieces), the word and line counts against splitting the text. No count may exceed what
// the size of the text allows, and no character may count more than once.
//
// Qt tailors the clusters of a few scripts (Indic, Thai, Tibetan, Myanmar, Khmer) by syllables,
// over runs whose extent depends on the characters around them, so for text in those scripts a
// piece can be cut differently from the whole; there only the bounds are checked.

#include "FuzzSupport.h"

#include "platform/Utf8Text.h"
#include "texttools/TextCounts.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isTrimmable(char c)
{
    return static_cast<unsigned char>(c) <= 32;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isTrimmable(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isTrimmable(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isSyllableTailored(char32_t code)
{
    const QChar::Script script = QChar::script(code);
    return (script >= QChar::Script_Devanagari && script <= QChar::Script_Sinhala) ||
           script == QChar::Script_Thai || script == QChar::Script_Tibetan ||
           script == QChar::Script_Myanmar || script == QChar::Script_Khmer;
}

struct FiveCharWords
{
    qint64 words;    // by grapheme clusters of the whole text
    qint64 atMost;   // by code points, which no cluster count may exceed
    bool comparable; // no script that Qt tailors
};

FiveCharWords slowFiveCharWords(std::string_view text)
{
    std::string joined;
    for (const char c : text) {
        if (c != '\r' && c != '\n' && c != '\t')
            joined += c;
    }
    std::string collapsed;
    for (const char c : trimmed(joined)) {
        if (!(c == ' ' && !collapsed.empty() && collapsed.back() == ' '))
            collapsed += c;
    }
    // A text that starts with U+FEFF counts it like any other character.
    const QString decoded = utf8ToText(std::string_view(collapsed));
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, decoded);
    qint64 clusters = 0;
    while (finder.toNextBoundary() != -1)
        ++clusters;
    const QList<uint> codes = decoded.toUcs4();
    const bool tailored = std::any_of(codes.begin(), codes.end(), isSyllableTailored);
    return {clusters / 5, qint64(codes.size()) / 5, !tailored};
}

qint64 slowIndividualWords(std::string_view text)
{
    qint64 words = 0;
    bool inWord = false;
    for (const char c : trimmed(text)) {
        const bool separator = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (!separator && !inWord)
            ++words;
        inWord = !separator;
    }
    return words;
}

// The editor's lines: CR LF, LF and a lone CR each end one; a break at the very end starts none.
std::vector<std::string> editorLines(std::string_view text)
{
    std::string unified;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue; // the LF that follows ends the line
        unified += text[i] == '\r' ? '\n' : text[i];
    }
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < unified.size()) {
        const std::size_t lf = unified.find('\n', begin);
        const std::size_t end = lf == std::string::npos ? unified.size() : lf;
        lines.push_back(unified.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

qint64 slowLinesOfCode(std::string_view text, qint64 &allLines)
{
    const std::vector<std::string> lines = editorLines(text);
    allLines = qint64(lines.size());
    qint64 code = 0;
    for (const std::string &line : lines) {
        const std::string_view content = trimmed(line);
        if (!content.empty() && content.substr(0, 2) != "//")
            ++code;
    }
    return code;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string repeated;
    const bool repeat = text.size() > 2 && text.substr(0, 2) == "\xFE\xFD" &&
                        std::accumulate(text.begin(), text.end(), 0u) % 8 == 0;
    if (repeat) {
        // The counter cuts long stretches of non-Latin text at 64 KiB; the input repeated past
        // that length shows whether the cut changes the count. It costs a hundred times a short
        // input, so only one in eight inputs that ask for it gets it.
        text.remove_prefix(2);
        while (repeated.size() < 70 * 1024)
            repeated.append(text);
        text = repeated;
    }

    const qint64 five = CountFiveCharWords(text);
    const FiveCharWords expected = slowFiveCharWords(text);
    VN_FUZZ_CHECK(five >= 0 && five <= expected.atMost);
    if (expected.comparable)
        VN_FUZZ_CHECK(five == expected.words);

    const qint64 words = CountIndividualWords(text);
    VN_FUZZ_CHECK(words >= 0 && words <= (qint64(text.size()) + 1) / 2);
    VN_FUZZ_CHECK(words == slowIndividualWords(text));

    qint64 allLines = 0;
    const qint64 code = CountLinesOfCode(text);
    VN_FUZZ_CHECK(code == slowLinesOfCode(text, allLines));
    VN_FUZZ_CHECK(code >= 0 && code <= allLines && allLines <= qint64(text.size()));
    return 0;
}
