/*
 * Checks FindTextInRange() and replaceAll() in three ways: against tables of worked-out cases,
 * against QString's case folding over a wide range of code points, and against a slow model in the
 * anonymous namespace that is fed the same random input. In the model, referenceReplaceAll() asks
 * referenceFind() for the next match, which tries referenceMatchesAt() at one byte position after
 * another. Positions and lengths are byte offsets into UTF-8 text, and -1 stands for no match. A
 * change in the search rules has to be made in the model too, or the random comparison fails.
 */
#include "editing/FindReplace.h"
#include "support/TestSupport.h"

#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cctype>
#include <limits>

namespace {

// Refers to the array's bytes without copying them, so the array has to outlive the view. Passing
// the size keeps text after a NUL byte, which a view built from the bare pointer would lose.
std::string_view view(const QByteArray &bytes)
{
    return {bytes.constData(), std::size_t(bytes.size())};
}

QByteArray toBytes(const std::string &text)
{
    return QByteArray(text.data(), qsizetype(text.size()));
}

SearchOptions options(bool matchCase, bool wholeWord)
{
    SearchOptions result;
    result.matchCase = matchCase;
    result.wholeWord = wholeWord;
    return result;
}

// --- A deliberately plain model of the search, to hold the fast one against -----------------
//
// Case is compared through Qt's own case folding, word classes byte by byte, and Replace All
// edits a copy of the text in place, match by match, the way the dialog describes it.

enum class Class { Blank, LineEnd, Word, Punctuation };

// Takes an int so that -1 can stand for the place before or after the text, which counts as blank.
// Bytes have to come in as uchar: a plain char from 0x80 up can be negative and would then be
// taken for a blank.
Class classOf(int byte)
{
    if (byte < 0 || (byte < 0x20 && byte != '\r' && byte != '\n') || byte == ' ')
        return Class::Blank;
    if (byte == '\r' || byte == '\n')
        return Class::LineEnd;
    // Each byte of a multi-byte character counts as a word byte, so é (C3 A9) needs no decoding.
    // The test for 0x80 comes first and keeps such bytes away from isalnum(), whose answer depends
    // on the locale.
    if (byte >= 0x80 || std::isalnum(byte) || byte == '_')
        return Class::Word;
    return Class::Punctuation;
}

// UTF-8 continuation bytes have the form 10xxxxxx, which the mask 0xC0 reduces to 0x80. In é (C3
// A9) position 0 starts a character and position 1 does not. The end of the text counts as a
// start, so that a match may reach it.
bool startsCharacter(const QByteArray &text, qsizetype position)
{
    return position >= text.size() || (uchar(text[position]) & 0xC0) != 0x80;
}

// Expects a non-empty search text and position + m within the text, which referenceFind() ensures;
// the class lookups below would otherwise read outside the array.
bool referenceMatchesAt(const QByteArray &text, const QByteArray &what, qsizetype position,
                        SearchOptions how)
{
    const qsizetype m = what.size();
    // Both ends have to lie between characters. A search for the byte C3 at the start of é passes
    // the first test but ends before A9, so it is refused.
    if (!startsCharacter(text, position) || !startsCharacter(text, position + m))
        return false;
    const QByteArray slice = text.mid(position, m);
    // The slice has as many bytes as the search text, so a match always has that length. Ignoring
    // case needs valid UTF-8, since bytes that cannot be decoded become U+FFFD and would equal
    // each other; the random alphabets keep to that.
    if (how.matchCase
            ? slice != what
            : QString::fromUtf8(slice).toCaseFolded() != QString::fromUtf8(what).toCaseFolded())
        return false;
    if (!how.wholeWord)
        return true;
    const Class first = classOf(uchar(text[position]));
    const Class last = classOf(uchar(text[position + m - 1]));
    const Class before = classOf(position > 0 ? uchar(text[position - 1]) : -1);
    const Class after = classOf(position + m < text.size() ? uchar(text[position + m]) : -1);
    const auto edge = [](Class c) { return c == Class::Word || c == Class::Punctuation; };
    // The class has to change at both ends, and neither end may be a blank or a line break. For
    // cat in cats, t and s are both word bytes, so there is no edge; for a. at the start of a.a.
    // the full stop is followed by a word byte, so there is one.
    return edge(first) && edge(last) && first != before && last != after;
}

qsizetype referenceFind(const QByteArray &text, const QByteArray &what, qsizetype from,
                        qsizetype to, SearchOptions how)
{
    // An empty search text would match without moving on, and the loop in referenceReplaceAll()
    // would not end.
    if (what.isEmpty())
        return -1;
    // The whole match has to lie before to: in abcabc with from 1 and to 5, the match at 3 would
    // end at 6 and is not reached.
    for (qsizetype p = from; p + what.size() <= to; ++p) {
        if (referenceMatchesAt(text, what, p, how))
            return p;
    }
    return -1;
}

struct ReferenceResult
{
    QByteArray text;
    qsizetype replacements = 0;
    // Offset just after the last replacement, counted in the changed text; -1 as long as nothing
    // was replaced.
    qsizetype lastEnd = -1;
};

// Works on its own copy of the text. As each replacement is already in place when the search goes
// on, the next match has its word edges judged by the new text, not by the old.
ReferenceResult referenceReplaceAll(QByteArray text, const QByteArray &what, const QByteArray &with,
                                    qsizetype start, SearchOptions how)
{
    ReferenceResult result;
    qsizetype position = std::clamp<qsizetype>(start, 0, text.size());
    for (;;) {
        const qsizetype found = referenceFind(text, what, position, text.size(), how);
        if (found < 0)
            break;
        text.replace(found, what.size(), with);
        // Going on after the inserted text keeps it from being searched: with a replaced by aa,
        // the search would otherwise find its own output for ever.
        position = found + with.size();
        ++result.replacements;
        result.lastEnd = position;
    }
    result.text = text;
    return result;
}

// Draws 0 to maxTokens tokens, as bounded() leaves out its upper limit, so the result can be
// empty. Whole tokens are joined, which keeps multi-byte characters intact.
QByteArray randomText(QRandomGenerator &random, const QList<QByteArray> &alphabet, int maxTokens)
{
    QByteArray text;
    const int tokens = random.bounded(maxTokens + 1);
    for (int i = 0; i < tokens; ++i)
        text += alphabet[random.bounded(int(alphabet.size()))];
    return text;
}

} // namespace

