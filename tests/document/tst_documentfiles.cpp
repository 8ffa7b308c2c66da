/*
 * Loads files of many encodings and line-break styles into a Document, checks what it detects and
 * what its editor holds, and compares what it writes back byte for byte. The tests share one
 * folder, made once by initTestCase(). Files that cannot be read or created are reported by an
 * AppError, whose message errorOf() hands to the test, while text the encoding cannot hold makes
 * writeFile() return false instead. The tests rely on POSIX calls and on /proc, so they need
 * Linux.
 */
#include "document/Document.h"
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

// The data tables keep their cells as meta-type values, so addColumn() and QFETCH need both enums
// declared.
Q_DECLARE_METATYPE(TextEncoding)
Q_DECLARE_METATYPE(LineBreakStyle)

// What a document reads from its file and writes back: the same bytes, the
// encoding and the line breaks found, and the failures that leave the text
// or the old file whole.
class DocumentFilesTest : public QObject
{
    Q_OBJECT

    QString m_folder;

    QString path(const QString &name) const { return m_folder + '/' + name; }

    // Runs `action` and returns the message of the AppError it throws.
    template <typename Action> static QString errorOf(Action action)
    {
        // If nothing is thrown the result is a null string, which fails the comparison with an
        // expected message. Exceptions of other types pass through to the test framework.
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
        // Writing past the file-size limit raises SIGXFSZ, which ends the process by default. Once
        // it is ignored, the write fails with an error that failedSaveLeavesTheOldFileWhole() can
        // observe.
        std::signal(SIGXFSZ, SIG_IGN);
        m_folder = vntest::environment().root() + "/documentfiles";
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

        // Without a line break to go by, the expected style is CR LF, and an empty file counts as
        // UTF-8.
        QTest::newRow("empty") << QByteArray() << TextEncoding::Utf8 << LineBreakStyle::CrLf
                               << QString();
        // NUL is valid UTF-8, so without a byte order mark these bytes stay UTF-8 and become 1000
        // characters U+0000.
        QTest::newRow("only NUL bytes") << QByteArray(1000, '\0') << TextEncoding::Utf8
                                        << LineBreakStyle::CrLf << QString(1000, QChar(0));
        QTest::newRow("UTF-8") << QByteArray("gr\xC3\xBC\xC3\x9F dich\r\n") << TextEncoding::Utf8
                               << LineBreakStyle::CrLf << QString::fromUtf8("grüß dich\r\n");
        QTest::newRow("UTF-8 with BOM") << QByteArray("\xEF\xBB\xBFhi\nyou")
                                        << TextEncoding::Utf8Bom << LineBreakStyle::Lf << "hi\nyou";
        // E9 opens a three-byte UTF-8 sequence, but a space follows, so the file is read as
        // Windows-1252, where E9 is é and 80 is €.
        QTest::newRow("invalid UTF-8 is Windows-1252")
            << QByteArray("caf\xE9 \x80\r\n") << TextEncoding::Windows1252 << LineBreakStyle::CrLf
            << QString::fromUtf8("café €\r\n");
        // The length is given because the literal contains NULs, at which the array would
        // otherwise end: 2 bytes of mark and 4 characters of 2 bytes make 10.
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
        // 3D D8 is the high surrogate D83D, and the unit after it is 000A, not a low surrogate.
        // One such unit makes the whole file Windows-1252, since decoding it as UTF-16 could not
        // be relied on to give the same bytes back.
        QTest::newRow("UTF-16 LE with a lone surrogate")
            << QByteArray("\xFF\xFEh\0\x3D\xD8\n\0", 8) << TextEncoding::Windows1252
            << LineBreakStyle::CrLf << QString();
        QString wide;
        // Each line holds a surrogate pair. Once the number has seven digits a line is 19 units
        // long, an odd length, so the pairs start at even and at odd offsets throughout the large
        // file.
        while (wide.size() < 3 * 1024 * 1024)
            wide += QString::fromUtf8("line \xF0\x9F\x98\x80 \xC3\xA9 %1\r\n").arg(wide.size());
        QByteArray wideBytes("\xFE\xFF");
        // Big-endian order puts the high byte first: é, U+00E9, becomes 00 E9.
        for (const QChar c : std::as_const(wide))
            wideBytes.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
        QTest::newRow("UTF-16 BE, 6 MB")
            << wideBytes << TextEncoding::Utf16Be << LineBreakStyle::CrLf << wide;
        // The style reported is CR LF, the first break in the text, but the LF and CR after it
        // must not be converted when the file is saved.
        QTest::newRow("mixed line breaks keep their bytes")
            << QByteArray("a\r\nb\nc\rd") << TextEncoding::Utf8 << LineBreakStyle::CrLf
            << "a\r\nb\nc\rd";
        QTest::newRow("lone CR") << QByteArray("a\rb\r") << TextEncoding::Utf8 << LineBreakStyle::Cr
                                 << "a\rb\r";
        // Byte 80 follows 7F and cannot start a UTF-8 character, which makes this Windows-1252. LF
        // comes before CR in the sequence, with two other bytes between them, so the style is LF.
        // Values that Windows-1252 leaves undefined, such as 81, must survive as well.
        QTest::newRow("every byte value")
            << everyByte << TextEncoding::Windows1252 << LineBreakStyle::Lf << QString();
        // The only invalid byte is the last one, so a check of just the beginning would wrongly
        // settle on UTF-8.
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
        Document document(QStringLiteral("Untitled1"));
        Editor &editor = *document.editor();
        document.load(source);
        QCOMPARE(document.encoding(), encoding);
        QCOMPARE(editor.lineBreakStyle(), lineBreaks);
        QVERIFY(!editor.isModified());
        // Rows with a null text skip this check; the row with only a byte order mark gives "",
        // which is empty but not null and is compared.
        if (!text.isNull())
            QCOMPARE(editor.text(), text);

        const QString copy = path("copy.txt");
        document.writeFile(copy);
        QCOMPARE(vntest::readFile(copy), bytes);
    }

