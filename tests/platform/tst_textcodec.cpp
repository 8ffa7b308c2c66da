/*
 * Checks that text bytes are recognised, decoded and written back without loss, and that the
 * answer does not depend on how the input is cut into chunks. Tables of hand-picked bytes pin down
 * single rules, and random input with fixed seeds is compared with a separate UTF-8 check or with
 * the original bytes. Most round trips take the same path: file bytes go through decodeText(), the
 * resulting UTF-8 and encoding go to encodeText(), and the output must equal the file. Small
 * adapters near the end feed the same bytes to readText() piece by piece, so that streaming and
 * whole-file decoding can be compared.
 */
#include "platform/TextCodec.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRandomGenerator>

#include <algorithm>

// Lets the type travel in a test data column, from addColumn<TextEncoding>() to QFETCH.
Q_DECLARE_METATYPE(TextEncoding)
Q_DECLARE_METATYPE(LineBreakStyle)

// Readable names in failure messages; found by argument-dependent lookup.
char *toString(const TextEncoding &encoding)
{
    // Qt Test frees the returned string with delete[], so it has to be a qstrdup() copy. A pointer
    // into the temporary std::string would dangle as soon as the statement ends.
    return qstrdup(std::string(encoding.name()).c_str());
}

char *toString(LineBreakStyle style)
{
    // There is no default label, so a compiler can warn when a new enumerator is not handled here.
    // A value outside the enumerators falls through to the "?" below.
    switch (style) {
    case LineBreakStyle::CrLf:
        return qstrdup("CrLf");
    case LineBreakStyle::Lf:
        return qstrdup("Lf");
    case LineBreakStyle::Cr:
        return qstrdup("Cr");
    }
    return qstrdup("?");
}

