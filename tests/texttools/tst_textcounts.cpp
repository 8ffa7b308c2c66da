#include "support/TestSupport.h"
#include "texttools/TextCounts.h"

#include <string>

class TestTextCounts : public QObject
{
    Q_OBJECT

private slots:
    void wordCounts_data();
    void wordCounts();
    void longTextWithoutAsciiRuns();
    void linesOfCode_data();
    void linesOfCode();
    void commentLine_data();
    void commentLine();
};

namespace {

std::string repeated(const std::string &piece, int times)
{
    std::string text;
    text.reserve(piece.size() * std::size_t(times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

} // namespace

void TestTextCounts::wordCounts_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("fiveChar");
    QTest::addColumn<qint64>("individual");

    QTest::newRow("empty") << QByteArray() << qint64(0) << qint64(0);
    QTest::newRow("blank lines, spaces and tabs")
        << QByteArray(" \t \r\n\r\n   \t\r\n") << qint64(0) << qint64(0);
    QTest::newRow("Hello world") << QByteArray("Hello world") << qint64(2) << qint64(2);
    QTest::newRow("four letters") << QByteArray("four") << qint64(0) << qint64(1);
    QTest::newRow("nine characters") << QByteArray("abcd,fghi") << qint64(1) << qint64(1);
    // "Helloworld": the deleted line break joins the two words.
    QTest::newRow("two words on two lines")
        << QByteArray("Hello\r\nworld") << qint64(2) << qint64(2);
    QTest::newRow("two words written together")
        << QByteArray("Helloworld") << qint64(2) << qint64(1);
    QTest::newRow("many spaces are one") << QByteArray("abcd       efgh") << qint64(1) << qint64(2);
    // "abcdef  ij" after deleting the line break: the spaces then collapse.
    QTest::newRow("spaces meet across a line break")
        << QByteArray("abcdef \r\n ij") << qint64(1) << qint64(2);
    QTest::newRow("tab deleted, not a space") << QByteArray("abcd\tefgh") << qint64(1) << qint64(2);
    QTest::newRow("lone CR and LF") << QByteArray("abc\rdef\nghij") << qint64(2) << qint64(3);
    QTest::newRow("surrounding blanks trimmed")
        << QByteArray("\r\n\t  abcde  \t\r\n") << qint64(1) << qint64(1);
    QTest::newRow("punctuation alone is a word")
        << QByteArray("well - hyphen-joined and/or slashed") << qint64(7) << qint64(5);
    // Control characters other than the separators are characters inside the
    // text, and are trimmed only at its ends.
    QTest::newRow("control character inside") << QByteArray("ab \x01 cd") << qint64(1) << qint64(3);
    QTest::newRow("control characters at the ends")
        << QByteArray("\x01\x02 ab cd \x01") << qint64(1) << qint64(2);
    QTest::newRow("NUL inside") << QByteArray("abcd\0e", 6) << qint64(1) << qint64(1);
    // Characters as the user sees them: precomposed, decomposed and wide.
    QTest::newRow("precomposed accents")
        << QByteArray("\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9") << qint64(1) << qint64(1);
    QTest::newRow("combining accents")
        << QByteArray(repeated("e\xCC\x81", 5).c_str()) << qint64(1) << qint64(1);
    QTest::newRow("accent joined across a deleted line break")
        << QByteArray("abcdefghe\r\n\xCC\x81") << qint64(1) << qint64(2);
    // "Привет" is six characters; a titlo (U+0483) joins the letter before it.
    QTest::newRow("Cyrillic") << QByteArray("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82")
                              << qint64(1) << qint64(1);
    QTest::newRow("Cyrillic with titlo")
        << QByteArray("\xD0\xB0\xD2\x83\xD0\xB1\xD2\x83\xD0\xB2\xD2\x83\xD0\xB3\xD2\x83"
                      "\xD0\xB4\xD2\x83")
        << qint64(1) << qint64(1);
    QTest::newRow("CJK") << QByteArray(
                                "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE6\x96\x87\xE5\xAD\x97")
                         << qint64(1) << qint64(1);
    // Dashes, quotation marks, kana and currency signs are one character
    // each, and a combining mark joins the character before it.
    QTest::newRow("punctuation and currency")
        << QByteArray("\xE2\x80\x93\xE2\x80\x9C\xE2\x80\x9D\xE2\x82\xAC") << qint64(0) << qint64(1);
    QTest::newRow("punctuation and kana with combining marks")
        << QByteArray("\xE2\x80\x93\xCC\x81\xE2\x80\x9C\xCC\x81\xE3\x81\x8B\xE3\x82\x99"
                      "\xE4\xB8\x80\xCC\x81\xE2\x82\xAC")
        << qint64(1) << qint64(1);
    QTest::newRow("flags are one character each")
        << QByteArray(repeated("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", 5).c_str()) << qint64(1)
        << qint64(1);
    QTest::newRow("U+FEFF starts a run of accents")
        << QByteArray("\xEF\xBB\xBF\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9") << qint64(1) << qint64(1);
    // Long enough to be counted in many blocks of bytes, with words across their edges.
    QTest::newRow("thousands of words")
        << QByteArray(repeated("ab cd\r\n\tef  ", 1000).c_str()) << qint64(1599) << qint64(3000);
    QTest::newRow("non-ASCII then ASCII pairs")
        << QByteArray("\xC3\xA9t\xC3\xA9 ab \xC3\xA0 la") << qint64(2) << qint64(4);
    QTest::newRow("malformed bytes count one each") << QByteArray("ab\xFF\xFE"
                                                                  "c")
                                                    << qint64(1) << qint64(1);
}

void TestTextCounts::wordCounts()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, fiveChar);
    QFETCH(qint64, individual);
    const std::string_view view(text.constData(), std::size_t(text.size()));
    QCOMPARE(CountFiveCharWords(view), fiveChar);
    QCOMPARE(CountIndividualWords(view), individual);
}