    void textAnEncodingCannotHoldIsNotWritten()
    {
        const QString file = path("latin.txt");
        vntest::writeFile(file, "caf\xE9\r\n");
        Document document(QStringLiteral("Untitled1"));
        Editor &editor = *document.editor();
        document.load(file);
        // The euro sign fits: Windows-1252 has it as byte 80.
        editor.setText(editor.text() + QString::fromUtf8("€"));
        QVERIFY(document.writeFile(file));
        QCOMPARE(vntest::readFile(file), QByteArray("caf\xE9\r\n\x80"));
        QCOMPARE(document.encoding(), TextEncoding::Windows1252);

        // An arrow Windows-1252 has no byte for: nothing is written, and the
        // document keeps its encoding until the user chooses another.
        editor.setText(editor.text() + QString::fromUtf8("→"));
        QVERIFY(!canEncode(editor.utf8(), TextEncoding::Windows1252));
        QVERIFY(!document.writeFile(file));
        QCOMPARE(vntest::readFile(file), QByteArray("caf\xE9\r\n\x80"));
        QCOMPARE(document.encoding(), TextEncoding::Windows1252);
        // An encoding passed explicitly is used for the file and, after the successful write,
        // becomes the document's own.
        QVERIFY(document.writeFile(file, TextEncoding::Utf8));
        QCOMPARE(vntest::readFile(file), QByteArray("caf\xC3\xA9\r\n\xE2\x82\xAC\xE2\x86\x92"));
        QCOMPARE(document.encoding(), TextEncoding::Utf8);
    }

