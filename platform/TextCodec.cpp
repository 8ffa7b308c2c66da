/*
 * Turns the raw bytes of a text into UTF-8 plus a note of encoding and line-break style, and turns
 * edited UTF-8 back into bytes of that encoding. decodeText tries UTF-8, then UTF-16 behind a
 * byte-order mark, then Windows-1252, which accepts any bytes; encodeText goes the other way and
 * falls back to UTF-8 when a conversion fails. One scanner, scanUtf8, backs both the whole-text
 * check and the chunked Utf8Validator. The validator and LineBreakDetector carry state between
 * feed calls, so chunks must arrive in text order, and the validator's verdict on the whole text
 * comes from finish.
 */
#include "platform/TextCodec.h"
#include "Utf8Sequence.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

using Utf8Sequence::isContinuation;
using Utf8Sequence::secondByteFits;
using Utf8Sequence::sequenceLength;

constexpr std::string_view utf8Bom = "\xEF\xBB\xBF";

// Files of 100 MB are mostly ASCII, so every loop here skips whole words of bytes without a high
// bit before it looks at single bytes.
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// Goes through memcpy because p may have any alignment. The byte order of the word does not
// matter, as callers test it only against highBits, which is the same in every byte. The caller
// must make sure that 8 bytes are readable.
inline std::uint64_t load64(const unsigned char *p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

inline const unsigned char *bytesOf(std::string_view text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

// When valid is false, unfinished is 0 and means nothing. When valid is true and unfinished is
// above 0, the text is correct so far but needs more bytes.
struct Scan
{
    bool valid;
    // Bytes at the end that begin a sequence correctly but stop before it is complete.
    std::size_t unfinished;
};

// Reports a sequence cut off by the end separately from a wrong one, so that a streaming caller
// can wait for the rest. E2 82 at the end gives {true, 2}, while E2 28 gives {false, 0} at once.
Scan scanUtf8(const unsigned char *p, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        // ORing two words tests 16 bytes with one comparison. The loop may consume the text
        // exactly to its end, hence the check before p[i] is read.
        while (i + 16 <= n && ((load64(p + i) | load64(p + i + 8)) & highBits) == 0)
            i += 16;
        if (i == n)
            break;
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        const std::size_t length = sequenceLength(lead);
        if (length == 0)
            return {false, 0};
        const std::size_t available = n - i;
        if (available < 2)
            return {true, available};
        // The second byte has its own test because some leads allow only part of the continuation
        // range: E0 80 would be overlong and ED A0 a surrogate.
        if (!secondByteFits(lead, p[i + 1]))
            return {false, 0};
        for (std::size_t k = 2; k < length; ++k) {
            if (k >= available)
                return {true, available};
            if (!isContinuation(p[i + k]))
                return {false, 0};
        }
        i += length;
    }
    return {true, 0};
}

// WHATWG Windows-1252, bytes 0x80..0x9F; all other bytes are their own code point.
constexpr std::array<char16_t, 32> windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Three bytes are enough, since every code point in the Windows-1252 table lies below U+10000.
struct Utf8Unit
{
    unsigned char length = 0;
    char bytes[3] = {};
};

// Builds the UTF-8 form of each of the 256 bytes at compile time. Byte 0xE9 is U+00E9 and becomes
// C3 A9; byte 0x80 is looked up as U+20AC and becomes E2 82 AC.
constexpr std::array<Utf8Unit, 256> makeWindows1252Table()
{
    std::array<Utf8Unit, 256> table{};
    for (unsigned byte = 0; byte < 256; ++byte) {
        const unsigned cp =
            (byte >= 0x80 && byte < 0xA0) ? unsigned(windows1252High[byte - 0x80]) : byte;
        Utf8Unit &unit = table[byte];
        if (cp < 0x80) {
            unit.length = 1;
            unit.bytes[0] = char(cp);
        } else if (cp < 0x800) {
            unit.length = 2;
            unit.bytes[0] = char(0xC0 | (cp >> 6));
            unit.bytes[1] = char(0x80 | (cp & 0x3F));
        } else {
            unit.length = 3;
            unit.bytes[0] = char(0xE0 | (cp >> 12));
            unit.bytes[1] = char(0x80 | ((cp >> 6) & 0x3F));
            unit.bytes[2] = char(0x80 | (cp & 0x3F));
        }
    }
    return table;
}

constexpr std::array<Utf8Unit, 256> windows1252ToUtf8 = makeWindows1252Table();

// The Windows-1252 byte of a code point of 0x80 or above, or -1 when there is none.
int windows1252ByteFor(std::uint32_t cp)
{
    // From 0xA0 up, byte and code point are equal. The rest is a search in the table the decoder
    // uses, so both directions agree: U+20AC is at index 0 and gives 0x80, U+0178 at index 31
    // gives 0x9F.
    if (cp >= 0xA0 && cp <= 0xFF)
        return int(cp);
    for (std::size_t k = 0; k < windows1252High.size(); ++k) {
        if (windows1252High[k] == cp)
            return int(0x80 + k);
    }
    return -1;
}

// Where the first CR or LF at or after `from` is, or npos.
std::size_t nextLineBreak(std::string_view text, std::size_t from)
{
    // Also keeps memchr away from an empty view, whose data pointer may be null.
    if (from >= text.size())
        return std::string_view::npos;
    const char *begin = text.data();
    const std::size_t rest = text.size() - from;
    const void *lf = std::memchr(begin + from, '\n', rest);
    // CR is searched only up to the LF already found, so the earlier of the two wins: in "a\r\nb"
    // the LF is at 2 and the CR at 1, and 1 is returned.
    const std::size_t limit = lf ? std::size_t(static_cast<const char *>(lf) - begin) : text.size();
    const void *cr = std::memchr(begin + from, '\r', limit - from);
    if (cr)
        return std::size_t(static_cast<const char *>(cr) - begin);
    return lf ? limit : std::string_view::npos;
}

// Reads two bytes as one unit: 20 AC is 0x20AC in big-endian order, AC 20 in little-endian order.
// putUnit is its inverse.
char16_t unitAt(const unsigned char *p, bool bigEndian)
{
    return bigEndian ? char16_t((p[0] << 8) | p[1]) : char16_t((p[1] << 8) | p[0]);
}

void putUnit(char *d, char16_t unit, bool bigEndian)
{
    d[bigEndian ? 0 : 1] = char(unit >> 8);
    d[bigEndian ? 1 : 0] = char(unit & 0xFF);
}

} // namespace

