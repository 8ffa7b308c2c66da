// Texts past 2 GiB: the editor's documents for them keep positions in 64 bits,
// and the editor's own arithmetic (selection, pieces of text, line starts, the caret's
// line and column) holds for positions beyond what an int can hold.

#include "document/Document.h"
#include "editing/FindReplace.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

bool documentIsLarge(const Editor &editor)
{
    auto *sci = qobject_cast<QsciScintilla *>(editor.inputWidget());
    return sci->SendScintilla(QsciScintillaBase::SCI_GETDOCUMENTOPTIONS) &
           QsciScintillaBase::SC_DOCUMENTOPTION_TEXT_LARGE;
}

// MemAvailable from /proc/meminfo, in bytes.
qint64 availableMemory()
{
    std::ifstream in("/proc/meminfo");
    std::string name;
    qint64 value = 0;
    std::string unit;
    while (in >> name >> value >> unit)
        if (name == "MemAvailable:")
            return value * 1024;
    return 0;
}

} // namespace

class LargeTextTest : public QObject
{
    Q_OBJECT

    QString m_folder;

private slots:
    void initTestCase()
    {
        m_folder = vntest::environment().root() + "/largetext";
        QDir().mkpath(m_folder);
    }

    // A document made for large text takes more memory a line, so a small
    // text keeps an ordinary one however it comes in.
    void smallTextsKeepOrdinaryDocuments()
    {
        const QString path = m_folder + "/small.txt";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("one\r\ntwo\r\n");
        file.close();

        Document document(QStringLiteral("Untitled1"));
        Editor &editor = *document.editor();
        QVERIFY(!documentIsLarge(editor));
        editor.setText(QStringLiteral("typed"));
        QVERIFY(!documentIsLarge(editor));
        document.load(path);
        QVERIFY(!documentIsLarge(editor));
        editor.loadRecoveredText("kept", LineBreakStyle::Lf);
        QVERIFY(!documentIsLarge(editor));
        QCOMPARE(editor.text(), QStringLiteral("kept"));
    }