    void enterInsertsTheFilesOwnLineBreak_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("LF file") << QByteArray("a\nb") << "\na\nb";
        QTest::newRow("CR LF file") << QByteArray("a\r\nb") << "\r\na\r\nb";
        QTest::newRow("file without line breaks") << QByteArray("ab") << "\r\nab";
        // The literal is split after FE because "a" is a hex digit and would be read as part of
        // the escape.
        QTest::newRow("UTF-16 LE file, LF") << QByteArray("\xFF\xFE"
                                                          "a\0\n\0b\0",
                                                          8)
                                            << "\na\nb";
        // The odd length rules out UTF-16, and CR NUL LF is no line break, so Enter inserts the
        // default CR LF. The 13 counts UTF-8 bytes: 2 for the new break, 4 for ÿþ and 7 for the
        // rest.
        QTest::newRow("odd-length UTF-16 file") << QByteArray("\xFF\xFE"
                                                              "a\0\r\0\n\0b",
                                                              9)
                                                << QString::fromUtf8("\r\nÿþa\0\r\0\n\0b", 13);
    }

    void enterInsertsTheFilesOwnLineBreak()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        const QString file = path("breaks.txt");
        vntest::writeFile(file, bytes);
        Document document(QStringLiteral("Untitled1"));
        Editor &editor = *document.editor();
        document.load(file);
        editor.show();
        // After loading, the caret is at the start of the text, so the new break comes before the
        // first character.
        QTest::keyClick(editor.inputWidget(), Qt::Key_Return);
        QCOMPARE(editor.text(), expected);
        QVERIFY(editor.isModified());
    }

    void unreadableInputIsRefusedWithItsPath()
    {
        const QString folder = path("a folder");
        QDir().mkpath(folder);
        // An ordinary open of a pipe for reading waits until someone writes to it, so a load that
        // did not refuse the pipe could hang the test.
        const QString fifo = path("pipe");
        ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
        // /proc/self/mem is a regular file whose first page cannot be read.
        for (const QString &bad :
             {folder, path("missing.txt"), fifo, QStringLiteral("/proc/self/mem")}) {
            Document document(QStringLiteral("Untitled1"));
            Editor &editor = *document.editor();
            editor.setText("kept?");
            QCOMPARE(errorOf([&] { document.load(bad); }), "Cannot open file " + bad);
            // The refused load leaves the editor empty; the text set before it is not kept.
            QCOMPARE(editor.length(), 0);
        }
    }

    void failedSaveLeavesTheOldFileWhole()
    {
        const QString file = path("old.txt");
        const QByteArray old(4096, 'o');
        vntest::writeFile(file, old);
        Document document(QStringLiteral("Untitled1"));
        Editor &editor = *document.editor();
        editor.setText(QString(64 * 1024, 'n'));

        // A file-size limit stands in for a full disk.
        rlimit saved;
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        // The limit lies between the 4096 bytes of the old file and the 65536 of the new text, so
        // the save starts but cannot finish.
        limited.rlim_cur = 8192;
        setrlimit(RLIMIT_FSIZE, &limited);
        const QString error = errorOf([&] { document.writeFile(file); });
        // Restored before the first QCOMPARE, because a failing check returns from the test and
        // would leave the limit in force for the tests after it.
        setrlimit(RLIMIT_FSIZE, &saved);

        QCOMPARE(error, "Cannot create file " + file);
        QCOMPARE(vntest::readFile(file), old);
        // Hidden files are listed too, so a temporary file left behind with "vellumnote" in its
        // name is found.
        QCOMPARE(QDir(m_folder).entryList(QDir::Hidden | QDir::Files).filter("vellumnote"),
                 QStringList());

        const QString noFolder = path("no such folder/x.txt");
        QCOMPARE(errorOf([&] { document.writeFile(noFolder); }), "Cannot create file " + noFolder);
        QCOMPARE(errorOf([&] { document.writeFile("/proc/x.txt"); }),
                 QStringLiteral("Cannot create file /proc/x.txt"));
    }

    void saveKeepsPermissionsAndSymbolicLinks()
    {
        const QString target = path("target.txt");
        vntest::writeFile(target, "old");
        ::chmod(QFile::encodeName(target).constData(), 0640);
        const QString link = path("link.txt");
        // QFile::link() does not replace an existing file, so a link from an earlier run has to go
        // first.
        QFile::remove(link);
        // The target is relative and is resolved from the folder that holds the link.
        QVERIFY(QFile::link("target.txt", link));

        Document document(QStringLiteral("Untitled1"));
        Editor &editor = *document.editor();
        document.load(link);
        editor.setText("new text");
        document.writeFile(link);

        // Saving must write through the link; putting a new file in its place would leave
        // target.txt with the old text.
        QVERIFY(QFileInfo(link).isSymLink());
        QCOMPARE(vntest::readFile(target), QByteArray("new text"));
        struct stat info;
        QCOMPARE(::stat(QFile::encodeName(target).constData(), &info), 0);
        // The mask drops the file-type bits of st_mode and keeps the permission, set-id and sticky
        // bits.
        QCOMPARE(info.st_mode & 07777, mode_t(0640));
    }
};

VN_TEST_MAIN(DocumentFilesTest)
#include "tst_documentfiles.moc"
