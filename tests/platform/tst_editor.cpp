#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <Qsci/qsciscintilla.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

Q_DECLARE_METATYPE(TextEncoding)
Q_DECLARE_METATYPE(LineBreakStyle)

class EditorTest : public QObject
{
    Q_OBJECT

    QString m_folder;

    QString path(const QString &name) const { return m_folder + '/' + name; }

    // Runs `action` and returns the message of the AppError it throws.
    template <typename Action> static QString errorOf(Action action)
    {
        try {
            action();
        } catch (const AppError &error) {
            return error.message();
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        std::signal(SIGXFSZ, SIG_IGN);
        m_folder = vntest::environment().root() + "/editor";
        QDir().mkpath(m_folder);
    }

    void openAndSaveGiveBackTheSameBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<TextEncoding>("encoding");
        QTest::addColumn<LineBreakStyle>("lineBreaks");
        QTest::addColumn<QString>("text");

        QByteArray everyByte;
        for (int byte = 0; byte < 256; ++byte)
            everyByte.append(char(byte));

        QTest::newRow("empty") << QByteArray() << TextEncoding::Utf8 << LineBreakStyle::CrLf
                               << QString();
        QTest::newRow("only NUL bytes") << QByteArray(1000, '\0') << TextEncoding::Utf8
                                        << LineBreakStyle::CrLf << QString(1000, QChar(0));
        QTest::newRow("UTF-8") << QByteArray("gr\xC3\xBC\xC3\x9F dich\r\n") << TextEncoding::Utf8
                               << LineBreakStyle::CrLf << QString::fromUtf8("grüß dich\r\n");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFhi\nyou")
                                        << TextEncoding::Utf8Bom << LineBreakStyle::Lf << "hi\nyou";
        QTest::newRow("invalid UTF-8 is Windows-1252")
            << QByteArray("caf\xE9 \x80\r\n") << TextEncoding::Windows1252 << LineBreakStyle::CrLf
            << QString::fromUtf8("café €\r\n");
        QTest::newRow("UTF-16 LE with BOM")
            << QByteArray("\xFF\xFEh\0i\0\r\0\n\0", 10) << TextEncoding::Utf16Le
            << LineBreakStyle::CrLf << "hi\r\n";
        QTest::newRow("UTF-16 BE with BOM, LF")
            << QByteArray("\xFE\xFF\0h\0\n\0i", 8) << TextEncoding::Utf16Be << LineBreakStyle::Lf
            << "h\ni";
        QTest::newRow("UTF-16 LE, only the BOM")
            << QByteArray("\xFF\xFE") << TextEncoding::Utf16Le << LineBreakStyle::CrLf << "";
        // Not UTF-16 after all: Windows-1252, and the CR and LF between NULs
        // are no line-break style.
        QTest::newRow("UTF-16 LE of odd length")
            << QByteArray("\xFF\xFEh\0\r\0\n\0x", 9) << TextEncoding::Windows1252
            << LineBreakStyle::CrLf << QString::fromUtf8("ÿþh\0\r\0\n\0x", 11);
        QTest::newRow("UTF-16 LE with a lone surrogate")
            << QByteArray("\xFF\xFEh\0\x3D\xD8\n\0", 8) << TextEncoding::Windows1252
            << LineBreakStyle::CrLf << QString();
        QString wide;
        while (wide.size() < 3 * 1024 * 1024)
            wide += QString::fromUtf8("line \xF0\x9F\x98\x80 \xC3\xA9 %1\r\n").arg(wide.size());
        QByteArray wideBytes("\xFE\xFF");
        for (const QChar c : std::as_const(wide))
            wideBytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        QTest::newRow("UTF-16 BE, 6 MB")
            << wideBytes << TextEncoding::Utf16Be << LineBreakStyle::CrLf << wide;
        QTest::newRow("mixed line breaks keep their bytes")
            << QByteArray("a\r\nb\nc\rd") << TextEncoding::Utf8 << LineBreakStyle::CrLf
            << "a\r\nb\nc\rd";
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << TextEncoding::Utf8 << LineBreakStyle::Cr
                                 << "a\rb\r";
        QTest::newRow("every byte value")
            << everyByte << TextEncoding::Windows1252 << LineBreakStyle::Lf << QString();
        QTest::newRow("invalid byte after 5 MB of ASCII")
            << QByteArray(5 * 1024 * 1024, 'x') + "\xFF" << TextEncoding::Windows1252
            << LineBreakStyle::CrLf << QString();
    }
    void openAndSaveGiveBackTheSameBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(TextEncoding, encoding);
        QFETCH(LineBreakStyle, lineBreaks);
        QFETCH(QString, text);

        const QString source = path("source.txt");
        vntest::writeFile(source, bytes);
        Editor editor;
        editor.loadFromFile(source);
        QCOMPARE(editor.encoding(), encoding);
        QCOMPARE(editor.lineBreakStyle(), lineBreaks);
        QVERIFY(!editor.isModified());
        if (!text.isNull())
            QCOMPARE(editor.text(), text);

