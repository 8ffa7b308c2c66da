// A line of hundreds of thousands of characters is laid out a block at a
// time, and only the blocks around the window, the caret and the line's ends
// are kept. Everything about such a line must be as in an editor that lays
// it out whole (one with the layout cache off): where each character is
// drawn, which character is under a point, how the line wraps, where the
// caret goes with the keys, and the pixels of the window, also with a
// selection reaching far outside the kept blocks and after an edit. A change
// or a caret move measures only the blocks around it, not the whole line.

#include <QScrollBar>
#include <Qsci/qsciscintillabase.h>
#include <QtTest>

#include <algorithm>
#include <functional>

// Scintilla's count of the characters measured laying out windowed lines
// (declared with the layout, in PositionCache.h).
namespace Scintilla {
extern unsigned long long windowedCharactersMeasured;
}

namespace {

using Sci = QsciScintillaBase;

unsigned long arg(long value)
{
    return static_cast<unsigned long>(value);
}

void setUp(Sci &editor, const QByteArray &text, bool wrap, bool whole, bool noStyles,
           int wrapMode = Sci::SC_WRAP_WORD)
{
    editor.resize(640, 360);
    if (noStyles) {
        // A document keeping no style bytes, as the program's are.
        const long document = editor.SendScintilla(Sci::SCI_CREATEDOCUMENT, 0UL,
                                                   long(Sci::SC_DOCUMENTOPTION_STYLES_NONE));
        editor.SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, document);
        editor.SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, document);
    }
    editor.SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
    editor.SendScintilla(Sci::SCI_SETWRAPMODE, wrap ? wrapMode : int(Sci::SC_WRAP_NONE));
    // The program keeps every line's layout when wrapping, the caret's only
    // when not; the reference keeps none, so it lays out every line whole.
    editor.SendScintilla(Sci::SCI_SETLAYOUTCACHE,
                         whole ? Sci::SC_CACHE_NONE
                               : (wrap ? Sci::SC_CACHE_DOCUMENT : Sci::SC_CACHE_CARET));
    // A blinking caret would make the pixels differ by the moment taken.
    editor.SendScintilla(Sci::SCI_SETCARETPERIOD, 0UL);
    editor.SendScintilla(Sci::SCI_SETTEXT, 0UL, text.constData());
    editor.show();
}

// The editor under test and the reference, given the same text and shown.
bool showBoth(Sci &windowed, Sci &whole, const QByteArray &text, bool wrap, bool noStyles = false,
              int wrapMode = Sci::SC_WRAP_WORD)
{
    setUp(windowed, text, wrap, false, noStyles, wrapMode);
    setUp(whole, text, wrap, true, noStyles, wrapMode);
    return QTest::qWaitForWindowExposed(&windowed) && QTest::qWaitForWindowExposed(&whole);
}

// What the editor says about the place at position: where it is drawn, the
// scroll that shows it, and the characters under a few points of the window.
QList<long> facts(Sci &editor, long position)
{
    QList<long> result;
    result << editor.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, position)
           << editor.SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, position)
           << editor.SendScintilla(Sci::SCI_GETXOFFSET)
           << editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE)
           << editor.SendScintilla(Sci::SCI_WRAPCOUNT, 0UL);
    for (int x : {5, 123, 301, 517})
        for (int y : {3, 40, 170, 300})
            result << editor.SendScintilla(Sci::SCI_POSITIONFROMPOINT, arg(x), long(y));
    return result;
}

// Where each display line of the first line starts: the place at the left
// of each, most of them outside the window.
QList<long> displayLineStarts(Sci &editor)
{
    const long count = editor.SendScintilla(Sci::SCI_WRAPCOUNT, 0UL);
    const long top = editor.SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    const long height = editor.SendScintilla(Sci::SCI_TEXTHEIGHT, 0UL);
    QList<long> starts;
    for (long line = 0; line < count; ++line)
        starts << editor.SendScintilla(Sci::SCI_POSITIONFROMPOINT, 0UL,
                                       (line - top) * height + height / 2);
    return starts;
}

