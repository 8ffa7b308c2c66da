#include "editing/FindReplace.h"
#include "platform/Utf8Sequence.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using Utf8Sequence::isContinuation;
using Utf8Sequence::secondByteFits;
using Utf8Sequence::sequenceLength;

// ---------------------------------------------------------------------------------------------
// Characters

// A byte that is not part of a valid UTF-8 sequence is a character of its own; it gets a code
// beyond Unicode so that it can only ever equal the same byte.
constexpr char32_t invalidByte = 0x110000;

struct Decoded
{
    char32_t code;
    std::size_t width; // bytes
};

// The character at `s`, given `available` bytes from there to the end of the whole text (not of
// a searched range: where a character ends depends on the bytes after the range too).
Decoded decodeAt(const unsigned char *s, std::size_t available)
{
    const unsigned char lead = s[0];
    if (lead < 0x80)
        return {lead, 1};
    const std::size_t length = sequenceLength(lead);
    if (length == 0 || length > available || !secondByteFits(lead, s[1]))
        return {invalidByte + lead, 1};
    char32_t code = lead & (0xFF >> (length + 1));
    code = (code << 6) | (s[1] & 0x3F);
    for (std::size_t i = 2; i < length; ++i) {
        if (!isContinuation(s[i]))
            return {invalidByte + lead, 1};
        code = (code << 6) | (s[i] & 0x3F);
    }
    return {code, length};
}

bool isValidUtf8(std::string_view text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    for (std::size_t i = 0; i < text.size();) {
        const Decoded c = decodeAt(s + i, text.size() - i);
        if (c.code >= invalidByte)
            return false;
        i += c.width;
    }
    return true;
}

unsigned char utf8Lead(char32_t code)
{
    if (code < 0x80)
        return static_cast<unsigned char>(code);
    if (code < 0x800)
        return static_cast<unsigned char>(0xC0 | (code >> 6));
    if (code < 0x10000)
        return static_cast<unsigned char>(0xE0 | (code >> 12));
    return static_cast<unsigned char>(0xF0 | (code >> 18));
}

constexpr std::array<unsigned char, 256> makeAsciiLower()
{
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<unsigned char>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
    return table;
}
constexpr std::array<unsigned char, 256> asciiLower = makeAsciiLower();

inline bool isAsciiLetter(unsigned char byte)
{
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z');
}

// ---------------------------------------------------------------------------------------------
// Case folding
//
// Unicode's simple case folding (one character to one character) for every character beyond
// ASCII whose folded form has the same UTF-8 length, in runs: the characters first, first +
// stride, ... up to last fold to themselves plus delta. Made from the Unicode 14 character
// database; the runs are sorted and do not overlap.

struct FoldRun
{
    char32_t first;
    char32_t last;
    std::int32_t delta;
    std::uint8_t stride;
};