// Qt Test pairs a slot with the slot of the same name ending in _data and runs it once for each
// row added there.
class TestFindReplace : public QObject
{
    Q_OBJECT

private slots:
    void findTextInRange_data();
    void findTextInRange();
    void caseFoldingAgreesWithQt();
    void replaceAll_data();
    void replaceAll();
    void agreesWithPlainModel_data();
    void agreesWithPlainModel();
};

// Values have to match the column types exactly, hence the LL suffix for qint64 and the explicit
// QByteArray. Expected positions are byte offsets from the start of the text, not of the range.
void TestFindReplace::findTextInRange_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("what");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length"); // -1 here: to the end of the text
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<qint64>("expected");

    // The four option combinations.
    QTest::newRow("abc finds ABC ignoring case")
        << QByteArray("x ABC y") << QByteArray("abc") << 0LL << -1LL << false << false << 2LL;
    QTest::newRow("abc misses ABC with case")
        << QByteArray("x ABC y") << QByteArray("abc") << 0LL << -1LL << true << false << -1LL;
    QTest::newRow("abc finds ABC as a word ignoring case")
        << QByteArray("x ABC y") << QByteArray("abc") << 0LL << -1LL << false << true << 2LL;
    QTest::newRow("abc misses ABC as a word with case")
        << QByteArray("x ABC y") << QByteArray("abc") << 0LL << -1LL << true << true << -1LL;
    QTest::newRow("case passes over a near miss to the exact one")
        << QByteArray("Abc aBc abc") << QByteArray("abc") << 0LL << -1LL << true << false << 8LL;
    QTest::newRow("cat inside concatenate") << QByteArray("concatenate a cat") << QByteArray("cat")
                                            << 0LL << -1LL << false << false << 3LL;
    QTest::newRow("cat as a word skips concatenate")
        << QByteArray("concatenate a cat") << QByteArray("cat") << 0LL << -1LL << false << true
        << 14LL;
    QTest::newRow("cat as a word with case skips concatenate")
        << QByteArray("concatenate a cat") << QByteArray("cat") << 0LL << -1LL << true << true
        << 14LL;

    // Where a whole word begins and ends.
    QTest::newRow("word at the start of the text")
        << QByteArray("cat and dog") << QByteArray("cat") << 0LL << -1LL << false << true << 0LL;
    QTest::newRow("word at the end of the text")
        << QByteArray("the cat") << QByteArray("cat") << 0LL << -1LL << false << true << 4LL;
    QTest::newRow("word followed by a letter")
        << QByteArray("cats") << QByteArray("cat") << 0LL << -1LL << false << true << -1LL;
    QTest::newRow("underscore and digits are word characters")
        << QByteArray("_cat cat2 cat") << QByteArray("cat") << 0LL << -1LL << false << true << 10LL;
    // é is two bytes, so écat and caté take five each: 5 + 1 + 5 + 1 gives 12.
    QTest::newRow("letters beyond ASCII are word characters")
        << QByteArray("écat caté cat") << QByteArray("cat") << 0LL << -1LL << false << true << 12LL;
    QTest::newRow("word between brackets")
        << QByteArray("(cat)") << QByteArray("cat") << 0LL << -1LL << false << true << 1LL;
    QTest::newRow("word between line breaks")
        << QByteArray("a\r\ncat\r\n") << QByteArray("cat") << 0LL << -1LL << false << true << 3LL;
    QTest::newRow("punctuation between words")
        << QByteArray("a.b") << QByteArray(".") << 0LL << -1LL << false << true << 1LL;
    QTest::newRow("punctuation inside punctuation")
        << QByteArray("... . x") << QByteArray(".") << 0LL << -1LL << false << true << 4LL;
    QTest::newRow("search text starting with a blank is no word")
        << QByteArray("a cat") << QByteArray(" cat") << 0LL << -1LL << false << true << -1LL;
    QTest::newRow("the text after the range still bounds a word")
        << QByteArray("cats") << QByteArray("cat") << 0LL << 3LL << false << true << -1LL;
    QTest::newRow("the text before the range still bounds a word")
        << QByteArray("xcat cat") << QByteArray("cat") << 1LL << -1LL << false << true << 5LL;

    // The range.
    QTest::newRow("match inside the range")
        << QByteArray("abcabc") << QByteArray("abc") << 1LL << 5LL << false << false << 3LL;
    QTest::newRow("match crossing the end of the range")
        << QByteArray("abcabc") << QByteArray("abc") << 1LL << 4LL << false << false << -1LL;
    QTest::newRow("match crossing the start of the range")
        << QByteArray("abcxx") << QByteArray("abc") << 1LL << -1LL << false << false << -1LL;
    QTest::newRow("match at the start of the range")
        << QByteArray("abcabc") << QByteArray("abc") << 3LL << 3LL << true << false << 3LL;
    QTest::newRow("start at the end")
        << QByteArray("abc") << QByteArray("c") << 3LL << 0LL << false << false << -1LL;
    QTest::newRow("start past the end")
        << QByteArray("abc") << QByteArray("c") << 10LL << 5LL << false << false << -1LL;
    // Adding this length to the start 1 does not fit in a qint64, so the row covers a range end
    // that a plain sum cannot give.
    QTest::newRow("length past the end")
        << QByteArray("abc") << QByteArray("c") << 1LL << std::numeric_limits<qint64>::max()
        << false << false << 2LL;
    // The length counts from the negative start: -2 + 3 leaves only byte 0. In the next row -2 + 4
    // leaves bytes 0 and 1, so the c at 2 is outside.
    QTest::newRow("negative start counts from the text's start")
        << QByteArray("abc") << QByteArray("a") << -2LL << 3LL << false << false << 0LL;
    QTest::newRow("negative start cuts the range")
        << QByteArray("abc") << QByteArray("c") << -2LL << 4LL << false << false << -1LL;
    QTest::newRow("empty range") << QByteArray("abc") << QByteArray("a") << 0LL << 0LL << false
                                 << false << -1LL;
    // Uses -5 rather than -1, which findTextInRange() replaces by the rest of the text.
    QTest::newRow("negative length")
        << QByteArray("abc") << QByteArray("a") << 0LL << -5LL << false << false << -1LL;
    QTest::newRow("empty search text")
        << QByteArray("abc") << QByteArray() << 0LL << -1LL << false << false << -1LL;
    QTest::newRow("empty search text with case")
        << QByteArray("abc") << QByteArray() << 0LL << -1LL << true << true << -1LL;
    QTest::newRow("empty text") << QByteArray() << QByteArray("a") << 0LL << -1LL << false << false
                                << -1LL;
    QTest::newRow("search text longer than the text")
        << QByteArray("ab") << QByteArray("abc") << 0LL << -1LL << false << false << -1LL;

    // Positions are bytes of the UTF-8 text; a line break is two.
    QTest::newRow("after CR LF") << QByteArray("one\r\ntwo\r\nthree") << QByteArray("three") << 0LL
                                 << -1LL << false << false << 10LL;
    QTest::newRow("the line break itself")
        << QByteArray("one\r\ntwo") << QByteArray("\r\n") << 0LL << -1LL << true << false << 3LL;
    QTest::newRow("after two-byte characters")
        << QByteArray("ééabc") << QByteArray("ABC") << 0LL << -1LL << false << false << 4LL;
    // The explicit size is needed because the constructor would otherwise stop at the NUL byte.
    QTest::newRow("after a NUL byte")
        << QByteArray("a\0b", 3) << QByteArray("B") << 0LL << -1LL << false << false << 2LL;

    // Case beyond ASCII.
    QTest::newRow("É finds é") << QByteArray("café") << QByteArray("É") << 0LL << -1LL << false
                               << false << 3LL;
    QTest::newRow("É misses é with case")
        << QByteArray("café") << QByteArray("É") << 0LL << -1LL << true << false << -1LL;
    QTest::newRow("mixed word") << QByteArray("un CAFÉ") << QByteArray("café") << 0LL << -1LL
                                << false << true << 3LL;
    // ÿ is C3 BF and Ÿ is C5 B8, so looking only for the first byte of the search text would miss
    // this match.
    QTest::newRow("ÿ finds Ÿ (other first byte)")
        << QByteArray("xŸ") << QByteArray("ÿ") << 0LL << -1LL << false << false << 1LL;
    QTest::newRow("Latin Extended-A")
        << QByteArray("ŁÓDŹ") << QByteArray("łódź") << 0LL << -1LL << false << false << 0LL;
    QTest::newRow("σ finds Σ") << QByteArray("ΟΔΟΣ") << QByteArray("οδοσ") << 0LL << -1LL << false
                               << false << 0LL;
    QTest::newRow("σ finds final ς")
        << QByteArray("οδος") << QByteArray("ΟΔΟΣ") << 0LL << -1LL << false << false << 0LL;
    QTest::newRow("micro sign finds Greek mu")
        << QByteArray("5 Μ") << QByteArray("µ") << 0LL << -1LL << false << false << 2LL;
    // The start 3 falls inside the second letter of the first word, as these letters take two
    // bytes each; the search goes on to the word at 5.
    QTest::newRow("Cyrillic") << QByteArray("да ДА") << QByteArray("Да") << 3LL << -1LL << false
                              << false << 5LL;
    QTest::newRow("folding that would change the length is left out")
        << QByteArray("ſ s") << QByteArray("s") << 0LL << -1LL << false << false << 3LL;
    QTest::newRow("sharp s does not find ss")
        << QByteArray("ss ß") << QByteArray("ß") << 0LL << -1LL << false << false << 3LL;

    // Bytes that are not UTF-8 only match themselves, and never half a character.
    QTest::newRow("stray byte not inside a character")
        << QByteArray("é \xA9") << QByteArray("\xA9") << 0LL << -1LL << true << false << 3LL;
    QTest::newRow("stray byte not inside a character ignoring case")
        << QByteArray("é \xA9") << QByteArray("\xA9") << 0LL << -1LL << false << false << 3LL;
    QTest::newRow("lead byte not the start of a character")
        << QByteArray("é x\xC3 ") << QByteArray("\xC3") << 0LL << -1LL << true << false << 4LL;
    QTest::newRow("Latin-1 byte does not fold")
        << QByteArray("\xE9\xC9") << QByteArray("\xC9") << 0LL << -1LL << false << false << 1LL;
    QTest::newRow("Latin-1 byte is not the character")
        << QByteArray("é") << QByteArray("\xE9") << 0LL << -1LL << false << false << -1LL;
}