QImage pixels(Sci &editor)
{
    QCoreApplication::processEvents();
    return editor.grab().toImage();
}

// How many characters laying out windowed lines measured while work ran.
unsigned long long measuredWhile(const std::function<void()> &work)
{
    const unsigned long long before = Scintilla::windowedCharactersMeasured;
    work();
    QCoreApplication::processEvents();
    return Scintilla::windowedCharactersMeasured - before;
}

// A key's worth of measuring: a few of the layout's blocks of 16384
// characters, nowhere near the line.
constexpr unsigned long long fewBlocks = 8 * 16384;

// Words in several scripts, tabs, a control character and emoji, and a
// minified run with no blank at all.
QByteArray mixedText(int times)
{
    return QByteArray("log entry 12345\twith caf\xc3\xa9, \xe6\xbc\xa2\xe5\xad\x97 "
                      "\xf0\x9f\x98\x80 and a\x01 control; ")
        .repeated(times);
}

QByteArray minifiedText(int times)
{
    return QByteArray("{\"key\":[1,2,3],\"caf\xc3\xa9\":\"\xe6\xbc\xa2\",\"n\":null},")
        .repeated(times);
}

// The same kinds of text, with words of lengths that do not repeat (and a
// minified text of two kinds of record in no order), and no tab: wrapped, a
// text that repeats every few words can wrap out of step with itself after
// a change to the end of the line, so that no display line after the change
// would start where one did before.
QByteArray variedText(bool minified, int times)
{
    QByteArray text;
    unsigned int seed = 12345;
    for (int i = 0; i < times; ++i) {
        seed = seed * 1103515245U + 12345U;
        const int length = 1 + int((seed >> 16) % 9);
        if (minified)
            text += ((seed >> 20) % 2)
                        ? "{\"key\":[7,2,3],\"caf\xc3\xa9\":\"\xe6\xbc\xa2\",\"n\":null},"
                        : "{\"key\":[42,2,3],\"n\":null},";
        else
            text += "log entry " + QByteArray(length, 'w') + " with caf\xc3\xa9, " +
                    QByteArray(10 - length, 'v') +
                    " \xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80 and a\x01 control; ";
    }
    return text;
}

} // namespace

class WindowedLayoutTest : public QObject
{
    Q_OBJECT

