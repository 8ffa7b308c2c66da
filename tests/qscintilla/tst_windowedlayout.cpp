// A line of hundreds of thousands of characters is laid out a block at a
// time, and only the blocks around the window, the caret and the line's ends
// are kept. Everything about such a line must be as in an editor that lays
// it out whole (one with the layout cache off): where each character is
// drawn, which character is under a point, how the line wraps, where the
// caret goes with the keys, and the pixels of the window, also with a
// selection reaching far outside the kept blocks and after an edit.

#include <Qsci/qsciscintillabase.h>
#include <QtTest>

namespace {

using Sci = QsciScintillaBase;

unsigned long arg(long value)
{
    return static_cast<unsigned long>(value);
}

void setUp(Sci &editor, const QByteArray &text, bool wrap, bool whole)
{
    editor.resize(640, 360);
    editor.SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
    editor.SendScintilla(Sci::SCI_SETWRAPMODE, wrap ? Sci::SC_WRAP_WORD : Sci::SC_WRAP_NONE);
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
bool showBoth(Sci &windowed, Sci &whole, const QByteArray &text, bool wrap)
{
    setUp(windowed, text, wrap, false);
    setUp(whole, text, wrap, true);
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

QImage pixels(Sci &editor)
{
    QCoreApplication::processEvents();
    return editor.grab().toImage();
}

} // namespace

class WindowedLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    void placedAsWhenLaidOutWhole_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("wrap");
        // Words in several scripts, tabs, a control character and emoji,
        // and a minified run with no blank at all.
        const QByteArray mixed =
            QByteArray("log entry 12345\twith caf\xc3\xa9, \xe6\xbc\xa2\xe5\xad\x97 "
                       "\xf0\x9f\x98\x80 and a\x01 control; ")
                .repeated(6000);
        const QByteArray minified =
            QByteArray("{\"key\":[1,2,3],\"caf\xc3\xa9\":\"\xe6\xbc\xa2\",\"n\":null},")
                .repeated(9000);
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

    // A run of edits, caret moves, scrolls, resizes and changes of wrapping,
    // the same in both editors, checked after every step.
    void staysAsWhenLaidOutWholeThroughASession()
    {
        const QByteArray text =
            QByteArray("alpha beta\tgamma caf\xc3\xa9 \xe6\xbc\xa2\xe5\xad\x97 {\"k\":[1,2]} ")
                .repeated(3500);
        Sci windowed;
        Sci whole;
        QVERIFY(showBoth(windowed, whole, text, true));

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
