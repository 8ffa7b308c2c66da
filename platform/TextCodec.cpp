#include "platform/TextCodec.h"
#include "Utf8Sequence.h"

#include <uchardet/uchardet.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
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

void LineBreakCensus::feed(std::string_view chunk)
{
    // Once two kinds are seen nothing can change the answer; and most files have no CR at all,
    // which one memchr per chunk tells.
    if (chunk.empty() || mixed())
        return;
    const char *begin = chunk.data();
    const char *end = begin + chunk.size();
    const char *from = begin;
    if (m_pendingCr) {
        m_pendingCr = false;
        if (*begin == '\n') {
            ++m_crLf;
            ++from;
        } else {
            ++m_cr;
        }
    }
    std::size_t crLf = 0;
    bool anyCr = false;
    for (const char *p = from;
         (p = static_cast<const char *>(std::memchr(p, '\r', std::size_t(end - p)))); ++p) {
        anyCr = true;
        if (p + 1 == end)
            m_pendingCr = true;
        else if (p[1] == '\n')
            ++crLf;
        else
            ++m_cr;
    }
    if (!anyCr) {
        if (std::memchr(from, '\n', std::size_t(end - from)))
            ++m_lf; // at least one lone LF: how many does not matter
        return;
    }
    const std::size_t lf = std::size_t(std::count(from, end, '\n'));
    m_crLf += crLf;
    m_lf += lf - crLf;
}

bool LineBreakCensus::mixed() const
{
    const std::size_t cr = m_cr + (m_pendingCr ? 1 : 0);
    return (m_crLf > 0) + (m_lf > 0) + (cr > 0) > 1;
}

namespace {

struct CloseConverter
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};
using ConverterPointer = std::unique_ptr<UConverter, CloseConverter>;

// A converter that stops at the first byte sequence or character it cannot convert, where ICU's
// default would put a substitute in its place and lose what was there.
ConverterPointer openStrictConverter(const char *name)
{
    UErrorCode error = U_ZERO_ERROR;
    ConverterPointer converter(ucnv_open(name, &error));
    if (U_FAILURE(error))
        return {};
    ucnv_setToUCallBack(converter.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                        &error);
    ucnv_setFromUCallBack(converter.get(), UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr,
                          &error);
    return U_SUCCESS(error) ? std::move(converter) : ConverterPointer();
}

// A conversion from one encoding to another that takes its input in chunks: a character cut by
// the end of one chunk waits in the converter for the rest of it.
class StreamConversion
{
public:
    StreamConversion(const char *from, const char *to)
        : m_from(openStrictConverter(from)), m_to(openStrictConverter(to)),
          m_pivotSource(m_pivot.data()), m_pivotTarget(m_pivot.data())
    {
    }
    StreamConversion(const StreamConversion &) = delete;
    StreamConversion &operator=(const StreamConversion &) = delete;

    // Appends `input` converted to `out`; `last` for the final chunk (which may be empty). False
    // when something does not convert, or the input ends inside a character.
    bool convert(std::string_view input, bool last, std::string &out)
    {
        if (!m_from || !m_to)
            return false;
        static const char nothing = 0;
        // ICU takes no null pointer, not even for no input.
        const char *source = input.empty() ? &nothing : input.data();
        const char *sourceLimit = source + input.size();
        for (;;) {
            const std::size_t at = out.size();
            out.resize(at + std::max<std::size_t>(3 * std::size_t(sourceLimit - source), 64));
            char *target = out.data() + at;
            UErrorCode error = U_ZERO_ERROR;
            ucnv_convertEx(m_to.get(), m_from.get(), &target, out.data() + out.size(), &source,
                           sourceLimit, m_pivot.data(), &m_pivotSource, &m_pivotTarget,
                           m_pivot.data() + m_pivot.size(), m_reset, last, &error);
            m_reset = false;
            out.resize(std::size_t(target - out.data()));
            if (error == U_BUFFER_OVERFLOW_ERROR)
                continue;
            return U_SUCCESS(error);
        }
    }

private:
    ConverterPointer m_from;
    ConverterPointer m_to;
    std::array<UChar, 4096> m_pivot{};
    UChar *m_pivotSource = nullptr;
    UChar *m_pivotTarget = nullptr;
    bool m_reset = true;
};

