/*
 * Checks line sorting, the conversion of code to web-ready HTML, and the HTML skeleton text. Fixed
 * rows give input and answer for the cases worth naming: a _data method fills the table and Qt
 * Test runs the body of the same name once for each row. Two further tests compare the functions
 * with slow, plain versions written here, on random input from fixed seeds, so a failure comes
 * back on the next run. The tests share no state and need no order.
 */
#include "support/TestSupport.h"
#include "texttools/TextTransforms.h"

#include <QCollator>
#include <QRandomGenerator>

#include <algorithm>

class TestTextTransforms : public QObject
{
    Q_OBJECT

private slots:
    void sortLines_data();
    void sortLines();
    void sortLongListMatchesPlainSort_data();
    void sortLongListMatchesPlainSort();
    void webReadyCode_data();
    void webReadyCode();
    void webReadyCodeTwice();
    void webReadyCodeMatchesBracketByBracketEditing();
    void htmlSkeleton();
};

void TestTextTransforms::sortLines_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("sorted");

    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const QLocale swedish(QLocale::Swedish, QLocale::Sweden);

    QTest::newRow("banana Apple cherry") << english << QStringList{"banana", "Apple", "cherry"}
                                         << QStringList{"Apple", "banana", "cherry"};
    QTest::newRow("empty lines first")
        << english << QStringList{"b", "", "a", ""} << QStringList{"", "", "a", "b"};
    QTest::newRow("duplicates kept") << english << QStringList{"pear", "Apple", "pear", "Apple"}
                                     << QStringList{"Apple", "Apple", "pear", "pear"};
    QTest::newRow("case ignored, order kept")
        << english << QStringList{"b", "B", "a", "b"} << QStringList{"a", "b", "B", "b"};
    // The two keys are equal, so only the old order decides. A tie-break that put lower case first
    // would swap them.
    QTest::newRow("case ignored, order kept, reversed")
        << english << QStringList{"B", "b"} << QStringList{"B", "b"};
    QTest::newRow("leading spaces take part")
        << english << QStringList{"apple", " zebra"} << QStringList{" zebra", "apple"};
    QTest::newRow("empty document") << english << QStringList{} << QStringList{};
    QTest::newRow("one line") << english << QStringList{"only"} << QStringList{"only"};
    QTest::newRow("one empty line") << english << QStringList{""} << QStringList{""};
    // The locale decides where accented letters go: in English "Ä" is an A
    // with an accent, in Swedish a letter after Z. A comparison of character
    // codes would put it after Z in both.
    QTest::newRow("accent in English") << english << QStringList{"Zebra", "\u00C4pple", "Apple"}
                                       << QStringList{"Apple", "\u00C4pple", "Zebra"};
    QTest::newRow("accent in Swedish") << swedish << QStringList{"Zebra", "\u00C4pple", "Apple"}
                                       << QStringList{"Apple", "Zebra", "\u00C4pple"};
    // By character code C (67) would come before a (97) and b (98).
    QTest::newRow("lower case before upper case codes")
        << english << QStringList{"b", "C", "a"} << QStringList{"a", "b", "C"};
    // The C locale (LANG=C) collates by character code, still ignoring case.
    QTest::newRow("C locale, banana Apple cherry")
        << QLocale::c() << QStringList{"banana", "Apple", "cherry"}
        << QStringList{"Apple", "banana", "cherry"};
    QTest::newRow("C locale, case ignored, order kept")
        << QLocale::c() << QStringList{"b", "B", "a", "", "b"}
        << QStringList{"", "a", "b", "B", "b"};
    // Folded, the first letters are z (U+007A), U+00E4 and a (U+0061), so the accented line goes
    // last by its code alone.
    QTest::newRow("C locale, character codes")
        << QLocale::c() << QStringList{"Zebra", "\u00C4pple", "Apple"}
        << QStringList{"Apple", "Zebra", "\u00C4pple"};
}

void TestTextTransforms::sortLines()
{
    QFETCH(QLocale, locale);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, sorted);
    QCOMPARE(SortLines(lines, locale), sorted);

    // Each sorted line names the line it was, each line once, so the line
    // keeps its own line break.
    QList<qsizetype> origins;
    QCOMPARE(SortLines(lines, locale, &origins), sorted);
    QCOMPARE(origins.size(), lines.size());
    // A copy is sorted, so that origins keeps its order for the comparison below. The copy must
    // then read 0, 1, 2 and so on, which holds only when no line is left out or used twice. For b,
    // B, a, b the origins are 2, 0, 1, 3: the a comes first and the three equal keys follow in
    // their old order.
    QList<qsizetype> seen = origins;
    std::sort(seen.begin(), seen.end());
    for (qsizetype i = 0; i < sorted.size(); ++i) {
        QCOMPARE(seen.at(i), i);
        QCOMPARE(lines.at(origins.at(i)), sorted.at(i));
    }
}

