// Large buffers in the patched QScintilla: a document's text of several
// megabytes and the layout of a line that long live in memory mapped apart
// from the heap, whose gap is never cleared and is left behind when the text
// grows past its room. The text must stay exactly what was put in through
// edits that move the gap, grow the buffer and empty it, and a long line
// must be placed as in an editor that was given the same text afresh.

#include <Qsci/qsciscintillabase.h>
#include <QtTest>

#include <functional>

namespace {

using Sci = QsciScintillaBase;

// The text, copied out where it lies: unlike the character pointer, this
// leaves the gap where the last edit put it, so that the next edit grows the
// buffer with the gap in the middle.
QByteArray textOf(Sci &editor)
{
    const long length = editor.SendScintilla(Sci::SCI_GETLENGTH);
    QByteArray text(int(length) + 1, '?');
    editor.SendScintilla(Sci::SCI_GETTEXT, static_cast<unsigned long>(length + 1), text.data());
    text.chop(1);
    return text;
}

// The text as the widget hands it out, a C string: the byte after it must be
// a NUL although the room after the text is no longer cleared (a null result
// when it is not).
QByteArray characterPointerText(Sci &editor)
{
    const long length = editor.SendScintilla(Sci::SCI_GETLENGTH);
    const char *text = static_cast<const char *>(
        reinterpret_cast<void *>(editor.SendScintilla(Sci::SCI_GETCHARACTERPOINTER)));
    if (text[length] != '\0')
        return QByteArray();
    return QByteArray(text, int(length));
}

// As the program loads a file: room for the whole text first, then the text
// appended a chunk at a time.
void load(Sci &editor, const QByteArray &text)
{
    editor.SendScintilla(Sci::SCI_CLEARALL);
    editor.SendScintilla(Sci::SCI_ALLOCATE, static_cast<unsigned long>(text.size() + 4096));
    constexpr int chunk = 1 << 20;
    for (int at = 0; at < text.size(); at += chunk) {
        const QByteArray piece = text.mid(at, chunk);
        editor.SendScintilla(Sci::SCI_APPENDTEXT, static_cast<unsigned long>(piece.size()),
                             piece.constData());
    }
}

void insert(Sci &editor, QByteArray &model, int at, const QByteArray &text)
{
    editor.SendScintilla(Sci::SCI_INSERTTEXT, static_cast<unsigned long>(at), text.constData());
    model.insert(at, text);
}

void remove(Sci &editor, QByteArray &model, int at, int length)
{
    editor.SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(at), long(length));
    model.remove(at, length);
}

// Where the characters at a few places of the first line are drawn.
QList<long> placesOnFirstLine(Sci &editor)
{
    QList<long> xs;
    const long end = editor.SendScintilla(Sci::SCI_GETLINEENDPOSITION, 0UL);
    for (const long position : {0L, 1L, 4095L, 4096L, 100000L, end / 2, end - 1, end}) {
        if (position > end)
            continue;
        editor.SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(position));
        xs << editor.SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, position) +
                  editor.SendScintilla(Sci::SCI_GETXOFFSET);
    }
    return xs;
}

} // namespace

class LargeBuffersTest : public QObject
{
    Q_OBJECT

private slots:
    void textSurvivesEditsOfALargeDocument_data()
    {
        QTest::addColumn<QByteArray>("text");
        // Both well above the size from which buffers are mapped (4 MiB).
        QTest::newRow("many lines")
            << QByteArray("a line of a large log file, with a number 1234567890\n")
                   .repeated(120000);
        QTest::newRow("one line of words")
            << QByteArray("word w\xc3\xb6rd \xe6\xbc\xa2\xe5\xad\x97 ").repeated(400000);
    }