        const QString copy = path("copy.txt");
        editor.saveToFile(copy);
        QCOMPARE(vntest::readFile(copy), bytes);
    }

    void textAnEncodingCannotHoldIsNotWritten()
    {
        const QString file = path("latin.txt");
        vntest::writeFile(file, "caf\xE9\r\n");
        Editor editor;
        editor.loadFromFile(file);
        editor.setText(editor.text() + QString::fromUtf8("€"));
        QVERIFY(editor.saveToFile(file));
        QCOMPARE(vntest::readFile(file), QByteArray("caf\xE9\r\n\x80"));
        QCOMPARE(editor.encoding(), TextEncoding::Windows1252);

        // An arrow Windows-1252 has no byte for: nothing is written, and the
        // document keeps its encoding until the user chooses another.
        editor.setText(editor.text() + QString::fromUtf8("→"));
        QVERIFY(!editor.canSaveIn(TextEncoding::Windows1252));
        QVERIFY(!editor.saveToFile(file));
        QCOMPARE(vntest::readFile(file), QByteArray("caf\xE9\r\n\x80"));
        QCOMPARE(editor.encoding(), TextEncoding::Windows1252);
        QVERIFY(editor.saveToFile(file, TextEncoding::Utf8));
        QCOMPARE(vntest::readFile(file), QByteArray("caf\xC3\xA9\r\n\xE2\x82\xAC\xE2\x86\x92"));
        QCOMPARE(editor.encoding(), TextEncoding::Utf8);
    }

    void enterInsertsTheFilesOwnLineBreak_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("LF file") << QByteArray("a\nb") << "\na\nb";
        QTest::newRow("CR LF file") << QByteArray("a\r\nb") << "\r\na\r\nb";
        QTest::newRow("file without line breaks") << QByteArray("ab") << "\r\nab";
        QTest::newRow("UTF-16 LE file, LF") << QByteArray("\xFF\xFE"
                                                          "a\0\n\0b\0",
                                                          8)
                                            << "\na\nb";
        QTest::newRow("odd-length UTF-16 file") << QByteArray("\xFF\xFE"
                                                              "a\0\r\0\n\0b",
                                                              9)
                                                << QString::fromUtf8("\r\nÿþa\0\r\0\n\0b", 13);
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
        editor.replaceSelection(QStringLiteral("\u2713"));
        auto *sci = qobject_cast<QsciScintilla *>(editor.inputWidget());
        const long gap = sci->SendScintilla(QsciScintillaBase::SCI_GETGAPPOSITION);

        QByteArray pieces;
        for (std::string_view piece = editor.textPiece(0, most); !piece.empty();
             piece = editor.textPiece(pieces.size(), most)) {
            QVERIFY(qsizetype(piece.size()) <= most);
            pieces.append(piece.data(), qsizetype(piece.size()));
        }
        QCOMPARE(sci->SendScintilla(QsciScintillaBase::SCI_GETGAPPOSITION), gap);
        QVERIFY(editor.textPiece(pieces.size(), most).empty());
        QVERIFY(editor.textPiece(-1, most).empty());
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
        const QString path = m_folder + "/gap.txt";
        vntest::writeFile(path, bytes);

        Editor editor;
        editor.resize(400, 300);
        editor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        editor.loadFromFile(path);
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

    void enterInsertsTheFilesOwnLineBreak()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString file = path("breaks.txt");
        vntest::writeFile(file, bytes);
        Editor editor;
        editor.loadFromFile(file);
        editor.show();
        QTest::keyClick(editor.inputWidget(), Qt::Key_Return);
        QCOMPARE(editor.text(), expected);
        QVERIFY(editor.isModified());
    }

    void controlEndGoesToTheEndOfTheText_data()
    {
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<bool>("wrap");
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

    void unreadableInputIsRefusedWithItsPath()
    {
        const QString folder = path("a folder");
        QDir().mkpath(folder);
        const QString fifo = path("pipe");
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        // /proc/self/mem is a regular file whose first page cannot be read.
        for (const QString &bad :
             {folder, path("missing.txt"), fifo, QStringLiteral("/proc/self/mem")}) {
            Editor editor;
            editor.setText("kept?");
            QCOMPARE(errorOf([&] { editor.loadFromFile(bad); }), "Cannot open file " + bad);
            QCOMPARE(editor.length(), 0);
        }
    }

    void failedSaveLeavesTheOldFileWhole()
    {
        const QString file = path("old.txt");
        const QByteArray old(4096, 'o');
        vntest::writeFile(file, old);
        Editor editor;
        editor.setText(QString(64 * 1024, 'n'));

        // A file-size limit stands in for a full disk.
        rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = 8192;
        setrlimit(RLIMIT_FSIZE, &limited);
        const QString error = errorOf([&] { editor.saveToFile(file); });
        setrlimit(RLIMIT_FSIZE, &saved);

        QCOMPARE(error, "Cannot create file " + file);
        QCOMPARE(vntest::readFile(file), old);
        QCOMPARE(QDir(m_folder).entryList(QDir::Hidden | QDir::Files).filter("vellumnote"),
                 QStringList());

        const QString noFolder = path("no such folder/x.txt");
        QCOMPARE(errorOf([&] { editor.saveToFile(noFolder); }), "Cannot create file " + noFolder);
        QCOMPARE(errorOf([&] { editor.saveToFile("/proc/x.txt"); }),
                 QStringLiteral("Cannot create file /proc/x.txt"));
    }

    void saveKeepsPermissionsAndSymbolicLinks()
    {
        const QString target = path("target.txt");
        vntest::writeFile(target, "old");
        ::chmod(QFile::encodeName(target).constData(), 0640);
        const QString link = path("link.txt");
        QFile::remove(link);
        QVERIFY(QFile::link("target.txt", link));

        Editor editor;
        editor.loadFromFile(link);
        editor.setText("new text");
        editor.saveToFile(link);

        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(vntest::readFile(target), QByteArray("new text"));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
    }
};

VN_TEST_MAIN(EditorTest)
#include "tst_editor.moc"