    // With word wrap on, the pieces of wrapped lines some sixteen million
    // display lines below the view (hundreds of millions of pixels, where the
    // editing component's floats no longer tell one line from the next) are
    // found as they are with the view on them: where Go To Line puts the
    // caret, and the line and column the status bar shows. The view stays
    // where it was.
    void wrappedPiecesFarFromTheView()
    {
        const qint64 shortLines = 16000000;
        std::string text;
        text.reserve(size_t(shortLines) * 2 + 4096);
        for (qint64 i = 0; i < shortLines; ++i)
            text += "a\n";
        for (int line = 0; line < 8; ++line) {
            for (int word = 0; word < 60; ++word)
                text += "word ";
            text += "\n";
        }
        text += "end";
        Editor editor;
        editor.resize(400, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.setWordWrap(true);
        editor.loadRecoveredText(text, LineBreakStyle::Lf);
        auto *sci = qobject_cast<QsciScintilla *>(editor.inputWidget());
        const auto firstShown = [sci] {
            return qint64(sci->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE));
        };

        // Near: the end in view, its long lines wrapped around the caret.
        editor.setSelection(editor.length(), 0);
        const long lastDoc = long(shortLines) + 8;
        QTRY_VERIFY(sci->SendScintilla(QsciScintillaBase::SCI_WRAPCOUNT, lastDoc - 8) > 3);
        const qint64 last = editor.caretLineColumn().line - 1;
        QVERIFY(last > shortLines + 8 * 3);
        std::vector<qint64> starts;
        for (qint64 line = shortLines - 2; line <= last; ++line)
            starts.push_back(editor.displayLineStart(line));
        QCOMPARE(starts.front(), 2 * (shortLines - 2));

        // Far: the view at the top.
        editor.setSelection(0, 0);
        QCOMPARE(firstShown(), qint64(0));
        for (qint64 line = shortLines - 2; line <= last; ++line) {
            const qint64 start = starts[size_t(line - (shortLines - 2))];
            QCOMPARE(editor.displayLineStart(line), start);
            QCOMPARE(firstShown(), qint64(0));
            sci->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION,
                               static_cast<unsigned long>(start + 1));
            sci->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 0UL);
            QCOMPARE(editor.caretLineColumn(), (Editor::LineColumn{line + 1, 2}));
            QCOMPARE(firstShown(), qint64(0));
        }

        // The status bar asks for the caret's line whenever the display lines
        // may have changed; moving the view to measure and back is no such
        // change, and is not told as one (the asking would start over).
        int asked = 0;
        connect(&editor, &Editor::displayLinesChanged, &editor, [&] {
            ++asked;
            editor.caretLineColumn();
        });
        const qint64 piece = shortLines + 1; // the second piece of the first long line
        sci->SendScintilla(QsciScintillaBase::SCI_SETEMPTYSELECTION,
                           static_cast<unsigned long>(starts[size_t(piece - (shortLines - 2))]));
        sci->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 0UL);
        QTest::qWait(50);
        asked = 0;
        QCOMPARE(editor.caretLineColumn(), (Editor::LineColumn{piece + 1, 1}));
        QTest::qWait(300);
        QCOMPARE(asked, 0);
        QCOMPARE(firstShown(), qint64(0));
    }

    // The search for a line too long to lay out, in a text and through the
    // editor's line index, against the longest line found by splitting the
    // text, for every length up to one past the text's.
    void findsLongLines_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("one line, no break") << QByteArray("abcdefg");
        QTest::newRow("LF") << QByteArray("ab\ncdefg\nhij\n");
        QTest::newRow("CR LF") << QByteArray("ab\r\ncdefg\r\nhij\r\n");
        QTest::newRow("CR") << QByteArray("abc\rdefgh\rij");
        QTest::newRow("mixed, longest last") << QByteArray("abcd\r\nabc\rab\nabcdefgh");
        QTest::newRow("breaks only") << QByteArray("\n\r\n\r\r\n\n");
        QTest::newRow("long line first") << QByteArray("abcdefghij\r\nab\r\n\r\nabc");
    }

    void findsLongLines()
    {
        QFETCH(QByteArray, text);
        qint64 longest = 0;
        qint64 run = 0;
        for (const char c : text) {
            run = c == '\n' || c == '\r' ? 0 : run + 1;
            longest = std::max(longest, run);
        }
        Editor editor;
        editor.setText(QString::fromLatin1(text));
        QCOMPARE(editor.length(), qint64(text.size()));
        for (qint64 bytes = 1; bytes <= text.size() + 1; ++bytes) {
            const QByteArray row = QByteArray::number(bytes);
            QVERIFY2(Editor::holdsLineOf(std::string_view(text.constData(), size_t(text.size())),
                                         bytes) == (longest >= bytes),
                     row);
            QVERIFY2(editor.hasLineOf(bytes) == (longest >= bytes), row);
        }
    }

    // A whole new text (Replace All, a text tool) with a line too long to
    // lay out is refused, and the text and its undo stay as they were.
    void aWholeNewTextWithALineTooLongIsRefused()
    {
        if (availableMemory() < 3 * Editor::LongestLine)
            QSKIP("needs about 6 GB of free memory for a line of 1.75 GiB");
        Editor editor;
        editor.setText(QStringLiteral("first\nsecond\n"));
        editor.setSelection(6, 0);
        editor.replaceSelection(QStringLiteral("the "));
        std::string text = "first\r\n";
        text.append(size_t(Editor::LongestLine), 'a');
        text += "\r\nlast";
        try {
            editor.replaceAllText(text);
            QFAIL("the text was taken");
        } catch (const AppError &error) {
            QVERIFY(error.message().contains(QString::number(Editor::LongestLine)));
        }
        QCOMPARE(editor.text(), QStringLiteral("first\nthe second\n"));
        // One byte less before the line break is taken.
        text.erase(8, 1);
        editor.replaceAllText(text);
        QCOMPARE(editor.length(), qint64(text.size()));
        editor.undo();
        QCOMPARE(editor.text(), QStringLiteral("first\nthe second\n"));
        editor.undo();
        QCOMPARE(editor.text(), QStringLiteral("first\nsecond\n"));
    }

    // A line the editing component cannot lay out (its length is kept in an
    // int, and a line grown while shown gets an eighth more room) is not
    // opened: a first open leaves the editor empty, a reload keeps the text
    // and the caret, and the shown editor goes on as before. The line is
    // 7/8 of 2^31 bytes of NUL characters and its line break, with short
    // lines around it.
    void aLineTooLongToLayOutIsNotOpened()
    {
        const qint64 longLine = (qint64(1) << 31) / 8 * 7;
        const qint64 size = longLine + 12;
        if (availableMemory() < 3 * size)
            QSKIP("needs about 6 GB of free memory for a line of 1.75 GiB");
        QString path = m_folder + "/longline.txt";
        {
            const QByteArray name = QFile::encodeName(path);
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            QCOMPARE(::pwrite(fd, "first\n", 6, 0), ssize_t(6));
            QCOMPARE(::pwrite(fd, "\nlast", 5, size - 5), ssize_t(5));
            ::close(fd);
        }
        const QString smallPath = m_folder + "/kept.txt";
        {
            QFile file(smallPath);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept text\nsecond line\n");
        }

        Document document(QStringLiteral("kept.txt"));
        Editor &editor = *document.editor();
        document.resize(400, 300);
        document.show();
        QVERIFY(QTest::qWaitForWindowExposed(&document));
        document.load(smallPath);
        editor.setSelection(13, 0);
        editor.replaceSelection(QStringLiteral("typed "));
        const QString typed = QStringLiteral("kept text\nsectyped ond line\n");
        QCOMPARE(editor.text(), typed);

        // Another program puts the file with the long line in its place.
        const QString keptCopy = smallPath + ".orig";
        QVERIFY(QFile::rename(smallPath, keptCopy));
        QVERIFY(QFile::rename(path, smallPath));
        QVERIFY_THROWS_EXCEPTION(AppError, document.reload());
        QCOMPARE(editor.text(), typed);
        QVERIFY(editor.isModified());
        QCOMPARE(editor.selectionStart(), qint64(19));
        QVERIFY_THROWS_EXCEPTION(AppError, document.reload(Document::Reload::AsEdit));
        QCOMPARE(editor.text(), typed);
        QTest::qWait(50); // painted as it is
        editor.undo();
        QCOMPARE(editor.text(), QStringLiteral("kept text\nsecond line\n"));

        Document fresh(QStringLiteral("Untitled1"));
        try {
            fresh.load(smallPath);
            QFAIL("the file was opened");
        } catch (const AppError &error) {
            QVERIFY(error.message().startsWith(QStringLiteral("Cannot open file ")));
            QVERIFY(error.reason().contains(QString::number(longLine)));
        }
        QCOMPARE(fresh.editor()->length(), qint64(0));
        QVERIFY(fresh.path().isEmpty());
        QFile::remove(keptCopy);
        path = smallPath;
        QTest::qWait(50);
        QFile::remove(path);
    }

    // One real text of 2.2 GB (a sparse file of NUL bytes, which are text
    // like any other, with a few line breaks in it): its third and fourth
    // lines start past 2^31. No line is longer than 2^31 bytes, which the
    // editing component cannot lay out, and the caret only goes to short ones.
    void positionsPastTwoGiB()
    {
        const qint64 middleLine = (qint64(1) << 30) + 1;
        const qint64 thirdLine = (qint64(1) << 31) + 4096;
        const qint64 size = thirdLine + 64 * 1024 * 1024;
        if (availableMemory() < 3 * size)
            QSKIP("needs about 7 GB of free memory for a text of 2.2 GB");
        const QString path = m_folder + "/large.txt";
        {
            const QByteArray name = QFile::encodeName(path);
            const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            QVERIFY(fd >= 0);
            const std::string head = "first\n";
            const std::string lines = "\nsecond line\r\nlast line";
            QCOMPARE(::pwrite(fd, head.data(), head.size(), 0), ssize_t(head.size()));
            QCOMPARE(::pwrite(fd, "\n", 1, middleLine - 1), ssize_t(1));
            QCOMPARE(::pwrite(fd, lines.data(), lines.size(), thirdLine - 1),
                     ssize_t(lines.size()));
            QCOMPARE(::ftruncate(fd, size), 0);
            ::close(fd);
        }
        const qint64 lastLine = thirdLine + 13;

        Document document(QStringLiteral("Untitled1"));
        Editor &editor = *document.editor();
        document.load(path);
        QFile::remove(path);
        QCOMPARE(editor.length(), size);
        QCOMPARE(document.encoding(), TextEncoding::Utf8);
        QVERIFY(documentIsLarge(editor));

        // Line starts and the caret's line and column, wrap off.
        QCOMPARE(editor.displayLineStart(0), qint64(0));
        QCOMPARE(editor.displayLineStart(1), qint64(6));
        QCOMPARE(editor.displayLineStart(2), middleLine);
        QCOMPARE(editor.displayLineStart(3), thirdLine);
        QCOMPARE(editor.displayLineStart(4), lastLine);
        QCOMPARE(editor.displayLineStart(5), qint64(-1));
        editor.setSelection(thirdLine + 7, 0);
        QCOMPARE(editor.caretLineColumn(), (Editor::LineColumn{4, 8}));
        QCOMPARE(editor.displayLineStart(-1), thirdLine);
        editor.setSelection(lastLine + 4, 0);
        QCOMPARE(editor.caretLineColumn(), (Editor::LineColumn{5, 5}));

        // Selection and the text at and around it.
        editor.setSelection(thirdLine, 11);
        QCOMPARE(editor.selectionStart(), thirdLine);
        QCOMPARE(editor.selectionLength(), qint64(11));
        QCOMPARE(editor.selectedText(), QStringLiteral("second line"));
        QCOMPARE(editor.textPiece(thirdLine + 7, 4), std::string_view("line"));
        QCOMPARE(editor.textPiece(0, 6), std::string_view("first\n"));

        // Find works on the whole text, as Replace and Find Next do.
        const std::string_view text = editor.utf8();
        QCOMPARE(qint64(text.size()), size);
        QCOMPARE(qint64(FindTextInRange(text, "LAST", 0, qint64(text.size()), {})), lastLine);

        // An edit past 2^31 is one undo step and keeps the lines after it.
        editor.setSelection(thirdLine, 6);
        editor.replaceSelection(QStringLiteral("2nd"));
        QCOMPARE(editor.length(), size - 3);
        QCOMPARE(editor.displayLineStart(4), lastLine - 3);
        QCOMPARE(editor.caretLineColumn(), (Editor::LineColumn{4, 4}));
        editor.undo();
        QCOMPARE(editor.length(), size);
        QCOMPARE(editor.displayLineStart(4), lastLine);

        // The same text kept from an earlier run comes back into an editor
        // that had an ordinary document.
        const std::string kept(editor.utf8());
        const QString emptyPath = m_folder + "/empty.txt";
        QVERIFY(QFile(emptyPath).open(QIODevice::WriteOnly));
        document.load(emptyPath); // gives the large document back
        Editor other;
        other.setText(QStringLiteral("small"));
        other.loadRecoveredText(kept, LineBreakStyle::Lf);
        QVERIFY(documentIsLarge(other));
        QCOMPARE(other.length(), size);
        QCOMPARE(other.displayLineStart(3), thirdLine);
        QCOMPARE(other.displayLineStart(4), lastLine);
        QVERIFY(other.isModified());
    }
};

VN_TEST_MAIN(LargeTextTest)
#include "tst_largetext.moc"
