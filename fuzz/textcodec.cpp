// The one reader and writer of text files, as the editor runs it. Any bytes at all are a file
// someone may open, so: reading them and writing the text back in the encoding the reader chose
// gives the very same bytes, read whole or in chunks of any size; the text is always valid UTF-8;
// the streaming validator and line-break detector answer as the one-piece ones do however the
// bytes are cut; Windows-1252 goes there and back for every byte, and so does valid UTF-16.

#include "FuzzSupport.h"

#include "platform/TextCodec.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// UTF-8 as RFC 3629 defines it, decoded the plain way: the code point is built first and then
// checked against the range its length may hold.
bool referenceIsValidUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned char lead = p[i];
        std::size_t length;
        std::uint32_t cp;
        std::uint32_t minimum;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            cp = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            cp = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            cp = lead & 0x07;
            minimum = 0x10000;
        } else {
            return false;
        }
        if (n - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The style of the first line break: what the editor takes for the line breaks a document gains.
// A CR or LF next to a NUL is half of a UTF-16 unit, not a break.
LineBreakStyle referenceLineBreakStyle(std::string_view text)
{
    const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : 'x'; };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r')
            continue;
        if (at(i + 1) == '\0' || (i > 0 && text[i - 1] == '\0'))
            continue;
        if (text[i] == '\n')
            return LineBreakStyle::Lf;
        return at(i + 1) == '\n' ? LineBreakStyle::CrLf : LineBreakStyle::Cr;
    }
    return LineBreakStyle::CrLf;
}

// The input cut into chunks whose lengths the input itself chooses (0 to 6 bytes, then the rest),
// so chunk borders land inside multi-byte sequences and between CR and LF.
std::vector<std::string_view> chunksOf(std::string_view bytes)
{
    std::vector<std::string_view> chunks;
    std::size_t at = 0;
    std::size_t k = 0;
    while (at < bytes.size()) {
        const std::size_t length =
            k < 64 ? std::size_t(static_cast<unsigned char>(bytes[k % bytes.size()]) % 7)
                   : bytes.size() - at;
        const std::size_t take = std::min(length, bytes.size() - at);
        chunks.push_back(bytes.substr(at, take));
        at += take;
        ++k;
    }
    return chunks;
}

bool startsWithBom(std::string_view bytes)
{
    return bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF";
}

// The file as the editor reads it: in the chunks chunksOf() cuts.
class ChunkedSource : public TextSource
{
public:
    explicit ChunkedSource(std::vector<std::string_view> chunks) : m_chunks(std::move(chunks)) {}
    bool rewind() override
    {
        m_next = 0;
        return true;
    }
    bool next(std::string_view &chunk) override
    {
        // Empty chunks in the middle would read as the end of the file.
        while (m_next < m_chunks.size() && m_chunks[m_next].empty())
            ++m_next;
        chunk = m_next < m_chunks.size() ? m_chunks[m_next++] : std::string_view();
        return true;
    }

private:
    std::vector<std::string_view> m_chunks;
    std::size_t m_next = 0;
};