namespace {

// Byte literals that may hold NUL bytes.
template <std::size_t N> QByteArray bytes(const char (&literal)[N])
{
    // N counts the terminating NUL that the compiler adds, so it is taken off: "\0a\0\0" has N = 5
    // and gives 4 bytes. Passing the pointer alone would stop at the first NUL and give an empty
    // array.
    return QByteArray(literal, qsizetype(N - 1));
}

// Borrows the bytes without copying, so the QByteArray must stay alive and unchanged for as long
// as the view is used. The size is passed along because the data may hold NULs.
std::string_view view(const QByteArray &data)
{
    return {data.constData(), std::size_t(data.size())};
}

QByteArray toBytes(const std::string &data)
{
    return QByteArray(data.data(), qsizetype(data.size()));
}

const QByteArray kBom = bytes("\xEF\xBB\xBF");

// A second, deliberately different UTF-8 check: decode each code point the textbook way, then
// reject it for being overlong, a surrogate or beyond U+10FFFF.
bool referenceIsValidUtf8(const QByteArray &data)
{
    // Index of the lead byte of the next character; it moves on only past complete, accepted
    // characters.
    qsizetype i = 0;
    while (i < data.size()) {
        const uchar lead = uchar(data[i]);
        qsizetype length;
        char32_t cp;
        // The smallest code point that needs this many bytes. A smaller decoded value means an
        // overlong form: E0 9F BF decodes to 0x7FF, below the 0x800 that three bytes start at.
        char32_t minimum;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, cp = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, cp = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            // F5 to F7 pass this mask as well and are caught by the upper limit further down: F5
            // 80 80 80 decodes to 0x140000, beyond 0x10FFFF.
            length = 4, cp = lead & 0x07, minimum = 0x10000;
        } else {
            // Continuation bytes 80 to BF in lead position and the bytes F8 to FF end up here.
            return false;
        }
        // Has to come before the loop below, which reads data[i + 1] up to data[i + length - 1]
        // without checking the size again.
        if (i + length > data.size())
            return false;
        for (qsizetype k = 1; k < length; ++k) {
            const uchar next = uchar(data[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (next & 0x3F);
        }
        // The range is judged after decoding, not by limits on the second byte. ED A0 80, for
        // instance, gives 0xD000 + 0x800 = 0xD800, the first surrogate.
        if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// Goes through QString, so a code point above U+FFFF is a surrogate pair for a moment and toUtf8()
// joins it into four bytes. The caller must not pass a surrogate, which has no UTF-8 form.
QByteArray encodeCodePoint(char32_t cp)
{
    return QString::fromUcs4(&cp, 1).toUtf8();
}

// A random character of every UTF-8 length, never a surrogate.
QByteArray randomCharacter(QRandomGenerator &random)
{
    // The length is drawn first, so that all four are equally likely. Drawing evenly from all code
    // points would give four-byte characters more than nine times in ten.
    switch (random.bounded(4)) {
    case 0:
        return QByteArray(1, char(random.bounded(0x80)));
    case 1:
        return encodeCodePoint(0x80 + random.bounded(0x800 - 0x80));
    case 2: {
        // The range is shortened by the 0x800 surrogates and the gap is put back afterwards. The
        // largest draw is 0x800 + 0xEFFF = 0xF7FF, which becomes 0xFFFF; 0xD7FF stays as it is and
        // 0xD800 becomes 0xE000.
        char32_t cp = 0x800 + random.bounded(0x10000 - 0x800 - 0x800);
        if (cp >= 0xD800)
            cp += 0x800; // step over the surrogates
        return encodeCodePoint(cp);
    }
    default:
        return encodeCodePoint(0x10000 + random.bounded(0x110000 - 0x10000));
    }
}

// Long, valid UTF-8: ASCII runs of all lengths (so the word-wise fast path meets every alignment)
// between characters of every length.
QByteArray randomUtf8Text(QRandomGenerator &random, qsizetype size)
{
    // The result can be longer than `size`, since the last round is never cut: it adds up to 39
    // ASCII bytes and a character of up to four. Trimming to the exact size could split a
    // character and make the text invalid. A size of 0 gives an empty text.
    QByteArray text;
    while (text.size() < size) {
        text.append(QByteArray(random.bounded(40), char('a' + random.bounded(26))));
        text.append(randomCharacter(random));
    }
    return text;
}

// Keeps the answers of feed() and finish() apart, because they may rightly differ: a text that
// stops in the middle of a character is accepted by each feed() and refused by finish().
struct ChunkedVerdict
{
    bool finished;               // what finish() said
    bool everyFeedAccepted;      // no feed() said false
    bool acceptedAfterRejecting; // a feed() said true after an earlier one said false
};

// Feeds `data` in chunks of the given sizes; the last chunk takes whatever is left.
ChunkedVerdict validateInChunks(const QByteArray &data, const QList<qsizetype> &sizes)
{
    Utf8Validator validator;
    // The values follow the order of the fields: not finished, no feed() refused so far, none
    // accepted after a refusal.
    ChunkedVerdict verdict{false, true, false};
    qsizetype at = 0;
    // The k == 0 part makes sure that feed() is called once even for empty data. A size of 0 in
    // the list feeds an empty chunk and still uses up its entry, so the loop ends: 3 bytes with
    // sizes {0, 2} are fed as 0, 2 and 1.
    for (qsizetype k = 0; at < data.size() || k == 0; ++k) {
        const qsizetype size =
            k < sizes.size() ? qMin(sizes[k], data.size() - at) : data.size() - at;
        // Feeding goes on after a refusal on purpose; otherwise a validator that forgets its
        // refusal would not be noticed.
        const bool accepted = validator.feed(view(data).substr(std::size_t(at), std::size_t(size)));
        if (accepted && !verdict.everyFeedAccepted)
            verdict.acceptedAfterRejecting = true;
        verdict.everyFeedAccepted = verdict.everyFeedAccepted && accepted;
        at += size;
    }
    verdict.finished = validator.finish();
    return verdict;
}

// The CR and LF bytes in their order, with all else dropped: "a\r\nb\n" gives "\r\n\n". Comparing
// this for a file and its decoded text shows that no break was added, lost or converted.
QByteArray lineBreaksOf(const QByteArray &data)
{
    QByteArray breaks;
    for (char c : data) {
        if (c == '\r' || c == '\n')
            breaks.append(c);
    }
    return breaks;
}

} // namespace

// Qt Test runs a slot named like another with _data added first, to fill the table, and then runs
// the test once per row. Slots without such a partner run once. Both names must therefore be
// changed together.
class TestTextCodec : public QObject
{
    Q_OBJECT

private slots:
    void validatorTable_data();
    void validatorTable();
    void validatorRejectsAtTheFirstBadByte_data();
    void validatorRejectsAtTheFirstBadByte();
    void validatorAgreesWithReferenceOnRandomBytes();
    void validatorIgnoresChunkingOnLongText();

    void lineBreakStyle_data();
    void lineBreakStyle();

    void windows1252EveryByte_data();
    void windows1252EveryByte();
    void windows1252AppendsToExistingText();
    void utf8ToWindows1252Refuses_data();
    void utf8ToWindows1252Refuses();

    void decodeEncodeRoundTrip_data();
    void decodeEncodeRoundTrip();
    void decodeEncodeRoundTripOnRandomBytes();
    void utf16RoundTrip_data();
    void utf16RoundTrip();
    void utf16RoundTripOnRandomText();
    void encodeTextPerEncoding_data();
    void encodeTextPerEncoding();

    void realFilesComeBackByteForByte_data();
    void realFilesComeBackByteForByte();
    void theStartIsDecidedHoweverTheFileIsCut();
};

void TestTextCodec::validatorTable_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("valid");

    QTest::newRow("empty") << QByteArray() << true;
    QTest::newRow("ASCII") << bytes("plain text\r\n") << true;
    QTest::newRow("NUL bytes") << bytes("\0a\0\0") << true;
    QTest::newRow("two-byte e acute") << bytes("caf\xC3\xA9") << true;
    QTest::newRow("three-byte euro") << bytes("\xE2\x82\xAC") << true;
    QTest::newRow("four-byte emoji") << bytes("\xF0\x9F\x98\x80") << true;
    // This row and the next three sit on the borders where the sequence length or the allowed
    // second byte changes, each with the last code point before the border, the first after it, or
    // both.
    QTest::newRow("U+07FF, U+0800") << bytes("\xDF\xBF\xE0\xA0\x80") << true;
    QTest::newRow("U+D7FF, U+E000 beside the surrogates")
        << bytes("\xED\x9F\xBF\xEE\x80\x80") << true;
    QTest::newRow("U+FFFF, U+10000") << bytes("\xEF\xBF\xBF\xF0\x90\x80\x80") << true;
    QTest::newRow("U+10FFFF, the last") << bytes("\xF4\x8F\xBF\xBF") << true;
    QTest::newRow("byte-order mark") << kBom << true;

    QTest::newRow("overlong NUL C0 80") << bytes("\xC0\x80") << false;
    // Would decode to U+007F, which one byte can hold. C0 and C1 can start nothing but such
    // overlong forms.
    QTest::newRow("overlong C1 BF") << bytes("\xC1\xBF") << false;
    QTest::newRow("overlong E0 80 80") << bytes("\xE0\x80\x80") << false;
    QTest::newRow("overlong E0 9F BF") << bytes("\xE0\x9F\xBF") << false;
    QTest::newRow("overlong F0 8F BF BF") << bytes("\xF0\x8F\xBF\xBF") << false;
    QTest::newRow("surrogate ED A0 80") << bytes("\xED\xA0\x80") << false;
    QTest::newRow("surrogate ED BF BF") << bytes("\xED\xBF\xBF") << false;
    QTest::newRow("above U+10FFFF F4 90 80 80") << bytes("\xF4\x90\x80\x80") << false;
    QTest::newRow("lead F5") << bytes("\xF5\x80\x80\x80") << false;
    QTest::newRow("FE and FF") << bytes("\xFE\xFF") << false;
    // The literal is split because a \x escape takes in all hex digits that follow: "\x80b" would
    // be read as one escape, 0x80b. The rows below that add "A" or "cdef0123" are split for the
    // same reason.
    QTest::newRow("lone continuation") << (bytes("a\x80") + "b") << false;
    QTest::newRow("continuation after a full sequence") << bytes("\xC3\xA9\xA9") << false;
    QTest::newRow("truncated at end, two-byte") << bytes("abc\xC3") << false;
    QTest::newRow("truncated at end, three-byte") << bytes("abc\xE2\x82") << false;
    QTest::newRow("truncated at end, four-byte") << bytes("\xF0\x9F\x98") << false;
    QTest::newRow("truncated inside") << (bytes("\xE2\x82") + "A") << false;
    QTest::newRow("lead then lead") << bytes("\xC3\xC3\xA9") << false;
    // The bad byte is at offset 16 here, at 11 in the next row and at 31 in the one after, so code
    // that skips ASCII in blocks meets it just after, inside and at the end of a block.
    QTest::newRow("bad byte after 16 ASCII") << bytes("0123456789abcdef\xFF") << false;
    QTest::newRow("bad byte inside a 16-byte block")
        << (bytes("0123456789a\xFF") + "cdef0123") << false;
    QTest::newRow("bad byte last of 32") << bytes("0123456789abcdef0123456789abcde\x80") << false;
    // The emoji takes offsets 21 to 24 and so lies across the border between two 8-byte words.
    QTest::newRow("valid after long ASCII")
        << bytes("0123456789abcdef01234\xF0\x9F\x98\x80xyz") << true;
}

void TestTextCodec::validatorTable()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, valid);