constexpr FoldRun foldRuns[] = {
    {0x00B5, 0x00B5, 775, 1},    {0x00C0, 0x00D6, 32, 1},     {0x00D8, 0x00DE, 32, 1},
    {0x0100, 0x012E, 1, 2},      {0x0132, 0x0136, 1, 2},      {0x0139, 0x0147, 1, 2},
    {0x014A, 0x0176, 1, 2},      {0x0178, 0x0178, -121, 1},   {0x0179, 0x017D, 1, 2},
    {0x0181, 0x0181, 210, 1},    {0x0182, 0x0184, 1, 2},      {0x0186, 0x0186, 206, 1},
    {0x0187, 0x0187, 1, 1},      {0x0189, 0x018A, 205, 1},    {0x018B, 0x018B, 1, 1},
    {0x018E, 0x018E, 79, 1},     {0x018F, 0x018F, 202, 1},    {0x0190, 0x0190, 203, 1},
    {0x0191, 0x0191, 1, 1},      {0x0193, 0x0193, 205, 1},    {0x0194, 0x0194, 207, 1},
    {0x0196, 0x0196, 211, 1},    {0x0197, 0x0197, 209, 1},    {0x0198, 0x0198, 1, 1},
    {0x019C, 0x019C, 211, 1},    {0x019D, 0x019D, 213, 1},    {0x019F, 0x019F, 214, 1},
    {0x01A0, 0x01A4, 1, 2},      {0x01A6, 0x01A6, 218, 1},    {0x01A7, 0x01A7, 1, 1},
    {0x01A9, 0x01A9, 218, 1},    {0x01AC, 0x01AC, 1, 1},      {0x01AE, 0x01AE, 218, 1},
    {0x01AF, 0x01AF, 1, 1},      {0x01B1, 0x01B2, 217, 1},    {0x01B3, 0x01B5, 1, 2},
    {0x01B7, 0x01B7, 219, 1},    {0x01B8, 0x01B8, 1, 1},      {0x01BC, 0x01BC, 1, 1},
    {0x01C4, 0x01C4, 2, 1},      {0x01C5, 0x01C5, 1, 1},      {0x01C7, 0x01C7, 2, 1},
    {0x01C8, 0x01C8, 1, 1},      {0x01CA, 0x01CA, 2, 1},      {0x01CB, 0x01DB, 1, 2},
    {0x01DE, 0x01EE, 1, 2},      {0x01F1, 0x01F1, 2, 1},      {0x01F2, 0x01F4, 1, 2},
    {0x01F6, 0x01F6, -97, 1},    {0x01F7, 0x01F7, -56, 1},    {0x01F8, 0x021E, 1, 2},
    {0x0220, 0x0220, -130, 1},   {0x0222, 0x0232, 1, 2},      {0x023B, 0x023B, 1, 1},
    {0x023D, 0x023D, -163, 1},   {0x0241, 0x0241, 1, 1},      {0x0243, 0x0243, -195, 1},
    {0x0244, 0x0244, 69, 1},     {0x0245, 0x0245, 71, 1},     {0x0246, 0x024E, 1, 2},
    {0x0345, 0x0345, 116, 1},    {0x0370, 0x0372, 1, 2},      {0x0376, 0x0376, 1, 1},
    {0x037F, 0x037F, 116, 1},    {0x0386, 0x0386, 38, 1},     {0x0388, 0x038A, 37, 1},
    {0x038C, 0x038C, 64, 1},     {0x038E, 0x038F, 63, 1},     {0x0391, 0x03A1, 32, 1},
    {0x03A3, 0x03AB, 32, 1},     {0x03C2, 0x03C2, 1, 1},      {0x03CF, 0x03CF, 8, 1},
    {0x03D0, 0x03D0, -30, 1},    {0x03D1, 0x03D1, -25, 1},    {0x03D5, 0x03D5, -15, 1},
    {0x03D6, 0x03D6, -22, 1},    {0x03D8, 0x03EE, 1, 2},      {0x03F0, 0x03F0, -54, 1},
    {0x03F1, 0x03F1, -48, 1},    {0x03F4, 0x03F4, -60, 1},    {0x03F5, 0x03F5, -64, 1},
    {0x03F7, 0x03F7, 1, 1},      {0x03F9, 0x03F9, -7, 1},     {0x03FA, 0x03FA, 1, 1},
    {0x03FD, 0x03FF, -130, 1},   {0x0400, 0x040F, 80, 1},     {0x0410, 0x042F, 32, 1},
    {0x0460, 0x0480, 1, 2},      {0x048A, 0x04BE, 1, 2},      {0x04C0, 0x04C0, 15, 1},
    {0x04C1, 0x04CD, 1, 2},      {0x04D0, 0x052E, 1, 2},      {0x0531, 0x0556, 48, 1},
    {0x10A0, 0x10C5, 7264, 1},   {0x10C7, 0x10C7, 7264, 1},   {0x10CD, 0x10CD, 7264, 1},
    {0x13F8, 0x13FD, -8, 1},     {0x1C88, 0x1C88, 35267, 1},  {0x1C90, 0x1CBA, -3008, 1},
    {0x1CBD, 0x1CBF, -3008, 1},  {0x1E00, 0x1E94, 1, 2},      {0x1E9B, 0x1E9B, -58, 1},
    {0x1EA0, 0x1EFE, 1, 2},      {0x1F08, 0x1F0F, -8, 1},     {0x1F18, 0x1F1D, -8, 1},
    {0x1F28, 0x1F2F, -8, 1},     {0x1F38, 0x1F3F, -8, 1},     {0x1F48, 0x1F4D, -8, 1},
    {0x1F59, 0x1F5F, -8, 2},     {0x1F68, 0x1F6F, -8, 1},     {0x1F88, 0x1F8F, -8, 1},
    {0x1F98, 0x1F9F, -8, 1},     {0x1FA8, 0x1FAF, -8, 1},     {0x1FB8, 0x1FB9, -8, 1},
    {0x1FBA, 0x1FBB, -74, 1},    {0x1FBC, 0x1FBC, -9, 1},     {0x1FC8, 0x1FCB, -86, 1},
    {0x1FCC, 0x1FCC, -9, 1},     {0x1FD8, 0x1FD9, -8, 1},     {0x1FDA, 0x1FDB, -100, 1},
    {0x1FE8, 0x1FE9, -8, 1},     {0x1FEA, 0x1FEB, -112, 1},   {0x1FEC, 0x1FEC, -7, 1},
    {0x1FF8, 0x1FF9, -128, 1},   {0x1FFA, 0x1FFB, -126, 1},   {0x1FFC, 0x1FFC, -9, 1},
    {0x2132, 0x2132, 28, 1},     {0x2160, 0x216F, 16, 1},     {0x2183, 0x2183, 1, 1},
    {0x24B6, 0x24CF, 26, 1},     {0x2C00, 0x2C2F, 48, 1},     {0x2C60, 0x2C60, 1, 1},
    {0x2C63, 0x2C63, -3814, 1},  {0x2C67, 0x2C6B, 1, 2},      {0x2C72, 0x2C72, 1, 1},
    {0x2C75, 0x2C75, 1, 1},      {0x2C80, 0x2CE2, 1, 2},      {0x2CEB, 0x2CED, 1, 2},
    {0x2CF2, 0x2CF2, 1, 1},      {0xA640, 0xA66C, 1, 2},      {0xA680, 0xA69A, 1, 2},
    {0xA722, 0xA72E, 1, 2},      {0xA732, 0xA76E, 1, 2},      {0xA779, 0xA77B, 1, 2},
    {0xA77D, 0xA77D, -35332, 1}, {0xA77E, 0xA786, 1, 2},      {0xA78B, 0xA78B, 1, 1},
    {0xA790, 0xA792, 1, 2},      {0xA796, 0xA7A8, 1, 2},      {0xA7B3, 0xA7B3, 928, 1},
    {0xA7B4, 0xA7C2, 1, 2},      {0xA7C4, 0xA7C4, -48, 1},    {0xA7C6, 0xA7C6, -35384, 1},
    {0xA7C7, 0xA7C9, 1, 2},      {0xA7D0, 0xA7D0, 1, 1},      {0xA7D6, 0xA7D8, 1, 2},
    {0xA7F5, 0xA7F5, 1, 1},      {0xAB70, 0xABBF, -38864, 1}, {0xFF21, 0xFF3A, 32, 1},
    {0x10400, 0x10427, 40, 1},   {0x104B0, 0x104D3, 40, 1},   {0x10570, 0x1057A, 39, 1},
    {0x1057C, 0x1058A, 39, 1},   {0x1058C, 0x10592, 39, 1},   {0x10594, 0x10595, 39, 1},
    {0x10C80, 0x10CB2, 64, 1},   {0x118A0, 0x118BF, 32, 1},   {0x16E40, 0x16E5F, 32, 1},
    {0x1E900, 0x1E921, 34, 1},
};

