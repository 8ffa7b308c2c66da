// Replace All on the editor's text a stretch at a time: the text, the count and the caret are
// those of the pure replaceAll whatever the size of the stretches, one Undo puts the old text
// back byte for byte and Redo the new one, a line too long for the editor is refused before
// anything changes, and word wrap ends as it would on the new text given whole.

#include "editing/FindReplace.h"
#include "editing/Replaceform.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <Qsci/qsciscintilla.h>
#include <QtTest>

#include <string>
#include <string_view>

namespace {

std::string_view view(const QByteArray &bytes)
{
    return std::string_view(bytes.constData(), size_t(bytes.size()));
}

std::string textOf(const Editor &editor)
{
    return std::string(editor.utf8());
}

// The editor holding exactly `bytes`, with no undo history.
void load(Editor &editor, const QByteArray &bytes)
{
    editor.beginLoad(bytes.size());
    editor.appendLoad(view(bytes));
    QVERIFY(editor.finishLoad(LineBreakStyle::Lf, false));
}

QsciScintilla *sciOf(const Editor &editor)
{
    return qobject_cast<QsciScintilla *>(editor.inputWidget());
}

// Many matches on lines of different lengths: "er" to "e_r" as the benchmark does.
QByteArray manyMatches(int bytes)
{
    QByteArray text;
    for (int i = 0; text.size() < bytes; ++i)
        text += "paper " + QByteArray(i % 7, 'x') + " over her erer line " + QByteArray::number(i) +
                (i % 3 ? "\n" : "\r\n");
    return text;
}

} // namespace

class ReplaceAllStretchesTest : public QObject
{
    Q_OBJECT

private slots:
    void sameAsReplaceAll_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QByteArray>("what");
        QTest::addColumn<QByteArray>("with");
        QTest::addColumn<int>("start");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<QList<int>>("stretches");