    void textSurvivesEditsOfALargeDocument()
    {
        QFETCH(QByteArray, text);
        Sci editor;
        editor.resize(600, 300);
        editor.SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));

        QByteArray model = text;
        load(editor, text);
        QCOMPARE(textOf(editor), model);

        const std::function<void()> edits[] = {
            // Moves the gap into the middle, then back to the start.
            [&] { insert(editor, model, model.size() / 2, "in the middle"); },
            [&] { insert(editor, model, 0, "at the start "); },
            [&] { remove(editor, model, 5, 100000); },
            // More than the room left: the buffer grows, the gap where it was.
            [&] { insert(editor, model, model.size() / 3, QByteArray("grown ").repeated(20000)); },
            [&] { remove(editor, model, model.size() - 70000, 70000); },
            [&] { insert(editor, model, model.size(), "at the end"); },
        };
        int step = 0;
        for (const auto &edit : edits) {
            edit();
            QCoreApplication::processEvents();
            QVERIFY2(textOf(editor) == model,
                     qPrintable(QStringLiteral("after edit %1").arg(step)));
            ++step;
        }
        QCOMPARE(characterPointerText(editor), model);

        // Emptied and filled again: its memory is given back and taken anew.
        editor.SendScintilla(Sci::SCI_CLEARALL);
        QCOMPARE(editor.SendScintilla(Sci::SCI_GETLENGTH), 0L);
        load(editor, text);
        QCOMPARE(textOf(editor), text);
    }

    // The layout of a line of megabytes is mapped and left uncleared: every
    // place on it must still be where a fresh editor puts it, also after the
    // line grew past its layout.
    void longLinePlacedAsInAFreshEditor()
    {
        const QByteArray run("minified{\"key\":[1,2,3],\"caf\xc3\xa9\":\"\xe6\xbc\xa2\"};\t");
        QByteArray line = run.repeated(120000);
        auto setUp = [](Sci &editor, const QByteArray &text) {
            editor.resize(600, 300);
            editor.SendScintilla(Sci::SCI_SETCODEPAGE, Sci::SC_CP_UTF8);
            load(editor, text);
            editor.show();
            return QTest::qWaitForWindowExposed(&editor);
        };
        Sci editor;
        QVERIFY(setUp(editor, line));
        const QList<long> before = placesOnFirstLine(editor);
        {
            Sci fresh;
            QVERIFY(setUp(fresh, line));
            QCOMPARE(placesOnFirstLine(fresh), before);
        }

        // Half again as long: the layout is allocated anew.
        const QByteArray more = run.repeated(60000);
        editor.SendScintilla(Sci::SCI_INSERTTEXT, 10UL, more.constData());
        line.insert(10, more);
        QCoreApplication::processEvents();
        const QList<long> after = placesOnFirstLine(editor);
        Sci fresh;
        QVERIFY(setUp(fresh, line));
        QCOMPARE(placesOnFirstLine(fresh), after);
        QCOMPARE(textOf(editor), line);
    }

    // Where each line starts, as the document counts them, after inserts of
    // text with line feeds, carriage returns and both, a carriage return and
    // its line feed put in apart, and text put between the two; and after
    // deletions of such text, which split a carriage return from its line
    // feed or bring the two together.
    void lineStartsFollowEveryInsertAndDeletion()
    {
        Sci editor;
        QByteArray model;
        QRandomGenerator random(2026);
        const QList<QByteArray> pieces{"plain text", "\n",           "\r",
                                       "\r\n",       "a\rb\nc\r\nd", "\n\n\r\r",
                                       "line\n",     "\r\nend",      "caf\xc3\xa9\r"};
        for (int step = 0; step < 600; ++step) {
            if (step % 3 == 2 && !model.isEmpty()) {
                const int at = random.bounded(int(model.size()));
                remove(editor, model, at,
                       random.bounded(1, int(qMin<qsizetype>(model.size() - at, 24)) + 1));
            } else {
                const QByteArray piece = pieces.at(random.bounded(int(pieces.size())));
                insert(editor, model, random.bounded(int(model.size()) + 1), piece);
            }
            QList<long> expected{0};
            for (int i = 0; i < model.size(); ++i) {
                if (model[i] == '\n' ||
                    (model[i] == '\r' && (i + 1 == model.size() || model[i + 1] != '\n')))
                    expected << i + 1;
            }
            QList<long> starts;
            const long lines = editor.SendScintilla(Sci::SCI_GETLINECOUNT);
            for (long line = 0; line < lines; ++line)
                starts << editor.SendScintilla(Sci::SCI_POSITIONFROMLINE,
                                               static_cast<unsigned long>(line));
            QVERIFY2(starts == expected, qPrintable(QStringLiteral("step %1").arg(step)));
        }
        QCOMPARE(textOf(editor), model);
    }
};

QTEST_MAIN(LargeBuffersTest)
#include "tst_largebuffers.moc"