// Names that live as long as the program, for encodings found at run time.
const char *keptName(std::string_view name)
{
    static std::mutex lock;
    static std::set<std::string, std::less<>> names;
    const std::lock_guard<std::mutex> hold(lock);
    auto found = names.find(name);
    if (found == names.end())
        found = names.emplace(name).first;
    return found->c_str();
}

// ICU's own name of the converter `name` stands for (aliases differ: "SHIFT_JIS", "Shift_JIS"),
// or empty when ICU has none.
std::string canonicalConverterName(const char *name)
{
    const ConverterPointer converter = openStrictConverter(name);
    if (!converter)
        return {};
    UErrorCode error = U_ZERO_ERROR;
    const char *canonical = ucnv_getName(converter.get(), &error);
    return U_SUCCESS(error) && canonical ? std::string(canonical) : std::string();
}

TextEncoding legacy(const char *name, const char *converter)
{
    return TextEncoding(name, converter, TextEncoding::Form::Icu);
}

// The part of a large file detection looks at: enough for uchardet to be sure, little enough
// that it costs nothing beside reading the file.
constexpr std::size_t DetectionSampleSize = 256 * 1024;
// The start of a file that a byte-order mark and UTF-16's pattern of zero
// bytes are looked for in.
constexpr std::size_t HeadSize = 64 * 1024;

struct ByteSink : TextSink
{
    std::string text;
    void restart() override { text.clear(); }
    void append(std::string_view utf8) override { text.append(utf8); }
};

struct BytesSource : TextSource
{
    explicit BytesSource(std::string_view bytes) : bytes(bytes) {}
    bool rewind() override
    {
        done = false;
        return true;
    }
    bool next(std::string_view &chunk) override
    {
        chunk = done ? std::string_view() : bytes;
        done = true;
        return true;
    }
    std::string_view bytes;
    bool done = false;
};

// What the text told about its line breaks while it went to the sink.
struct LineBreakWatch
{
    LineBreakDetector first;
    LineBreakCensus census;
    void feed(std::string_view text)
    {
        first.feed(text);
        census.feed(text);
    }
    void decide(TextDecision &decision) const
    {
        decision.lineBreaks = first.style();
        decision.mixedLineBreaks = census.mixed();
    }
};

enum class Pass { Taken, Refused, Failed };

// Reads the whole source as UTF-8 (with or without a mark when `encoding` is not given). When
// `start` holds the first chunk, just read from the source, reading goes on from there.
Pass readUtf8(TextSource &source, TextSink &sink, TextDecision &decision,
              const std::optional<TextEncoding> &encoding,
              std::optional<std::string_view> start = std::nullopt)
{
    if (!start && !source.rewind())
        return Pass::Failed;
    Utf8Validator validator;
    LineBreakWatch lineBreaks;
    bool first = true;
    decision.encoding = TextEncoding::Utf8;
    for (;;) {
        std::string_view chunk;
        if (start)
            chunk = *std::exchange(start, std::nullopt);
        else if (!source.next(chunk))
            return Pass::Failed;
        if (chunk.empty())
            break;
        if (!validator.feed(chunk))
            return Pass::Refused;
        if (first) {
            first = false;
            // A mark cut by the end of the first chunk is text; readText
            // hands the head of the file in whole.
            const bool mark = startsWithUtf8Bom(chunk);
            if (encoding ? *encoding == TextEncoding::Utf8Bom : mark)
                decision.encoding = TextEncoding::Utf8Bom;
            if (decision.encoding == TextEncoding::Utf8Bom) {
                if (!mark)
                    return Pass::Refused;
                chunk.remove_prefix(3);
            }
        }
        lineBreaks.feed(chunk);
        sink.append(chunk);
    }
    if (!validator.finish())
        return Pass::Refused;
    if (first && encoding && *encoding == TextEncoding::Utf8Bom)
        return Pass::Refused;
    lineBreaks.decide(decision);
    return Pass::Taken;
}