void TestTextTransforms::sortLongListMatchesPlainSort_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::newRow("C") << QLocale::c();
    QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("Swedish") << QLocale(QLocale::Swedish, QLocale::Sweden);
}

// A list long enough to be keyed, sorted and merged in parts gives the very
// order of one plain stable sort with the locale's case-blind comparison:
// equal keys in every part, in their old order across the parts' seams.
void TestTextTransforms::sortLongListMatchesPlainSort()
{
    QFETCH(QLocale, locale);
    // Strings that pull different ways of comparing apart: pairs that differ only in case, a text
    // that is the beginning of another, blanks and control characters at the ends, a NUL in front.
    // Some letters fold to quite another one: U+212A to k and U+017F to s, so in the C locale
    // those lines tie with kelvin and sun.
    const QStringList awkward = {"apple",
                                 "Apple",
                                 "APPLE",
                                 "\u00C4pple",
                                 "\u00E4pple",
                                 "",
                                 " apple",
                                 "\tapple",
                                 "apple\r",
                                 "apple ",
                                 "the same long beginning, then a",
                                 "THE SAME LONG BEGINNING, THEN A",
                                 "the same long beginning, then b",
                                 "the same long beginning",
                                 "the same long beginnin",
                                 "stra\u00DFe",
                                 "STRASSE",
                                 "strasse",
                                 "\u212Aelvin",
                                 "kelvin",
                                 "\u017Fun",
                                 "sun",
                                 QString::fromUtf16(u"\U0001F600 smile"),
                                 QString(QChar(0)) + "nul",
                                 "a",
                                 "A",
                                 "z",
                                 "Z",
                                 "12",
                                 "1",
                                 "\u00FF",
                                 "\u0178",
                                 "\u0153uvre",
                                 "oeuvre"};
    QRandomGenerator random(29);
    QStringList lines;
    // With 34 strings to draw from, each turns up about 5000 times, so there are many equal keys
    // and a merge that loses their old order would show.
    for (int i = 0; i < 170000; ++i) {
        QString line = awkward.at(random.bounded(int(awkward.size())));
        // Some lines share only their beginning with the others.
        if (random.bounded(4) == 0 && !line.isEmpty())
            line += QString::number(random.bounded(50));
        lines << line;
    }

    QCollator collator(locale);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The C locale is compared by the UTF-8 bytes of the folded text. These sort in code point
    // order, which UTF-16 units do not once surrogate pairs come in.
    const bool plain = locale.language() == QLocale::C;
    QList<QByteArray> folded;
    for (const QString &line : lines)
        folded << line.toCaseFolded().toUtf8();
    QList<qsizetype> expected;
    for (qsizetype i = 0; i < lines.size(); ++i)
        expected << i;
    // Positions are sorted, not the lines, so that equal lines stay distinct and the result can be
    // compared with origins directly.
    std::stable_sort(expected.begin(), expected.end(), [&](qsizetype a, qsizetype b) {
        // Empty lines go first without asking the collator. For two empty lines this gives false
        // both ways, as a strict order needs, and they keep their places.
        if (lines.at(a).isEmpty() || lines.at(b).isEmpty())
            return lines.at(a).isEmpty() && !lines.at(b).isEmpty();
        return plain ? folded.at(a) < folded.at(b) : collator.compare(lines.at(a), lines.at(b)) < 0;
    });

    QList<qsizetype> origins;
    const QStringList sorted = SortLines(lines, locale, &origins);
    QCOMPARE(origins, expected);
    QCOMPARE(sorted.size(), lines.size());
    for (qsizetype i = 0; i < sorted.size(); ++i)
        QCOMPARE(sorted.at(i), lines.at(expected.at(i)));
}

void TestTextTransforms::webReadyCode_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("converted");

    QTest::newRow("comparison") << QStringList{"if (x < y && y > z)"}
                                << QStringList{"<pre>", "if (x &lt; y && y &gt; z)", "</pre>"};
    QTest::newRow("empty document") << QStringList{} << QStringList{"<pre>", "</pre>"};
    // Ampersands are not converted, so a written entity passes through. The conversion therefore
    // cannot be reversed: "a < b" gives this same output.
    QTest::newRow("entity left as written")
        << QStringList{"a &lt; b"} << QStringList{"<pre>", "a &lt; b", "</pre>"};
    QTest::newRow("brackets in a row")
        << QStringList{"<<>>"} << QStringList{"<pre>", "&lt;&lt;&gt;&gt;", "</pre>"};
    QTest::newRow("quotes, tabs and empty lines stay")
        << QStringList{"\t<a href=\"x\">", "", "  </a>"}
        << QStringList{"<pre>", "\t&lt;a href=\"x\"&gt;", "", "  &lt;/a&gt;", "</pre>"};
}