void TestFindReplace::findTextInRange()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, what);
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(qint64, expected);

    if (length == -1)
        length = text.size() - start;
    QCOMPARE(qint64(FindTextInRange(view(text), view(what), std::ptrdiff_t(start),
                                    std::ptrdiff_t(length), options(matchCase, wholeWord))),
             expected);
}

// Every character that Qt's simple case folding maps to a character of the same UTF-8 length
// finds and is found by that character; a neighbouring code point that folds elsewhere is not
// found. Covers every script with case in the Basic Multilingual Plane and the one above it.
void TestFindReplace::caseFoldingAgreesWithQt()
{
    // Counts the pairs tested, so the test cannot pass just because the filter below let nothing
    // through.
    int pairs = 0;
    for (char32_t code = 0x80; code < 0x20000; ++code) {
        if (code >= 0xD800 && code <= 0xDFFF)
            continue;
        const QString character = QString::fromUcs4(&code, 1);
        const QString folded = character.toCaseFolded();
        const QByteArray bytes = character.toUtf8();
        // Keeps characters whose folding is a single other character of the same byte length. ſ is
        // left out because its folding s is one byte instead of two.
        if (folded != character && folded.toUcs4().size() == 1 &&
            folded.toUtf8().size() == bytes.size()) {
            const QByteArray foldedBytes = folded.toUtf8();
            const QByteArray message = "U+" + QByteArray::number(uint(code), 16);
            // Default options are expected to ignore case. The search is tried in both directions,
            // and the third check makes sure that the pair is told apart once case matters.
            QVERIFY2(FindTextInRange(view(bytes), view(foldedBytes), 0, bytes.size(), {}) == 0,
                     message.constData());
            QVERIFY2(FindTextInRange(view(foldedBytes), view(bytes), 0, bytes.size(), {}) == 0,
                     message.constData());
            QVERIFY2(FindTextInRange(view(foldedBytes), view(bytes), 0, bytes.size(),
                                     options(true, false)) == -1,
                     message.constData());
            ++pairs;
        }
        const char32_t next = code + 1;
        if (next >= 0xD800 && next <= 0xDFFF)
            continue;
        const QString neighbour = QString::fromUcs4(&next, 1);
        // Neighbours are often a pair themselves, such as Ā (U+0100) and ā (U+0101), and then a
        // match would be right; only those that fold differently must not be found.
        if (neighbour.toCaseFolded() != folded) {
            const QByteArray neighbourBytes = neighbour.toUtf8();
            QVERIFY2(FindTextInRange(view(neighbourBytes), view(bytes), 0, neighbourBytes.size(),
                                     {}) == -1,
                     ("U+" + QByteArray::number(uint(code), 16)).constData());
        }
    }
    // The scripts with case: Latin, Greek, Cyrillic, Armenian, Georgian, Cherokee, Glagolitic,
    // Coptic, full-width Latin, Deseret, Osage, ... well over a thousand pairs.
    QVERIFY(pairs > 1000);
}