// m_pending holds the start of at most one sequence, and its first byte is a lead that scanUtf8
// has already accepted, so its length can be looked up again here.
bool Utf8Validator::feed(std::string_view chunk)
{
    if (!m_valid)
        return false;
    const unsigned char *p = bytesOf(chunk);
    std::size_t n = chunk.size();
    if (m_pendingLength > 0) {
        // Complete the sequence the previous chunk cut off, then go on with the rest as usual.
        const std::size_t length = sequenceLength(m_pending[0]);
        while (m_pendingLength < length && n > 0) {
            m_pending[m_pendingLength++] = *p++;
            --n;
        }
        // Scanned even when still incomplete, so a wrong byte is rejected in the chunk that brings
        // it rather than when the sequence is full.
        const Scan pending = scanUtf8(m_pending, m_pendingLength);
        if (!pending.valid)
            return m_valid = false;
        if (pending.unfinished > 0)
            return true; // the chunk ran out before the sequence did
        m_pendingLength = 0;
    }
    const Scan scan = scanUtf8(p, n);
    if (!scan.valid)
        return m_valid = false;
    // These bytes are copied because the chunk belongs to the caller and may be gone by the next
    // call.
    if (scan.unfinished > 0)
        std::memcpy(m_pending, p + n - scan.unfinished, scan.unfinished);
    m_pendingLength = scan.unfinished;
    return true;
}