char32_t foldCase(char32_t code)
{
    if (code < 0x80)
        return asciiLower[code];
    const auto *end = std::end(foldRuns);
    const auto *run = std::upper_bound(std::begin(foldRuns), end, code,
                                       [](char32_t c, const FoldRun &r) { return c < r.first; });
    if (run == std::begin(foldRuns))
        return code;
    --run;
    if (code <= run->last && (code - run->first) % run->stride == 0)
        return static_cast<char32_t>(static_cast<std::int32_t>(code) + run->delta);
    return code;
}

// The first bytes of every character that folds to `folded` (itself included).
std::vector<unsigned char> leadBytesFoldingTo(char32_t folded)
{
    std::vector<unsigned char> leads;
    const auto add = [&leads](unsigned char lead) {
        if (std::find(leads.begin(), leads.end(), lead) == leads.end())
            leads.push_back(lead);
    };
    if (folded >= invalidByte) {
        add(static_cast<unsigned char>(folded - invalidByte));
        return leads;
    }
    add(utf8Lead(folded));
    if (folded < 0x80) {
        if (isAsciiLetter(static_cast<unsigned char>(folded)))
            add(static_cast<unsigned char>(folded - ('a' - 'A')));
        return leads;
    }
    for (const FoldRun &run : foldRuns) {
        const std::int64_t source = std::int64_t(folded) - run.delta;
        if (source >= run.first && source <= run.last && (source - run.first) % run.stride == 0)
            add(utf8Lead(static_cast<char32_t>(source)));
    }
    return leads;
}