class StringSink : public TextSink
{
public:
    std::string text;
    void restart() override { text.clear(); }
    void append(std::string_view utf8) override { text.append(utf8); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    const bool valid = isValidUtf8(bytes);
    VN_FUZZ_CHECK(valid == referenceIsValidUtf8(bytes));
    VN_FUZZ_CHECK(startsWithUtf8Bom(bytes) == startsWithBom(bytes));

    const std::vector<std::string_view> chunks = chunksOf(bytes);
    Utf8Validator validator;
    LineBreakDetector detector;
    bool stillValid = true;
    for (const std::string_view chunk : chunks) {
        stillValid = validator.feed(chunk) && stillValid;
        detector.feed(chunk);
    }
    VN_FUZZ_CHECK(validator.finish() == valid);
    // feed() may only say "invalid" when the bytes really are.
    VN_FUZZ_CHECK(stillValid || !valid);
    VN_FUZZ_CHECK(detector.style() == referenceLineBreakStyle(bytes));
    VN_FUZZ_CHECK(detectLineBreakStyle(bytes) == referenceLineBreakStyle(bytes));

    // Open, then save unedited: the same bytes, in the encoding the file was read in.
    const DecodedText decoded = decodeText(bytes);
    if (valid && !decoded.encoding.name().starts_with("UTF-16")) {
        VN_FUZZ_CHECK(decoded.encoding ==
                      (startsWithBom(bytes) ? TextEncoding::Utf8Bom : TextEncoding::Utf8));
    }
    VN_FUZZ_CHECK(isValidUtf8(decoded.utf8));
    VN_FUZZ_CHECK(decoded.lineBreaks == referenceLineBreakStyle(decoded.utf8));
    const std::optional<std::string> saved = encodeText(decoded.utf8, decoded.encoding);
    VN_FUZZ_CHECK(saved.has_value() && *saved == bytes);
    // Read in chunks, as from a file: the same decision and the same text.
    ChunkedSource source(chunks);
    StringSink sink;
    TextDecision decision;
    VN_FUZZ_CHECK(readText(source, sink, decision) == ReadResult::Read);
    VN_FUZZ_CHECK(decision.encoding == decoded.encoding && sink.text == decoded.utf8);
    VN_FUZZ_CHECK(decision.lineBreaks == decoded.lineBreaks);
    // Asked for the encoding it was read in, the reader takes it again.
    const std::optional<DecodedText> again = decodeTextAs(bytes, decoded.encoding);
    VN_FUZZ_CHECK(again.has_value() && again->utf8 == decoded.utf8);

    // Windows-1252 maps every byte to one character and back, whatever the bytes.
    std::string asUtf8;
    appendWindows1252AsUtf8(bytes, asUtf8);
    VN_FUZZ_CHECK(isValidUtf8(asUtf8));
    const std::optional<std::string> back = utf8ToWindows1252(asUtf8);
    VN_FUZZ_CHECK(back.has_value() && *back == bytes);

    // The same bytes taken as the editor's UTF-8 text: when Windows-1252 can hold it, the
    // conversion must be exact; when it cannot, saving must fall back to UTF-8 and lose nothing.
    const std::optional<std::string> narrowed = utf8ToWindows1252(bytes);
    if (narrowed) {
        VN_FUZZ_CHECK(valid);
        std::string widened;
        appendWindows1252AsUtf8(*narrowed, widened);
        VN_FUZZ_CHECK(widened == bytes);
    }
    if (valid) {
        const std::optional<std::string> written = encodeText(bytes, TextEncoding::Windows1252);
        VN_FUZZ_CHECK(written == narrowed);
        const std::optional<std::string> withBom = encodeText(bytes, TextEncoding::Utf8Bom);
        VN_FUZZ_CHECK(withBom.has_value());
        // A document saved with a byte-order mark reads back as the same text.
        const DecodedText reread = decodeText(*withBom);
        VN_FUZZ_CHECK(reread.encoding == TextEncoding::Utf8Bom && reread.utf8 == bytes);
        // Any text saved in a Unicode form with its mark reads back as the same text.
        for (const TextEncoding &wide : {TextEncoding::Utf16Le, TextEncoding::Utf16Be,
                                         TextEncoding::Utf32Le, TextEncoding::Utf32Be}) {
            // FF FE 00 00 begins UTF-32 LE, which is asked first: a UTF-16 LE text that
            // starts with U+0000 reads as UTF-32 LE when it can.
            if (wide == TextEncoding::Utf16Le && !bytes.empty() && bytes.front() == '\0')
                continue;
            const std::optional<std::string> asWide = encodeText(bytes, wide);
            VN_FUZZ_CHECK(asWide.has_value());
            const DecodedText back16 = decodeText(*asWide);
            VN_FUZZ_CHECK(back16.encoding == wide && back16.utf8 == bytes);
        }
    }
    return 0;
}