// Changes no state, so it does not make the validator ready for a second text.
bool Utf8Validator::finish()
{
    return m_valid && m_pendingLength == 0;
}

bool isValidUtf8(std::string_view bytes)
{
    const Scan scan = scanUtf8(bytesOf(bytes), bytes.size());
    return scan.valid && scan.unfinished == 0;
}

void LineBreakDetector::feed(std::string_view chunk)
{
    if (m_decided || chunk.empty())
        return;
    // Saved before m_lastByte is overwritten: a break at index 0 needs the last byte of the
    // previous chunk to tell whether a NUL came before it.
    const char before = m_lastByte;
    m_lastByte = chunk.back();
    if (m_pendingBreak != 0) {
        // The byte after the break the previous chunk ended with.
        const char pending = std::exchange(m_pendingBreak, '\0');
        // For "a\r" followed by "\nb", pending is CR and next is LF, which decides CrLf. If next
        // is NUL, the pending break is dropped and the search goes on in this chunk.
        const char next = chunk.front();
        if (next != '\0') {
            if (pending == '\n')
                return decide(LineBreakStyle::Lf);
            return decide(next == '\n' ? LineBreakStyle::CrLf : LineBreakStyle::Cr);
        }
    }
    for (std::size_t at = nextLineBreak(chunk, 0); at != std::string_view::npos;
         at = nextLineBreak(chunk, at + 1)) {
        // Half of a UTF-16 unit: NUL CR or CR NUL, NUL LF or LF NUL.
        if ((at > 0 ? chunk[at - 1] : before) == '\0')
            continue;
        // Neither a CR LF pair nor a following NUL can be ruled out yet, so the decision waits for
        // the next non-empty chunk.
        if (at + 1 == chunk.size()) {
            m_pendingBreak = chunk[at];
            return;
        }
        const char next = chunk[at + 1];
        if (next == '\0')
            continue;
        if (chunk[at] == '\n')
            return decide(LineBreakStyle::Lf);
        return decide(next == '\n' ? LineBreakStyle::CrLf : LineBreakStyle::Cr);
    }
}

void LineBreakDetector::decide(LineBreakStyle style)
{
    m_style = style;
    m_decided = true;
}

// A pending break takes precedence over m_style. That cannot override a decision, because feed
// clears m_pendingBreak before it decides and ignores all chunks afterwards.
LineBreakStyle LineBreakDetector::style() const
{
    // A break at the very end of the text has nothing after it: it counts.
    switch (m_pendingBreak) {
    case '\r':
        return LineBreakStyle::Cr;
    case '\n':
        return LineBreakStyle::Lf;
    default:
        return m_style;
    }
}

LineBreakStyle detectLineBreakStyle(std::string_view text)
{
    LineBreakDetector detector;
    detector.feed(text);
    return detector.style();
}

// substr clamps to the text's length, so input shorter than the mark simply compares unequal.
bool startsWithUtf8Bom(std::string_view bytes)
{
    return bytes.substr(0, 3) == utf8Bom;
}

std::optional<TextEncoding> utf16BomEncoding(std::string_view bytes)
{
    if (bytes.substr(0, 2) == std::string_view("\xFF\xFE", 2))
        return TextEncoding::Utf16Le;
    if (bytes.substr(0, 2) == std::string_view("\xFE\xFF", 2))
        return TextEncoding::Utf16Be;
    return std::nullopt;
}