    // Typing, Backspace and replacing at the start, middle and end of lines
    // of over a megabyte, followed twice, compared with the editor laying
    // the line out whole (and, wrapped, with a fresh layout of the text).
    void changeRows(bool wrap)
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("wrap");
        QTest::addColumn<double>("where");
        QTest::addColumn<int>("removed");
        QTest::addColumn<QByteArray>("typed");
        QTest::addColumn<bool>("followed");
        QTest::addColumn<int>("mode");
        // A tab after a change moves to another tab stop, so wrapped
        // lines are laid out whole again then: their rows type tabs
        // into a text with none.
        const QByteArray mixed = wrap ? variedText(false, 20000) : mixedText(20000);
        const QByteArray minified = wrap ? variedText(true, 36000) : minifiedText(30000);
        const char *how = wrap ? ", wrapped" : "";
        const int mode = Sci::SC_WRAP_WORD;
        auto row = [&](const char *name) {
            return &QTest::newRow(qPrintable(QLatin1String(name) + QLatin1String(how)));
        };
        *row("typed at the start")
            << mixed << wrap << 0.0 << 0 << QByteArray("word ") << true << mode;
        *row("typed in the middle") << mixed << wrap << 0.5 << 0 << QByteArray("x") << true << mode;
        *row("typed at the end") << mixed << wrap << 1.0 << 0 << QByteArray("x") << true << mode;
        *row("Backspace in the middle")
            << mixed << wrap << 0.5 << 1 << QByteArray() << true << mode;
        *row("Backspace at the end") << mixed << wrap << 1.0 << 1 << QByteArray() << true << mode;
        *row("a tab and a control character")
            << mixed << wrap << 0.3 << 0 << QByteArray("\t\x02") << true << mode;
        *row("a range replaced by other scripts")
            << mixed << wrap << 0.7 << 300 << QByteArray("\xc3\xa9\xe6\xbc\xa2 \xf0\x9f\x98\x80")
            << true << mode;
        // The line's end crossing a block's start (blocks of 16384
        // characters), and landing on one.
        const int blockEnd = 68 * 16384;
        *row("typed across a block's start")
            << mixed.left(blockEnd - 200) + QByteArray(199, 'a') << wrap << 1.0 << 0
            << QByteArray("xy") << true << mode;
        *row("Backspace onto a block's start") << mixed.left(blockEnd - 200) + QByteArray(201, 'a')
                                               << wrap << 1.0 << 1 << QByteArray() << true << mode;
        *row("minified, typed in the middle")
            << minified << wrap << 0.5 << 0 << QByteArray(",") << true << mode;
        *row("minified, Backspace near the end")
            << minified << wrap << 0.99 << 1 << QByteArray() << true << mode;
        if (wrap) {
            QTest::newRow("tabs after the change, wrapped")
                << mixedText(20000) << true << 0.5 << 0 << QByteArray("x") << false << mode;
            QTest::newRow("typed in the middle, wrapped at any character")
                << mixed << true << 0.5 << 0 << QByteArray("x") << true << int(Sci::SC_WRAP_CHAR);
        }
    }

    void checkChange()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, wrap);
        QFETCH(double, where);
        QFETCH(int, removed);
        QFETCH(QByteArray, typed);
        QFETCH(bool, followed);
        QFETCH(int, mode);
        Sci windowed;
        Sci whole;
        QVERIFY(showBoth(windowed, whole, text, wrap, true, mode));

        const long end = windowed.SendScintilla(Sci::SCI_GETLINEENDPOSITION, 0UL);
        QVERIFY(end > 1000000);
        const long place =
            windowed.SendScintilla(Sci::SCI_POSITIONAFTER, arg(long(end * where) - 1));
        auto change = [&](Sci &editor) {
            if (removed > 0) {
                editor.SendScintilla(Sci::SCI_SETSEL, arg(place - removed), place);
                editor.SendScintilla(Sci::SCI_REPLACESEL, 0UL, typed.constData());
            } else {
                editor.SendScintilla(Sci::SCI_ADDTEXT, arg(typed.size()), typed.constData());
            }
        };
        // Wrapped again once the scroll bars are shown: the caret is placed
        // and the changes come after that.
        for (Sci *editor : {&windowed, &whole})
            QTRY_VERIFY(!wrap || editor->verticalScrollBar()->isVisible());
        for (Sci *editor : {&windowed, &whole}) {
            editor->SendScintilla(Sci::SCI_GOTOPOS, arg(place));
            QCoreApplication::processEvents();
        }
        // Twice, so that the second change follows one already followed.
        for (int time = 0; time < 2; ++time) {
            const unsigned long long measured = measuredWhile([&] { change(windowed); });
            if (followed)
                QVERIFY2(measured < fewBlocks, qPrintable(QString::number(measured)));
            change(whole);
            QCoreApplication::processEvents();
        }

        const long endNow = windowed.SendScintilla(Sci::SCI_GETLINEENDPOSITION, 0UL);
        QCOMPARE(endNow, whole.SendScintilla(Sci::SCI_GETLINEENDPOSITION, 0UL));
        const long caret = windowed.SendScintilla(Sci::SCI_GETCURRENTPOS);
        QCOMPARE(caret, whole.SendScintilla(Sci::SCI_GETCURRENTPOS));
        QVERIFY2(facts(windowed, caret) == facts(whole, caret), "at the change");
        QVERIFY2(pixels(windowed) == pixels(whole), "at the change");
        for (long position : {std::min(caret + 20000, endNow), caret / 2 + endNow / 2, endNow - 3,
                              endNow, 40000L}) {
            const long at = windowed.SendScintilla(Sci::SCI_POSITIONAFTER, arg(position - 1));
            for (Sci *editor : {&windowed, &whole})
                editor->SendScintilla(Sci::SCI_GOTOPOS, arg(at));
            const QString when = QStringLiteral("at %1").arg(at);
            QVERIFY2(facts(windowed, at) == facts(whole, at), qPrintable(when));
            QVERIFY2(pixels(windowed) == pixels(whole), qPrintable(when));
        }
        if (wrap) {
            // Every display line starts where a fresh layout of the text
            // starts it.
            const QByteArray textNow(reinterpret_cast<const char *>(
                                         windowed.SendScintilla(Sci::SCI_GETCHARACTERPOINTER)),
                                     int(windowed.SendScintilla(Sci::SCI_GETLENGTH)));
            Sci fresh;
            setUp(fresh, textNow, true, false, true, mode);
            QVERIFY(QTest::qWaitForWindowExposed(&fresh));
            const QList<long> starts = displayLineStarts(windowed);
            QVERIFY(starts.size() > 10000);
            QCOMPARE(starts.first(), 0L);
            QVERIFY(std::is_sorted(starts.begin(), starts.end()));
            // Wrapped again once its scroll bar is shown.
            QTRY_COMPARE(fresh.viewport()->width(), windowed.viewport()->width());
            QCoreApplication::processEvents();
            const QList<long> startsFresh = displayLineStarts(fresh);
            QCOMPARE(starts.size(), startsFresh.size());
            for (qsizetype i = 0; i < starts.size(); ++i)
                QVERIFY2(starts[i] == startsFresh[i],
                         qPrintable(QStringLiteral("display line %1 of %2 starts at %3, not %4")
                                        .arg(i)
                                        .arg(starts.size())
                                        .arg(starts[i])
                                        .arg(startsFresh[i])));
        }
    }

