// Wrapping on several threads in the patched QScintilla: lines of plain
// ASCII are wrapped by worker threads from cached advance widths, the others
// on the interface thread. What the user sees must not change: an editor
// wrapping on threads is compared, line by line, with one that wraps every
// line itself (one layout thread), on a text that mixes both kinds of line,
// in every wrap mode and indent, after edits and after resizes: each line's
// number of display lines, the display line it starts, and the row every
// word of a wrapped line is on.

#include <QApplication>
#include <Qsci/qsciscintilla.h>
#include <Qsci/qsciscintillabase.h>
#include <QtTest>

#include <cstdint>
#include <vector>

namespace {

using Sci = QsciScintillaBase;

// The messages of the layout threads: the widget's header found first is
// the system's, which has no names for them.
constexpr unsigned int SCI_SETLAYOUTTHREADS = 2775;
constexpr unsigned int SCI_GETLAYOUTTHREADS = 2776;

// A text of `lines` lines like the files people open: words, mostly ASCII
// with some accented and other letters, lines starting with a tab or
// spaces, tabs between words, empty lines, long paragraphs, words longer than the window and a
// line longer than the workers take. The same arguments give the same text.
QByteArray mixedText(int lines, std::uint64_t seed)
{
    static const char *const words[] = {
        "the",        "of",     "wrap",    "document",   "configuration_value_that_is_long",
        "window",     "a+b=c",  "(note)",  "42",         "http://example.org/path?q=1",
        "everything", "README", "return;", "\"quoted\"", "x"};
    static const char *const others[] = {"caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac",
                                         "\xd0\xbf\xd1\x80\xd0\xb8", "\xf0\x9f\x98\x80"};
    auto next = [&seed] {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<unsigned>(seed >> 33);
    };
    QByteArray text;
    for (int line = 0; line < lines; ++line) {
        const unsigned kind = next() % 100;
        int length = 10 + int(next() % 120);
        if (kind < 3)
            length = 0;
        else if (kind < 8)
            length = 400 + int(next() % 1500);
        if (kind == 8)
            text += '\t';
        else if (kind == 9)
            text += "    ";
        if (kind == 10) {
            // One word wider than the window: broken inside it.
            text += QByteArray(300 + int(next() % 200), 'w');
        } else if (kind == 11) {
            // The same in characters of three bytes and of four.
            text += QByteArray("\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80")
                        .repeated(30 + int(next() % 40));
        }
        int written = 0;
        while (written < length) {
            const QByteArray word = next() % 60 == 0 ? others[next() % std::size(others)]
                                                     : words[next() % std::size(words)];
            text += word;
            // Now and then a tab between words, also among other text.
            const unsigned gap = next() % 29;
            text += gap == 0 ? "\t" : gap < 5 ? "  " : " ";
            written += int(word.size()) + 1;
        }
        if (line == lines / 2)
            text += QByteArray("plain ").repeated(3000); // over 16384 characters
        text += '\n';
    }
    return text;
}

struct WrapSettings
{
    int codePage;
    int mode;
    int indentMode;
    int visualFlags;
    int startIndent;
};

void setUp(Sci &editor, const WrapSettings &wrap, const char *font, int threads)
{
    // The program's documents keep no style bytes.
    const long document = editor.SendScintilla(Sci::SCI_CREATEDOCUMENT, 0UL,
                                               long(Sci::SC_DOCUMENTOPTION_STYLES_NONE));
    editor.SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, document);
    editor.SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, document);
    editor.SendScintilla(SCI_SETLAYOUTTHREADS, static_cast<unsigned long>(threads));
    editor.SendScintilla(Sci::SCI_SETCODEPAGE, static_cast<unsigned long>(wrap.codePage));
    editor.SendScintilla(Sci::SCI_STYLESETFONT, Sci::STYLE_DEFAULT, font);
    editor.SendScintilla(Sci::SCI_STYLECLEARALL);
    editor.SendScintilla(Sci::SCI_SETWRAPMODE, static_cast<unsigned long>(wrap.mode));
    editor.SendScintilla(Sci::SCI_SETWRAPINDENTMODE, static_cast<unsigned long>(wrap.indentMode));
    editor.SendScintilla(Sci::SCI_SETWRAPVISUALFLAGS, static_cast<unsigned long>(wrap.visualFlags));
    editor.SendScintilla(Sci::SCI_SETWRAPSTARTINDENT, static_cast<unsigned long>(wrap.startIndent));
    // No scroll bar comes and goes to change the wrap width.
    editor.SendScintilla(Sci::SCI_SETVSCROLLBAR, 0UL);
    editor.SendScintilla(Sci::SCI_SETHSCROLLBAR, 0UL);
    editor.resize(500, 300);
}

