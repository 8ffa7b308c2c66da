/*
 * Tests the e-mail cleanup at three levels. Tables of rows pin down the single rules: space runs,
 * quote marks, blank lines and removable lines. Further tables run whole documents through the
 * cleanup, checking the text, the changed flag and the origin of each kept line. Last, seeded
 * random documents are compared with a slow reference that deletes lines in place. The reference
 * calls the same line helpers as the tables test, so it checks the order and effect of the sweeps,
 * while the helpers themselves rest on their tables.
 */
#include "support/TestSupport.h"
#include "texttools/EmailCleanup.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QStringList>

// The cleanup as the menu command is described: four steps, the last two
// deleting in place and then examining the line that moved up into the same
// index. Slow (each deletion shifts the rest of the list), but a direct
// reading of the rules, so the one-pass filters can be checked against it.
static QStringList referenceCollapseBlankLines(QStringList lines)
{
    // The index moves on only when the line stays, so the line that moved up is examined next.
    // Past the end, next is an empty string and counts as blank, which is why a final blank goes
    // too: {"a", "", " "} loses "" because " " follows, then " " because nothing follows, and ends
    // as {"a"}.
    qsizetype j = 0;
    while (j < lines.size()) {
        const QString next = j + 1 < lines.size() ? lines.at(j + 1) : QString();
        if (IsBlankLine(lines.at(j)) && IsBlankLine(next))
            lines.removeAt(j);
        else
            ++j;
    }
    return lines;
}

static QStringList referenceCleanup(QStringList lines)
{
    // Both rewriting steps finish on the whole list before any line is deleted, since the sweep
    // judges the rewritten text. "> To: z" becomes "To: z" here and only then starts with a header
    // keyword.
    for (QString &line : lines)
        line = CollapseSpaceRuns(line);
    for (QString &line : lines) {
        bool removed = false;
        const QString stripped = StripQuoteMarks(line, removed);
        if (removed)
            line = stripped;
    }
    qsizetype i = 0;
    // A line is judged against the neighbour it has at this moment, even if that neighbour is
    // itself deleted a step later. A blank before a noise line therefore passes this loop.
    while (i < lines.size()) {
        const QString next = i + 1 < lines.size() ? lines.at(i + 1) : QString();
        if (IsRemovableLine(lines.at(i), next))
            lines.removeAt(i);
        else
            ++i;
    }
    return referenceCollapseBlankLines(lines);
}