private slots:
    void placedAsWhenLaidOutWhole_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("wrap");
        const QByteArray mixed = mixedText(6000);
        const QByteArray minified = minifiedText(9000);
        QTest::newRow("mixed, not wrapped") << mixed << false;
        QTest::newRow("mixed, wrapped") << mixed << true;
        QTest::newRow("minified, not wrapped") << minified << false;
        QTest::newRow("minified, wrapped") << minified << true;
    }

    void placedAsWhenLaidOutWhole()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, wrap);
        Sci windowed;
        Sci whole;
        QVERIFY(showBoth(windowed, whole, text, wrap));

        auto compareAt = [&](long position, const char *when) {
            for (Sci *editor : {&windowed, &whole})
                editor->SendScintilla(Sci::SCI_GOTOPOS, arg(position));
            const QString where = QStringLiteral("%1 at %2").arg(QLatin1String(when)).arg(position);
            QVERIFY2(facts(windowed, position) == facts(whole, position), qPrintable(where));
            QVERIFY2(pixels(windowed) == pixels(whole), qPrintable(where));
        };

        long end = windowed.SendScintilla(Sci::SCI_GETLINEENDPOSITION, 0UL);
        QVERIFY(end > 300000);
        const QList<long> places{0,       1,       16383,       16384,   16390, 40000,
                                 end / 3, end / 2, end - 16384, end - 1, end};
        for (long position : places)
            compareAt(windowed.SendScintilla(Sci::SCI_POSITIONAFTER, arg(position - 1)), "place");

        // The caret moved by display lines and pages, far from the start.
        for (Sci *editor : {&windowed, &whole}) {
            editor->SendScintilla(Sci::SCI_GOTOPOS, arg(end / 2));
            for (int i = 0; i < 3; ++i)
                editor->SendScintilla(Sci::SCI_LINEDOWN);
            editor->SendScintilla(Sci::SCI_PAGEDOWN);
            editor->SendScintilla(Sci::SCI_LINEUP);
        }
        QCOMPARE(windowed.SendScintilla(Sci::SCI_GETCURRENTPOS),
                 whole.SendScintilla(Sci::SCI_GETCURRENTPOS));

        // A selection whose far end is in a part of the line not kept, on
        // either side of the window.
        for (const auto &[anchor, caret] :
             {std::pair{end / 4, 3 * end / 4}, {3 * end / 4, end / 4}}) {
            for (Sci *editor : {&windowed, &whole})
                editor->SendScintilla(Sci::SCI_SETSEL, arg(anchor), caret);
            QVERIFY2(pixels(windowed) == pixels(whole), qPrintable(QString::number(caret)));
        }

        // Typed into in the middle, and the text after it is placed anew.
        for (Sci *editor : {&windowed, &whole}) {
            editor->SendScintilla(Sci::SCI_GOTOPOS, arg(end / 2));
            editor->SendScintilla(Sci::SCI_ADDTEXT, 4UL, "word");
            QCoreApplication::processEvents();
        }
        end = windowed.SendScintilla(Sci::SCI_GETLINEENDPOSITION, 0UL);
        for (long position : {end / 2 + 4, end / 2 + 20000, end - 5})
            compareAt(windowed.SendScintilla(Sci::SCI_POSITIONAFTER, arg(position - 1)),
                      "after typing");
    }

    // A change to a line of megabytes is measured from the block where it
    // starts only until the line is cut into segments as before; the rest is
    // placed from what was measured before. Wrapped, its display lines are
    // found again from a few before the change only until one starts where
    // one did before. Everything is still as when laid out whole: where the
    // change is, far after it and at the end, and where every display line
    // starts.
    void followsAChangeFromWhereItIs_data() { changeRows(false); }
    void followsAChangeFromWhereItIs() { checkChange(); }
    void followsAChangeToAWrappedLine_data() { changeRows(true); }
    void followsAChangeToAWrappedLine() { checkChange(); }

    // Moving the caret to a part of the line not held (its other end, its
    // middle) places that part from what was measured before, wrapped or
    // not, and what is shown is as when laid out whole.
    void placesWhatACaretMoveShows_data()
    {
        QTest::addColumn<bool>("wrap");
        QTest::newRow("not wrapped") << false;
        QTest::newRow("wrapped") << true;
    }

    void placesWhatACaretMoveShows()
    {
        QFETCH(bool, wrap);
        Sci windowed;
        Sci whole;
        QVERIFY(showBoth(windowed, whole, mixedText(20000), wrap, true));
        // Shown once, with its scroll bars, before anything is measured.
        QVERIFY(pixels(windowed) == pixels(whole));
        const long end = windowed.SendScintilla(Sci::SCI_GETLINEENDPOSITION, 0UL);
        const long middle = windowed.SendScintilla(Sci::SCI_POSITIONAFTER, arg(end / 2 - 1));
        const QList<std::function<void(Sci &)>> moves{
            [](Sci &editor) { editor.SendScintilla(Sci::SCI_DOCUMENTEND); },
            [](Sci &editor) { editor.SendScintilla(Sci::SCI_DOCUMENTSTART); },
            [&](Sci &editor) { editor.SendScintilla(Sci::SCI_GOTOPOS, arg(middle)); },
            [](Sci &editor) { editor.SendScintilla(Sci::SCI_CHARRIGHT); },
            [](Sci &editor) { editor.SendScintilla(Sci::SCI_LINEEND); },
            [](Sci &editor) { editor.SendScintilla(Sci::SCI_VCHOME); },
        };
        for (int i = 0; i < moves.size(); ++i) {
            const unsigned long long measured = measuredWhile([&] { moves[i](windowed); });
            QVERIFY2(measured < fewBlocks,
                     qPrintable(QStringLiteral("move %1: %2").arg(i).arg(measured)));
            moves[i](whole);
            const long caret = windowed.SendScintilla(Sci::SCI_GETCURRENTPOS);
            const QString when = QStringLiteral("move %1").arg(i);
            QVERIFY2(caret == whole.SendScintilla(Sci::SCI_GETCURRENTPOS), qPrintable(when));
            QVERIFY2(facts(windowed, caret) == facts(whole, caret), qPrintable(when));
            QVERIFY2(pixels(windowed) == pixels(whole), qPrintable(when));
        }
    }

    // A run of edits, caret moves, scrolls, resizes and changes of wrapping,
    // the same in both editors, checked after every step; in a document with
    // style bytes (laid out again after styling) and in one without, as the
    // program's are (changes followed from where they start).
    void staysAsWhenLaidOutWholeThroughASession_data()
    {
        QTest::addColumn<bool>("noStyles");
        QTest::newRow("with style bytes") << false;
        QTest::newRow("without style bytes") << true;
    }

    void staysAsWhenLaidOutWholeThroughASession()
    {
        QFETCH(bool, noStyles);
        const QByteArray text =
            QByteArray("alpha beta\tgamma caf\xc3\xa9 \xe6\xbc\xa2\xe5\xad\x97 {\"k\":[1,2]} ")
                .repeated(3500);
        Sci windowed;
        Sci whole;
        QVERIFY(showBoth(windowed, whole, text, true, noStyles));

        QRandomGenerator random(15);
        const QList<int> moves{Sci::SCI_LINEDOWN, Sci::SCI_LINEUP,      Sci::SCI_PAGEDOWN,
                               Sci::SCI_PAGEUP,   Sci::SCI_WORDRIGHT,   Sci::SCI_LINEEND,
                               Sci::SCI_HOME,     Sci::SCI_DOCUMENTEND, Sci::SCI_DELETEBACK};
        bool wrap = true;
        for (int step = 0; step < 40; ++step) {
            const long length = windowed.SendScintilla(Sci::SCI_GETLENGTH);
            const int kind = random.bounded(6);
            const long place = random.bounded(int(length));
            const int move = moves.at(random.bounded(int(moves.size())));
            const QSize size(300 + random.bounded(500), 200 + random.bounded(200));
            for (Sci *editor : {&windowed, &whole}) {
                if (kind == 0) {
                    editor->SendScintilla(Sci::SCI_GOTOPOS, arg(place));
                } else if (kind == 1) {
                    editor->SendScintilla(Sci::SCI_INSERTTEXT, arg(place), "new words ");
                } else if (kind == 2) {
                    editor->SendScintilla(Sci::SCI_DELETERANGE, arg(place),
                                          std::min(200L, length - place));
                } else if (kind == 3) {
                    editor->resize(size);
                } else if (kind == 4 && step % 10 == 4) {
                    editor->SendScintilla(Sci::SCI_SETWRAPMODE,
                                          wrap ? Sci::SC_WRAP_NONE : Sci::SC_WRAP_WORD);
                } else {
                    editor->SendScintilla(move);
                }
                QCoreApplication::processEvents();
            }
            if (kind == 4 && step % 10 == 4)
                wrap = !wrap;
            const long caret = windowed.SendScintilla(Sci::SCI_GETCURRENTPOS);
            const QString when = QStringLiteral("step %1 (%2)").arg(step).arg(kind);
            QVERIFY2(caret == whole.SendScintilla(Sci::SCI_GETCURRENTPOS), qPrintable(when));
            QVERIFY2(facts(windowed, caret) == facts(whole, caret), qPrintable(when));
            QVERIFY2(pixels(windowed) == pixels(whole), qPrintable(when));
        }
    }
};

QTEST_MAIN(WindowedLayoutTest)
#include "tst_windowedlayout.moc"