    QCOMPARE(isValidUtf8(view(input)), valid);
    // The reference has to pass the same table, because the random tests below take its answer as
    // the expected one.
    QCOMPARE(referenceIsValidUtf8(input), valid);

    // Every way of cutting the input in two or three pieces, and byte by byte.
    for (qsizetype first = 0; first <= input.size(); ++first) {
        // `first` and `second` may be 0, so empty chunks at the start and between the pieces are
        // covered too. An input of 3 bytes is cut in 4 + 3 + 2 + 1 = 10 ways.
        for (qsizetype second = 0; first + second <= input.size(); ++second) {
            const ChunkedVerdict verdict = validateInChunks(input, {first, second});
            const QByteArray where =
                QString("cut at %1 and %2").arg(first).arg(first + second).toUtf8();
            QVERIFY2(verdict.finished == valid, where.constData());
            // For invalid input the single feed() answers are not compared with a fixed value,
            // since a truncated character may pass them all. What must hold is that a refusal is
            // not taken back.
            QVERIFY2(!verdict.acceptedAfterRejecting, where.constData());
            if (valid)
                QVERIFY2(verdict.everyFeedAccepted, where.constData());
        }
    }
    // Builds a list of input.size() entries, each 1. The parentheses matter: with braces it would
    // be a list of the two numbers.
    const ChunkedVerdict byteByByte = validateInChunks(input, QList<qsizetype>(input.size(), 1));
    QCOMPARE(byteByByte.finished, valid);
    QVERIFY(!byteByByte.acceptedAfterRejecting);
}

void TestTextCodec::validatorRejectsAtTheFirstBadByte_data()
{
    // feed() answers whether the bytes so far can still begin valid UTF-8.
    QTest::addColumn<QByteArray>("input");
    // True does not mean valid: the rows with true stop inside a character that more bytes could
    // still complete.
    QTest::addColumn<bool>("feedResult");

    QTest::newRow("unfinished euro") << bytes("\xE2\x82") << true;
    QTest::newRow("unfinished emoji") << bytes("ab\xF0\x9F\x98") << true;
    // Refused after two bytes, without waiting for the third: E0 needs a second byte of A0 to BF,
    // so nothing that follows could repair it. The same holds for F0, ED and F4 with the second
    // bytes below.
    QTest::newRow("overlong start E0 80") << bytes("\xE0\x80") << false;
    QTest::newRow("overlong start F0 80") << bytes("\xF0\x80") << false;
    QTest::newRow("surrogate start ED A0") << bytes("\xED\xA0") << false;
    QTest::newRow("beyond U+10FFFF start F4 90") << bytes("\xF4\x90") << false;
    QTest::newRow("lead C0") << bytes("\xC0") << false;
    QTest::newRow("lead F5") << bytes("\xF5") << false;
    QTest::newRow("lone continuation") << bytes("\x80") << false;
    QTest::newRow("bad third byte") << (bytes("\xE2\x82") + "x") << false;
}

void TestTextCodec::validatorRejectsAtTheFirstBadByte()
{
    QFETCH(QByteArray, input);
    QFETCH(bool, feedResult);

    Utf8Validator whole;
    QCOMPARE(whole.feed(view(input)), feedResult);
    // Holds for every row, as each one is either already wrong or still waiting for bytes.
    QVERIFY(!whole.finish());

    Utf8Validator byteByByte;
    // Keeps the answer to the last byte alone. That is enough because in each refused row the
    // offending byte is the last one.
    bool last = true;
    for (char c : input)
        last = byteByByte.feed(std::string_view(&c, 1));
    QCOMPARE(last, feedResult);
    // finish() is called before the extra feed() below, so a refusal has to outlast finish() as
    // well.
    QVERIFY(!byteByByte.finish());
    // A rejection is final, whatever follows.
    if (!feedResult)
        QVERIFY(!byteByByte.feed("valid text"));
}

void TestTextCodec::validatorAgreesWithReferenceOnRandomBytes()
{
    // Short strings over the bytes where the range rules change, after ASCII runs of every
    // length so that the interesting bytes land at every offset of the word-wise fast path.
    static const uchar alphabet[] = {0x00, 'a',  0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                     0xC0, 0xC1, 0xC2, 0xDF, 0xE0, 0xE1, 0xEC, 0xED, 0xEE,
                                     0xEF, 0xF0, 0xF1, 0xF3, 0xF4, 0xF5, 0xFF};
    // A fixed seed gives the same inputs on each run, so a failure can be reproduced.
    QRandomGenerator random(1252);
    int validCount = 0;
    for (int round = 0; round < 40000; ++round) {
        // An input is 0 to 39 times 'x', then 0 to 8 bytes of the alphabet and, in about half the
        // rounds, 0 to 19 times 'y'. The tail makes an unfinished character run into ASCII instead
        // of the end of the input.
        QByteArray input(random.bounded(40), 'x');
        const int length = random.bounded(9);
        for (int k = 0; k < length; ++k)
            input.append(char(alphabet[random.bounded(int(sizeof alphabet))]));
        if (random.bounded(2))
            input.append(QByteArray(random.bounded(20), 'y'));

        const bool expected = referenceIsValidUtf8(input);
        validCount += expected;
        // QVERIFY2 with a hex dump instead of QCOMPARE, which would report two booleans and not
        // the bytes that caused them.
        QVERIFY2(isValidUtf8(view(input)) == expected, input.toHex(' ').constData());
        const ChunkedVerdict verdict = validateInChunks(input, QList<qsizetype>(input.size(), 1));
        QVERIFY2(verdict.finished == expected, input.toHex(' ').constData());
        QVERIFY2(!verdict.acceptedAfterRejecting, input.toHex(' ').constData());
    }
    // The alphabet must produce both answers often, or the comparison proves little.
    QVERIFY(validCount > 4000);
    // The two limits are a tenth and nine tenths of the 40000 rounds.
    QVERIFY(validCount < 36000);
}