// ---------------------------------------------------------------------------------------------
// Whole words
//
// Whole Word Only follows the editor component's own rule. Characters fall into four classes:
// line ends (CR, LF), blanks (the other control characters and the space), word characters
// (ASCII letters and digits, '_', and every character beyond ASCII, so every byte >= 0x80) and
// punctuation (the other printable ASCII characters and DEL). A match is a whole word when
//   - its first character is a word character or punctuation, of another class than the
//     character before the match, and
//   - its last character is a word character or punctuation, of another class than the
//     character after the match,
// where the start and the end of the text count as blanks. So "cat" is not found in
// "concatenate" or "cat_2" but is found in "(cat)" and at the very start of the text; "." is
// found in "a.b" but not within "..."; a search text that begins or ends with a blank is never a
// whole word. Only single bytes need looking at: every byte of a character beyond ASCII is
// >= 0x80, so the byte next to a match tells the class of the character next to it.

enum class CharClass : unsigned char { Blank, LineEnd, Word, Punctuation };

constexpr std::array<CharClass, 256> makeClasses()
{
    std::array<CharClass, 256> table{};
    for (int i = 0; i < 256; ++i) {
        if (i == '\r' || i == '\n')
            table[i] = CharClass::LineEnd;
        else if (i < 0x20 || i == ' ')
            table[i] = CharClass::Blank;
        else if (i >= 0x80 || (i >= '0' && i <= '9') || (i >= 'a' && i <= 'z') ||
                 (i >= 'A' && i <= 'Z') || i == '_')
            table[i] = CharClass::Word;
        else
            table[i] = CharClass::Punctuation;
    }
    return table;
}
constexpr std::array<CharClass, 256> byteClasses = makeClasses();

inline bool canEdgeWord(CharClass c)
{
    return c == CharClass::Word || c == CharClass::Punctuation;
}

// ---------------------------------------------------------------------------------------------
// The haystack

// Up to three bytes that come before the position a search starts from, in the text as it is
// now. For a plain search they are the text's own; in Replace All they are the tail of the text
// built so far, so a match right after a replacement is judged by the replacement in front of
// it. Fewer than three means the text starts there.
struct Preceding
{
    unsigned char bytes[3] = {};
    std::size_t count = 0; // bytes[count - 1] is the byte just before the start

    static Preceding of(std::string_view before)
    {
        Preceding p;
        p.count = std::min<std::size_t>(before.size(), 3);
        if (p.count > 0)
            std::memcpy(p.bytes, before.data() + before.size() - p.count, p.count);
        return p;
    }

