#pragma once

// The one reader and the one writer of text files: a file's bytes in, the decision how they are
// encoded (encoding, byte-order mark, line-break style) and the text as UTF-8 out, which is what
// the editor's buffer holds; the text and that decision in, the file's bytes out. The editor, the
// tests and the fuzzer all run this code, and nothing in it knows of a widget.
//
// How a file is read:
// - valid UTF-8, with or without a byte-order mark, is UTF-8. This is checked while the bytes
//   stream through to the editor, so a large UTF-8 file is never held twice;
// - a byte-order mark decides UTF-32 LE/BE and UTF-16 LE/BE (UTF-32 LE's mark, FF FE 00 00, is
//   tried before UTF-16 LE's FF FE, which begins it);
// - UTF-16 without a mark is recognised from its pattern of zero bytes in the first chunk (asked
//   before UTF-8 is, as such text in ASCII letters is valid UTF-8 too, a NUL beside each letter);
// - anything else is detected (uchardet over the first part of the file, the user's locale
//   breaking ties between encodings that are easily confused);
// - Windows-1252 in the WHATWG form otherwise (ISO-8859-1 is read as Windows-1252 too), in which
//   every byte is one character and back.
// An encoding other than UTF-8 and Windows-1252 is taken only when the whole file decodes in it
// without error and encodes back to the very same bytes, so opening a file and saving it
// unedited never changes it. Line breaks are left exactly as they are: nothing in this unit
// converts them.
//
// Conversions other than UTF-8 and Windows-1252 are ICU's, chunk by chunk (a character cut by the
// end of a chunk is carried into the next). Nothing here throws.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// An encoding a file is read and saved in: the name the program shows for it ("UTF-8",
// "UTF-8 BOM", "Shift_JIS", "Windows-1251", ...) and the ICU converter that does its work. The
// set is open: a detected encoding the program has no name of its own for is shown by its
// standard name. Two encodings are the same when their shown names are.
class TextEncoding
{
public:
    // Who converts the text: UTF-8 needs no conversion, Windows-1252 is the program's own (see
    // appendWindows1252AsUtf8), ICU's converters do everything else.
    enum class Form { Utf8, Windows1252, Icu };

    constexpr TextEncoding() = default;
    constexpr TextEncoding(const char *name, const char *converter, Form form,
                           std::string_view byteOrderMark = {}, bool unicode = false)
        : m_name(name), m_converter(converter), m_form(form), m_mark(byteOrderMark),
          m_unicode(unicode)
    {
    }

    static const TextEncoding Utf8;
    static const TextEncoding Utf8Bom;
    static const TextEncoding Utf16Le;
    static const TextEncoding Utf16Be;
    static const TextEncoding Utf16LeNoBom;
    static const TextEncoding Utf16BeNoBom;
    static const TextEncoding Utf32Le;
    static const TextEncoding Utf32Be;
    static const TextEncoding Windows1252;

    // The encoding shown as `name`: one of the program's own (knownTextEncodings()), or any
    // converter ICU knows by that name. std::nullopt for a name that is neither.
    static std::optional<TextEncoding> fromName(std::string_view name);

    constexpr std::string_view name() const { return m_name; }
    const char *converterName() const { return m_converter; }
    Form form() const { return m_form; }
    // The bytes that begin a file in this encoding; empty for none.
    std::string_view byteOrderMark() const { return m_mark; }
    // A Unicode form holds every character there is.
    bool isUnicode() const { return m_unicode; }

    friend constexpr bool operator==(const TextEncoding &a, const TextEncoding &b)
    {
        return a.name() == b.name();
    }

private:
    const char *m_name = "UTF-8";
    const char *m_converter = "UTF-8";
    Form m_form = Form::Utf8;
    std::string_view m_mark;
    bool m_unicode = true;
};

inline constexpr TextEncoding TextEncoding::Utf8{"UTF-8", "UTF-8", Form::Utf8, {}, true};
inline constexpr TextEncoding TextEncoding::Utf8Bom{"UTF-8 BOM", "UTF-8", Form::Utf8,
                                                    "\xEF\xBB\xBF", true};
inline constexpr TextEncoding TextEncoding::Utf16Le{"UTF-16 LE", "UTF-16LE", Form::Icu,
                                                    std::string_view("\xFF\xFE", 2), true};
inline constexpr TextEncoding TextEncoding::Utf16Be{"UTF-16 BE", "UTF-16BE", Form::Icu,
                                                    std::string_view("\xFE\xFF", 2), true};
inline constexpr TextEncoding TextEncoding::Utf16LeNoBom{
    "UTF-16 LE no BOM", "UTF-16LE", Form::Icu, {}, true};
inline constexpr TextEncoding TextEncoding::Utf16BeNoBom{
    "UTF-16 BE no BOM", "UTF-16BE", Form::Icu, {}, true};
inline constexpr TextEncoding TextEncoding::Utf32Le{"UTF-32 LE", "UTF-32LE", Form::Icu,
                                                    std::string_view("\xFF\xFE\0\0", 4), true};
inline constexpr TextEncoding TextEncoding::Utf32Be{"UTF-32 BE", "UTF-32BE", Form::Icu,
                                                    std::string_view("\0\0\xFE\xFF", 4), true};