class EmailCleanupTest : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls this slot by its name once, before the first test function, so the locale is in
    // place for the tables as well as the checks. In a Turkish locale "did" would become "DİD",
    // which does not contain "ID".
    void initTestCase()
    {
        // Keyword tests upper-case in the user's locale; pin one whose "i"
        // upper-cases to "I", so "did" reliably contains "ID" here.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    // QTest runs a slot with the _data suffix first and then calls the test function of the same
    // name once for each row. The rows here shorten runs of U+0020 and leave other white space as
    // it is.
    void collapseSpaceRuns_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        QTest::newRow("two spaces after a full stop") << "End.  Next"
                                                      << "End. Next";
        QTest::newRow("indentation run") << "    indented"
                                         << " indented";
        QTest::newRow("spaces inside a quote prefix") << ">  >  text"
                                                      << "> > text";
        // Collapsing does not trim: the three spaces at the end become one, just as the runs of
        // three and four inside the line do.
        QTest::newRow("several runs and a trailing run") << "a   b    c   "
                                                         << "a b c ";
        QTest::newRow("only spaces") << "     "
                                     << " ";
        QTest::newRow("single spaces stay") << "a b c"
                                            << "a b c";
        // The spaces on either side of the second tab are two runs of one, not one run of two, so
        // nothing changes.
        QTest::newRow("tabs stay") << "a\t\tb \t c"
                                   << "a\t\tb \t c";
        QTest::newRow("no-break spaces stay")
            << QString("a\u00a0\u00a0b") << QString("a\u00a0\u00a0b");
        QTest::newRow("empty") << ""
                               << "";
    }

    void collapseSpaceRuns()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(CollapseSpaceRuns(text), expected);
    }

    // The rows expect leading spaces and '>' to go in any mixture, up to the first other
    // character. The flag tells whether anything was taken off, not whether a quote mark was among
    // it.
    void stripQuoteMarks_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("removed");

        QTest::newRow("one level") << "> Hello"
                                   << "Hello" << true;
        QTest::newRow("nested with spaces") << "> > Hello"
                                            << "Hello" << true;
        QTest::newRow("nested without spaces") << ">>>Hello"
                                               << "Hello" << true;
        QTest::newRow("marks later in the line stay") << "> a > b"
                                                      << "a > b" << true;
        // No quote mark here, yet the flag is true; plain indentation goes the same way as a quote
        // prefix.
        QTest::newRow("indentation is removed") << "   indented"
                                                << "indented" << true;
        QTest::newRow("quote marks only") << "> >>  >"
                                          << "" << true;
        QTest::newRow("single mark") << ">"
                                     << "" << true;
        // The tab is neither a space nor '>', so it ends the prefix at once and protects the mark
        // behind it.
        QTest::newRow("leading tab is not a quote mark") << "\t> text"
                                                         << "\t> text" << false;
        QTest::newRow("plain line") << "Hello > there"
                                    << "Hello > there" << false;
        QTest::newRow("empty line") << ""
                                    << "" << false;
    }

    void stripQuoteMarks()
    {
        QFETCH(QString, line);
        QFETCH(QString, expected);
        QFETCH(bool, removed);
        // Starts as the opposite of the expected value, so a call that never writes the flag fails
        // the row.
        bool flag = !removed;
        QCOMPARE(StripQuoteMarks(line, flag), expected);
        QCOMPARE(flag, removed);
    }

    void countChar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qsizetype>("expected");

        // QTest checks the type of each value against its column, so the counts are made
        // qsizetype; a bare 0 would be an int.
        QTest::newRow("none") << "no address here" << qsizetype(0);
        QTest::newRow("one") << "ann@example.com" << qsizetype(1);
        QTest::newRow("several, first and last") << "@a@b@" << qsizetype(3);
        QTest::newRow("empty") << "" << qsizetype(0);
    }

    void countChar()
    {
        QFETCH(QString, text);
        QFETCH(qsizetype, expected);
        QCOMPARE(CountChar(QLatin1Char('@'), text), expected);
    }

    // The rows draw the line at U+0020: a line is blank when it is empty or holds only characters
    // up to and including the space. No-break space and DEL lie above it and count as text,
    // although one looks empty and the other is a control character.
    void isBlankLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("blank");

        QTest::newRow("empty") << "" << true;
        QTest::newRow("spaces") << "   " << true;
        QTest::newRow("tabs only") << "\t\t" << true;
        QTest::newRow("control characters") << QString::fromLatin1("\x01\x1f \r\x0b") << true;
        // A string of length one that holds U+0000. Written as a plain literal it would end at the
        // NUL and repeat the "empty" row.
        QTest::newRow("NUL") << QString(QChar(0)) << true;
        QTest::newRow("text between spaces") << "  x  " << false;
        QTest::newRow("quote mark") << ">" << false;
        QTest::newRow("no-break space is text") << QString("\u00a0") << false;
        QTest::newRow("DEL is text") << QString::fromLatin1("\x7f") << false;
    }

    void isBlankLine()
    {
        QFETCH(QString, line);
        QFETCH(bool, blank);
        QCOMPARE(IsBlankLine(line), blank);
    }

    // The next line matters only to the rule on doubled blanks. The many rows with an empty next
    // line also show that a text line is not removed just because a blank, or the end of the
    // document, follows it.
    void isRemovableLine_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("removable");

        // Addresses, whatever else the line holds.
        QTest::newRow("signature with an address") << "Ann Smith, ann@example.com"
                                                   << "" << true;
        QTest::newRow("bare at sign") << "@"
                                      << "Hello" << true;

        // Header fields need the keyword at the start of the trimmed line.
        QTest::newRow("subject") << "Subject: Lunch"
                                 << "" << true;
        QTest::newRow("lower-case date") << "date: today"
                                         << "" << true;
        QTest::newRow("from") << "From: Ann"
                              << "" << true;
        QTest::newRow("to") << "To: Bob"
                            << "" << true;
        QTest::newRow("sent") << "Sent: Monday"
                              << "" << true;
        // StripQuoteMarks leaves a leading tab in place, so the header rule has to look past it by
        // itself.
        QTest::newRow("tab-indented subject") << "\tSubject: x"
                                              << "" << true;
        QTest::newRow("header after spaces and tabs") << " \t Sent: now"
                                                      << "" << true;
        QTest::newRow("header keyword not at the start") << "Re: Subject: hi"
                                                         << "" << false;
        // Starts with the letters of "To", but the keyword includes its colon, and here an "m"
        // stands in that place.
        QTest::newRow("keyword without colon") << "Tomorrow: a walk"
                                               << "" << false;

        // Forward banners.
        QTest::newRow("banner with dashes") << "----- Original Message -----"
                                            << "" << true;
        QTest::newRow("banner with follows") << "Original message follows"
                                             << "" << true;
        QTest::newRow("banner words without follows or dashes") << "The original message"
                                                                << "" << false;
        // The dashes are enough without the words "original message", as the "a---b" row below
        // confirms.
        QTest::newRow("dashed banner with other words") << "----- Forwarded text -----"
                                                        << "" << true;
        // Two dashes stay under the three that mark noise, so the usual separator above a
        // signature is kept.
        QTest::newRow("signature separator") << "--"
                                             << "" << false;
        QTest::newRow("signature separator with space") << "-- "
                                                        << "" << false;

        // Doubled blanks: the line after the last counts as blank.
        QTest::newRow("blank before blank") << ""
                                            << "  " << true;
        QTest::newRow("tabs before empty") << "\t"
                                           << "" << true;
        // A single blank between paragraphs has to survive; it goes only when another blank or the
        // end follows.
        QTest::newRow("blank before text") << ""
                                           << "Hello" << false;
        QTest::newRow("text before blank") << "Hello"
                                           << "" << false;

        // Noise keywords anywhere in the line, any case.
        QTest::newRow("received") << "received: from relay"
                                  << "" << true;
        QTest::newRow("web address") << "see www.example.com"
                                     << "" << true;
        QTest::newRow("http") << "https://example.com"
                              << "" << true;
        QTest::newRow("underscores") << "___"
                                     << "" << true;
        QTest::newRow("three dashes") << "a---b"
                                      << "" << true;
        QTest::newRow("content") << "Content-Type: text/plain"
                                 << "" << true;
        QTest::newRow("message attached") << "Message attached"
                                          << "" << true;

        // Mail-service noise, including ordinary words that hold "ID".
        QTest::newRow("did you get my note") << "Did you get my note?"
                                             << "" << true;
        // The match is on letters, not whole words: upper-cased, the line holds "VALID", which
        // ends in "ID".
        QTest::newRow("valid") << "Is it valid?"
                               << "" << true;
        QTest::newRow("idea") << "A good idea"
                              << "" << true;
        QTest::newRow("mime") << "MIME-Version: 1.0"
                              << "" << true;
        QTest::newRow("free e-mail") << "Get your FREE e-mail today"
                                     << "" << true;
        QTest::newRow("get email") << "get email now"
                                   << "" << true;
        // This row and the next each hold one half of the free-mail rule. Removal takes "free" or
        // "get" together with a form of "email", so neither line goes.
        QTest::newRow("free without mail") << "Free coffee"
                                           << "" << false;
        QTest::newRow("email without get or free") << "Email me"
                                                   << "" << false;

        QTest::newRow("ordinary text") << "Hello there"
                                       << "" << false;
    }

    void isRemovableLine()
    {
        QFETCH(QString, line);
        QFETCH(QString, next);
        QFETCH(bool, removable);
        QCOMPARE(IsRemovableLine(line, next), removable);
    }

    void collapseBlankLines_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("empty list") << QStringList() << QStringList();
        QTest::newRow("no blank lines") << QStringList{"a", "b"} << QStringList{"a", "b"};
        QTest::newRow("run between paragraphs")
            << QStringList{"a", "", "  ", "", "b"} << QStringList{"a", "", "b"};
        // Each blank is deleted while a blank follows, so the run's last one stays.
        QTest::newRow("last blank of a run survives")
            << QStringList{"a", "", "\t", "b"} << QStringList{"a", "\t", "b"};
        // The end counts as a blank line, so the whole run goes here, whereas a run before text
        // keeps its last blank.
        QTest::newRow("trailing blank lines")
            << QStringList{"a", "", " ", "\t"} << QStringList{"a"};
        QTest::newRow("single blank at the top stays")
            << QStringList{"", "a"} << QStringList{"", "a"};
        QTest::newRow("blank run at the top") << QStringList{"", "", "a"} << QStringList{"", "a"};
        // Each blank is followed by a blank or by the end, so none remains and the result is an
        // empty list, not a list with one empty line.
        QTest::newRow("only blank lines") << QStringList{"", " ", "\t"} << QStringList();
        QTest::newRow("single blank line") << QStringList{""} << QStringList();
    }

    void collapseBlankLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        QCOMPARE(CollapseBlankLines(lines), expected);
    }

    void cleanupEmailText_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("changed");

        QTest::newRow("empty document") << QStringList() << QStringList() << false;
        QTest::newRow("clean text is left alone")
            << QStringList{"Hello Bob,", "", "See you soon.", "\tAnn"}
            << QStringList{"Hello Bob,", "", "See you soon.", "\tAnn"} << false;
        QTest::newRow("quoted line with a space run")
            << QStringList{"> > Hello   there"} << QStringList{"Hello there"} << true;
        // Stripping gives {"", "", "text"}. The first blank goes because a blank follows it, and
        // the second stays because text does.
        QTest::newRow("quote-only lines")
            << QStringList{">", ">", "> text"} << QStringList{"", "text"} << true;
        // No line is deleted, but the flag must be true for rewritten text as well.
        QTest::newRow("only collapsed spaces")
            << QStringList{"One.  Two."} << QStringList{"One. Two."} << true;
        QTest::newRow("indentation removed, tabs kept")
            << QStringList{"    indented", "\ttabbed"} << QStringList{"indented", "\ttabbed"}
            << true;
        QTest::newRow("tab-indented header")
            << QStringList{"\tSubject: x", "Body"} << QStringList{"Body"} << true;
        // "Did" holds "ID" once upper-cased, so the first line goes. The first blank then goes
        // because of the second, and the second because of the end.
        QTest::newRow("everything removed")
            << QStringList{"Did you get my note?", "", ""} << QStringList() << true;
        // Step 3 passes the first blank before it deletes the line after it;
        // only the second sweep sees the two blanks meet.
        QTest::newRow("blanks made neighbours by the noise sweep")
            << QStringList{"a", "", "Is it valid?", "", "b"} << QStringList{"a", "", "b"} << true;
        QTest::newRow("blank made last by the noise sweep")
            << QStringList{"a", "", "www.example.com"} << QStringList{"a"} << true;
        // Nineteen lines become nine. The banner and the four header lines go, and the blank below
        // them stays because text follows it, so the result starts with an empty line. Lines
        // holding only ">" turn into blanks, and the pair above "Ann" shrinks to one. Near the end
        // "--" is kept, the advert goes, and the two blanks after it go with the end of the
        // document.
        QTest::newRow("forwarded message")
            << QStringList{"-----Original Message-----",
                           "From: Ann <ann@example.com>",
                           "Sent: Monday, May 1",
                           "To: Bob",
                           "Subject: Lunch",
                           "",
                           "> Hi Bob,",
                           ">",
                           "> Lunch at  noon?  Bring the",
                           "> map.",
                           ">",
                           ">",
                           "> Ann",
                           "",
                           "",
                           "--",
                           "Get your FREE e-mail at http://mail.example",
                           "",
                           ""}
            << QStringList{"",    "Hi Bob,", "",  "Lunch at noon? Bring the", "map.", "",
                           "Ann", "",        "--"}
            << true;
    }

    void cleanupEmailText()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, expected);
        QFETCH(bool, changed);
        bool reported = !changed;
        QCOMPARE(CleanupEmailText(lines, &reported), expected);
        QCOMPARE(reported, changed);

        // Each kept line names the line it was made from, in order, so it
        // keeps that line's own line break.
        QList<qsizetype> origins;
        // Repeats the cleanup without the changed flag, which shows that the pointer may be null
        // and that asking for origins does not alter the text.
        QCOMPARE(CleanupEmailText(lines, nullptr, &origins), expected);
        QCOMPARE(origins.size(), expected.size());
        for (qsizetype i = 0; i < origins.size(); ++i) {
            // Origins are indexes into the input and must rise strictly, so no input line is named
            // twice and the order is kept. For {"\tSubject: x", "Body"} the only fitting list is
            // {1}.
            QVERIFY(origins.at(i) >= 0 && origins.at(i) < lines.size());
            QVERIFY(i == 0 || origins.at(i) > origins.at(i - 1));
            bool removed = false;
            // The later steps only delete, so applying the two rewriting steps to the named input
            // line must give exactly the kept line.
            QCOMPARE(StripQuoteMarks(CollapseSpaceRuns(lines.at(origins.at(i))), removed),
                     expected.at(i));
        }
    }

    void sweepsMatchDeletionInPlace_data()
    {
        QTest::addColumn<quint32>("seed");
        // Fixed seeds make each run produce the same documents, and the row name shows which seed
        // failed.
        for (quint32 seed : {1u, 7u, 42u, 2024u, 99991u})
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
    }

    void sweepsMatchDeletionInPlace()
    {
        QFETCH(quint32, seed);
        // Line kinds that the rules treat differently, and that turn into
        // other kinds (blank, header) after spaces and quote marks go.
        const QStringList kinds{"",
                                " ",
                                "\t",
                                " \t ",
                                ">",
                                "> >",
                                ">  > text",
                                "Hello  there",
                                "  indented",
                                "Did you get it?",
                                "ann@example.com",
                                "Subject: x",
                                "\tFrom: y",
                                "> To: z",
                                "Re: Subject: hi",
                                "-----Original Message-----",
                                "---",
                                "--",
                                "http://example.com",
                                "Free e-mail",
                                "Free coffee"};
        // One generator serves all rounds of a row, so a given round is reached again only by
        // running the rounds before it.
        QRandomGenerator random(seed);
        for (int round = 0; round < 500; ++round) {
            QStringList lines;
            // The bound is exclusive, giving 0 to 24 lines, so empty documents are covered too.
            const int count = random.bounded(25);
            for (int k = 0; k < count; ++k)
                lines << kinds.at(random.bounded(int(kinds.size())));

            // Checked on the raw lines first, so a fault in the blank sweep shows up here and not
            // just as a difference in the whole cleanup.
            QCOMPARE(CollapseBlankLines(lines), referenceCollapseBlankLines(lines));

            bool changed = false;
            const QStringList result = CleanupEmailText(lines, &changed);
            QCOMPARE(result, referenceCleanup(lines));
            // The flag must be true exactly when the result differs from the input, whether by
            // rewriting or by deletion.
            QCOMPARE(changed, result != lines);
            // These two rules hold without the reference: the result never ends in a blank line
            // and never has two blanks in a row. They would catch a mistake that the reference and
            // the tested code had in common.
            for (qsizetype i = 0; i < result.size(); ++i) {
                const bool blank = IsBlankLine(result.at(i));
                QVERIFY(!(blank && i + 1 == result.size()));
                QVERIFY(!(blank && i + 1 < result.size() && IsBlankLine(result.at(i + 1))));
            }
        }
    }
};

// The macro supplies main(). The moc output is included below because the Q_OBJECT class is
// defined in this source file and not in a header.
VN_TEST_MAIN(EmailCleanupTest)
#include "tst_emailcleanup.moc"