void TestTextCodec::validatorIgnoresChunkingOnLongText()
{
    QRandomGenerator random(20240611);
    const QByteArray text = randomUtf8Text(random, 256 * 1024);
    // Checks the generator before the codec: if this fails, randomUtf8Text() is at fault.
    QVERIFY(referenceIsValidUtf8(text));
    QVERIFY(isValidUtf8(view(text)));

    for (int round = 0; round < 12; ++round) {
        // Damage one byte at a random place, or none in the first rounds.
        QByteArray input = text;
        if (round >= 3) {
            const qsizetype at = random.bounded(int(input.size()));
            static const char damage[] = {'\x80', '\xBF', '\xC0', '\xED', '\xF5', '\xFF', 'A'};
            input[at] = damage[random.bounded(int(sizeof damage))];
        }
        // Has to be worked out anew each round, because damage need not make the text invalid: 'A'
        // written over another ASCII byte leaves it valid.
        const bool expected = referenceIsValidUtf8(input);
        QCOMPARE(isValidUtf8(view(input)), expected);

        QList<qsizetype> sizes;
        // The sizes may add up to more than the input, as validateInChunks() cuts the last one
        // down. About half the chunks have 1 to 7 bytes, so that characters are often split; the
        // others have up to 4999.
        for (qsizetype total = 0; total < input.size();) {
            const qsizetype size =
                random.bounded(2) ? random.bounded(1, 8) : random.bounded(1, 5000);
            sizes.append(size);
            total += size;
        }
        const ChunkedVerdict verdict = validateInChunks(input, sizes);
        QCOMPARE(verdict.finished, expected);
        if (expected)
            QVERIFY(verdict.everyFeedAccepted);
    }
}

void TestTextCodec::lineBreakStyle_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<LineBreakStyle>("style");
    // Whether more text could still change the answer. The style alone does not tell, since CrLf
    // is also the answer when no line break was found.
    QTest::addColumn<bool>("decided");

    const QByteArray longLine(1000, 'x');
    QTest::newRow("empty") << QByteArray() << LineBreakStyle::CrLf << false;
    QTest::newRow("no line break") << bytes("one line") << LineBreakStyle::CrLf << false;
    QTest::newRow("CR LF") << bytes("a\r\nb") << LineBreakStyle::CrLf << true;
    QTest::newRow("LF") << bytes("a\nb") << LineBreakStyle::Lf << true;
    QTest::newRow("lone CR") << bytes("a\rb") << LineBreakStyle::Cr << true;
    // Cr is the best answer so far, but an LF may come next and make it CR LF, or a NUL may show
    // that the byte is half of a UTF-16 unit.
    QTest::newRow("CR at the very end") << bytes("a\r") << LineBreakStyle::Cr << false;
    QTest::newRow("CR LF at the very end") << bytes("a\r\n") << LineBreakStyle::CrLf << true;
    QTest::newRow("LF before CR LF") << bytes("a\nb\r\n") << LineBreakStyle::Lf << true;
    QTest::newRow("CR LF before LF and CR") << bytes("a\r\nb\nc\r") << LineBreakStyle::CrLf << true;
    QTest::newRow("lone CR before CR LF") << bytes("a\rb\r\n") << LineBreakStyle::Cr << true;
    // The second CR settles the first one as a lone CR; the CR LF pair after it comes too late to
    // count.
    QTest::newRow("CR CR LF") << bytes("\r\r\n") << LineBreakStyle::Cr << true;
    QTest::newRow("LF CR") << bytes("\n\r") << LineBreakStyle::Lf << true;
    // A break next to a NUL is half of a UTF-16 unit: typing a single CR or LF byte into such
    // text would break it for every other program.
    QTest::newRow("CR before NUL") << bytes("\0\r\0") << LineBreakStyle::CrLf << false;
    QTest::newRow("UTF-16 LE bytes, CR LF")
        << bytes("\xFF\xFEh\0\r\0\n\0i\0") << LineBreakStyle::CrLf << false;
    QTest::newRow("UTF-16 BE bytes, LF")
        << bytes("\xFE\xFF\0h\0\n\x20\xAC") << LineBreakStyle::CrLf << false;
    // The first CR and LF have NULs beside them and are passed over; the search goes on to the LF
    // between b and c.
    QTest::newRow("UTF-16 LE bytes, then a real LF")
        << bytes("a\0\r\0\n\0b\nc") << LineBreakStyle::Lf << true;
    // The LF right after the CR has already settled the pair, so the NUL behind it changes
    // nothing. A lone LF at the end, as in the next row, must still wait for the byte after it.
    QTest::newRow("CR LF, then NUL") << bytes("a\r\n\0") << LineBreakStyle::CrLf << true;
    QTest::newRow("LF at the very end") << bytes("a\n") << LineBreakStyle::Lf << false;
    QTest::newRow("CR far before LF") << bytes("\r") + longLine + "\n"
                                      << LineBreakStyle::Cr << true;
    // Together with the row above, this has CR and LF a thousand bytes or more apart, so a search
    // that looks for each of them separately must still go by the one that comes first.
    QTest::newRow("LF far before CR") << longLine + "\n" + longLine + "\r\n"
                                      << LineBreakStyle::Lf << true;
}

void TestTextCodec::lineBreakStyle()
{
    QFETCH(QByteArray, text);
    QFETCH(LineBreakStyle, style);
    QFETCH(bool, decided);

    QCOMPARE(detectLineBreakStyle(view(text)), style);

    // Every cut in two, with an empty chunk at the cut, must decide the same way.
    for (qsizetype cut = 0; cut <= text.size(); ++cut) {
        LineBreakDetector detector;
        detector.feed(view(text).substr(0, std::size_t(cut)));
        // The empty chunk must not be taken for the end of the text. With "a\r\nb" cut after the
        // CR, the detector has to keep the CR pending until "\nb" arrives; otherwise it would
        // answer Cr.
        detector.feed({});
        detector.feed(view(text).substr(std::size_t(cut)));
        QVERIFY2(detector.style() == style, qPrintable(QString("cut at %1").arg(cut)));
        QVERIFY2(detector.decided() == decided, qPrintable(QString("cut at %1").arg(cut)));
    }
    LineBreakDetector byteByByte;
    for (char c : text)
        byteByByte.feed(std::string_view(&c, 1));
    QCOMPARE(byteByByte.style(), style);
    QCOMPARE(byteByByte.decided(), decided);
}