    // What precedes the same place once `appended` follows it.
    Preceding then(std::string_view appended) const
    {
        if (appended.size() >= 3)
            return of(appended);
        unsigned char joined[6];
        std::memcpy(joined, bytes, count);
        std::memcpy(joined + count, appended.data(), appended.size());
        return of(
            std::string_view(reinterpret_cast<const char *>(joined), count + appended.size()));
    }
};

// The text searched from `from` on, with what precedes `from`. Positions are those of `text`.
struct Haystack
{
    const unsigned char *data;
    std::size_t size;
    std::size_t from;
    Preceding preceding;

    // The byte at `position - back` (back >= 1, position >= from), or -1 before the text's start.
    int byteBefore(std::size_t position, std::size_t back) const
    {
        if (position - from >= back)
            return data[position - back];
        const std::size_t into = back - (position - from); // 1..3 bytes before `from`
        if (into > preceding.count)
            return -1;
        return preceding.bytes[preceding.count - into];
    }

    CharClass classBefore(std::size_t position) const
    {
        const int byte = byteBefore(position, 1);
        return byte < 0 ? CharClass::Blank : byteClasses[static_cast<unsigned char>(byte)];
    }

    CharClass classAt(std::size_t position) const
    {
        return position < size ? byteClasses[data[position]] : CharClass::Blank;
    }

    bool isWholeWordAt(std::size_t position, std::size_t length) const
    {
        const CharClass first = byteClasses[data[position]];
        const CharClass last = byteClasses[data[position + length - 1]];
        return canEdgeWord(first) && canEdgeWord(last) && first != classBefore(position) &&
               last != classAt(position + length);
    }

    // Whether `position` lies between two characters rather than inside one. Only a continuation
    // byte can be inside a character: it is when one of the three bytes before it leads a valid
    // sequence that reaches over it.
    bool isCharacterBoundary(std::size_t position) const
    {
        if (position >= size || !isContinuation(data[position]))
            return true;
        for (std::size_t back = 1; back <= 3; ++back) {
            const int byte = byteBefore(position, back);
            if (byte < 0)
                return true;
            if (isContinuation(static_cast<unsigned char>(byte)))
                continue;
            const std::size_t length = sequenceLength(static_cast<unsigned char>(byte));
            if (length <= back)
                return true;
            unsigned char sequence[4];
            for (std::size_t i = 0; i < back; ++i)
                sequence[i] = static_cast<unsigned char>(byteBefore(position, back - i));
            const std::size_t after = std::min(length - back, size - position);
            std::memcpy(sequence + back, data + position, after);
            return decodeAt(sequence, back + after).width != length;
        }
        return true;
    }
};

// ---------------------------------------------------------------------------------------------
// Candidate scanning

// Finds the next position holding any of a few byte values with memchr, one value at a time.
// It remembers where each value was found last, so over a whole Replace All each value's scan
// passes over the text once, however many times it is asked.
class ByteScanner
{
public:
    ByteScanner() = default;
    explicit ByteScanner(std::vector<unsigned char> values) : m_values(std::move(values))
    {
        m_next.assign(m_values.size(), -1);
    }

    // The first position in [position, size) holding one of the values, or size.
    std::size_t next(const unsigned char *data, std::size_t size, std::size_t position)
    {
        if (size != m_size) {
            // What was not found before a nearer end may lie before a farther one.
            m_next.assign(m_values.size(), -1);
            m_size = size;
        }
        std::size_t best = size;
        for (std::size_t i = 0; i < m_values.size(); ++i) {
            if (m_next[i] < std::ptrdiff_t(position)) {
                const void *hit = position < size
                                      ? std::memchr(data + position, m_values[i], size - position)
                                      : nullptr;
                m_next[i] =
                    hit ? static_cast<const unsigned char *>(hit) - data : std::ptrdiff_t(size);
            }
            best = std::min(best, std::size_t(m_next[i]));
        }
        return best;
    }

private:
    std::vector<unsigned char> m_values;
    std::vector<std::ptrdiff_t> m_next;
    std::size_t m_size = 0;
};

