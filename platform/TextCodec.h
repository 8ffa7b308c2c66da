#pragma once

// The bridge between a file's bytes and the editor's buffer, which is always UTF-8.
//
// A file that is valid UTF-8 (with or without a byte-order mark) is read as UTF-8. One that starts
// with a UTF-16 byte-order mark (FF FE little-endian, FE FF big-endian) and is valid UTF-16 after
// it (an even length, every surrogate paired) is read as UTF-16. Anything else is read as
// Windows-1252, in which every byte stands for exactly one character. Every way back gives the
// very same bytes, so opening a file and saving it unedited never changes it. Line breaks are left
// exactly as they are: nothing in this unit converts them, and in UTF-16 they are counted in
// 16-bit units (CR LF is 0D 00 0A 00 or 00 0D 00 0A), which decoding turns into plain CR and LF.
//
// Everything works on raw bytes (std::string_view / std::string) and throws nothing, so the file
// reader, the benchmarks and the fuzzers all call the same code.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

enum class TextEncoding { Utf8, Utf8Bom, Windows1252, Utf16Le, Utf16Be };
enum class LineBreakStyle { CrLf, Lf, Cr };

// Streaming UTF-8 validator: rejects overlong forms, surrogates (U+D800..U+DFFF), code points
// above U+10FFFF, stray continuation bytes and truncated sequences. NUL bytes are valid text.
// A sequence may be split across feed() calls; the answer never depends on the chunking.
class Utf8Validator
{
public:
    // False as soon as the bytes fed so far cannot begin valid UTF-8; stays false from then on.
    bool feed(std::string_view chunk);
    // False if anything was invalid or the bytes end inside a sequence.
    bool finish();

private:
    unsigned char m_pending[4] = {}; // the start of a sequence cut off by the end of a chunk
    std::size_t m_pendingLength = 0;
    bool m_valid = true;
};

bool isValidUtf8(std::string_view bytes);

// The line-break style a document uses for the line breaks it gains: the style of the first line
// break in the text (CR LF, LF or a lone CR); CR LF when the text has none. A CR or LF with a NUL
// just before or after it does not count: that is a line break of UTF-16 text read byte by byte
// (a file that is not valid UTF-16, read as Windows-1252), and a single CR or LF byte typed into
// it would break it for every other program.
LineBreakStyle detectLineBreakStyle(std::string_view text);

// The same decision over a text that arrives in chunks; a break at the end of one chunk is
// decided by the first bytes of the next.
class LineBreakDetector
{
public:
    void feed(std::string_view chunk);
    // The style for the text fed so far (a CR still waiting for its next byte counts as lone).
    LineBreakStyle style() const;
    // True once further text can no longer change style().
    bool decided() const { return m_decided; }

private:
    void decide(LineBreakStyle style);

    LineBreakStyle m_style = LineBreakStyle::CrLf;
    bool m_decided = false;
    // A CR or LF at the end of the last chunk, decided by the next byte; 0 for none.
    char m_pendingBreak = 0;
    char m_lastByte = 'x'; // the last byte of the last chunk; anything but NUL at the start
};

bool startsWithUtf8Bom(std::string_view bytes);

// The UTF-16 encoding whose byte-order mark begins `bytes`, or std::nullopt.
std::optional<TextEncoding> utf16BomEncoding(std::string_view bytes);
// UTF-16 (without its byte-order mark) as UTF-8; std::nullopt for an odd number of bytes or a
// surrogate without its partner. NUL characters are text like any other.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian);
// UTF-8 as UTF-16, without a byte-order mark; std::nullopt when the text is not valid UTF-8.
std::optional<std::string> utf8ToUtf16(std::string_view utf8, bool bigEndian);

// Windows-1252 as the WHATWG encoding standard defines it: 0x80..0x9F map to the characters it
// lists, and the five bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) to U+0081, U+008D,
// U+008F, U+0090 and U+009D, so every byte maps to one character and back. Appends to `out`.
void appendWindows1252AsUtf8(std::string_view bytes, std::string &out);
// Back from UTF-8 to Windows-1252; std::nullopt when the text holds a character Windows-1252
// cannot hold, or is not valid UTF-8.
std::optional<std::string> utf8ToWindows1252(std::string_view utf8);

struct DecodedText
{
    std::string utf8; // the text without a byte-order mark
    TextEncoding encoding;
    LineBreakStyle lineBreaks;
};

// Valid UTF-8 gives Utf8, or Utf8Bom when it starts with a byte-order mark (which is then not
// part of the text); valid UTF-16 after its byte-order mark gives Utf16Le or Utf16Be (the mark is
// not part of the text either); anything else is read as Windows-1252.
DecodedText decodeText(std::string_view bytes);

// The bytes to write for a document read in `encoding`: Utf8 writes the text as it is, Utf8Bom
// puts the byte-order mark before it, Utf16Le and Utf16Be write their mark and the text in
// UTF-16, Windows1252 converts it back. A Windows-1252 document that
// gained characters Windows-1252 cannot hold is written as plain UTF-8 instead, so no character
// is ever lost. `usedEncoding`, when given, receives the encoding actually written.
std::string encodeText(std::string_view utf8, TextEncoding encoding,
                       TextEncoding *usedEncoding = nullptr);