void TestTextCodec::windows1252EveryByte_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("codePoint");

    // The WHATWG index for windows-1252 at 0x80..0x9F; every other byte is its own code point.
    static const int high[32] = {0x20AC /* euro */,         0x0081 /* undefined */,
                                 0x201A /* low quote */,    0x0192 /* f hook */,
                                 0x201E /* low quotes */,   0x2026 /* ellipsis */,
                                 0x2020 /* dagger */,       0x2021 /* double dagger */,
                                 0x02C6 /* circumflex */,   0x2030 /* per mille */,
                                 0x0160 /* S caron */,      0x2039 /* single angle */,
                                 0x0152 /* OE */,           0x008D /* undefined */,
                                 0x017D /* Z caron */,      0x008F /* undefined */,
                                 0x0090 /* undefined */,    0x2018 /* left quote */,
                                 0x2019 /* right quote */,  0x201C /* left quotes */,
                                 0x201D /* right quotes */, 0x2022 /* bullet */,
                                 0x2013 /* en dash */,      0x2014 /* em dash */,
                                 0x02DC /* small tilde */,  0x2122 /* trade mark */,
                                 0x0161 /* s caron */,      0x203A /* single angle */,
                                 0x0153 /* oe */,           0x009D /* undefined */,
                                 0x017E /* z caron */,      0x0178 /* Y diaeresis */};
    for (int byte = 0; byte < 256; ++byte) {
        // Byte 0x80 takes high[0], the euro, while 0xE9 stays U+00E9. The five undefined bytes map
        // to the code points of the same value, so no two bytes share a character and the way back
        // is unambiguous.
        const int codePoint = (byte >= 0x80 && byte < 0xA0) ? high[byte - 0x80] : byte;
        QTest::addRow("byte 0x%02X", byte) << byte << codePoint;
    }
}

void TestTextCodec::windows1252EveryByte()
{
    QFETCH(int, byte);
    QFETCH(int, codePoint);

    const char single = char(byte);
    std::string utf8;
    appendWindows1252AsUtf8(std::string_view(&single, 1), utf8);
    // One char16_t is enough, as the largest code point in the table is 0x2122.
    QCOMPARE(toBytes(utf8), QString(QChar(char16_t(codePoint))).toUtf8());

    // Turns the codec's own output back, so a pair of matching mistakes would pass here; the
    // comparison above with Qt's UTF-8 rules that out.
    const std::optional<std::string> back = utf8ToWindows1252(utf8);
    QVERIFY(back.has_value());
    QCOMPARE(toBytes(*back), QByteArray(1, single));
}

void TestTextCodec::windows1252AppendsToExistingText()
{
    // Runs of ASCII of every length between high bytes, so both the word-wise copy and the
    // single-byte path meet every alignment; the result must equal the bytes converted one by one.
    QRandomGenerator random(1252);
    QByteArray input;
    QByteArray expected;
    while (input.size() < 100000) {
        // One character repeated 0 to 19 times. Its range, 0x20 to 0x7E, leaves out control
        // characters.
        const QByteArray ascii(random.bounded(20), char(random.bounded(0x20, 0x7F)));
        const char high = char(random.bounded(0x80, 0x100));
        input += ascii;
        input += high;
        std::string one;
        appendWindows1252AsUtf8(std::string_view(&high, 1), one);
        // The expected text is put together from single-byte conversions, which
        // windows1252EveryByte() checks against the table.
        expected += ascii + toBytes(one);
    }

    // The output starts with text of its own, including a multi-byte character: the function must
    // append and leave what is there untouched.
    std::string out = "kept \xE2\x82\xAC";
    appendWindows1252AsUtf8(view(input), out);
    QCOMPARE(toBytes(out), bytes("kept \xE2\x82\xAC") + expected);

    const std::optional<std::string> back = utf8ToWindows1252(view(expected));
    QVERIFY(back.has_value());
    QCOMPARE(toBytes(*back), input);
}

void TestTextCodec::utf8ToWindows1252Refuses_data()
{
    QTest::addColumn<QByteArray>("utf8");

    QTest::newRow("arrow U+2192") << bytes("caf\xC3\xA9 \xE2\x86\x92");
    QTest::newRow("emoji") << bytes("\xF0\x9F\x98\x80");
    // Byte 0x80 means the euro, so U+0080 has no byte of its own. Writing it as 0x80 would turn it
    // into a euro when the file is read again.
    QTest::newRow("U+0080, not one of the five") << bytes("\xC2\x80");
    QTest::newRow("U+009F, whose byte means Y diaeresis") << bytes("\xC2\x9F");
    QTest::newRow("U+0100") << bytes("\xC4\x80");
    QTest::newRow("U+FFFD") << bytes("\xEF\xBF\xBD");
    QTest::newRow("after a long ASCII run") << QByteArray(37, 'a') + bytes("\xE2\x86\x92");
    QTest::newRow("invalid: truncated") << bytes("ab\xC3");
    QTest::newRow("invalid: truncated euro") << bytes("\xE2\x82");
    QTest::newRow("invalid: overlong NUL") << bytes("\xC0\x80");
    // Decodes to U+00E9, which Windows-1252 does have. It must be refused for its overlong form,
    // not for its value; the overlong NUL above is the same case.
    QTest::newRow("invalid: overlong e acute") << bytes("\xE0\x83\xA9");
    QTest::newRow("invalid: surrogate") << bytes("\xED\xA0\x80");
    // A9 would be a valid Windows-1252 byte, but the input is to be read as UTF-8, and the
    // function must not pass it through.
    QTest::newRow("invalid: lone continuation") << bytes("\xA9");
    QTest::newRow("invalid: bad continuation") << (bytes("\xC3") + "A");
}

void TestTextCodec::utf8ToWindows1252Refuses()
{
    QFETCH(QByteArray, utf8);
    QVERIFY(!utf8ToWindows1252(view(utf8)).has_value());
}

