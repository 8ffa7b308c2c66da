// Find and Replace All on any text, search text and range. FindTextInRange is held against a
// slow search written from the matching rules alone (every position tried, character by
// character); replaceAll against a loop of FindTextInRange calls over the text as it is being
// rebuilt, which is what Replace All promises to be.

#include "FuzzSupport.h"

#include "editing/FindReplace.h"

#include <QChar>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A byte outside valid UTF-8 is a character of its own that only equals itself.
constexpr char32_t kByteOfItsOwn = 0x110000;

// For a well-formed sequence `code` is the code point and `width` its bytes; for a stray byte
// `code` is kByteOfItsOwn plus the byte's value, above every real code point, and `width` is 1.
struct Character
{
    char32_t code;
    std::size_t width;
};

// Needs `at` below text.size(), since the lead byte is read unchecked. The width returned is at
// least 1, so loops that step by it always advance.
Character characterAt(std::string_view text, std::size_t at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data()) + at;
    const std::size_t available = text.size() - at;
    const unsigned char lead = p[0];
    if (lead < 0x80)
        return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        code = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        code = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        code = lead & 0x07;
        minimum = 0x10000;
    }
    // Continuation bytes and leads from 0xF8 up leave length at 0. Like a sequence cut off by the
    // end of the text, they give up just one byte, and decoding resumes at the next.
    if (length == 0 || available < length)
        return {kByteOfItsOwn + lead, 1};
    for (std::size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80)
            return {kByteOfItsOwn + lead, 1};
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
        code = (code << 6) | (p[k] & 0x3F);
    }
    // Refuses overlong forms, values past Unicode's end and surrogates. C0 80 decodes to 0, below
    // the two-byte minimum of 0x80, so C0 stands alone.
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return {kByteOfItsOwn + lead, 1};
    return {code, length};
}

std::size_t utf8Length(char32_t code)
{
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

// Case is ignored for every character whose simple case folding keeps its length in bytes.
char32_t folded(char32_t code)
{
    if (code >= kByteOfItsOwn)
        return code;
    if (code < 0x80)
        return (code >= 'A' && code <= 'Z') ? code + 32 : code;
    const char32_t fold = QChar::toCaseFolded(code);
    // A match must span as many bytes as the search text, because the callers step by that size.
    // The Kelvin sign U+212A folds to "k", three bytes against one, so it stays itself.
    return utf8Length(fold) == utf8Length(code) ? fold : code;
}

enum class Class { Blank, LineEnd, Word, Punctuation };

// Judges single bytes, not characters. Every byte from 0x80 up is Word, so any byte of a
// multi-byte character gives the same answer and neighbours need no decoding.
Class classOf(unsigned char byte)
{
    if (byte == '\r' || byte == '\n')
        return Class::LineEnd;
    if (byte < 0x20 || byte == ' ')
        return Class::Blank;
    if (byte >= 0x80 || (byte >= '0' && byte <= '9') || (byte >= 'a' && byte <= 'z') ||
        (byte >= 'A' && byte <= 'Z') || byte == '_')
        return Class::Word;
    return Class::Punctuation;
}

// Keeps views of the text and the search text, so both must outlive it and stay unchanged.
class SlowSearch
{
public:
    SlowSearch(std::string_view text, std::string_view what, SearchOptions options)
        : m_text(text), m_what(what), m_options(options), m_starts(text.size() + 1, false)
    {
        for (std::size_t at = 0; at < text.size(); at += characterAt(text, at).width)
            m_starts[at] = true;
        // The end of the text counts as a boundary too, so a match may finish there; this is why
        // m_starts has one entry more than the text has bytes.
        m_starts[text.size()] = true;
        for (std::size_t at = 0; at < what.size();) {
            const Character c = characterAt(what, at);
            m_pattern.push_back(c);
            at += c.width;
        }
    }

    std::ptrdiff_t find(std::ptrdiff_t start, std::ptrdiff_t length) const
    {
        const auto size = std::ptrdiff_t(m_text.size());
        if (length <= 0 || start >= size)
            return -1;
        // The range is cut to the text on both sides.
        std::ptrdiff_t end = start > size - length ? size : start + length;
        // Raised to 0 only after the end was worked out, so a negative start uses up part of the
        // length: start -3 with length 5 searches bytes 0 to 2.
        start = std::max<std::ptrdiff_t>(start, 0);
        end = std::min(end, size);
        const auto m = std::ptrdiff_t(m_what.size());
        for (std::ptrdiff_t p = start; p + m <= end; ++p) {
            if (matchesAt(std::size_t(p)))
                return p;
        }
        return -1;
    }

private:
    // Needs p + m within the text, which the loop in find guarantees. The boundary tests stop a
    // match from beginning or ending inside a character.
    bool matchesAt(std::size_t p) const
    {
        const std::size_t m = m_what.size();
        if (m == 0 || !m_starts[p] || !m_starts[p + m])
            return false;
        if (m_options.matchCase) {
            if (m_text.compare(p, m, m_what) != 0)
                return false;
        } else {
            std::size_t at = p;
            for (const Character &wanted : m_pattern) {
                if (at >= p + m)
                    return false;
                const Character found = characterAt(m_text, at);
                // Equal widths keep both sides in step, byte for byte.
                if (found.width != wanted.width || folded(found.code) != folded(wanted.code))
                    return false;
                at += found.width;
            }
            if (at != p + m)
                return false;
        }
        if (!m_options.wholeWord)
            return true;
        const auto byteAt = [this](std::size_t i) { return static_cast<unsigned char>(m_text[i]); };
        const Class first = classOf(byteAt(p));
        const Class last = classOf(byteAt(p + m - 1));
        // Neighbours come from the whole text, not the searched range, so a range that starts
        // inside a word does not create a word edge. The text's own ends count as blank.
        const Class before = p == 0 ? Class::Blank : classOf(byteAt(p - 1));
        const Class after = p + m == m_text.size() ? Class::Blank : classOf(byteAt(p + m));
        const auto edge = [](Class c) { return c == Class::Word || c == Class::Punctuation; };
        // Both ends must be visible characters and differ in class from their neighbours. "cat" is
        // found in "cat," but not in "cats"; a search text with a blank at either end never
        // matches.
        return edge(first) && edge(last) && first != before && last != after;
    }

    std::string_view m_text;
    std::string_view m_what;
    SearchOptions m_options;
    std::vector<bool> m_starts;
    std::vector<Character> m_pattern;
};

// Replace All spelled out: search the text as rebuilt so far followed by the rest of the original.
ReplaceAllResult replaceAllByFinding(std::string_view text, std::string_view what,
                                     std::string_view with, std::ptrdiff_t start,
                                     SearchOptions options)
{
    ReplaceAllResult result;
    // `position` counts in the original text, while result.text.size() is the matching place in
    // the rebuilt one.
    std::size_t position = std::size_t(std::clamp<std::ptrdiff_t>(start, 0, text.size()));
    result.text.assign(text.substr(0, position));
    for (;;) {
        // Rebuilt each round so that the whole-word test sees replacements already made. Replacing
        // whole word "a-" with "x" in "a-a-" gives "xa-": the second "a-" now follows a word
        // character.
        const std::string current = result.text + std::string(text.substr(position));
        // Starting behind the last replacement keeps inserted text from being searched again, so
        // "a" to "aa" turns "aa" into "aaaa" and stops.
        const auto from = std::ptrdiff_t(result.text.size());
        const std::ptrdiff_t found =
            FindTextInRange(current, what, from, std::ptrdiff_t(current.size()) - from, options);
        if (found < 0)
            break;
        const std::size_t skipped = std::size_t(found - from);
        result.text.append(text.substr(position, skipped));
        result.text.append(with);
        ++result.replacements;
        result.lastEnd = std::ptrdiff_t(result.text.size());
        // Moves past the match in the original. An empty search text would not advance here, so
        // the loop relies on it never being found.
        position += skipped + what.size();
    }
    result.text.append(text.substr(position));
    return result;
}

void toggleAsciiCase(std::string &text)
{
    for (char &c : text) {
        // Flips the one bit that separates ASCII cases, 0x61 and 0x41 for "a"; bytes of longer
        // characters are left alone.
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            c = char(c ^ 0x20);
    }
}

} // namespace

