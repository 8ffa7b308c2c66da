// Large buffers in the patched QScintilla: a document's text of several
// megabytes and the layout of a line that long live in memory mapped apart
// from the heap, whose gap is never cleared and is left behind when the text
// grows past its room. The text must stay exactly what was put in through
// edits that move the gap, grow the buffer and empty it, and a long line
// must be placed as in an editor that was given the same text afresh.
//
// The line index of a text built by a loader gets room for the lines the
// whole text would hold at the density seen so far, and the lines of an
// insertion go into it and into the data kept per line a block at a time:
// every line must start where the text says, and a line's marker, state,
// margin text and annotation must stay with its text.

#include <ILoader.h>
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

// Where each line starts as the text says: after a line feed, and after a
// carriage return not followed by one.
QList<long> lineStartsOf(const QByteArray &text)
{
    QList<long> starts{0};
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n')))
            starts << i + 1;
    }
    return starts;
}

QList<long> lineStartsIn(Sci &editor)
{
    QList<long> starts;
    const long lines = editor.SendScintilla(Sci::SCI_GETLINECOUNT);
    for (long line = 0; line < lines; ++line)
        starts << editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    return starts;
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

    void loadedTextKeepsEveryLineStart_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("piece");
        QTest::addColumn<qint64>("announced");
        QTest::addColumn<int>("options");
        const QByteArray lines =
            QByteArray("a line of forty bytes, give or take.\n").repeated(30000);
        QTest::newRow("even lines") << lines << 65536 << qint64(lines.size() + 4096) << 0;
        QTest::newRow("even lines, large document") << lines << 65536 << qint64(lines.size() + 4096)
                                                    << int(Sci::SC_DOCUMENTOPTION_TEXT_LARGE);
        // The first pieces tell of few lines, the rest holds many more.
        const QByteArray denser =
            QByteArray(300000, 'x') + "\n" + QByteArray("ab\n").repeated(200000);
        QTest::newRow("denser later") << denser << 32768 << qint64(denser.size()) << 0;
        // The first pieces tell of a line a byte, which the room made does not follow.
        const QByteArray sparser =
            QByteArray("\n").repeated(70000) + QByteArray(2000000, 'y') + "\n" + lines;
        QTest::newRow("sparser later") << sparser << 65536 << qint64(sparser.size()) << 0;
        // Carriage returns alone and with their line feeds, runs of them longer than a
        // block of gathered lines, and pieces that cut between a CR and its LF.
        QByteArray breaks;
        for (int i = 0; i < 3000; ++i)
            breaks += QByteArray("\r\n").repeated(i % 7) + QByteArray("\r").repeated(i % 5) +
                      "text" + QByteArray("\n").repeated(i % 3) + "\r";
        breaks += QByteArray("\r\n").repeated(1000) + QByteArray("\r").repeated(1000) + "\r";
        QTest::newRow("mixed breaks") << breaks << 4093 << qint64(breaks.size() + 100) << 0;
        QTest::newRow("mixed breaks, odd pieces, large document")
            << breaks << 257 << qint64(breaks.size()) << int(Sci::SC_DOCUMENTOPTION_TEXT_LARGE);
        // Announced shorter than it is: the loader makes no room of its own past that.
        QTest::newRow("longer than announced") << lines << 65536 << qint64(1000) << 0;
    }

    // A text loaded in pieces, as the program loads a file: the document made
    // from it holds it byte for byte, with the lines the text has.
    void loadedTextKeepsEveryLineStart()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, piece);
        QFETCH(qint64, announced);
        QFETCH(int, options);
        Sci editor;
        auto *loader = reinterpret_cast<ILoader *>(editor.SendScintilla(
            Sci::SCI_CREATELOADER, static_cast<unsigned long>(announced), long(options)));
        QVERIFY(loader);
        for (int at = 0; at < text.size(); at += piece) {
            const QByteArray part = text.mid(at, piece);
            QCOMPARE(loader->AddData(part.constData(), part.size()), 0);
        }
        void *document = loader->ConvertToDocument();
        editor.SendScintilla(Sci::SCI_SETDOCPOINTER, 0UL, document);
        editor.SendScintilla(Sci::SCI_RELEASEDOCUMENT, 0UL, document);
        QCOMPARE(editor.SendScintilla(Sci::SCI_GETDOCUMENTOPTIONS) &
                     Sci::SC_DOCUMENTOPTION_TEXT_LARGE,
                 long(options & Sci::SC_DOCUMENTOPTION_TEXT_LARGE));
        QCOMPARE(textOf(editor), text);
        const QList<long> expected = lineStartsOf(text);
        QCOMPARE(editor.SendScintilla(Sci::SCI_GETLINECOUNT), long(expected.size()));
        QCOMPARE(lineStartsIn(editor), expected);
        for (const long line : {0L, 1L, long(expected.size()) / 2, long(expected.size()) - 1})
            QCOMPARE(editor.SendScintilla(Sci::SCI_LINEFROMPOSITION,
                                          static_cast<unsigned long>(expected.at(line))),
                     line);

        // The index takes edits after the load: lines inserted near the start
        // and the end, a block of them and more, and lines joined.
        QByteArray model = text;
        const QByteArray block = QByteArray("new\n").repeated(700) + "\r\n\r";
        insert(editor, model, 3, block);
        insert(editor, model, model.size() - 2, block);
        remove(editor, model, 10, 2000);
        QCOMPARE(textOf(editor), model);
        QCOMPARE(lineStartsIn(editor), lineStartsOf(model));
    }

    // Lines inserted a block at a time, at the start of a line and inside
    // one: each line after them keeps its marker, state, margin text and
    // annotation, now some lines further down, and the lines before keep
    // theirs.
    void lineDataStaysWithItsLine_data()
    {
        QTest::addColumn<bool>("atLineStart");
        QTest::addColumn<int>("newLines");
        QTest::newRow("at a line's start, one line") << true << 1;
        QTest::newRow("at a line's start, many blocks") << true << 1000;
        QTest::newRow("inside a line, one line") << false << 1;
        QTest::newRow("inside a line, many blocks") << false << 1000;
    }

    void lineDataStaysWithItsLine()
    {
        QFETCH(bool, atLineStart);
        QFETCH(int, newLines);
        Sci editor;
        QByteArray model;
        for (int line = 0; line < 40; ++line)
            model += "line " + QByteArray::number(line) + "\n";
        editor.SendScintilla(Sci::SCI_SETTEXT, model.constData());
        editor.SendScintilla(Sci::SCI_MARKERDEFINE, 1UL, long(Sci::SC_MARK_CIRCLE));
        const auto marked = [](long line) { return line % 3 == 0; };
        QList<int> handles;
        for (long line = 0; line < 40; ++line) {
            handles << (marked(line)
                            ? int(editor.SendScintilla(Sci::SCI_MARKERADD,
                                                       static_cast<unsigned long>(line), 1L))
                            : -1);
            editor.SendScintilla(Sci::SCI_SETLINESTATE, static_cast<unsigned long>(line),
                                 1000 + line);
            const QByteArray margin = "m" + QByteArray::number(line);
            editor.SendScintilla(Sci::SCI_MARGINSETTEXT, static_cast<unsigned long>(line),
                                 margin.constData());
            const QByteArray note = "note " + QByteArray::number(line);
            editor.SendScintilla(Sci::SCI_ANNOTATIONSETTEXT, static_cast<unsigned long>(line),
                                 note.constData());
        }
        const long target = 20;
        const long at =
            editor.SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(target)) +
            (atLineStart ? 0 : 3);
        insert(editor, model, int(at), QByteArray("added\n").repeated(newLines));
        QCOMPARE(textOf(editor), model);
        QCOMPARE(lineStartsIn(editor), lineStartsOf(model));

        const auto textOfLine = [&](int message, long line) {
            const long length = editor.SendScintilla(message, static_cast<unsigned long>(line),
                                                     static_cast<char *>(nullptr));
            QByteArray text(int(length), '\0');
            editor.SendScintilla(message, static_cast<unsigned long>(line), text.data());
            return text;
        };
        for (long line = 0; line < 40; ++line) {
            // A line split inside keeps its data on its first part.
            const long now =
                line < target || (line == target && !atLineStart) ? line : line + newLines;
            const QString where = QStringLiteral("line %1, now %2").arg(line).arg(now);
            QVERIFY2(editor.SendScintilla(Sci::SCI_GETLINESTATE, static_cast<unsigned long>(now)) ==
                         1000 + line,
                     qPrintable(where));
            QVERIFY2(textOfLine(Sci::SCI_MARGINGETTEXT, now) == "m" + QByteArray::number(line),
                     qPrintable(where));
            QVERIFY2(textOfLine(Sci::SCI_ANNOTATIONGETTEXT, now) ==
                         "note " + QByteArray::number(line),
                     qPrintable(where));
            if (marked(line))
                QVERIFY2(editor.SendScintilla(Sci::SCI_MARKERLINEFROMHANDLE,
                                              static_cast<unsigned long>(handles.at(line))) == now,
                         qPrintable(where));
        }
        for (long line = target + (atLineStart ? 0 : 1); line < target + newLines; ++line)
            QVERIFY2(editor.SendScintilla(Sci::SCI_MARKERGET, static_cast<unsigned long>(line)) ==
                         0,
                     qPrintable(QStringLiteral("new line %1").arg(line)));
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