Pass readWindows1252(TextSource &source, TextSink &sink, TextDecision &decision)
{
    if (!source.rewind())
        return Pass::Failed;
    LineBreakWatch lineBreaks;
    std::string converted;
    for (;;) {
        std::string_view chunk;
        if (!source.next(chunk))
            return Pass::Failed;
        if (chunk.empty())
            break;
        // CR, LF and NUL are the same bytes in both.
        lineBreaks.feed(chunk);
        converted.clear();
        appendWindows1252AsUtf8(chunk, converted);
        sink.append(converted);
    }
    decision.encoding = TextEncoding::Windows1252;
    lineBreaks.decide(decision);
    return Pass::Taken;
}

// Whether UTF-8 text holds one of the C1 control characters U+0080..U+009F, which no text
// written by people holds: bytes that decode to them are in another encoding.
bool holdsC1Control(std::string_view utf8)
{
    for (std::size_t at = utf8.find('\xC2'); at != std::string_view::npos;
         at = utf8.find('\xC2', at + 1)) {
        if (at + 1 < utf8.size() && static_cast<unsigned char>(utf8[at + 1]) < 0xA0)
            return true;
    }
    return false;
}

// Reads the whole source in an encoding ICU converts, and takes it only when every byte decodes
// and the text encodes back to the very same bytes. A guessed encoding is refused, too, when
// the text would hold C1 control characters.
Pass readWithIcu(TextSource &source, TextSink &sink, TextDecision &decision,
                 const TextEncoding &encoding, bool guessed)
{
    if (!source.rewind())
        return Pass::Failed;
    StreamConversion decode(encoding.converterName(), "UTF-8");
    StreamConversion encode("UTF-8", encoding.converterName());
    LineBreakWatch lineBreaks;
    std::string_view mark = encoding.byteOrderMark();
    std::string text;
    std::string back;
    // Bytes of the file not yet matched by the text written back: the written bytes lag behind
    // by a character cut at the end of a chunk, or by what a stateful encoding holds back.
    std::string unmatched;
    const auto matches = [&](std::string_view chunk) {
        std::string_view written = back;
        const std::size_t kept = std::min(unmatched.size(), written.size());
        if (unmatched.compare(0, kept, written.substr(0, kept)) != 0)
            return false;
        written.remove_prefix(kept);
        if (kept < unmatched.size()) {
            unmatched.erase(0, kept);
            unmatched.append(chunk);
            return true;
        }
        if (written.size() > chunk.size() || chunk.compare(0, written.size(), written) != 0)
            return false;
        unmatched.assign(chunk.substr(written.size()));
        return true;
    };
    bool sized = false;
    for (;;) {
        std::string_view chunk;
        if (!source.next(chunk))
            return Pass::Failed;
        const bool last = chunk.empty();
        // The mark is not text; a file without it is not in this encoding.
        while (!mark.empty() && !chunk.empty()) {
            if (chunk.front() != mark.front())
                return Pass::Refused;
            chunk.remove_prefix(1);
            mark.remove_prefix(1);
        }
        if (last && !mark.empty())
            return Pass::Refused;
        text.clear();
        back.clear();
        if (!decode.convert(chunk, last, text) || !encode.convert(text, last, back))
            return Pass::Refused;
        if (!matches(chunk) || (guessed && holdsC1Control(text)))
            return Pass::Refused;
        // The text's size, as the first chunk tells it: a large text is then
        // not moved again and again as it grows.
        if (!sized && !chunk.empty()) {
            sized = true;
            if (const std::int64_t size = source.size(); size > 0)
                sink.expect(std::size_t(double(size) * double(text.size()) / double(chunk.size())));
        }
        lineBreaks.feed(text);
        sink.append(text);
        if (last)
            break;
    }
    if (!unmatched.empty())
        return Pass::Refused;
    decision.encoding = encoding;
    lineBreaks.decide(decision);
    return Pass::Taken;
}