std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const unsigned char *p = bytesOf(bytes);
    const std::size_t units = bytes.size() / 2;
    std::string out;
    // Only an estimate; a unit can need three bytes, in which case the string grows.
    out.reserve(units + units / 2);
    for (std::size_t i = 0; i < units; ++i) {
        std::uint32_t cp = unitAt(p + 2 * i, bigEndian);
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A low surrogate coming first, or a high one in the last unit, has no partner.
            if (cp >= 0xDC00 || i + 1 == units)
                return std::nullopt;
            const char16_t low = unitAt(p + 2 * (i + 1), bigEndian);
            if (low < 0xDC00 || low > 0xDFFF)
                return std::nullopt;
            // Each surrogate carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // U+1F600. The extra ++i steps over the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
            ++i;
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

std::optional<std::string> utf8ToUtf16(std::string_view utf8, bool bigEndian)
{
    // The loop below reads p[i + k] without bounds checks and relies on this test having ruled out
    // truncated sequences.
    if (!isValidUtf8(utf8))
        return std::nullopt;
    const unsigned char *p = bytesOf(utf8);
    const std::size_t n = utf8.size();
    std::string out(2 * n, '\0'); // never more units than bytes
    char *d = out.data();
    for (std::size_t i = 0; i < n;) {
        const unsigned char lead = p[i];
        const std::size_t length = lead < 0x80 ? 1 : sequenceLength(lead);
        // The mask keeps the payload bits of the lead: for length 3 it is 0x0F, so E2 82 AC starts
        // as 2 and ends as 0x20AC. ASCII is handled apart because the formula would strip one of
        // its bits.
        std::uint32_t cp = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t k = 1; k < length; ++k)
            cp = (cp << 6) | (p[i + k] & 0x3F);
        i += length;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            putUnit(d, char16_t(0xD800 + (cp >> 10)), bigEndian);
            putUnit(d + 2, char16_t(0xDC00 + (cp & 0x3FF)), bigEndian);
            d += 4;
        } else {
            putUnit(d, char16_t(cp), bigEndian);
            d += 2;
        }
    }
    // Cuts off the unused room: "é€" has 5 bytes, so 10 were set aside, but its two units fill 4.
    out.resize(std::size_t(d - out.data()));
    return out;
}

// `bytes` must not be a view into `out`, since resizing may move the buffer it points to.
void appendWindows1252AsUtf8(std::string_view bytes, std::string &out)
{
    const unsigned char *p = bytesOf(bytes);
    const std::size_t n = bytes.size();

    // Size the result exactly first, so a large file costs one allocation and no regrowth.
    std::size_t extra = 0;
    for (std::size_t i = 0; i < n;) {
        if (i + 8 <= n && (load64(p + i) & highBits) == 0) {
            i += 8;
            continue;
        }
        // Counts only the growth beyond one byte per character: 61 80 62 has n = 3 and extra = 2,
        // and fills 5 bytes. The second pass writes through d unchecked, so both passes must use
        // the same table.
        extra += windows1252ToUtf8[p[i]].length - 1;
        ++i;
    }

    const std::size_t start = out.size();
    out.resize(start + n + extra);
    char *d = out.data() + start;
    for (std::size_t i = 0; i < n;) {
        if (i + 8 <= n && (load64(p + i) & highBits) == 0) {
            std::memcpy(d, p + i, 8);
            d += 8;
            i += 8;
            continue;
        }
        const Utf8Unit &unit = windows1252ToUtf8[p[i]];
        for (unsigned k = 0; k < unit.length; ++k)
            *d++ = unit.bytes[k];
        ++i;
    }
}