// A long text with no two ASCII characters in a row is counted in pieces;
// marks that join the character before them must not be lost at a cut.
void TestTextCounts::longTextWithoutAsciiRuns()
{
    // "日" then "a" with a combining diaeresis: two characters in six bytes.
    const std::string text = repeated("\xE6\x97\xA5"
                                      "a\xCC\x88",
                                      100000);
    QCOMPARE(CountFiveCharWords(text), qint64(200000 / 5));
    QCOMPARE(CountIndividualWords(text), qint64(1));

    // One character carrying far more marks than a piece holds.
    const std::string marks = "x" + repeated("\xCC\x81", 100000) + " abcd";
    QCOMPARE(CountFiveCharWords(marks), qint64(1));
}

void TestTextCounts::linesOfCode_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("lines");

    QTest::newRow("empty") << QByteArray() << qint64(0);
    QTest::newRow("blank lines, spaces and tabs")
        << QByteArray(" \t \r\n\r\n   \t\r\n") << qint64(0);
    QTest::newRow("one line") << QByteArray("int x;") << qint64(1);
    QTest::newRow("comment line") << QByteArray("// note") << qint64(0);
    QTest::newRow("comment indented with tabs") << QByteArray("\t\t// note") << qint64(0);
    QTest::newRow("code with trailing comment") << QByteArray("x = 1; // note") << qint64(1);
    QTest::newRow("one slash") << QByteArray("/") << qint64(1);
    QTest::newRow("slashes apart") << QByteArray("  / /") << qint64(1);
    QTest::newRow("block comment counts") << QByteArray("/* a\r\n * b\r\n */") << qint64(3);
    QTest::newRow("mixed CR LF document")
        << QByteArray("int main()\r\n{\r\n    // start\r\n\r\n    return 0;\r\n}\r\n") << qint64(4);
    QTest::newRow("LF and lone CR break lines too")
        << QByteArray("a\nb\rc\r\n//d\r\re") << qint64(4);
    // A comment marker on a line of its own after a break that is CR only.
    QTest::newRow("comment after lone CR") << QByteArray("x\r// y") << qint64(1);
    QTest::newRow("no line at the very end") << QByteArray("a\r\n") << qint64(1);
    QTest::newRow("control characters are blank") << QByteArray("\x01\x02\r\n\x0b") << qint64(0);
}

void TestTextCounts::linesOfCode()
{
    QFETCH(QByteArray, text);
    QFETCH(qint64, lines);
    QCOMPARE(CountLinesOfCode(std::string_view(text.constData(), std::size_t(text.size()))), lines);
}

void TestTextCounts::commentLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("comment");

    QTest::newRow("two slashes") << QByteArray("//") << true;
    QTest::newRow("comment text") << QByteArray("// note") << true;
    QTest::newRow("three slashes") << QByteArray("/// doc") << true;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("one slash") << QByteArray("/") << false;
    QTest::newRow("slash star") << QByteArray("/* c */") << false;
    QTest::newRow("code first") << QByteArray("x // c") << false;
}

void TestTextCounts::commentLine()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, comment);
    QCOMPARE(IsCommentLine(std::string_view(line.constData(), std::size_t(line.size()))), comment);
}

VN_TEST_MAIN(TestTextCounts)
#include "tst_textcounts.moc"