Pass readAs(TextSource &source, TextSink &sink, TextDecision &decision,
            const TextEncoding &encoding)
{
    switch (encoding.form()) {
    case TextEncoding::Form::Utf8:
        return readUtf8(source, sink, decision, encoding);
    case TextEncoding::Form::Windows1252:
        return readWindows1252(source, sink, decision);
    case TextEncoding::Form::Icu:
        break;
    }
    return readWithIcu(source, sink, decision, encoding, false);
}

// The language part of a locale name: "ru" of "ru_RU.UTF-8", "zh_TW" kept whole for Chinese,
// where the region decides the script.
std::string localeLanguage(std::string locale)
{
    if (locale.empty()) {
        for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            const char *value = std::getenv(variable);
            if (value && *value) {
                locale = value;
                break;
            }
        }
    }
    const std::size_t end = locale.find_first_of(".@");
    locale = locale.substr(0, end);
    if (locale.rfind("zh", 0) == 0)
        return locale;
    return locale.substr(0, locale.find('_'));
}

// The legacy encodings files in the user's language are most likely in, most likely first.
std::vector<TextEncoding> localeEncodings(const std::string &language)
{
    struct Preference
    {
        const char *languages;
        std::vector<const char *> encodings;
    };
    static const std::vector<Preference> preferences = {
        {" ja ", {"Shift_JIS", "EUC-JP"}},
        {" zh_TW zh_HK zh_MO ", {"Big5"}},
        {" zh zh_CN zh_SG ", {"GB18030"}},
        {" ko ", {"EUC-KR"}},
        {" ru be bg mk sr ", {"Windows-1251", "KOI8-R"}},
        {" uk ", {"Windows-1251", "KOI8-U"}},
        {" pl cs sk hu sl hr ro bs ", {"Windows-1250", "ISO-8859-2"}},
        {" el ", {"Windows-1253", "ISO-8859-7"}},
        {" tr az ", {"Windows-1254", "ISO-8859-9"}},
        {" he ", {"Windows-1255", "ISO-8859-8"}},
        {" ar fa ur ", {"Windows-1256", "ISO-8859-6"}},
        {" lt lv et ", {"Windows-1257", "ISO-8859-13"}},
        {" th ", {"Windows-874"}},
        {" vi ", {"Windows-1258"}},
    };
    std::vector<TextEncoding> encodings;
    if (language.empty())
        return encodings;
    const std::string word = ' ' + language + ' ';
    for (const Preference &preference : preferences) {
        if (std::string_view(preference.languages).find(word) == std::string_view::npos)
            continue;
        for (const char *name : preference.encodings) {
            if (const std::optional<TextEncoding> encoding = TextEncoding::fromName(name))
                encodings.push_back(*encoding);
        }
    }
    return encodings;
}

// The script group an encoding is listed in; the East Asian multi-byte encodings count as one,
// as detection confuses them with each other.
std::string_view closeGroupOf(const TextEncoding &encoding)
{
    for (const TextEncodingGroup &group : knownTextEncodings()) {
        for (const TextEncoding &known : group.encodings) {
            if (known == encoding) {
                const std::string_view script = group.script;
                for (const char *eastAsian :
                     {"Japanese", "Chinese Simplified", "Chinese Traditional", "Korean"}) {
                    if (script == eastAsian)
                        return "East Asian";
                }
                return script;
            }
        }
    }
    return {};
}