// ---------------------------------------------------------------------------------------------
// Sixteen bytes at a time, in the compiler's portable vectors (SSE2 on x86-64, NEON on ARM).

using Bytes16 = unsigned char __attribute__((vector_size(16)));

inline Bytes16 load16(const unsigned char *p)
{
    Bytes16 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

inline Bytes16 splat(unsigned char byte)
{
    Bytes16 v = {};
    return v + byte;
}

// The index, in memory order, of the first byte of `bits` that is not zero (bits != 0).
inline int firstSetByte(std::uint64_t bits)
{
    if constexpr (std::endian::native == std::endian::little)
        return __builtin_ctzll(bits) / 8;
    else
        return __builtin_clzll(bits) / 8;
}

// ---------------------------------------------------------------------------------------------
// The searcher: the search text prepared once, then asked for one match after another over the
// same text.

class Searcher
{
public:
    Searcher(std::string_view what, SearchOptions options, std::string_view text)
        : m_what(what), m_options(options),
          m_data(reinterpret_cast<const unsigned char *>(text.data())), m_size(text.size())
    {
        if (what.empty())
            return;
        const auto *pattern = reinterpret_cast<const unsigned char *>(what.data());
        if (options.matchCase) {
            m_mode = Mode::Exact;
            // A valid search text starts and ends between characters wherever its bytes are
            // found; only broken UTF-8 can be found half inside a character.
            m_checkBoundaries = !isValidUtf8(what);
            return;
        }
        const bool ascii =
            std::none_of(pattern, pattern + what.size(), [](unsigned char b) { return b >= 0x80; });
        if (ascii) {
            m_mode = Mode::AsciiFolded;
            m_folded.resize(what.size());
            for (std::size_t i = 0; i < what.size(); ++i)
                m_folded[i] = asciiLower[pattern[i]];
            return;
        }
        m_mode = Mode::Folded;
        for (std::size_t i = 0; i < what.size();) {
            const Decoded c = decodeAt(pattern + i, what.size() - i);
            m_characters.push_back({foldCase(c.code), c.width});
            i += c.width;
        }
        m_checkStart = isContinuation(pattern[0]);
        m_scanner = ByteScanner(leadBytesFoldingTo(m_characters.front().code));
    }

    // The first match lying wholly within [from, end) of the text, or -1; `preceding` tells
    // what comes before `from`.
    std::ptrdiff_t find(std::size_t from, std::size_t end, const Preceding &preceding)
    {
        const std::size_t m = m_what.size();
        if (m == 0 || from > end || end - from < m)
            return -1;
        const Haystack haystack{m_data, m_size, from, preceding};
        switch (m_mode) {
        case Mode::Exact:
            return findExact(haystack, end);
        case Mode::AsciiFolded:
            return findAsciiFolded(haystack, end);
        case Mode::Folded:
            return findFolded(haystack, end);
        }
        return -1;
    }

private:
    enum class Mode { Exact, AsciiFolded, Folded };

    bool accept(const Haystack &haystack, std::size_t position) const
    {
        return !m_options.wholeWord || haystack.isWholeWordAt(position, m_what.size());
    }

    std::ptrdiff_t findExact(const Haystack &haystack, std::size_t end) const
    {
        const std::size_t m = m_what.size();
        const auto *pattern = reinterpret_cast<const unsigned char *>(m_what.data());
        return scanByEnds(haystack.from, end, pattern[0], pattern[m - 1], false, false,
                          [&](std::size_t candidate) {
                              return std::memcmp(m_data + candidate, pattern, m) == 0 &&
                                     (!m_checkBoundaries ||
                                      (haystack.isCharacterBoundary(candidate) &&
                                       haystack.isCharacterBoundary(candidate + m))) &&
                                     accept(haystack, candidate);
                          });
    }

    // An ASCII search text ignoring case: no byte beyond ASCII can be part of a match, so bytes
    // are compared one for one, folded.
    std::ptrdiff_t findAsciiFolded(const Haystack &haystack, std::size_t end) const
    {
        const unsigned char first = m_folded.front();
        const unsigned char last = m_folded.back();
        return scanByEnds(haystack.from, end, first, last, isAsciiLetter(first),
                          isAsciiLetter(last), [&](std::size_t candidate) {
                              return matchesAsciiAt(candidate) && accept(haystack, candidate);
                          });
    }

    // The first position p in [from, end - m] where the bytes at p and p + m - 1 equal `first`
    // and `last` and `verify(p)` holds, or -1. Candidates come sixteen positions at a time, as
    // in the well-known SIMD substring search: the pattern's first and last bytes rarely both
    // match by chance, so only few positions need `verify`. With `foldFirst` (`foldLast`) the
    // byte is a lowercase letter matched in either case: x | 0x20 equals a lowercase letter
    // exactly when x is that letter in one case or the other.
    template <typename Verify>
    std::ptrdiff_t scanByEnds(std::size_t from, std::size_t end, unsigned char first,
                              unsigned char last, bool foldFirst, bool foldLast,
                              Verify verify) const
    {
        const std::size_t m = m_what.size();
        const unsigned char firstCase = foldFirst ? 0x20 : 0;
        const unsigned char lastCase = foldLast ? 0x20 : 0;
        const Bytes16 firstCases = splat(firstCase);
        const Bytes16 lastCases = splat(lastCase);
        const Bytes16 firstWanted = splat(first);
        const Bytes16 lastWanted = splat(last);
        std::size_t position = from;
        // Sixteen windows at a time while the last of them still ends within the range.
        for (; end - position >= m + 15; position += 16) {
            const Bytes16 hits =
                Bytes16((load16(m_data + position) | firstCases) == firstWanted) &
                Bytes16((load16(m_data + position + m - 1) | lastCases) == lastWanted);
            std::uint64_t halves[2];
            std::memcpy(halves, &hits, sizeof halves);
            for (std::size_t half = 0; half < 2; ++half) {
                for (std::uint64_t bits = halves[half]; bits != 0;) {
                    const int index = firstSetByte(bits);
                    bits &= ~(std::uint64_t(0xFF) << (8 * index));
                    const std::size_t candidate = position + 8 * half + std::size_t(index);
                    if (verify(candidate))
                        return std::ptrdiff_t(candidate);
                }
            }
        }
        for (; end - position >= m; ++position) {
            if ((m_data[position] | firstCase) == first &&
                (m_data[position + m - 1] | lastCase) == last && verify(position))
                return std::ptrdiff_t(position);
        }
        return -1;
    }

    bool matchesAsciiAt(std::size_t position) const
    {
        const unsigned char *window = m_data + position;
        for (std::size_t i = 0; i < m_folded.size(); ++i) {
            if (asciiLower[window[i]] != m_folded[i])
                return false;
        }
        return true;
    }

    std::ptrdiff_t findFolded(const Haystack &haystack, std::size_t end)
    {
        const std::size_t m = m_what.size();
        for (std::size_t position = haystack.from; end - position >= m; ++position) {
            position = m_scanner.next(m_data, end - m + 1, position);
            if (end - position < m)
                break;
            if (matchesFoldedAt(position, end) &&
                (!m_checkStart || haystack.isCharacterBoundary(position)) &&
                accept(haystack, position))
                return std::ptrdiff_t(position);
        }
        return -1;
    }

    // Compares character by character from `position`, which is taken to start a character.
    bool matchesFoldedAt(std::size_t position, std::size_t end) const
    {
        for (const Decoded &wanted : m_characters) {
            if (end - position < wanted.width)
                return false;
            const unsigned char byte = m_data[position];
            if (wanted.code < 0x80) {
                if (asciiLower[byte] != wanted.code)
                    return false;
                ++position;
                continue;
            }
            const Decoded found = decodeAt(m_data + position, m_size - position);
            if (found.width != wanted.width || foldCase(found.code) != wanted.code)
                return false;
            position += found.width;
        }
        return true;
    }

    std::string_view m_what;
    SearchOptions m_options;
    const unsigned char *m_data;
    std::size_t m_size;
    Mode m_mode = Mode::Exact;
    bool m_checkBoundaries = false;
    bool m_checkStart = false;
    std::vector<unsigned char> m_folded;
    std::vector<Decoded> m_characters;
    ByteScanner m_scanner;
};

} // namespace

