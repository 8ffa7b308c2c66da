#include "document/Document.h"
#include "platform/Editor.h"
#include "support/TestSupport.h"

#include <QSignalSpy>
#include <Qsci/qsciscintilla.h>

#include <string>

class EditorTest : public QObject
{
    Q_OBJECT

private slots:
    // A text loaded in pieces is built apart: the text shown stays until the
    // load finishes, whole, or is dropped; starting again forgets the pieces.
    void loadedTextIsShownWholeOrNotAtAll()
    {
        Editor editor;
        editor.setText(QStringLiteral("shown"));
        editor.setSelection(3, 0);
        editor.replaceSelection(QStringLiteral("+"));
        QSignalSpy breaks(&editor, &Editor::lineBreaksChanged);

        editor.beginLoad(16);
        editor.appendLoad("dropped");
        QCOMPARE(editor.text(), QStringLiteral("sho+wn"));
        editor.abandonLoad();
        QCOMPARE(editor.text(), QStringLiteral("sho+wn"));
        QVERIFY(editor.isModified());
        QCOMPARE(breaks.size(), 0);

        editor.beginLoad(16);
        editor.appendLoad("forgotten");
        editor.beginLoad(16);
        editor.appendLoad("one\n");
        editor.appendLoad("two");
        QCOMPARE(editor.text(), QStringLiteral("sho+wn"));
        editor.finishLoad(LineBreakStyle::Lf, true);
        QCOMPARE(editor.text(), QStringLiteral("one\ntwo"));
        QCOMPARE(editor.lineBreakStyle(), LineBreakStyle::Lf);
        QVERIFY(editor.lineBreaksMixed());
        QVERIFY(!editor.isModified());
        QCOMPARE(breaks.size(), 1);
        // A new text has no history to undo into.
        editor.undo();
        QCOMPARE(editor.text(), QStringLiteral("one\ntwo"));
    }

    // The copy recovery files are written from: the whole text, whichever
    // side of the buffer's gap each part lies on.
    void piecesMakeTheWholeText_data()
    {
        QTest::addColumn<int>("editAt"); // where the last edit left the gap
        QTest::addColumn<int>("most");   // the largest piece asked for
        QTest::newRow("gap at the start, whole") << 0 << 100;
        QTest::newRow("gap in the middle, whole") << 5 << 100;
        QTest::newRow("gap at the end, whole") << 11 << 100;
        QTest::newRow("gap in the middle, byte by byte") << 5 << 1;
        QTest::newRow("gap in the middle, 4 bytes") << 5 << 4;
        QTest::newRow("gap at the end, 3 bytes") << 11 << 3;
    }

    // Pieces never reach across the gap, so reading them moves nothing, and
    // one after the other they are the whole text.
    void piecesMakeTheWholeText()
    {
        QFETCH(int, editAt);
        QFETCH(int, most);
        Editor editor;
        editor.setText(QStringLiteral("h\u00e9llo world"));
        editor.setSelection(editAt, 0);
        // Scintilla moves its gap to the place of an edit, so this insertion leaves the gap beside
        // the check mark.
        editor.replaceSelection(QStringLiteral("\u2713"));
        auto *sci = qobject_cast<QsciScintilla *>(editor.inputWidget());
        const long gap = sci->SendScintilla(QsciScintillaBase::SCI_GETGAPPOSITION);

        QByteArray pieces;
        // Each piece is asked for at the number of bytes collected so far. A piece may be shorter
        // than `most` where the gap cuts it, so the step is its real size; stepping by `most`
        // would skip text.
        for (std::string_view piece = editor.textPiece(0, most); !piece.empty();
             piece = editor.textPiece(pieces.size(), most)) {
            QVERIFY(qsizetype(piece.size()) <= most);
            pieces.append(piece.data(), qsizetype(piece.size()));
        }
        // Checked straight after the loop, so that no call but textPiece() can have moved the gap.
        QCOMPARE(sci->SendScintilla(QsciScintillaBase::SCI_GETGAPPOSITION), gap);
        // An offset at the end of the text or below zero gives an empty piece. The first of these
        // is what ends the loop above.
        QVERIFY(editor.textPiece(pieces.size(), most).empty());
        QVERIFY(editor.textPiece(-1, most).empty());
        // "héllo world" has 11 characters but 12 bytes in UTF-8, and the check mark adds 3. A loop
        // that stopped early at an empty piece would fall short here.
        QCOMPARE(pieces.size(), 15);
        QCOMPARE(pieces, QByteArray(editor.utf8().data(), qsizetype(editor.utf8().size())));
    }