// The encoding uchardet names, as the program knows it: its own entry for the same converter,
// or ICU's converter by that name.
std::optional<TextEncoding> encodingOfDetectedName(const char *detected)
{
    if (!detected || !*detected)
        return std::nullopt;
    // uchardet's name for Korean text (Windows' extension of EUC-KR), which ICU does not know;
    // most such files are EUC-KR itself.
    if (std::string_view(detected) == "UHC")
        detected = "EUC-KR";
    const std::string canonical = canonicalConverterName(detected);
    if (canonical.empty())
        return std::nullopt;
    struct Known
    {
        std::string canonical;
        TextEncoding encoding;
    };
    static const std::vector<Known> known = [] {
        std::vector<Known> list;
        for (const TextEncodingGroup &group : knownTextEncodings()) {
            for (const TextEncoding &encoding : group.encodings) {
                if (encoding.form() != TextEncoding::Form::Utf8)
                    list.push_back({canonicalConverterName(encoding.converterName()), encoding});
            }
        }
        // ISO-8859-1 is read as Windows-1252, as browsers do.
        list.push_back({canonicalConverterName("ISO-8859-1"), TextEncoding::Windows1252});
        return list;
    }();
    for (const Known &entry : known) {
        if (entry.canonical == canonical)
            return entry.encoding;
    }
    return TextEncoding::fromName(detected);
}

// Text in UTF-16 without a mark, mostly in a Latin script: in each 16-bit unit one byte, and
// always the same one, is zero. Such text in ASCII alone is valid UTF-8 too (with a NUL after
// or before every letter), so this is asked before UTF-8 is.
std::optional<TextEncoding> marklessUtf16(std::string_view start)
{
    const std::size_t units = start.size() / 2;
    if (units == 0)
        return std::nullopt;
    // A byte-order mark says which form it is; UTF-8's says it is none.
    if (startsWithUtf8Bom(start))
        return std::nullopt;
    for (const TextEncoding &marked :
         {TextEncoding::Utf16Le, TextEncoding::Utf16Be, TextEncoding::Utf32Be}) {
        if (start.substr(0, marked.byteOrderMark().size()) == marked.byteOrderMark())
            return std::nullopt;
    }
    std::size_t zeroFirst = 0;
    std::size_t zeroSecond = 0;
    for (std::size_t i = 0; i < units; ++i) {
        zeroFirst += start[2 * i] == '\0';
        zeroSecond += start[2 * i + 1] == '\0';
    }
    if (2 * zeroSecond > units && 8 * zeroFirst < zeroSecond)
        return TextEncoding::Utf16LeNoBom;
    if (2 * zeroFirst > units && 8 * zeroSecond < zeroFirst)
        return TextEncoding::Utf16BeNoBom;
    return std::nullopt;
}

// The encodings to try, in order, for bytes that are not UTF-8; Windows-1252 comes after them.
std::vector<TextEncoding> candidatesFor(std::string_view sample, const std::string &locale)
{
    std::vector<TextEncoding> candidates;
    const auto add = [&](const TextEncoding &encoding) {
        if (encoding.form() == TextEncoding::Form::Icu &&
            std::find(candidates.begin(), candidates.end(), encoding) == candidates.end())
            candidates.push_back(encoding);
    };
    const auto startsWith = [&](std::string_view mark) {
        return sample.substr(0, mark.size()) == mark;
    };
    for (const TextEncoding &marked : {TextEncoding::Utf32Le, TextEncoding::Utf32Be,
                                       TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
        if (startsWith(marked.byteOrderMark()))
            add(marked);
    }

    // A guess from a handful of letters is no better than Windows-1252: "a\xC3(" would be
    // taken for Baltic text.
    constexpr std::size_t FewestLetters = 4;
    std::size_t letters = 0;
    for (std::size_t i = 0; i < sample.size() && letters < FewestLetters; ++i)
        letters += static_cast<unsigned char>(sample[i]) >= 0x80;
    if (letters < FewestLetters)
        return candidates;

    std::optional<TextEncoding> detected;
    if (uchardet_t detector = uchardet_new()) {
        if (uchardet_handle_data(detector, sample.data(), sample.size()) == 0) {
            uchardet_data_end(detector);
            detected = encodingOfDetectedName(uchardet_get_charset(detector));
        }
        uchardet_delete(detector);
    }
    const std::vector<TextEncoding> preferred = localeEncodings(localeLanguage(locale));
    if (detected) {
        // Between encodings detection easily confuses, the user's own comes first.
        const std::string_view group = closeGroupOf(*detected);
        for (const TextEncoding &encoding : preferred) {
            if (!group.empty() && closeGroupOf(encoding) == group)
                add(encoding);
        }
        add(*detected);
    }
    return candidates;
}

} // namespace