std::ptrdiff_t FindTextInRange(std::string_view text, std::string_view what, std::ptrdiff_t start,
                               std::ptrdiff_t length, SearchOptions options)
{
    const auto size = std::ptrdiff_t(text.size());
    if (what.empty() || length <= 0 || start >= size)
        return -1;
    std::ptrdiff_t end;
    if (__builtin_add_overflow(start, length, &end) || end > size)
        end = size;
    start = std::max<std::ptrdiff_t>(start, 0);
    if (end <= start)
        return -1;
    Searcher searcher(what, options, text);
    return searcher.find(std::size_t(start), std::size_t(end),
                         Preceding::of(text.substr(0, std::size_t(start))));
}

namespace {

// Replace All's walk over `text` from `from`: each match it replaces, in order, handed to
// `replace`, which returns false to stop before that one. The search goes on just after each
// replacement, judging what follows by the replacement in front of it; `preceding` tells what
// stands before `from` in the text as rewritten.
template <typename Replace>
void walkReplacements(std::string_view text, std::size_t from, Preceding preceding,
                      std::string_view what, std::string_view with, SearchOptions options,
                      Replace replace)
{
    Searcher searcher(what, options, text);
    for (std::size_t position = from;;) {
        const std::ptrdiff_t found = searcher.find(position, text.size(), preceding);
        if (found < 0 || !replace(std::size_t(found)))
            return;
        preceding = preceding.then(text.substr(position, std::size_t(found) - position)).then(with);
        position = std::size_t(found) + what.size();
    }
}

} // namespace

