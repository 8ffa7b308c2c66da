// Very long lines in the patched QScintilla: the caret's column is counted a
// block of text at a time, a long run of one style is drawn from a place near
// the window instead of from its start, and a wrapped line is broken into
// display lines by looking back from where it overflows. None of it may
// change what the user sees: the columns are checked against counting the
// characters one by one, the drawing of the end of a long line against the
// drawing of the same text at the end of a short one, and the display lines
// against what wrapping at words means.

#include <QApplication>
#include <QImage>
#include <Qsci/qsciscintilla.h>
#include <Qsci/qsciscintillabase.h>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using Sci = QsciScintillaBase;

// The column of every character start of `text` (a single line), counted
// the plain way: a tab goes on to the next multiple of `tabWidth`, every
// other character (a UTF-8 lead byte and its continuation bytes) is one.
std::vector<std::pair<int, long>> expectedColumns(const QByteArray &text, int tabWidth)
{
    std::vector<std::pair<int, long>> columns;
    long column = 0;
    for (int i = 0; i < text.size(); ++i) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if ((byte & 0xc0) == 0x80)
            continue;
        columns.emplace_back(i, column);
        column = byte == '\t' ? (column / tabWidth + 1) * tabWidth : column + 1;
    }
    columns.emplace_back(int(text.size()), column);
    return columns;
}

void setText(Sci &editor, const QByteArray &text)
{
    editor.SendScintilla(Sci::SCI_SETTEXT, text.constData());
}

} // namespace

class LongLinesTest : public QObject
{
    Q_OBJECT

private slots:
    void columnsCountCharactersAndTabs_data()
    {
        QTest::addColumn<QByteArray>("text");

        // The column is read 4096 bytes at a time: characters of several
        // bytes and tabs are put across those block edges.
        QByteArray acrossBlocks = QByteArray("word ").repeated(819); // 4095 bytes
        acrossBlocks += "\xc3\xa9\t\xe6\xbc\xa2 x";
        acrossBlocks += QByteArray("ab\tc").repeated(1023);
        acrossBlocks += "\xf0\x9f\x98\x80";
        acrossBlocks += QByteArray(4096 - 3, 'z');
        acrossBlocks += "\x01\x7f end";

        QTest::newRow("plain ASCII") << QByteArray("The quick brown fox.");
        QTest::newRow("tabs") << QByteArray("\tone\ttwo three\t\tfour\t");
        QTest::newRow("accents, CJK and emoji")
            << QByteArray("caf\xc3\xa9 \xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80 ok");
        QTest::newRow("control characters") << QByteArray("a\x01"
                                                          "b\x1f"
                                                          "c\x7f"
                                                          "d");
        QTest::newRow("across block edges") << acrossBlocks;
    }