void TestTextTransforms::webReadyCode()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, converted);
    QCOMPARE(MakeWebReadyCode(lines), converted);
}

void TestTextTransforms::webReadyCodeTwice()
{
    // The second pass takes the first one's pre lines as plain text and converts their brackets,
    // then adds its own two: 2 + 2 + 2 = 6 lines. The line a&lt;b does not change again, as it
    // holds no bracket any more.
    const QStringList twice = MakeWebReadyCode(MakeWebReadyCode({"a<b", "c>d"}));
    const QStringList expected{"<pre>",  "&lt;pre&gt;",  "a&lt;b",
                               "c&gt;d", "&lt;/pre&gt;", "</pre>"};
    QCOMPARE(twice, expected);
}

namespace {

// The conversion as an edit of the whole text, one bracket at a time: all
// "<" first, each search going on right after the entity just inserted, then
// all ">" the same way, then the two pre lines.
QStringList convertBracketByBracket(const QStringList &lines)
{
    QString text = lines.join(u'\n');
    for (const auto &[bracket, entity] : {std::pair{QStringLiteral("<"), QStringLiteral("&lt;")},
                                          std::pair{QStringLiteral(">"), QStringLiteral("&gt;")}}) {
        qsizetype at = text.indexOf(bracket);
        while (at >= 0) {
            text.replace(at, 1, entity);
            // For "<<" the first bracket is replaced at 0, the search resumes at 4 and finds the
            // second one there.
            at = text.indexOf(bracket, at + entity.size());
        }
    }
    // No lines and one empty line both join to empty text, which splits into one empty line. So
    // the list itself is asked: no lines give two in all, one empty line gives three.
    QStringList result = lines.isEmpty() ? QStringList() : text.split(u'\n');
    result.prepend(QStringLiteral("<pre>"));
    result.append(QStringLiteral("</pre>"));
    return result;
}

} // namespace

void TestTextTransforms::webReadyCodeMatchesBracketByBracketEditing()
{
    QRandomGenerator random(20261214);
    // The letters l, g and t with & and ; let whole and broken entities arise by chance; both must
    // pass through unchanged.
    const QString alphabet = QStringLiteral("<>&;lgt a\t");
    for (int round = 0; round < 200; ++round) {
        QStringList lines;
        // The limit itself is never drawn: 0 to 5 lines of 0 to 11 characters, so empty documents
        // and empty lines occur too.
        const int lineCount = random.bounded(6);
        for (int i = 0; i < lineCount; ++i) {
            QString line;
            const int length = random.bounded(12);
            for (int k = 0; k < length; ++k)
                line += alphabet.at(random.bounded(alphabet.size()));
            lines.append(line);
        }
        QCOMPARE(MakeWebReadyCode(lines), convertBracketByBracket(lines));
        QCOMPARE(MakeWebReadyCode(MakeWebReadyCode(lines)),
                 convertBracketByBracket(convertBracketByBracket(lines)));
    }
}

void TestTextTransforms::htmlSkeleton()
{
    const QString expected = QStringLiteral(
        "<html>\n"
        "<head>\n"
        "<title>\n"
        "\n"
        "</title>\n"
        "<meta name=\"keywords\" content=\" \">\n"
        "<meta name=\"description\" content=\" \">\n"
        "</head>\n"
        "<body bgcolor=\"\" background=\"\" text=\"\" link=\"\" vlink=\"\" alink=\"\">\n"
        "\n"
        "</body>\n"
        "</html>");
    QCOMPARE(HtmlSkeletonText(), expected);
    QCOMPARE(HtmlSkeletonText().size(), 195);

    // In a CR LF document the same twelve lines, eleven breaks two characters each.
    const QString crLf = HtmlSkeletonText(u"\r\n");
    // Each break grows by one character, 206 in all. No break follows the last line; one would
    // leave an empty thirteenth line in the split.
    QCOMPARE(crLf.size(), 195 + 11);
    QCOMPARE(crLf.split(QStringLiteral("\r\n")), expected.split(u'\n'));
}

// The macro sets up the isolated folders before it makes the application object. The moc file is
// included below because the Q_OBJECT class is defined in this source file, not in a header.
VN_TEST_MAIN(TestTextTransforms)
#include "tst_texttransforms.moc"