const std::vector<TextEncodingGroup> &knownTextEncodings()
{
    static const std::vector<TextEncodingGroup> groups = {
        {"Unicode",
         {TextEncoding::Utf8, TextEncoding::Utf8Bom, TextEncoding::Utf16Le, TextEncoding::Utf16Be,
          TextEncoding::Utf16LeNoBom, TextEncoding::Utf16BeNoBom, TextEncoding::Utf32Le,
          TextEncoding::Utf32Be}},
        {"Western European", {TextEncoding::Windows1252, legacy("ISO-8859-15", "ISO-8859-15")}},
        {"Central European",
         {legacy("Windows-1250", "windows-1250"), legacy("ISO-8859-2", "ISO-8859-2")}},
        {"Cyrillic",
         {legacy("Windows-1251", "windows-1251"), legacy("KOI8-R", "KOI8-R"),
          legacy("KOI8-U", "KOI8-U"), legacy("ISO-8859-5", "ISO-8859-5"),
          legacy("IBM866", "IBM866")}},
        {"Greek", {legacy("Windows-1253", "windows-1253"), legacy("ISO-8859-7", "ISO-8859-7")}},
        {"Turkish", {legacy("Windows-1254", "windows-1254"), legacy("ISO-8859-9", "ISO-8859-9")}},
        {"Baltic", {legacy("Windows-1257", "windows-1257"), legacy("ISO-8859-13", "ISO-8859-13")}},
        {"Hebrew", {legacy("Windows-1255", "windows-1255"), legacy("ISO-8859-8", "ISO-8859-8")}},
        {"Arabic", {legacy("Windows-1256", "windows-1256"), legacy("ISO-8859-6", "ISO-8859-6")}},
        {"Thai", {legacy("Windows-874", "windows-874")}},
        {"Vietnamese", {legacy("Windows-1258", "windows-1258")}},
        {"Japanese",
         {legacy("Shift_JIS", "Shift_JIS"), legacy("EUC-JP", "EUC-JP"),
          legacy("ISO-2022-JP", "ISO-2022-JP")}},
        {"Chinese Simplified", {legacy("GB18030", "GB18030"), legacy("GBK", "GBK")}},
        {"Chinese Traditional", {legacy("Big5", "Big5"), legacy("Big5-HKSCS", "Big5-HKSCS")}},
        {"Korean", {legacy("EUC-KR", "EUC-KR")}},
    };
    return groups;
}

std::optional<TextEncoding> TextEncoding::fromName(std::string_view name)
{
    for (const TextEncodingGroup &group : knownTextEncodings()) {
        for (const TextEncoding &encoding : group.encodings) {
            if (encoding.name() == name)
                return encoding;
        }
    }
    const std::string wanted(name);
    if (wanted.empty() || canonicalConverterName(wanted.c_str()).empty())
        return std::nullopt;
    const char *kept = keptName(wanted);
    return TextEncoding(kept, kept, Form::Icu);
}