void TestTextCodec::decodeEncodeRoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<LineBreakStyle>("lineBreaks");

    QByteArray ascending;
    for (int byte = 0; byte < 256; ++byte)
        ascending.append(char(byte));
    // The two orders differ in which break comes first: ascending meets 0A before 0D, so the style
    // is Lf; descending meets 0D first, followed by 0C, so it is a lone Cr.
    QByteArray descending = ascending;
    std::reverse(descending.begin(), descending.end());

    const auto utf8 = TextEncoding::Utf8;
    const auto bom = TextEncoding::Utf8Bom;
    const auto cp1252 = TextEncoding::Windows1252;
    const auto crlf = LineBreakStyle::CrLf;
    const auto lf = LineBreakStyle::Lf;
    const auto cr = LineBreakStyle::Cr;

    QTest::newRow("empty") << QByteArray() << utf8 << crlf;
    QTest::newRow("only NULs") << QByteArray(7, '\0') << utf8 << crlf;
    QTest::newRow("CR LF") << bytes("one\r\ntwo\r\n") << utf8 << crlf;
    QTest::newRow("LF") << bytes("one\ntwo\n") << utf8 << lf;
    QTest::newRow("lone CR") << bytes("one\rtwo\r") << utf8 << cr;
    QTest::newRow("mixed, LF first") << bytes("a\nb\r\nc\rd") << utf8 << lf;
    QTest::newRow("mixed, CR LF first") << bytes("a\r\nb\nc\r\r\n") << utf8 << crlf;
    QTest::newRow("UTF-8 with NUL and emoji") << bytes("a\0\xF0\x9F\x98\x80\n") << utf8 << lf;
    QTest::newRow("byte-order mark only") << kBom << bom << crlf;
    QTest::newRow("byte-order mark and text") << kBom + bytes("h\xC3\xA9\r\n") << bom << crlf;
    // One mark is taken off and the second stays in the text as a character. Removing both would
    // lose three bytes on writing.
    QTest::newRow("two byte-order marks") << kBom + kBom + "x\n" << bom << lf;
    // The bytes after the mark are not valid UTF-8, so the mark does not count either: its three
    // bytes become three ordinary Windows-1252 characters and are written back as such.
    QTest::newRow("byte-order mark then invalid") << kBom + bytes("\xFF\r") << cp1252 << cr;
    QTest::newRow("invalid UTF-8") << bytes("a\xC3\x28\r\n") << cp1252 << crlf;
    QTest::newRow("Latin-1 text") << bytes("caf\xE9\r\nna\xEFve\r\n") << cp1252 << crlf;
    QTest::newRow("truncated at end") << bytes("abc\n\xE2\x82") << cp1252 << lf;
    QTest::newRow("overlong") << bytes("\xC0\x80") << cp1252 << crlf;
    QTest::newRow("surrogate") << bytes("\xED\xA0\x80") << cp1252 << crlf;
    // Eleven bytes cannot be whole 16-bit units, so the text falls back to Windows-1252. CR and LF
    // stand beside NULs there, hence the default style.
    QTest::newRow("UTF-16 LE, odd length") << bytes("\xFF\xFEh\0i\0\r\0\n\0x") << cp1252 << crlf;
    QTest::newRow("UTF-16 BE, odd length") << bytes("\xFE\xFF\0h\0\n\0") << cp1252 << crlf;
    QTest::newRow("the five undefined bytes") << bytes("\x81\x8D\x8F\x90\x9D") << cp1252 << crlf;
    QTest::newRow("all 256 bytes ascending") << ascending << cp1252 << lf;
    QTest::newRow("all 256 bytes descending") << descending << cp1252 << cr;
}

void TestTextCodec::decodeEncodeRoundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(TextEncoding, encoding);
    QFETCH(LineBreakStyle, lineBreaks);

    const DecodedText decoded = decodeText(view(file));
    QCOMPARE(decoded.encoding, encoding);
    QCOMPARE(decoded.lineBreaks, lineBreaks);

    const QByteArray text = toBytes(decoded.utf8);
    QVERIFY(referenceIsValidUtf8(text));
    // Decoding must not normalise line breaks; `lineBreaks` merely reports the first style found,
    // also for mixed files.
    QCOMPARE(lineBreaksOf(text), lineBreaksOf(file));
    QCOMPARE(decoded.lineBreaks, detectLineBreakStyle(decoded.utf8));
    // QString counts UTF-16 units, and each Windows-1252 character takes exactly one, so equal
    // sizes mean that no byte was dropped or merged. The UTF-8 encodings must give the bytes
    // themselves, less the mark.
    if (encoding == TextEncoding::Windows1252)
        QCOMPARE(QString::fromUtf8(text).size(), file.size()); // one character per byte
    else
        QCOMPARE(text, encoding == TextEncoding::Utf8Bom ? file.mid(kBom.size()) : file);

    const std::optional<std::string> written = encodeText(decoded.utf8, decoded.encoding);
    QVERIFY(written.has_value());
    QCOMPARE(toBytes(*written), file);
}

void TestTextCodec::decodeEncodeRoundTripOnRandomBytes()
{
    QRandomGenerator random(65001);
    for (int round = 0; round < 3000; ++round) {
        QByteArray file;
        // A third of the rounds use valid UTF-8, and every second one of those gets a mark in
        // front. The others use up to 299 random bytes. The encoding found is not checked, just
        // that it loses nothing.
        if (round % 3 == 0) {
            file = randomUtf8Text(random, random.bounded(200));
            if (round % 2)
                file.prepend(kBom);
        } else {
            file.resize(random.bounded(300));
            for (char &c : file)
                c = char(random.bounded(256));
        }
        const DecodedText decoded = decodeText(view(file));
        QVERIFY2(isValidUtf8(decoded.utf8), file.toHex(' ').constData());
        const std::optional<std::string> written = encodeText(decoded.utf8, decoded.encoding);
        // `written` is tested first, because dereferencing an empty optional is undefined.
        QVERIFY2(written && toBytes(*written) == file, file.toHex(' ').constData());
    }
}

namespace {

// The text as UTF-16 in the given byte order, with its byte-order mark.
QByteArray utf16File(const QString &text, bool bigEndian)
{
    QByteArray file = bigEndian ? bytes("\xFE\xFF") : bytes("\xFF\xFE");
    for (const QChar c : text) {
        const char16_t unit = c.unicode();
        const char high = char(unit >> 8);
        const char low = char(unit & 0xFF);
        // The append() calls are chained, so the order of the two bytes is certain: 'h' becomes 68
        // 00 in little-endian and 00 68 in big-endian.
        file.append(bigEndian ? high : low).append(bigEndian ? low : high);
    }
    return file;
}

} // namespace