    // After a large file opens, the buffer's gap is at the end of its text,
    // and a key typed far from it would first move everything in between.
    // The gap goes to the caret a step at a time while the editor is idle,
    // wherever the caret goes; the text stays exactly what it was.
    void theGapFollowsTheCaretWhileIdle()
    {
        QByteArray bytes;
        const QByteArray line = "the quick brown fox jumps over the lazy dog \xC3\xA9\r\n";
        bytes.reserve(48 << 20);
        while (bytes.size() < (48 << 20))
            bytes += line;
        const QString path = vntest::environment().root() + "/gap.txt";
        vntest::writeFile(path, bytes);

        // Opened as the program opens it: through its document.
        Document document(QStringLiteral("Untitled1"));
        Editor &editor = *document.editor();
        document.resize(400, 300);
        document.show();
        QVERIFY(QTest::qWaitForWindowExposed(&document));
        document.load(path);
        auto *sci = qobject_cast<QsciScintilla *>(editor.inputWidget());
        const auto gap = [sci] {
            return sci->SendScintilla(QsciScintillaBase::SCI_GETGAPPOSITION);
        };
        const qint64 nearEnough = 4 << 20;
        QTRY_VERIFY(gap() <= nearEnough);

        editor.setSelection(bytes.size(), 0);
        QTRY_VERIFY(gap() >= bytes.size() - nearEnough);
        QTest::keyClicks(editor.inputWidget(), "Z");
        editor.setSelection(10, 0);
        QTRY_VERIFY(gap() <= 10 + nearEnough);
        QTest::keyClicks(editor.inputWidget(), "Y");

        QCOMPARE(editor.length(), bytes.size() + 2);
        const std::string_view text = editor.utf8();
        QCOMPARE(QByteArray(text.data(), qsizetype(text.size())),
                 bytes.left(10) + "Y" + bytes.mid(10) + "Z");
    }