inline constexpr TextEncoding TextEncoding::Windows1252{"Windows-1252", "windows-1252",
                                                        Form::Windows1252};

// The encodings the program offers, grouped by the script they are for, in the order menus list
// them ("Unicode", "Western European", "Central European", "Cyrillic", ...).
struct TextEncodingGroup
{
    const char *script;
    std::vector<TextEncoding> encodings;
};
const std::vector<TextEncodingGroup> &knownTextEncodings();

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

// How often each kind of line break occurs in a text that arrives in chunks (a CR at the end of
// one chunk is a CR LF when the next begins with LF).
class LineBreakCensus
{
public:
    void feed(std::string_view chunk);
    // True when the text holds more than one kind: CR LF and a lone LF, say.
    bool mixed() const;

private:
    std::size_t m_crLf = 0;
    std::size_t m_cr = 0;
    std::size_t m_lf = 0;
    bool m_pendingCr = false;
};

bool startsWithUtf8Bom(std::string_view bytes);

// UTF-16 (without its byte-order mark) as UTF-8; std::nullopt for an odd number of bytes or a
// surrogate without its partner. NUL characters are text like any other.
std::optional<std::string> utf16ToUtf8(std::string_view bytes, bool bigEndian);
// UTF-8 as UTF-16, without a byte-order mark; std::nullopt when the text is not valid UTF-8.
std::optional<std::string> utf8ToUtf16(std::string_view utf8, bool bigEndian);

// Windows-1252 as the WHATWG encoding standard defines it: 0x80..0x9F map to the characters it
// lists, and the five bytes it leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) to U+0081, U+008D,
// U+008F, U+0090 and U+009D, so every byte maps to one character and back. ICU's windows-1252
// has no character for those five bytes, which is why this one form is the program's own.
// Appends to `out`.
void appendWindows1252AsUtf8(std::string_view bytes, std::string &out);
// Back from UTF-8 to Windows-1252; std::nullopt when the text holds a character Windows-1252
// cannot hold, or is not valid UTF-8.
std::optional<std::string> utf8ToWindows1252(std::string_view utf8);

// What reading decided about a file, and what writing needs to give the same bytes back.
struct TextDecision
{
    TextEncoding encoding;
    // The style of the first line break: what the document uses for the line breaks it gains.
    LineBreakStyle lineBreaks = LineBreakStyle::CrLf;
    // More than one kind of line break in the text.
    bool mixedLineBreaks = false;
};

// The bytes of a file as the reader takes them: from the start, in chunks, as often as it needs.
class TextSource
{
public:
    virtual ~TextSource() = default;
    // Back to the first byte; false when that fails.
    virtual bool rewind() = 0;
    // The next chunk into `chunk` (empty at the end); false when reading fails. The chunk stays
    // valid until the next call.
    virtual bool next(std::string_view &chunk) = 0;
    // The number of bytes, or -1 when not known.
    virtual std::int64_t size() const { return -1; }
};

// Where the reader puts the text, as UTF-8 without a byte-order mark.
class TextSink
{
public:
    virtual ~TextSink() = default;
    // Forget what was appended: the file is being read again in another encoding.
    virtual void restart() = 0;
    virtual void append(std::string_view utf8) = 0;
    // Nothing appended since the last restart yet: the text will be about `bytes` long.
    virtual void expect(std::size_t bytes) { (void)bytes; }
};

enum class ReadResult {
    Read,
    // The source could not be read.
    Failed,
    // The encoding asked for does not fit the bytes: they do not decode in it, or would not be
    // the same bytes when written back. Nothing was taken.
    NotInEncoding,
};

struct ReadOptions
{
    // Read in this encoding instead of finding one.
    std::optional<TextEncoding> encoding;
    // The user's locale ("ru_RU.UTF-8", "ja"), which breaks ties between encodings detection
    // easily confuses; empty: LC_ALL, LC_CTYPE or LANG.
    std::string locale;
};

// Reads the text of `source` into `sink` and says how it was encoded (see the top of this file).
ReadResult readText(TextSource &source, TextSink &sink, TextDecision &decision,
                    const ReadOptions &options = {});

// The same over bytes in memory.
struct DecodedText
{
    std::string utf8; // the text without a byte-order mark
    TextEncoding encoding;
    LineBreakStyle lineBreaks = LineBreakStyle::CrLf;
    bool mixedLineBreaks = false;
};
DecodedText decodeText(std::string_view bytes, const ReadOptions &options = {});
// The bytes in `encoding`, or std::nullopt when they are not text in it (see NotInEncoding).
std::optional<DecodedText> decodeTextAs(std::string_view bytes, const TextEncoding &encoding);

// The bytes to write for the text in `encoding`, its byte-order mark first; std::nullopt when
// the text holds a character the encoding cannot hold. Nothing is ever dropped, replaced or
// written in another encoding instead: that is the caller's choice to make.
std::optional<std::string> encodeText(std::string_view utf8, const TextEncoding &encoding);
// Whether `encoding` can hold every character of the text.
bool canEncode(std::string_view utf8, const TextEncoding &encoding);