void TestFindReplace::replaceAll_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("what");
    QTest::addColumn<QByteArray>("with");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<qint64>("replacements");
    QTest::addColumn<qint64>("lastEnd");

    // Matches at 1, 3 and 5 of the old text become aa; the search goes on at 3, 6 and 9 of the new
    // one, and 9 is lastEnd.
    QTest::newRow("banana") << QByteArray("banana") << QByteArray("a") << QByteArray("aa") << 0LL
                            << false << false << QByteArray("baanaanaa") << 3LL << 9LL;
    QTest::newRow("replacement containing the search text")
        << QByteArray("cat, cat") << QByteArray("cat") << QByteArray("concatenate") << 0LL << false
        << false << QByteArray("concatenate, concatenate") << 2LL << 24LL;
    QTest::newRow("replacement ending in the search text")
        << QByteArray("xx") << QByteArray("x") << QByteArray("yx") << 0LL << true << false
        << QByteArray("yxyx") << 2LL << 4LL;
    QTest::newRow("whole words after replacements")
        << QByteArray("a a a") << QByteArray("a") << QByteArray("b a") << 0LL << false << true
        << QByteArray("b a b a b a") << 3LL << 11LL;
    QTest::newRow("from a selected match")
        << QByteArray("abc abc abc") << QByteArray("abc") << QByteArray("x") << 4LL << false
        << false << QByteArray("abc x x") << 2LL << 7LL;
    QTest::newRow("from inside a match")
        << QByteArray("abcabc") << QByteArray("abc") << QByteArray("x") << 1LL << false << false
        << QByteArray("abcx") << 1LL << 4LL;
    QTest::newRow("text before the start is judged for a whole word")
        << QByteArray("xcat cat") << QByteArray("cat") << QByteArray("dog") << 1LL << false << true
        << QByteArray("xcat dog") << 1LL << 8LL;
    // The first replacement gives aa. and the search goes on at 1. The a there now follows another
    // a, so it no longer begins a word.
    QTest::newRow("a match right after a replacement is judged by it")
        << QByteArray("a.a.") << QByteArray("a.") << QByteArray("a") << 0LL << false << true
        << QByteArray("aa.") << 1LL << 1LL;
    QTest::newRow("a match right after a replacement that keeps the boundary")
        << QByteArray("a.a.") << QByteArray("a.") << QByteArray("b.") << 0LL << false << true
        << QByteArray("b.b.") << 2LL << 4LL;
    QTest::newRow("deleting") << QByteArray("a-b-c") << QByteArray("-") << QByteArray() << 0LL
                              << false << false << QByteArray("abc") << 2LL << 2LL;
    // lastEnd is 0 here after real replacements, which is why no match is reported as -1 and not
    // as 0.
    QTest::newRow("deleting everything") << QByteArray("aaa") << QByteArray("a") << QByteArray()
                                         << 0LL << false << false << QByteArray() << 3LL << 0LL;
    QTest::newRow("no match") << QByteArray("hello") << QByteArray("xyz") << QByteArray("q") << 0LL
                              << false << false << QByteArray("hello") << 0LL << -1LL;
    QTest::newRow("empty search text")
        << QByteArray("hello") << QByteArray() << QByteArray("x") << 0LL << false << false
        << QByteArray("hello") << 0LL << -1LL;
    QTest::newRow("empty text") << QByteArray() << QByteArray("a") << QByteArray("b") << 0LL
                                << false << false << QByteArray() << 0LL << -1LL;
    QTest::newRow("start past the end")
        << QByteArray("aaa") << QByteArray("a") << QByteArray("b") << 10LL << false << false
        << QByteArray("aaa") << 0LL << -1LL;
    QTest::newRow("negative start") << QByteArray("aaa") << QByteArray("a") << QByteArray("b")
                                    << -3LL << false << false << QByteArray("bbb") << 3LL << 3LL;
    QTest::newRow("ignoring case")
        << QByteArray("Alpha ALPHA alpha") << QByteArray("alpha") << QByteArray("beta") << 0LL
        << false << false << QByteArray("beta beta beta") << 3LL << 14LL;
    QTest::newRow("with case") << QByteArray("Alpha ALPHA alpha") << QByteArray("alpha")
                               << QByteArray("beta") << 0LL << true << false
                               << QByteArray("Alpha ALPHA beta") << 1LL << 16LL;
    // The third word stays because ό is a different letter from ο, not another case of it. Each
    // replacement takes 12 bytes, so lastEnd is 12 + 2 + 12 = 26.
    QTest::newRow("Greek words ignoring case")
        << QByteArray("ΟΔΟΣ, οδος; Οδός") << QByteArray("οδος") << QByteArray("δρόμος") << 0LL
        << false << true << QByteArray("δρόμος, δρόμος; Οδός") << 2LL << 26LL;
    QTest::newRow("CR LF lines") << QByteArray("a\r\na") << QByteArray("a") << QByteArray("bb")
                                 << 0LL << false << false << QByteArray("bb\r\nbb") << 2LL << 6LL;
}