    // The status bar's column counts characters, not bytes, wherever the
    // buffer's gap stands, and reading them leaves the gap where it was.
    void caretColumnCountsCharactersAroundTheGap()
    {
        Editor editor;
        auto *sci = qobject_cast<QsciScintilla *>(editor.inputWidget());
        // One-, two-, three- and four-byte characters, more than eight bytes
        // of each in a row as well as mixed.
        const QString second = QStringLiteral("abcdefghij\u00e9\u00e9\u00e9\u00e9\u00e9x\u20ac"
                                              "\u20ac\u20ac\U0001F600\U0001F600\U0001F600y\u00e9z");
        const QByteArray bytes = "first line\r\n" + second.toUtf8() + "\r\nlast";
        editor.setText(QString::fromUtf8(bytes));
        const qint64 lineStart = bytes.indexOf('\n') + 1;
        const qint64 lineEnd = bytes.lastIndexOf('\r');
        const auto gap = [sci] {
            return qint64(sci->SendScintilla(QsciScintillaBase::SCI_GETGAPPOSITION));
        };
        for (qint64 at = 0; at <= bytes.size(); ++at) {
            // An insertion and its deletion leave the gap at `at`.
            sci->SendScintilla(QsciScintillaBase::SCI_INSERTTEXT, static_cast<unsigned long>(at),
                               "q");
            sci->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, static_cast<unsigned long>(at),
                               1L);
            QCOMPARE(gap(), at);
            qint64 column = 1;
            for (qint64 caret = lineStart; caret <= lineEnd; ++caret) {
                if ((uchar(bytes[caret]) & 0xC0) == 0x80)
                    continue;
                editor.setSelection(caret, 0);
                QCOMPARE(editor.caretLineColumn(), (Editor::LineColumn{2, column}));
                QCOMPARE(gap(), at);
                ++column;
            }
        }
        QCOMPARE(QByteArray(editor.utf8().data(), qsizetype(editor.utf8().size())), bytes);
    }

    // A large insertion keeps its text for Redo only from when it is undone:
    // until then the text is in the document. Undo and Redo still give back
    // each text exactly, and what the changes tell of is the text itself.
    void aLargeInsertionIsUndoneAndRedoneWhole()
    {
        std::string large;
        for (int i = 0; large.size() < (3u << 20); ++i)
            large += "line " + std::to_string(i) + " gr\xC3\xBC\xC3\x9F\r\n";
        Editor editor;
        editor.setText(QStringLiteral("start\r\n"));
        auto *sci = qobject_cast<QsciScintilla *>(editor.inputWidget());
        QByteArray undoneText;
        connect(sci, &QsciScintillaBase::SCN_MODIFIED, sci,
                [&](int, int type, const char *text, int length) {
                    if ((type & QsciScintillaBase::SC_MOD_DELETETEXT) &&
                        (type & QsciScintillaBase::SC_PERFORMED_UNDO) && text)
                        undoneText = QByteArray(text, length);
                });
        const auto text = [&editor] { return std::string(editor.utf8()); };

        editor.replaceAllText(large);
        editor.setSelection(editor.length(), 0);
        editor.replaceSelection(QStringLiteral("Z"));
        QCOMPARE(text(), large + "Z");
        editor.undo();
        QCOMPARE(text(), large);
        editor.undo();
        QCOMPARE(text(), std::string("start\r\n"));
        QVERIFY(undoneText == QByteArray::fromStdString(large));
        sci->SendScintilla(QsciScintillaBase::SCI_REDO);
        QCOMPARE(text(), large);
        sci->SendScintilla(QsciScintillaBase::SCI_REDO);
        QCOMPARE(text(), large + "Z");
        editor.undo();
        editor.undo();
        QCOMPARE(text(), std::string("start\r\n"));

        // In the middle of a text, after other changes.
        editor.setSelection(3, 0);
        editor.replaceSelection(QString::fromStdString(large));
        editor.setSelection(0, 0);
        editor.replaceSelection(QStringLiteral("A"));
        const std::string both = "Asta" + large + "rt\r\n";
        QCOMPARE(text(), both);
        editor.undo();
        editor.undo();
        QCOMPARE(text(), std::string("start\r\n"));
        sci->SendScintilla(QsciScintillaBase::SCI_REDO);
        sci->SendScintilla(QsciScintillaBase::SCI_REDO);
        QCOMPARE(text(), both);
    }

    // A large deletion, once undone, keeps its text only in the document
    // until it is redone, and a large insertion redone keeps none: Undo and
    // Redo, back and forth, still give back each text exactly, and the redone
    // deletion tells of the text it deletes.
    void aLargeDeletionIsRedoneAndUndoneWhole()
    {
        std::string large;
        for (int i = 0; large.size() < (3u << 20); ++i)
            large += "line " + std::to_string(i) + " gr\xC3\xBC\xC3\x9F\n";
        Editor editor;
        editor.setText(QString::fromStdString("<" + large + ">"));
        auto *sci = qobject_cast<QsciScintilla *>(editor.inputWidget());
        QByteArray redoneDeletion;
        connect(sci, &QsciScintillaBase::SCN_MODIFIED, sci,
                [&](int, int type, const char *text, int length) {
                    if ((type & QsciScintillaBase::SC_MOD_DELETETEXT) &&
                        (type & QsciScintillaBase::SC_PERFORMED_REDO) && text)
                        redoneDeletion = QByteArray(text, length);
                });
        const auto text = [&editor] { return std::string(editor.utf8()); };

        // Deleted, then another large text put in its place, as Replace All
        // replaces a stretch.
        std::string other = large;
        std::replace(other.begin(), other.end(), 'e', 'E');
        editor.setSelection(1, qint64(large.size()));
        editor.replaceSelection(QString::fromStdString(other));
        QCOMPARE(text(), "<" + other + ">");
        for (int round = 0; round < 2; ++round) {
            editor.undo();
            QCOMPARE(text(), "<" + large + ">");
            redoneDeletion.clear();
            sci->SendScintilla(QsciScintillaBase::SCI_REDO);
            QCOMPARE(text(), "<" + other + ">");
            QVERIFY(redoneDeletion == QByteArray::fromStdString(large));
        }
        editor.setSelection(0, 0);
        editor.replaceSelection(QStringLiteral("A"));
        editor.undo();
        editor.undo();
        QCOMPARE(text(), "<" + large + ">");
    }

    void controlEndGoesToTheEndOfTheText_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("wrap");
        // Where the selection has to begin after the key. -1 stands for the end of the text, which
        // means that nothing is selected.
        QTest::addColumn<qint64>("selectionStart");
        QTest::newRow("Ctrl+End") << Qt::KeyboardModifiers(Qt::ControlModifier) << false
                                  << qint64(-1);
        QTest::newRow("Ctrl+End, word wrap")
            << Qt::KeyboardModifiers(Qt::ControlModifier) << true << qint64(-1);
        QTest::newRow("Ctrl+Shift+End extends from the caret")
            << Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier) << true << qint64(7);
    }
    void controlEndGoesToTheEndOfTheText()
    {
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(bool, wrap);
        QFETCH(qint64, selectionStart);
        QString text;
        for (int line = 0; line < 400; ++line)
            text += QStringLiteral("line %1\r\n").arg(line);
        text += QStringLiteral("last");
        Editor editor;
        editor.resize(400, 300);
        editor.setWordWrap(wrap);
        editor.setText(text);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        // The row with Shift expects its selection to begin at this 7. The place is near the top
        // of 400 lines in a window 300 pixels high, so the key has to scroll as well.
        editor.setSelection(7, 0);

        QTest::keyClick(editor.inputWidget(), Qt::Key_End, modifiers);
        const qint64 end = editor.length();
        const qint64 start = selectionStart < 0 ? end : selectionStart;
        QCOMPARE(editor.selectionStart(), start);
        QCOMPARE(editor.selectionLength(), end - start);
        auto *sci = qobject_cast<QsciScintilla *>(editor.inputWidget());
        const long lastLine = sci->SendScintilla(QsciScintillaBase::SCI_GETLINECOUNT) - 1;
        const long shownFrom = sci->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
        const long shownLines = sci->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
        // The first visible line is counted in display lines, and a wrapped document line can take
        // several of those, so the last line is converted before the two are compared.
        const long lastShown =
            sci->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, lastLine);
        QVERIFY2(lastShown >= shownFrom && lastShown < shownFrom + shownLines,
                 "the end of the text is not in view");

        // The column of the end is kept for the next move up, as after any move.
        QTest::keyClick(editor.inputWidget(), Qt::Key_Up);
        const qint64 previousLineStart = end - qint64(sizeof "line 399\r\nlast") + 1;
        QCOMPARE(editor.selectionStart() + editor.selectionLength(), previousLineStart + 4);
    }

    // Moving the caret past the lines background wrapping has reached wraps
    // the page around it at once: the caret lands on the right display line,
    // and the displayed line number catches up as the lines above it are
    // wrapped, without the caret moving.
    void caretMovesAheadOfBackgroundWrapping()
    {
        const QString line = QStringLiteral("word ").repeated(40);
        QString text;
        const int lines = 20000;
        for (int i = 0; i < lines - 1; ++i)
            text += line + QStringLiteral("\r\n");
        text += line;
        Editor editor;
        editor.resize(400, 300);
        editor.setWordWrap(true);
        editor.setText(text);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        QSignalSpy displayLines(&editor, &Editor::displayLinesChanged);
        auto *sci = qobject_cast<QsciScintilla *>(editor.inputWidget());
        const long lastLine = lines - 1;
        QVERIFY2(sci->SendScintilla(QsciScintillaBase::SCI_VISIBLEFROMDOCLINE, lastLine) <
                     2 * lastLine,
                 "wrapping was done before the keys; the text is too short to show anything");

        QTest::keyClick(editor.inputWidget(), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(editor.inputWidget(), Qt::Key_Up);
        const long pieces = sci->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, lastLine);
        QVERIFY(pieces >= 3);
        const long caret = sci->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
        QCOMPARE(sci->SendScintilla(QsciScintillaBase::SCI_LINEFROMPOSITION, caret), lastLine);
        const long height = sci->SendScintilla(QsciScintillaBase::SCI_TEXTHEIGHT, lastLine);
        QCOMPARE(sci->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, caret),
                 sci->SendScintilla(QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, editor.length()) -
                     height);

        // Every line wraps alike, so the caret's displayed line is known.
        const qint64 expected = qint64(lastLine * pieces + (pieces - 2) + 1);
        QTRY_COMPARE_WITH_TIMEOUT(editor.caretLineColumn().line, expected, 120000);
        QCOMPARE(sci->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), caret);
        QVERIFY(displayLines.count() > 0);
    }
};

VN_TEST_MAIN(EditorTest)
#include "tst_editor.moc"