        const QList<int> small = {1, 2, 3, 7, 64, int(ReplaceAllStretch)};
        QTest::newRow("growing, many lines") << manyMatches(5000) << QByteArray("er")
                                             << QByteArray("e_r") << 0 << true << false << small;
        QTest::newRow("the replacement holds the search text")
            << QByteArray("banana bandana") << QByteArray("a") << QByteArray("aa") << 0 << true
            << false << small;
        QTest::newRow("deleting, case ignored") << QByteArray("aXbxcXXd, x") << QByteArray("x")
                                                << QByteArray() << 0 << false << false << small;
        QTest::newRow("whole words judged by the replacement in front")
            << QByteArray("a.a.a.a. a.a.a.a.(a.)a.") << QByteArray("a.") << QByteArray("a") << 0
            << true << true << small;
        QTest::newRow("from the middle, judged by the text in front")
            << QByteArray("cat cat concat cat") << QByteArray("cat") << QByteArray("dog") << 5
            << true << true << small;
        QTest::newRow("line breaks joined, accents folded")
            << QByteArray("\xC3\xA9\r\n\xC3\x89\r\n\xC3\xA9x\r\n") << QByteArray("\xC3\xA9\r\n")
            << QByteArray("\xC2\xB6") << 0 << false << false << small;
        QTest::newRow("broken UTF-8 around the matches")
            << QByteArray("\xC3\xA9\xA9\xE2\x82\xA9\xA9\xC3\xA9\xA9") << QByteArray("\xA9")
            << QByteArray("[\xFF]") << 0 << true << false << small;
        QTest::newRow("matches far apart")
            << QByteArray("ab" + QByteArray(300, 'y') + "ab" + QByteArray(70, 'z') + "abab")
            << QByteArray("ab") << QByteArray("A") << 1 << true << false << small;
        // Past the size of an insertion whose text the undo history leaves in
        // the document until it is undone.
        QTest::newRow("megabytes")
            << manyMatches(9 << 20) << QByteArray("er") << QByteArray("e_r") << 3 << true << false
            << QList<int>{(1 << 20) + 3, int(ReplaceAllStretch)};
    }

    void sameAsReplaceAll()
    {
        QFETCH(QByteArray, text);
        QFETCH(QByteArray, what);
        QFETCH(QByteArray, with);
        QFETCH(int, start);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(QList<int>, stretches);

        SearchOptions options;
        options.matchCase = matchCase;
        options.wholeWord = wholeWord;
        const ReplaceAllResult expected =
            ::replaceAll(view(text), view(what), view(with), start, options);
        QVERIFY(expected.replacements > 0);
        const std::string old = text.toStdString();
        for (const int stretch : stretches) {
            const QByteArray row = "stretches of " + QByteArray::number(stretch);
            Editor editor;
            load(editor, text);
            const ReplacedInEditor done = replaceAllInEditor(editor, view(what), view(with), start,
                                                             options, std::size_t(stretch));
            QVERIFY2(textOf(editor) == expected.text, row);
            QCOMPARE(done.replacements, expected.replacements);
            QCOMPARE(done.lastEnd, expected.lastEnd);

            // One step takes it all back, and forth.
            QsciScintilla *sci = sciOf(editor);
            editor.undo();
            QVERIFY2(textOf(editor) == old, row);
            QVERIFY2(!sci->SendScintilla(QsciScintillaBase::SCI_CANUNDO), row);
            sci->SendScintilla(QsciScintillaBase::SCI_REDO);
            QVERIFY2(textOf(editor) == expected.text, row);
            QVERIFY2(!sci->SendScintilla(QsciScintillaBase::SCI_CANREDO), row);
            editor.undo();
            QVERIFY2(textOf(editor) == old, row);
        }
    }

    // The new line is measured across the stretches before any is replaced.
    void aLineTooLongIsRefusedBeforeAnythingChanges_data()
    {
        QTest::addColumn<int>("stretch");
        QTest::newRow("one stretch") << int(ReplaceAllStretch);
        QTest::newRow("a match a stretch") << 1;
    }

    void aLineTooLongIsRefusedBeforeAnythingChanges()
    {
        QFETCH(int, stretch);
        const QByteArray text = "top\nab\r\nab\ncd\nab\nlast line\n";
        Editor editor;
        editor.setLineLengthLimit(10);
        load(editor, text);
        editor.setSelection(0, 0);
        editor.replaceSelection(QStringLiteral("the "));
        const std::string before = textOf(editor);
        SearchOptions options;
        options.matchCase = true;
        // Joined from the caret on, the lines make "the top-ab" and
        // "-ab-cd-ab-last line-", or without the dashes 9 and 15 bytes.
        for (const char *with : {"", "-"}) {
            try {
                replaceAllInEditor(editor, "\n", with, 4, options, std::size_t(stretch));
                QFAIL("the new text was taken");
            } catch (const AppError &error) {
                QCOMPARE(error.message(),
                         QStringLiteral("The new text would have a line of 10 bytes or more, more "
                                        "than the editor can lay out, so the text is left as it "
                                        "was"));
            }
            QVERIFY(textOf(editor) == before);
        }
        // The undo history is as it was: the next Undo takes the typing back.
        editor.undo();
        QVERIFY(textOf(editor) == text.toStdString());
        editor.setSelection(0, 0);
        editor.replaceSelection(QStringLiteral("the "));

        // A line one byte shorter than the limit is taken.
        editor.setLineLengthLimit(16);
        const ReplacedInEditor done =
            replaceAllInEditor(editor, "\n", "", 4, options, std::size_t(stretch));
        QCOMPARE(done.replacements, std::ptrdiff_t(6));
        QVERIFY(textOf(editor) == "the topab\rabcdablast line");
    }

    // A stretch is deleted before its new text goes in, and the document
    // refuses a deletion that joins lines into one too long even for a
    // moment: the whole Replace All is then taken back, and reports nothing
    // replaced.
    void aStretchTheDocumentRefusesChangesNothing()
    {
        const QByteArray text = "aaaaaaa\nbbbbbbb\n";
        Editor editor;
        editor.setLineLengthLimit(10);
        load(editor, text);
        SearchOptions options;
        options.matchCase = true;
        const ReplacedInEditor done = replaceAllInEditor(editor, "a\nb", "\n\n", 0, options);
        QCOMPARE(done.replacements, std::ptrdiff_t(0));
        QCOMPARE(done.lastEnd, std::ptrdiff_t(-1));
        QVERIFY(textOf(editor) == text.toStdString());
    }

    // With word wrap on, every line ends up wrapped as in an editor given the
    // new text whole.
    void wrappedAsTheNewTextGivenWhole()
    {
        QByteArray text;
        for (int i = 0; i < 400; ++i)
            text += QByteArray("over her ").repeated(1 + i % 23) + "\n";
        SearchOptions options;
        options.matchCase = true;
        const ReplaceAllResult expected = ::replaceAll(view(text), "er", "e_r", 0, options);

        QWidget window;
        window.resize(900, 400);
        Editor replaced(&window);
        Editor whole(&window);
        for (Editor *editor : {&replaced, &whole}) {
            editor->resize(400, 400);
            editor->setWordWrap(true);
        }
        whole.move(450, 0);
        load(replaced, text);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(50);
        replaceAllInEditor(replaced, "er", "e_r", 0, options, 200);
        whole.setText(QString::fromStdString(expected.text));
        QVERIFY(textOf(replaced) == expected.text);

        QsciScintilla *a = sciOf(replaced);
        QsciScintilla *b = sciOf(whole);
        const auto rows = [](QsciScintilla *sci) {
            QList<long> rows;
            const long lines = sci->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT);
            for (long line = 0; line < lines; ++line)
                rows.append(sci->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT,
                                               static_cast<unsigned long>(line)));
            return rows;
        };
        QTRY_COMPARE_WITH_TIMEOUT(rows(a), rows(b), 10000);
        QVERIFY(rows(a).count(1) < rows(a).size());
    }
};

VN_TEST_MAIN(ReplaceAllStretchesTest)
#include "tst_replaceallstretches.moc"