long send(Sci &editor, unsigned int message, unsigned long wParam = 0, long lParam = 0)
{
    return editor.SendScintilla(message, wParam, lParam);
}

// Lets background wrapping run until the display lines of both editors stop
// changing.
void wrapAll(Sci &a, Sci &b)
{
    const unsigned long last = static_cast<unsigned long>(send(a, Sci::SCI_GETLINECOUNT) - 1);
    long before = -1;
    int steady = 0;
    for (int round = 0; round < 5000 && steady < 50; ++round) {
        QApplication::processEvents();
        const long now = send(a, Sci::SCI_VISIBLEFROMDOCLINE, last) * 1000003 +
                         send(b, Sci::SCI_VISIBLEFROMDOCLINE, last);
        steady = now == before ? steady + 1 : 0;
        before = now;
    }
}

// Every line's display line and number of display lines; for the lines that
// wrap, also the row of the start of every word, relative to the line.
std::vector<long> displayLines(Sci &editor)
{
    const QByteArray text(static_cast<const char *>(
                              reinterpret_cast<void *>(send(editor, Sci::SCI_GETCHARACTERPOINTER))),
                          int(send(editor, Sci::SCI_GETLENGTH)));
    const long height = send(editor, Sci::SCI_TEXTHEIGHT);
    std::vector<long> lines;
    const long count = send(editor, Sci::SCI_GETLINECOUNT);
    for (long line = 0; line < count; ++line) {
        const unsigned long l = static_cast<unsigned long>(line);
        lines.push_back(send(editor, Sci::SCI_VISIBLEFROMDOCLINE, l));
        const long rows = send(editor, Sci::SCI_WRAPCOUNT, l);
        lines.push_back(rows);
        if (rows < 2)
            continue;
        const long start = send(editor, Sci::SCI_POSITIONFROMLINE, l);
        const long end = send(editor, Sci::SCI_GETLINEENDPOSITION, l);
        const long y0 = send(editor, Sci::SCI_POINTYFROMPOSITION, 0UL, start);
        for (long pos = start + 1; pos < end; ++pos)
            if (text[int(pos) - 1] == ' ' && text[int(pos)] != ' ')
                lines.push_back((send(editor, Sci::SCI_POINTYFROMPOSITION, 0UL, pos) - y0) /
                                height);
    }
    return lines;
}

// Where the two editors first differ, for the message.
QString firstDifference(const std::vector<long> &threaded, const std::vector<long> &reference)
{
    std::size_t i = 0;
    while (i < threaded.size() && i < reference.size() && threaded[i] == reference[i])
        ++i;
    return QStringLiteral("entry %1 of %2/%3: %4 against %5")
        .arg(i)
        .arg(threaded.size())
        .arg(reference.size())
        .arg(i < threaded.size() ? threaded[i] : -1)
        .arg(i < reference.size() ? reference[i] : -1);
}

} // namespace

class ThreadedWrapTest : public QObject
{
    Q_OBJECT

private slots:
    void switchIsKept()
    {
        Sci editor;
        // Starts at the number of processors, at least one and at most 8.
        const long threads = send(editor, SCI_GETLAYOUTTHREADS);
        QVERIFY(threads >= 1 && threads <= 8);
        send(editor, SCI_SETLAYOUTTHREADS, 1);
        QCOMPARE(send(editor, SCI_GETLAYOUTTHREADS), 1L);
        send(editor, SCI_SETLAYOUTTHREADS, 0);
        QCOMPARE(send(editor, SCI_GETLAYOUTTHREADS), 1L);
        send(editor, SCI_SETLAYOUTTHREADS, 100);
        QCOMPARE(send(editor, SCI_GETLAYOUTTHREADS), 8L);
    }