ReplaceAllResult replaceAll(std::string_view text, std::string_view what, std::string_view with,
                            std::ptrdiff_t start, SearchOptions options)
{
    const std::size_t from = std::size_t(std::clamp<std::ptrdiff_t>(start, 0, text.size()));
    ReplaceAllResult result;
    result.text.reserve(text.size());
    result.text.append(text.substr(0, from));
    std::size_t position = from;
    walkReplacements(text, from, Preceding::of(text.substr(0, from)), what, with, options,
                     [&](std::size_t found) {
                         result.text.append(text.substr(position, found - position));
                         result.text.append(with);
                         ++result.replacements;
                         result.lastEnd = std::ptrdiff_t(result.text.size());
                         position = found + what.size();
                         return true;
                     });
    result.text.append(text.substr(position));
    return result;
}

std::ptrdiff_t countReplacements(std::string_view text, std::string_view what,
                                 std::string_view with, std::ptrdiff_t start, SearchOptions options)
{
    const std::size_t from = std::size_t(std::clamp<std::ptrdiff_t>(start, 0, text.size()));
    std::ptrdiff_t replacements = 0;
    walkReplacements(text, from, Preceding::of(text.substr(0, from)), what, with, options,
                     [&](std::size_t) {
                         ++replacements;
                         return true;
                     });
    return replacements;
}

ReplacedStretch replaceStretch(std::string_view rest, std::string_view before,
                               std::string_view what, std::string_view with, SearchOptions options,
                               std::size_t most)
{
    ReplacedStretch stretch;
    std::size_t position = 0;
    walkReplacements(rest, 0, Preceding::of(before), what, with, options, [&](std::size_t found) {
        if (stretch.replacements == 0) {
            stretch.begin = std::ptrdiff_t(found);
            stretch.text.reserve(std::min(most, rest.size() - found + with.size()));
        } else if (found - position + with.size() > most - std::min(most, stretch.text.size())) {
            stretch.more = true;
            return false;
        } else {
            stretch.text.append(rest.substr(position, found - position));
        }
        stretch.text.append(with);
        ++stretch.replacements;
        position = found + what.size();
        stretch.end = std::ptrdiff_t(position);
        return true;
    });
    return stretch;
}