void TestTextCodec::utf16RoundTrip_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QString>("text"); // the text the editor shows; null: not checked
    QTest::addColumn<LineBreakStyle>("lineBreaks");

    const auto le = TextEncoding::Utf16Le;
    const auto be = TextEncoding::Utf16Be;
    const auto crlf = LineBreakStyle::CrLf;
    const auto lf = LineBreakStyle::Lf;
    const auto cr = LineBreakStyle::Cr;
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // a surrogate pair in UTF-16
    struct Text
    {
        const char *name;
        QString text;
        LineBreakStyle style;
    };
    // The row for empty text uses QStringLiteral(""), which is empty but not null. A null string
    // would mean "not checked" in utf16RoundTrip(). The row with NULs passes its length, 5,
    // because fromUtf8() would otherwise stop at the first one.
    const QList<Text> texts = {
        {"CR LF, final break", "one\r\ntwo \u00E9\r\n", crlf},
        {"CR LF, no final break", "one\r\ntwo " + emoji, crlf},
        {"LF, final break", QString::fromUtf8("gr\xC3\xBC\xC3\x9F\ndich\n"), lf},
        {"LF, no final break", "a\nb", lf},
        {"CR, final break", "a\rb\r", cr},
        {"CR, no final break", "a\r\u20AC", cr},
        {"mixed, LF first", "a\nb\r\nc\r", lf},
        {"NUL characters", QString::fromUtf8("x\0\r\n\0", 5), crlf},
        {"empty", QStringLiteral(""), crlf},
        // 0A0D in little-endian is U+0D0A, a Malayalam letter, not a line break.
        {"U+0D0A, no line break", QString(QChar(0x0D0A)) + "z", crlf},
    };
    for (const Text &t : texts) {
        QTest::addRow("LE, %s", t.name) << utf16File(t.text, false) << le << t.text << t.style;
        QTest::addRow("BE, %s", t.name) << utf16File(t.text, true) << be << t.text << t.style;
    }

    // Not valid UTF-16 after the mark: Windows-1252, every byte kept, and the CR or LF next to a
    // NUL is no line-break style of its own.
    const auto cp1252 = TextEncoding::Windows1252;
    // The extra byte leaves half a unit at the end. The big-endian row below gets there the other
    // way, by chopping one byte off.
    QTest::newRow("LE, odd length")
        << utf16File("a\r\nb", false) + 'c' << cp1252 << QString() << crlf;
    QTest::newRow("BE, odd length")
        << utf16File("a\nb", true).chopped(1) << cp1252 << QString() << crlf;
    QTest::newRow("LE, lone high surrogate")
        << utf16File(QString("a\r") + QChar(0xD83D) + "b", false) << cp1252 << QString() << crlf;
    QTest::newRow("BE, lone low surrogate")
        << utf16File(QString("a\n") + QChar(0xDE00), true) << cp1252 << QString() << crlf;
    QTest::newRow("LE, high surrogate at the end")
        << utf16File(QString("a") + QChar(0xD83D), false) << cp1252 << QString() << crlf;
    // The second and third units form a proper pair, but the first is alone, and one bad unit is
    // enough to refuse the whole file as UTF-16.
    QTest::newRow("LE, two high surrogates")
        << utf16File(QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00), false) << cp1252
        << QString() << crlf;
}

void TestTextCodec::utf16RoundTrip()
{
    QFETCH(QByteArray, file);
    QFETCH(TextEncoding, encoding);
    QFETCH(QString, text);
    QFETCH(LineBreakStyle, lineBreaks);

    const DecodedText decoded = decodeText(view(file));
    QCOMPARE(decoded.encoding, encoding);
    QCOMPARE(decoded.lineBreaks, lineBreaks);
    // Rows without a text are the ones that fall back to Windows-1252, where each byte becomes one
    // character, the two bytes of the mark included.
    if (!text.isNull())
        QCOMPARE(QString::fromUtf8(toBytes(decoded.utf8)), text);
    else
        QCOMPARE(QString::fromUtf8(toBytes(decoded.utf8)).size(), file.size());

    const std::optional<std::string> written = encodeText(decoded.utf8, decoded.encoding);
    QVERIFY(written.has_value());
    QCOMPARE(toBytes(*written), file);
}

void TestTextCodec::utf16RoundTripOnRandomText()
{
    QRandomGenerator random(1200);
    for (int round = 0; round < 2000; ++round) {
        const QByteArray utf8 = randomUtf8Text(random, random.bounded(100));
        for (const TextEncoding wide : {TextEncoding::Utf16Le, TextEncoding::Utf16Be}) {
            const bool big = wide == TextEncoding::Utf16Be;
            const QByteArray file = utf16File(QString::fromUtf8(utf8), big);
            // Encoding is compared with utf16File() before decoding is tried, so two matching
            // mistakes in byte order cannot cancel out. The comparison includes the mark, which
            // encodeText() has to write itself.
            const std::optional<std::string> written = encodeText(view(utf8), wide);
            QVERIFY2(written && toBytes(*written) == file, utf8.toHex(' ').constData());
            const DecodedText decoded = decodeText(view(file));
            QCOMPARE(decoded.encoding, wide);
            QVERIFY2(toBytes(decoded.utf8) == utf8, utf8.toHex(' ').constData());
        }
    }
}

void TestTextCodec::encodeTextPerEncoding_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<TextEncoding>("encoding");
    QTest::addColumn<QByteArray>("written"); // null: the encoding cannot hold the text

    const auto utf8 = TextEncoding::Utf8;
    const auto bom = TextEncoding::Utf8Bom;
    const auto cp1252 = TextEncoding::Windows1252;
    // Looked up by name, unlike the constants above; the dereference needs the lookup to succeed.
    const TextEncoding cp1251 = *TextEncoding::fromName("Windows-1251");
    const QByteArray accented = bytes("caf\xC3\xA9 \xE2\x82\xAC\r\n");

    QTest::newRow("UTF-8 as it is") << accented << utf8 << accented;
    QTest::newRow("new line breaks stay as typed") << bytes("a\nb\rc") << utf8 << bytes("a\nb\rc");
    QTest::newRow("byte-order mark put back") << accented << bom << kBom + accented;
    QTest::newRow("byte-order mark on empty text") << QByteArray() << bom << kBom;
    QTest::newRow("Windows-1252 back") << accented << cp1252 << bytes("caf\xE9 \x80\r\n");
    // QByteArray("") is empty but not null, so this row expects success with no bytes.
    // QByteArray() would be null and expect a refusal.
    QTest::newRow("Windows-1252 empty") << QByteArray() << cp1252 << QByteArray("");
    QTest::newRow("Windows-1252 gained an arrow")
        << accented + bytes("\xE2\x86\x92") << cp1252 << QByteArray();
    QTest::newRow("Windows-1252 gained an emoji")
        << bytes("x\xF0\x9F\x98\x80") << cp1252 << QByteArray();
    QTest::newRow("Windows-1252 gained U+0080") << bytes("\xC2\x80") << cp1252 << QByteArray();
    // The euro is 0x88 here and 0x80 in Windows-1252 a few rows up, so a mix-up of the two code
    // pages would show.
    QTest::newRow("Windows-1251 back")
        << bytes("\xD0\x96 \xE2\x82\xAC\n") << cp1251 << bytes("\xC6 \x88\n");
    QTest::newRow("Windows-1251 gained a Japanese letter")
        << bytes("\xD0\x96\xE3\x81\x82") << cp1251 << QByteArray();
    // The mark 00 00 FE FF, then U+1F600 as 00 01 F6 00. The length is given because the bytes
    // contain NULs.
    QTest::newRow("UTF-32 BE takes everything")
        << bytes("\xF0\x9F\x98\x80") << TextEncoding::Utf32Be
        << QByteArray("\0\0\xFE\xFF\0\x01\xF6\0", 8);
}