    void sameDisplayLinesAsOneThread_data()
    {
        QTest::addColumn<int>("codePage");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("indentMode");
        QTest::addColumn<int>("visualFlags");
        QTest::addColumn<int>("startIndent");
        QTest::addColumn<QByteArray>("font");

        const QByteArray mono("DejaVu Sans Mono");
        QTest::newRow("words") << int(Sci::SC_CP_UTF8) << int(Sci::SC_WRAP_WORD)
                               << int(Sci::SC_WRAPINDENT_FIXED) << 0 << 0 << mono;
        QTest::newRow("characters") << int(Sci::SC_CP_UTF8) << int(Sci::SC_WRAP_CHAR)
                                    << int(Sci::SC_WRAPINDENT_FIXED) << 0 << 0 << mono;
        QTest::newRow("whitespace, same indent, flags at both ends")
            << int(Sci::SC_CP_UTF8) << int(Sci::SC_WRAP_WHITESPACE) << int(Sci::SC_WRAPINDENT_SAME)
            << int(Sci::SC_WRAPVISUALFLAG_START | Sci::SC_WRAPVISUALFLAG_END) << 0 << mono;
        QTest::newRow("words, fixed indent of 4, end flag")
            << int(Sci::SC_CP_UTF8) << int(Sci::SC_WRAP_WORD) << int(Sci::SC_WRAPINDENT_FIXED)
            << int(Sci::SC_WRAPVISUALFLAG_END) << 4 << mono;
        QTest::newRow("words, deeper indent")
            << int(Sci::SC_CP_UTF8) << int(Sci::SC_WRAP_WORD) << int(Sci::SC_WRAPINDENT_DEEPINDENT)
            << 0 << 0 << mono;
        // A single-byte document: the workers place only ASCII, and go on
        // while the interface thread lays out the other lines.
        QTest::newRow("words, single-byte document")
            << 0 << int(Sci::SC_WRAP_WORD) << int(Sci::SC_WRAPINDENT_FIXED) << 0 << 0 << mono;
        // A proportional font that kerns: every line on the interface thread.
        QTest::newRow("words, kerning font")
            << int(Sci::SC_CP_UTF8) << int(Sci::SC_WRAP_WORD) << int(Sci::SC_WRAPINDENT_INDENT) << 0
            << 0 << QByteArray("DejaVu Sans");
    }