void TestFindReplace::replaceAll()
{
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, what);
    QFETCH(QByteArray, with);
    QFETCH(qint64, start);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);
    QFETCH(QByteArray, expected);
    QFETCH(qint64, replacements);
    QFETCH(qint64, lastEnd);

    // The leading :: is needed because this slot has the same name and hides the free function.
    const ReplaceAllResult result = ::replaceAll(
        view(text), view(what), view(with), std::ptrdiff_t(start), options(matchCase, wholeWord));
    QCOMPARE(toBytes(result.text), expected);
    QCOMPARE(qint64(result.replacements), replacements);
    QCOMPARE(qint64(result.lastEnd), lastEnd);
}

// Random texts over small alphabets, against the plain model above: Replace All, and a search
// over a random range. The alphabets are small so that matches, near misses, adjacent matches
// and every word boundary turn up often; "mixed" adds characters beyond ASCII whose cases have
// other first bytes.
void TestFindReplace::agreesWithPlainModel_data()
{
    QTest::addColumn<bool>("ascii");
    QTest::addColumn<bool>("matchCase");
    QTest::addColumn<bool>("wholeWord");

    for (const bool ascii : {true, false}) {
        for (const bool matchCase : {false, true}) {
            for (const bool wholeWord : {false, true}) {
                const QByteArray name = QByteArray(ascii ? "ascii" : "mixed") +
                                        (matchCase ? ", case" : ", any case") +
                                        (wholeWord ? ", whole word" : "");
                QTest::newRow(name.constData()) << ascii << matchCase << wholeWord;
            }
        }
    }
}