    void columnsCountCharactersAndTabs()
    {
        QFETCH(QByteArray, text);
        Sci editor;
        editor.SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
        editor.SendScintilla(Sci::SCI_SETTABWIDTH, 8);
        setText(editor, text);
        for (const auto &[position, column] : expectedColumns(text, 8)) {
            const long got =
                editor.SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(position));
            if (got != column)
                QFAIL(qPrintable(QStringLiteral("byte %1: column %2, counted %3")
                                     .arg(position)
                                     .arg(got)
                                     .arg(column)));
        }
        // A position past the line's end counts to the end.
        QCOMPARE(
            editor.SendScintilla(Sci::SCI_GETCOLUMN, static_cast<unsigned long>(text.size() + 10)),
            expectedColumns(text, 8).back().second);
    }

    // The end of a line of tens of thousands of characters, scrolled into
    // view, looks exactly like the same text at the end of a short line
    // scrolled the same way: the drawing starts near the window, but every
    // character stays where the layout put it.
    void endOfLongLineDrawnLikeShortLine_data()
    {
        QTest::addColumn<QByteArray>("run");
        QTest::newRow("words") << QByteArray("log entry 12345 with some words; ");
        QTest::newRow("no spaces, punctuation")
            << QByteArray("{\"key\":[1,2,3],\"name\":\"value\",\"flag\":true},");
        QTest::newRow("accented words")
            << QByteArray("caf\xc3\xa9 na\xc3\xafve d\xc3\xa9j\xc3\xa0 vu ");
    }

    void endOfLongLineDrawnLikeShortLine()
    {
        QFETCH(QByteArray, run);
        // The short line is short enough to be drawn from its start, and
        // longer than the window shows. The two differ by 64 runs, a multiple
        // of 64 characters, so that with a fixed-pitch face (advances are
        // multiples of 1/64 pixel) the end of both lies on the same fraction
        // of a pixel.
        const QByteArray shortLine = run.repeated(3) + "the end \xc3\xa9";
        const QByteArray longLine = run.repeated(64 * 4) + shortLine;

        auto drawEnd = [](const QByteArray &text) {
            Sci editor;
            editor.resize(500, 120);
            editor.SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
            editor.SendScintilla(Sci::SCI_STYLESETFONT, Sci::STYLE_DEFAULT, "DejaVu Sans Mono");
            editor.SendScintilla(Sci::SCI_STYLESETSIZE, Sci::STYLE_DEFAULT, 10);
            editor.SendScintilla(Sci::SCI_STYLECLEARALL);
            editor.SendScintilla(Sci::SCI_SETMARGINWIDTHN, 1, 0L);
            editor.SendScintilla(Sci::SCI_SETCARETSTYLE, Sci::CARETSTYLE_INVISIBLE);
            editor.SendScintilla(Sci::SCI_SETSCROLLWIDTHTRACKING, 1L);
            setText(editor, text);
            editor.show();
            if (!QTest::qWaitForWindowExposed(&editor))
                return QImage();
            editor.SendScintilla(Sci::SCI_DOCUMENTEND);
            QApplication::processEvents();
            const long end = editor.SendScintilla(Sci::SCI_GETLENGTH);
            const long endX = editor.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, end);
            const long offset = editor.SendScintilla(Sci::SCI_GETXOFFSET);
            // The same scroll for both: the end of the text 400 pixels in.
            editor.SendScintilla(Sci::SCI_SETXOFFSET, offset + endX - 400);
            QApplication::processEvents();
            return editor.viewport()->grab().toImage();
        };
        const QImage expected = drawEnd(shortLine);
        const QImage drawn = drawEnd(longLine);
        QVERIFY(!expected.isNull());
        QCOMPARE(drawn.size(), expected.size());
        QVERIFY2(drawn == expected, "the end of the long line is drawn differently");
    }

    // A long line wrapped at words breaks after the last space that lets a
    // display line fit, after a change in the middle of the line and after
    // the window is resized: every display line is narrower than the wrap
    // width, and each with the next word added would not be.
    void wrappedLongLineBreaksAtLastFittingWord_data()
    {
        QTest::addColumn<QByteArray>("run");
        QTest::newRow("words") << QByteArray("log entry 12345 with some words; ");
        QTest::newRow("double spaces and long words")
            << QByteArray("a  configuration_value_that_is_long   b c ");
        QTest::newRow("accented words")
            << QByteArray("caf\xc3\xa9 na\xc3\xafve d\xc3\xa9j\xc3\xa0 vu ");
    }

    void wrappedLongLineBreaksAtLastFittingWord()
    {
        QFETCH(QByteArray, run);
        auto setUp = [](Sci &editor, int width, const QByteArray &text) {
            editor.resize(width, 300);
            editor.SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
            editor.SendScintilla(Sci::SCI_STYLESETFONT, Sci::STYLE_DEFAULT, "DejaVu Sans");
            editor.SendScintilla(Sci::SCI_STYLECLEARALL);
            editor.SendScintilla(Sci::SCI_SETWRAPMODE, Sci::SC_WRAP_WORD);
            // No scroll bar comes and goes to change the wrap width.
            editor.SendScintilla(Sci::SCI_SETVSCROLLBAR, 0UL);
            editor.SendScintilla(Sci::SCI_SETHSCROLLBAR, 0UL);
            setText(editor, text);
            editor.show();
            return QTest::qWaitForWindowExposed(&editor);
        };
        // Where each display line of the first line starts: the character
        // at the left of each row of the text.
        auto displayLineStarts = [](Sci &editor) {
            QApplication::processEvents();
            editor.SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 0UL);
            const long rows = editor.SendScintilla(Sci::SCI_WRAPCOUNT, 0UL);
            const long x = editor.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, 0L);
            const long height = editor.SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL);
            std::vector<long> starts;
            for (long row = 0; row < rows; ++row)
                starts.push_back(editor.SendScintilla(Sci::SCI_POSITIONFROMPOINT,
                                                      static_cast<unsigned long>(x),
                                                      row * height + height / 2));
            return starts;
        };
        Sci editor;
        QVERIFY(setUp(editor, 420, run.repeated(150)));

        auto check = [&](const char *when) {
            const QByteArray text(static_cast<const char *>(reinterpret_cast<void *>(
                                      editor.SendScintilla(Sci::SCI_GETCHARACTERPOINTER))),
                                  int(editor.SendScintilla(Sci::SCI_GETLENGTH)));
            auto width = [&](long from, long to) {
                const QByteArray piece = text.mid(int(from), int(to - from));
                return editor.SendScintilla(Sci::SCI_TEXTWIDTH, Sci::STYLE_DEFAULT,
                                            piece.constData());
            };
            const std::vector<long> starts = displayLineStarts(editor);
            QVERIFY2(starts.size() > 10, when);
            // The same as an editor of that size given the text afresh.
            Sci fresh;
            QVERIFY(setUp(fresh, editor.width(), text));
            QVERIFY2(displayLineStarts(fresh) == starts, when);
            long widest = 0;
            long narrowestOverflow = std::numeric_limits<long>::max();
            for (std::size_t i = 1; i < starts.size(); ++i) {
                const long from = starts[i - 1];
                const long start = starts[i];
                if (!(text[int(start) - 1] == ' ' && text[int(start)] != ' '))
                    QFAIL(qPrintable(
                        QStringLiteral("%1: display line at byte %2 starts inside a word")
                            .arg(QLatin1String(when))
                            .arg(start)));
                long nextWord = start + 1;
                while (nextWord < text.size() &&
                       !(text[int(nextWord) - 1] == ' ' && text[int(nextWord)] != ' '))
                    ++nextWord;
                widest = std::max(widest, width(from, start));
                narrowestOverflow = std::min(narrowestOverflow, width(from, nextWord));
            }
            // Widths are whole pixels here, rounded: a tie is no fault.
            if (!(widest <= narrowestOverflow))
                QFAIL(qPrintable(QStringLiteral("%1: a display line %2 pixels wide, yet one with "
                                                "the next word only %3")
                                     .arg(QLatin1String(when))
                                     .arg(widest)
                                     .arg(narrowestOverflow)));
        };
        check("opened");
        QVERIFY(!QTest::currentTestFailed());
        const long middle = run.repeated(150).indexOf(' ', 1000) + 1;
        editor.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(middle),
                             "inserted words in the middle ");
        check("after a change");
        QVERIFY(!QTest::currentTestFailed());
        editor.resize(300, 300);
        check("narrower");
        QVERIFY(!QTest::currentTestFailed());
        editor.resize(560, 300);
        check("wider");
    }

    // The caret's column is no longer counted after every key for nothing,
    // but a receiver of the widget's signal still gets it, and Backspace
    // still unindents when asked to.
    void caretColumnStillCountedWhereUsed()
    {
        QsciScintilla editor;
        QList<QPair<int, int>> seen;
        connect(&editor, &QsciScintilla::cursorPositionChanged, this,
                [&seen](int line, int column) {
                    seen.append({line, column});
                });
        editor.SendScintilla(Sci::SCI_SETTABWIDTH, 8);
        editor.setText(QStringLiteral("one\n\ttwo"));
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.SendScintilla(Sci::SCI_GOTOPOS, 6);
        QTRY_VERIFY(!seen.isEmpty() && seen.constLast() == qMakePair(1, 9));

        const auto backspaceAfterIndent = [&editor](bool unindents) {
            editor.SendScintilla(Sci::SCI_SETUSETABS, 0);
            editor.SendScintilla(Sci::SCI_SETINDENT, 4);
            editor.SendScintilla(Sci::SCI_SETBACKSPACEUNINDENTS, unindents ? 1 : 0);
            editor.setText(QStringLiteral("        x"));
            editor.SendScintilla(Sci::SCI_GOTOPOS, 8);
            editor.SendScintilla(Sci::SCI_DELETEBACK);
            return editor.text();
        };
        QCOMPARE(backspaceAfterIndent(true), QStringLiteral("    x"));
        QCOMPARE(backspaceAfterIndent(false), QStringLiteral("       x"));
    }

    // Turning word wrap on gives every line a place among the display lines
    // at once: each must start where the lines before it end, also after
    // lines are hidden, shown again and inserted.
    void displayLinesFollowEveryLine()
    {
        Sci editor;
        editor.resize(300, 200);
        QByteArray text;
        for (int line = 0; line < 3000; ++line)
            text += QByteArray("word ").repeated(line % 37) + '\n';
        setText(editor, text);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        const auto check = [&](const char *when) {
            const long lines = editor.SendScintilla(Sci::SCI_GETLINECOUNT);
            long display = 0;
            for (long line = 0; line < lines; ++line) {
                const auto at = static_cast<unsigned long>(line);
                if (!editor.SendScintilla(Sci::SCI_GETLINEVISIBLE, at))
                    continue;
                QVERIFY2(
                    editor.SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, at) == display,
                    qPrintable(QStringLiteral("%1, line %2").arg(QLatin1String(when)).arg(line)));
                QVERIFY2(
                    editor.SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE,
                                         static_cast<unsigned long>(display)) == line,
                    qPrintable(QStringLiteral("%1, line %2").arg(QLatin1String(when)).arg(line)));
                display += editor.SendScintilla(Sci::SCI_WRAPCOUNT, at);
            }
        };
        editor.SendScintilla(Sci::SCI_SETWRAPMODE, Sci::SC_WRAP_WORD);
        editor.SendScintilla(Sci::SCI_SETWRAPMODE, Sci::SC_WRAP_NONE);
        editor.SendScintilla(Sci::SCI_HIDELINES, 10UL, 20L);
        check("unwrapped, lines hidden");
        editor.SendScintilla(Sci::SCI_SHOWLINES, 10UL, 20L);
        editor.SendScintilla(Sci::SCI_SETWRAPMODE, Sci::SC_WRAP_WORD);
        check("wrapped");
        editor.SendScintilla(Sci::SCI_INSERTTEXT, 500UL, "new\nlines\n");
        editor.SendScintilla(Sci::SCI_HIDELINES, 100UL, 120L);
        check("wrapped, lines inserted and hidden");
    }
};

QTEST_MAIN(LongLinesTest)
#include "tst_longlines.moc"