void TestTextCodec::encodeTextPerEncoding()
{
    QFETCH(QByteArray, text);
    QFETCH(TextEncoding, encoding);
    QFETCH(QByteArray, written);

    const std::optional<std::string> encoded = encodeText(view(text), encoding);
    QCOMPARE(encoded.has_value(), !written.isNull());
    // canEncode() must agree with what encodeText() really does, in both directions.
    QCOMPARE(canEncode(view(text), encoding), !written.isNull());
    if (!encoded)
        return;
    QCOMPARE(toBytes(*encoded), written);

    // What was written reads back as the same text in the same encoding.
    const std::optional<DecodedText> reread = decodeTextAs(view(written), encoding);
    // decodeTextAs() is told the encoding instead of finding it. Detection could choose another:
    // the empty Windows-1252 file, for example, is taken for UTF-8 by decodeText().
    QVERIFY(reread.has_value());
    QCOMPARE(toBytes(reread->utf8), text);
}

namespace {

// A file read in small chunks, as the editor reads a large one in large ones:
// every chunk border lands somewhere in a character sooner or later.
class ChunkedSource : public TextSource
{
public:
    // Holds a view, not a copy, so the bytes must outlive the source. `chunk` must not be 0, or
    // next() would never advance.
    ChunkedSource(std::string_view bytes, std::size_t chunk) : m_bytes(bytes), m_chunk(chunk) {}
    bool rewind() override
    {
        m_at = 0;
        return true;
    }
    bool next(std::string_view &chunk) override
    {
        // substr() shortens the last chunk and then gives empty ones, which mark the end: 10 bytes
        // in chunks of 4 come as 4, 4, 2 and 0. The std::min keeps the position within the range
        // where substr() does not throw.
        chunk = m_bytes.substr(std::min(m_at, m_bytes.size()), m_chunk);
        m_at += chunk.size();
        // Returns true at the end of the data too; this source never reports a read error.
        return true;
    }

private:
    std::string_view m_bytes;
    std::size_t m_chunk;
    std::size_t m_at = 0;
};

// Gathers the decoded text for comparison. restart() throws away what has arrived so far, so text
// delivered before it does not stay in front of what is delivered after it.
struct StringSink : TextSink
{
    std::string text;
    void restart() override { text.clear(); }
    void append(std::string_view utf8) override { text.append(utf8); }
};

} // namespace

void TestTextCodec::realFilesComeBackByteForByte_data()
{
    QTest::addColumn<QString>("path");
    // Files every Debian system has, in their own encodings: licence texts,
    // locale definitions, headers, and translation catalogues (binary files
    // holding text in many encodings).
    const struct
    {
        const char *folder;
        QStringList patterns;
        // The upper limit of rows for this folder; the four together give at most 45.
        int count;
        bool recursive;
    } places[] = {
        {"/usr/share/doc", {"copyright"}, 15, true},
        {"/usr/share/i18n/locales", {"*"}, 10, false},
        {"/usr/include", {"*.h"}, 10, false},
        {"/usr/share/locale", {"*.mo"}, 10, true},
    };
    int rows = 0;
    for (const auto &place : places) {
        QDirIterator it(QString::fromLatin1(place.folder), place.patterns, QDir::Files,
                        place.recursive ? QDirIterator::Subdirectories
                                        : QDirIterator::NoIteratorFlags);
        QStringList found;
        while (it.hasNext())
            found << it.next();
        // Directories are listed in no fixed order; sorting makes the same files be picked on each
        // run.
        found.sort();
        // Spread over the list, so different packages' files come in.
        const int step = std::max<int>(1, int(found.size()) / place.count);
        for (int i = 0; i < found.size() && i / step < place.count; i += step) {
            QTest::newRow(qPrintable(found.at(i))) << found.at(i);
            ++rows;
        }
    }
    // The folders depend on the machine, so too few files skip the test instead of failing it.
    if (rows < 20)
        QSKIP("The Debian documentation, locale and header files are not installed");
}

void TestTextCodec::realFilesComeBackByteForByte()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Hides the bytes() helper inside this function.
    const QByteArray bytes = file.readAll();

    const DecodedText decoded = decodeText(view(bytes));
    QVERIFY(isValidUtf8(decoded.utf8));
    const std::optional<std::string> written = encodeText(decoded.utf8, decoded.encoding);
    QVERIFY2(written && toBytes(*written) == bytes, std::string(decoded.encoding.name()).c_str());

    // 61 leaves a remainder of 1 when divided by 2, 3 or 4, so the chunk borders shift through all
    // positions of characters with those lengths instead of always falling at the same place.
    ChunkedSource source(view(bytes), 61);
    StringSink sink;
    TextDecision decision;
    QCOMPARE(readText(source, sink, decision), ReadResult::Read);
    QCOMPARE(decision.encoding, decoded.encoding);
    // The streamed text must equal the one decoded in one piece, which the checks above have
    // already tied to the file.
    QVERIFY(sink.text == decoded.utf8);
}

// A byte-order mark or UTF-16's zero bytes cut by the end of a chunk (a
// short read) are decided as when the file comes in one piece.
void TestTextCodec::theStartIsDecidedHoweverTheFileIsCut()
{
    // FF FE starts the UTF-16 LE mark but, with 00 00 behind it, also the UTF-32 LE mark, so the
    // second file cannot be told apart until four bytes are there. The fourth file has no mark at
    // all.
    const QByteArray files[] = {
        bytes("\xEF\xBB\xBFmarked UTF-8\r\n"),
        bytes("\xFF\xFE\0\0a\0\0\0"),
        bytes("\xFE\xFF\0a\0b"),
        bytes("a\0b\0c\0\r\0\n\0"),
        bytes("\xEF\xBB\xBFh\0\r\0\n\0!"),
    };
    for (const QByteArray &file : files) {
        const DecodedText whole = decodeText(view(file));
        // From one byte at a time up to four, the length of the longest mark, so that a mark
        // arrives both in pieces and whole.
        for (std::size_t cut = 1; cut <= 4; ++cut) {
            ChunkedSource source(view(file), cut);
            StringSink sink;
            TextDecision decision;
            QCOMPARE(readText(source, sink, decision), ReadResult::Read);
            QVERIFY2(decision.encoding == whole.encoding && sink.text == whole.utf8,
                     qPrintable(file.toHex(' ') + " in pieces of " + QString::number(cut)));
        }
    }
}

// The .moc file is included below because the class with Q_OBJECT is declared in this source file
// and not in a header.
VN_TEST_MAIN(TestTextCodec)
#include "tst_textcodec.moc"