void TestFindReplace::agreesWithPlainModel()
{
    QFETCH(bool, ascii);
    QFETCH(bool, matchCase);
    QFETCH(bool, wholeWord);

    // The line break is one token, so its two bytes stay together. σ, Σ and ς fold to the same
    // letter, which gives three ways to spell a match.
    const QList<QByteArray> alphabet =
        ascii ? QList<QByteArray>{"a", "b", "A", "B", " ", ".", "_", "\r\n"}
              : QList<QByteArray>{"a", "A", "é", "É", "σ", "Σ", "ς", "ÿ", "Ÿ", " ", "."};
    const SearchOptions how = options(matchCase, wholeWord);
    // A fixed seed from 1 to 8, one for each row, gives the same texts in every run, so a failure
    // can be repeated. Adding or reordering draws below changes the input of the rounds that
    // follow.
    QRandomGenerator random(ascii * 4 + matchCase * 2 + wholeWord + 1);

    for (int round = 0; round < 3000; ++round) {
        const QByteArray what = randomText(random, alphabet, 3);
        const QByteArray with = randomText(random, alphabet, 3);
        // The search text itself is one more token, so matches, also back to back, are common.
        const QByteArray text = randomText(random, QList<QByteArray>(alphabet) << what << what, 24);
        // Runs from -1 to size + 1, so it also falls just outside the text at both ends.
        const qsizetype start = random.bounded(int(text.size()) + 3) - 1;
        const QByteArray context = "text \"" + text + "\" what \"" + what + "\" with \"" + with +
                                   "\" start " + QByteArray::number(start);

        const ReferenceResult expected = referenceReplaceAll(text, what, with, start, how);
        const ReplaceAllResult actual =
            ::replaceAll(view(text), view(what), view(with), std::ptrdiff_t(start), how);
        QVERIFY2(toBytes(actual.text) == expected.text, context.constData());
        QVERIFY2(actual.replacements == expected.replacements, context.constData());
        QVERIFY2(actual.lastEnd == expected.lastEnd, context.constData());

        const qsizetype length = random.bounded(int(text.size()) + 2);
        // The model takes no negative start, so it is raised to 0, but the end still counts from
        // the drawn start: start -1 and length 3 search bytes 0 and 1.
        const qsizetype from = std::max<qsizetype>(start, 0);
        const qsizetype found =
            referenceFind(text, what, from, std::min(start + length, text.size()), how);
        QVERIFY2(FindTextInRange(view(text), view(what), std::ptrdiff_t(start),
                                 std::ptrdiff_t(length), how) == found,
                 (context + " length " + QByteArray::number(length)).constData());
    }
}

VN_TEST_MAIN(TestFindReplace)
#include "tst_findreplace.moc"