ReadResult readText(TextSource &source, TextSink &sink, TextDecision &decision,
                    const ReadOptions &options)
{
    const auto result = [](Pass pass) {
        switch (pass) {
        case Pass::Taken:
            return ReadResult::Read;
        case Pass::Refused:
            return ReadResult::NotInEncoding;
        case Pass::Failed:
            break;
        }
        return ReadResult::Failed;
    };
    if (options.encoding) {
        const Pass pass = readAs(source, sink, decision, *options.encoding);
        if (pass != Pass::Taken)
            sink.restart();
        return result(pass);
    }

    // What the start of the file decides (a byte-order mark, UTF-16's zero
    // bytes) is decided on the same bytes however the source cuts the file
    // into chunks: the first chunks are gathered until there are HeadSize
    // bytes or the file ends. Valid UTF-8 almost never has a NUL, so this
    // look at the start costs nothing.
    if (!source.rewind())
        return ReadResult::Failed;
    std::string head;
    for (std::string_view chunk;;) {
        if (!source.next(chunk))
            return ReadResult::Failed;
        head.append(chunk);
        if (chunk.empty() || head.size() >= HeadSize)
            break;
    }
    const std::string_view first = head;
    const std::optional<TextEncoding> utf16 = marklessUtf16(first.substr(0, HeadSize));
    Pass pass;
    std::optional<std::string_view> start = first;
    if (utf16) {
        pass = readWithIcu(source, sink, decision, *utf16, true);
        if (pass != Pass::Refused)
            return result(pass);
        sink.restart();
        start.reset();
    }

    pass = readUtf8(source, sink, decision, std::nullopt, start);
    if (pass != Pass::Refused)
        return result(pass);
    sink.restart();

    // The start of the file decides what to try.
    if (!source.rewind())
        return ReadResult::Failed;
    std::string sample;
    while (sample.size() < DetectionSampleSize) {
        std::string_view chunk;
        if (!source.next(chunk))
            return ReadResult::Failed;
        if (chunk.empty())
            break;
        sample.append(chunk.substr(0, DetectionSampleSize - sample.size()));
    }
    const std::vector<TextEncoding> candidates = candidatesFor(sample, options.locale);
    std::string().swap(sample);
    for (const TextEncoding &candidate : candidates) {
        if (candidate == utf16)
            continue; // refused above
        // A byte-order mark is no guess.
        pass = readWithIcu(source, sink, decision, candidate, candidate.byteOrderMark().empty());
        if (pass != Pass::Refused)
            return result(pass);
        sink.restart();
    }
    return result(readWindows1252(source, sink, decision));
}

DecodedText decodeText(std::string_view bytes, const ReadOptions &options)
{
    BytesSource source(bytes);
    ByteSink sink;
    TextDecision decision;
    readText(source, sink, decision, options);
    return {std::move(sink.text), decision.encoding, decision.lineBreaks, decision.mixedLineBreaks};
}

std::optional<DecodedText> decodeTextAs(std::string_view bytes, const TextEncoding &encoding)
{
    BytesSource source(bytes);
    ByteSink sink;
    TextDecision decision;
    ReadOptions options;
    options.encoding = encoding;
    if (readText(source, sink, decision, options) != ReadResult::Read)
        return std::nullopt;
    return DecodedText{std::move(sink.text), decision.encoding, decision.lineBreaks,
                       decision.mixedLineBreaks};
}

std::optional<std::string> encodeText(std::string_view utf8, const TextEncoding &encoding)
{
    std::string bytes(encoding.byteOrderMark());
    switch (encoding.form()) {
    case TextEncoding::Form::Utf8:
        if (!isValidUtf8(utf8))
            return std::nullopt;
        bytes.append(utf8);
        return bytes;
    case TextEncoding::Form::Windows1252:
        return utf8ToWindows1252(utf8);
    case TextEncoding::Form::Icu:
        break;
    }
    bytes.reserve(bytes.size() + utf8.size() + utf8.size() / 2);
    StreamConversion conversion("UTF-8", encoding.converterName());
    if (!conversion.convert(utf8, true, bytes))
        return std::nullopt;
    return bytes;
}

bool canEncode(std::string_view utf8, const TextEncoding &encoding)
{
    if (encoding.isUnicode() && isValidUtf8(utf8))
        return true;
    return encodeText(utf8, encoding).has_value();
}