std::optional<std::string> utf8ToWindows1252(std::string_view utf8)
{
    const unsigned char *p = bytesOf(utf8);
    const std::size_t n = utf8.size();
    std::string out(n, '\0'); // one byte per character: never longer than the UTF-8
    char *d = out.data();
    for (std::size_t i = 0; i < n;) {
        if (i + 8 <= n && (load64(p + i) & highBits) == 0) {
            std::memcpy(d, p + i, 8);
            d += 8;
            i += 8;
            continue;
        }
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            *d++ = char(lead);
            ++i;
            continue;
        }
        // Every character Windows-1252 holds is below U+2200, so two- and three-byte sequences
        // are all there is to decode; anything longer or malformed cannot be written.
        std::uint32_t cp;
        // C0 and C1 are left out because they could only begin overlong forms of ASCII.
        if (lead >= 0xC2 && lead <= 0xDF) {
            if (i + 1 >= n || !isContinuation(p[i + 1]))
                return std::nullopt;
            cp = (std::uint32_t(lead & 0x1F) << 6) | (p[i + 1] & 0x3F);
            i += 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            if (i + 2 >= n || !isContinuation(p[i + 1]) || !isContinuation(p[i + 2]))
                return std::nullopt;
            cp = (std::uint32_t(lead & 0x0F) << 12) | (std::uint32_t(p[i + 1] & 0x3F) << 6) |
                 (p[i + 2] & 0x3F);
            if (cp < 0x800)
                return std::nullopt; // an overlong form, not a character
            i += 3;
        } else {
            return std::nullopt;
        }
        // One character without a byte fails the whole conversion; encodeText then writes the text
        // as UTF-8.
        const int byte = windows1252ByteFor(cp);
        if (byte < 0)
            return std::nullopt;
        *d++ = char(byte);
    }
    out.resize(std::size_t(d - out.data()));
    return out;
}

DecodedText decodeText(std::string_view bytes)
{
    DecodedText decoded;
    // Testing UTF-8 first cannot claim a file with a UTF-16 mark, as the bytes FE and FF never
    // occur in UTF-8. Empty input is valid and becomes Utf8.
    if (isValidUtf8(bytes)) {
        const bool bom = startsWithUtf8Bom(bytes);
        decoded.encoding = bom ? TextEncoding::Utf8Bom : TextEncoding::Utf8;
        decoded.utf8.assign(bom ? bytes.substr(utf8Bom.size()) : bytes);
    } else {
        std::optional<std::string> utf16;
        const std::optional<TextEncoding> mark = utf16BomEncoding(bytes);
        if (mark)
            utf16 = utf16ToUtf8(bytes.substr(2), *mark == TextEncoding::Utf16Be);
        if (utf16) {
            decoded.encoding = *mark;
            decoded.utf8 = std::move(*utf16);
        } else {
            decoded.encoding = TextEncoding::Windows1252;
            // Receives all the bytes, including a UTF-16 mark whose text proved invalid, so that
            // the mark is written back as ordinary characters.
            appendWindows1252AsUtf8(bytes, decoded.utf8);
        }
    }
    // Runs on the decoded text, where UTF-16 breaks have become single CR and LF bytes without
    // NULs beside them.
    decoded.lineBreaks = detectLineBreakStyle(decoded.utf8);
    return decoded;
}

std::string encodeText(std::string_view utf8, TextEncoding encoding, TextEncoding *usedEncoding)
{
    TextEncoding used = encoding;
    std::string bytes;
    switch (encoding) {
    case TextEncoding::Utf8:
        bytes.assign(utf8);
        break;
    case TextEncoding::Utf8Bom:
        bytes.reserve(utf8Bom.size() + utf8.size());
        bytes.append(utf8Bom).append(utf8);
        break;
    case TextEncoding::Utf16Le:
    case TextEncoding::Utf16Be: {
        const bool bigEndian = encoding == TextEncoding::Utf16Be;
        // Fails only when the text is not valid UTF-8. The mark is added here because utf8ToUtf16
        // leaves it out.
        if (std::optional<std::string> converted = utf8ToUtf16(utf8, bigEndian)) {
            bytes.reserve(2 + converted->size());
            bytes.append(bigEndian ? "\xFE\xFF" : "\xFF\xFE", 2).append(*converted);
        } else {
            // Not text the editor makes; kept as it is rather than lost.
            used = TextEncoding::Utf8;
            bytes.assign(utf8);
        }
        break;
    }
    case TextEncoding::Windows1252:
        if (std::optional<std::string> converted = utf8ToWindows1252(utf8)) {
            bytes = std::move(*converted);
        } else {
            // Writing the text as it is keeps every character; a later read finds it valid UTF-8.
            used = TextEncoding::Utf8;
            bytes.assign(utf8);
        }
        break;
    }
    if (usedEncoding)
        *usedEncoding = used;
    return bytes;
}