    void sameDisplayLinesAsOneThread()
    {
        QFETCH(int, codePage);
        QFETCH(int, mode);
        QFETCH(int, indentMode);
        QFETCH(int, visualFlags);
        QFETCH(int, startIndent);
        QFETCH(QByteArray, font);
        const WrapSettings wrap{codePage, mode, indentMode, visualFlags, startIndent};

        Sci threaded;
        Sci reference;
        setUp(threaded, wrap, font.constData(), 4);
        setUp(reference, wrap, font.constData(), 1);
        QCOMPARE(send(threaded, SCI_GETLAYOUTTHREADS), 4L);
        const QByteArray text = mixedText(12000, 7);
        for (Sci *editor : {&threaded, &reference}) {
            editor->SendScintilla(Sci::SCI_SETTEXT, text.constData());
            editor->show();
            QVERIFY(QTest::qWaitForWindowExposed(editor));
        }

        auto compare = [&](const char *when) {
            wrapAll(threaded, reference);
            const std::vector<long> expected = displayLines(reference);
            const std::vector<long> seen = displayLines(threaded);
            // The text wraps: many lines take more than one display line.
            QVERIFY2(send(reference, Sci::SCI_VISIBLEFROMDOCLINE,
                          static_cast<unsigned long>(send(reference, Sci::SCI_GETLINECOUNT) - 1)) >
                         send(reference, Sci::SCI_GETLINECOUNT) + 1000,
                     when);
            QVERIFY2(seen == expected, qPrintable(QStringLiteral("%1: %2").arg(
                                           QLatin1String(when), firstDifference(seen, expected))));
        };
        auto edit = [&](auto change) {
            change(threaded);
            change(reference);
        };

        compare("opened");
        QVERIFY(!QTest::currentTestFailed());

        // Thousands of lines pasted into the middle, a line made longer,
        // and lines deleted across plain and other text.
        const QByteArray pasted = mixedText(5000, 11);
        edit([&](Sci &editor) {
            const long at = send(editor, Sci::SCI_POSITIONFROMLINE, 3000);
            editor.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(at),
                                 pasted.constData());
        });
        edit([&](Sci &editor) {
            const long at = send(editor, Sci::SCI_GETLINEENDPOSITION, 100);
            editor.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(at),
                                 QByteArray(" more words").repeated(60).constData());
        });
        edit([&](Sci &editor) {
            const long from = send(editor, Sci::SCI_POSITIONFROMLINE, 9000) + 5;
            const long to = send(editor, Sci::SCI_POSITIONFROMLINE, 9400) + 17;
            send(editor, Sci::SCI_DELETERANGE, static_cast<unsigned long>(from), to - from);
        });
        compare("after edits");
        QVERIFY(!QTest::currentTestFailed());

        edit([](Sci &editor) { editor.resize(330, 300); });
        compare("narrower");
        QVERIFY(!QTest::currentTestFailed());
        edit([](Sci &editor) { editor.resize(770, 300); });
        compare("wider");
        QVERIFY(!QTest::currentTestFailed());
        edit([](Sci &editor) { send(editor, Sci::SCI_SETZOOM, 3); });
        compare("zoomed in");
    }

    // Background wrapping goes a slice of lines at a time; changes that come
    // between slices, before and after the lines wrapped so far and across
    // them, leave the same display lines as on one thread.
    void editsBetweenSlices()
    {
        const WrapSettings wrap{int(Sci::SC_CP_UTF8), int(Sci::SC_WRAP_WORD),
                                int(Sci::SC_WRAPINDENT_FIXED), 0, 0};
        Sci threaded;
        Sci reference;
        setUp(threaded, wrap, "DejaVu Sans Mono", 4);
        setUp(reference, wrap, "DejaVu Sans Mono", 1);
        for (Sci *editor : {&threaded, &reference}) {
            editor->show();
            QVERIFY(QTest::qWaitForWindowExposed(editor));
        }
        const int lines = 150000;
        const QByteArray text = mixedText(lines, 23);
        // A long line near the end, which takes several display lines once
        // wrapped.
        const QList<QByteArray> split = text.split('\n');
        int longLine = lines - 10;
        while (split[longLine].size() < 1000)
            --longLine;
        auto displayLine = [](Sci &editor, int line) {
            return send(editor, Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
        };
        // Some of the 1000 lines before `line` wrap once they are wrapped.
        auto wrappedTo = [&](Sci &editor, int line) {
            return displayLine(editor, line) - displayLine(editor, line - 1000) > 1000;
        };
        const QByteArray pasted = mixedText(3000, 29);
        // Each editor in turn, so that the other's wrapping does not go on
        // meanwhile.
        for (Sci *editor : {&threaded, &reference}) {
            editor->SendScintilla(Sci::SCI_SETTEXT, text.constData());
            // Until it has wrapped past line 20000: a slice of the lines
            // wrapped on threads or of those wrapped one by one (at most
            // 65536 lines) does not reach the end.
            for (int round = 0; round < 5000 && !wrappedTo(*editor, 20000); ++round)
                QApplication::processEvents();
            QVERIFY(wrappedTo(*editor, 20000));
            // Not wrapped yet: one display line.
            QCOMPARE(displayLine(*editor, longLine + 1) - displayLine(*editor, longLine), 1L);

            const long early = send(*editor, Sci::SCI_POSITIONFROMLINE, 200);
            editor->SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(early),
                                  pasted.constData());
            const long late = send(*editor, Sci::SCI_POSITIONFROMLINE, 120000);
            editor->SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(late),
                                  pasted.constData());
            const long from = send(*editor, Sci::SCI_POSITIONFROMLINE, 1000) + 3;
            const long to = send(*editor, Sci::SCI_POSITIONFROMLINE, 90000) + 11;
            send(*editor, Sci::SCI_DELETERANGE, static_cast<unsigned long>(from), to - from);
            QApplication::processEvents();
            const long at = send(*editor, Sci::SCI_POSITIONFROMLINE, 30000);
            editor->SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(at),
                                  "\tcaf\xc3\xa9 and\tmore\n");
        }
        wrapAll(threaded, reference);
        std::vector<long> expected;
        std::vector<long> seen;
        const long count = send(reference, Sci::SCI_GETLINECOUNT);
        QCOMPARE(send(threaded, Sci::SCI_GETLINECOUNT), count);
        for (long line = 0; line < count; ++line) {
            const unsigned long l = static_cast<unsigned long>(line);
            expected.push_back(send(reference, Sci::SCI_VISIBLEFROMDOCLINE, l));
            seen.push_back(send(threaded, Sci::SCI_VISIBLEFROMDOCLINE, l));
        }
        QVERIFY(expected.back() > count + 1000);
        QVERIFY2(seen == expected, qPrintable(firstDifference(seen, expected)));
    }
};

QTEST_MAIN(ThreadedWrapTest)
#include "tst_threadedwrap.moc"
