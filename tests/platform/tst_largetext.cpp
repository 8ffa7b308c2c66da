// Texts past 2 GiB: the editor's documents for them keep positions in 64 bits,
// and the editor's own arithmetic (selection, pieces of text, line starts, the caret's
// line and column) holds for positions beyond what an int can hold.

#include "document/Document.h"
#include "editing/FindReplace.h"
#include "platform/Editor.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <Qsci/qsciscintilla.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <unistd.h>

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