// The order of reads is the input format: flags, start, length, perhaps one more byte, the two
// short strings, then the text. Changing it gives saved inputs another meaning.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    FuzzInput input(data, size);
    const std::uint8_t flags = input.byte();
    SearchOptions options;
    options.matchCase = flags & 1;
    options.wholeWord = flags & 2;
    // Starts and lengths around the text's edges: negative, past the end, and huge.
    auto start = std::ptrdiff_t(std::int16_t(input.u16()));
    auto length = std::ptrdiff_t(std::int16_t(input.u16()));
    // At or next to the largest value, where a plain start + length would overflow for most
    // positive starts.
    if (flags & 16)
        length = std::numeric_limits<std::ptrdiff_t>::max() - (flags & 32 ? 0 : 1);
    // This extra byte is taken only with the flag set, and shifts everything read after it.
    if (flags & 64)
        start = std::numeric_limits<std::ptrdiff_t>::min() + input.byte();
    std::string what(input.shortString());
    const std::string with(input.shortString());
    const std::string_view text = input.rest();
    if ((flags & 4) && !text.empty()) {
        // A search text that is sure to occur: a piece of the text, perhaps in the other case.
        const std::size_t at = std::size_t(input.u16()) % text.size();
        what.assign(text.substr(at, std::min<std::size_t>(1 + (flags >> 5), text.size() - at)));
        if (flags & 8)
            toggleAsciiCase(what);
    }

    // Built after `what` has its final value, since it holds a view of it.
    const SlowSearch slow(text, what, options);
    const std::ptrdiff_t found = FindTextInRange(text, what, start, length, options);
    VN_FUZZ_CHECK(found == slow.find(start, length));
    VN_FUZZ_CHECK(FindTextInRange(text, what, 0, std::ptrdiff_t(text.size()), options) ==
                  slow.find(0, std::ptrdiff_t(text.size())));

    const ReplaceAllResult replaced = replaceAll(text, what, with, start, options);
    const ReplaceAllResult expected = replaceAllByFinding(text, what, with, start, options);
    VN_FUZZ_CHECK(replaced.replacements == expected.replacements);
    VN_FUZZ_CHECK(replaced.text == expected.text);
    VN_FUZZ_CHECK(replaced.lastEnd == expected.lastEnd);
    // Signed arithmetic, because a replacement may be shorter than what it replaces: two
    // replacements of 5 bytes by 3 turn 20 bytes into 16.
    VN_FUZZ_CHECK(std::ptrdiff_t(replaced.text.size()) ==
                  std::ptrdiff_t(text.size()) +
                      replaced.replacements *
                          (std::ptrdiff_t(with.size()) - std::ptrdiff_t(what.size())));
    // Text before the start is never touched.
    const std::size_t from = std::size_t(std::clamp<std::ptrdiff_t>(start, 0, text.size()));
    VN_FUZZ_CHECK(std::string_view(replaced.text).substr(0, from) == text.substr(0, from));
    // An empty search text is never found, so Replace All ends at once.
    if (what.empty())
        VN_FUZZ_CHECK(replaced.replacements == 0 && replaced.text == text);
    return 0;
}
