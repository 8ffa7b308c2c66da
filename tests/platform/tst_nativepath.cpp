#include "platform/AbsolutePath.h"
#include "platform/NativePath.h"
#include "support/TestSupport.h"

#include <QScopeGuard>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A kept byte, as pathFromNative holds it.
QString kept(unsigned char byte)
{
    return QString(QChar(char16_t(0xDC00 + byte)));
}

QString utf8(const char *text)
{
    return QString::fromUtf8(text);
}

} // namespace

class NativePathTest : public QObject
{
    Q_OBJECT

private slots:
    // Bytes to the program's path and back: whatever the bytes, the same
    // bytes come back, and valid UTF-8 reads as the text it is.
    void bytesRoundTrip_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("path");

        QTest::newRow("empty") << QByteArray() << QString();
        QTest::newRow("ASCII") << QByteArray("/home/ann/notes.txt") << "/home/ann/notes.txt";
        QTest::newRow("valid UTF-8")
            << QByteArray("/tmp/caf\xC3\xA9 \xE2\x82\xAC.txt") << utf8("/tmp/café €.txt");
        QTest::newRow("four-byte sequence")
            << QByteArray("\xF0\x9F\x98\x80.txt") << utf8("\xF0\x9F\x98\x80.txt");
        QTest::newRow("byte-order mark at the start kept")
            << QByteArray("\xEF\xBB\xBFx") << QString(QChar(0xFEFF)) + 'x';
        QTest::newRow("Latin-1 name")
            << QByteArray("/tmp/caf\xE9.txt") << "/tmp/caf" + kept(0xE9) + ".txt";
        QByteArray high;
        QString highKept;
        for (int byte = 0x80; byte <= 0xFF; ++byte) {
            high += char(byte);
            highKept += kept(uchar(byte));
        }
        QTest::newRow("every byte 0x80..0xFF alone") << high << highKept;
        QTest::newRow("overlong slash") << QByteArray("a\xC0\xAF") << 'a' + kept(0xC0) + kept(0xAF);
        QTest::newRow("encoded surrogate")
            << QByteArray("\xED\xA0\x80") << kept(0xED) + kept(0xA0) + kept(0x80);
        // The escapes themselves, written as UTF-8 by some other program, are
        // not valid UTF-8 either and stay three bytes.
        QTest::newRow("UTF-8 of an escape")
            << QByteArray("\xED\xB3\xA9") << kept(0xED) + kept(0xB3) + kept(0xA9);
        QTest::newRow("beyond U+10FFFF")
            << QByteArray("\xF4\x90\x80\x80") << kept(0xF4) + kept(0x90) + kept(0x80) + kept(0x80);
        QTest::newRow("sequence cut off at the end")
            << QByteArray("ab\xE2\x82") << "ab" + kept(0xE2) + kept(0x82);
        QTest::newRow("valid right after invalid")
            << QByteArray("\xE9\xC3\xA9\xE9") << kept(0xE9) + utf8("é") + kept(0xE9);
        QTest::newRow("mixed") << QByteArray("/home/\xC3\xA9t\xE9/r\xE9sum\xC3\xA9 \xFF\xFE.txt")
                               << utf8("/home/ét") + kept(0xE9) + "/r" + kept(0xE9) +
                                      utf8("sumé ") + kept(0xFF) + kept(0xFE) + ".txt";
    }
    void bytesRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, path);
        QCOMPARE(pathFromNative(bytes), path);
        QCOMPARE(nativePath(path), bytes);
        QCOMPARE(pathFromNative(nativePath(path)), path);
    }

    // Text that did not come from a name (typed, or Qt's) is plain UTF-8; a
    // lone surrogate that stands for no byte becomes U+FFFD, as in Qt.
    void textEncodesAsUtf8_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("typed name") << utf8("Grüße 😀.txt")
                                    << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                                  "e \xF0\x9F\x98\x80.txt");
        QTest::newRow("lone high surrogate") << "a" + QString(QChar(0xD800)) + "b"
                                             << QByteArray("a\xEF\xBF\xBD"
                                                           "b");
        QTest::newRow("escape of an ASCII byte")
            << QString(QChar(0xDC41)) << QByteArray("\xEF\xBF\xBD");
        QTest::newRow("high surrogate at the end")
            << "a" + QString(QChar(0xDBFF)) << QByteArray("a\xEF\xBF\xBD");
    }
    void textEncodesAsUtf8()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(nativePath(text), bytes);
    }

    // What a caption, a menu entry or a message shows: readable text, never a
    // lone surrogate.
    void displayForm_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shown");
        QTest::newRow("valid path unchanged") << utf8("/tmp/café 😀.txt") << utf8("/tmp/café 😀.txt");
        QTest::newRow("Latin-1 byte") << "/tmp/caf" + kept(0xE9) + ".txt" << utf8("/tmp/café.txt");
        QTest::newRow("Windows-1252 range") << kept(0x80) + kept(0x9C) + kept(0xFF) << utf8("€œÿ");
        QTest::newRow("undefined in Windows-1252")
            << kept(0x81) + kept(0x8D) + kept(0x8F) + kept(0x90) + kept(0x9D)
            << QString(5, QChar(0xFFFD));
        QTest::newRow("lone surrogate of no byte")
            << QString(QChar(0xD800)) + 'a' + QString(QChar(0xDC10))
            << QString(QChar(0xFFFD)) + 'a' + QString(QChar(0xFFFD));
    }
    void displayForm()
    {
        QFETCH(QString, path);
        QFETCH(QString, shown);
        QCOMPARE(pathForDisplay(path), shown);
    }

    // The file functions reach the name itself: a folder and a file whose
    // names are not UTF-8, a link to the folder, and the current folder there.
    void fileFunctionsReachTheBytes()
    {
        const QByteArray root = nativePath(vntest::environment().root());
        const QByteArray folder = root + "/d\xE9j\xE0";
        const QByteArray file = folder + "/caf\xE9.txt";
        const QByteArray link = root + "/link \xFF";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
        QVERIFY(::symlink(folder.constData(), link.constData()) == 0);
        const QString before = currentFolder();
        const auto cleanUp = qScopeGuard([&] {
            setCurrentFolder(before);
            ::unlink(link.constData());
            ::unlink(file.constData());
            ::rmdir(folder.constData());
        });

        const QString filePath = pathFromNative(file);
        QVERIFY(pathExists(filePath));
        QVERIFY(isExistingFile(filePath));
        QVERIFY(!isExistingFolder(filePath));
        QVERIFY(isExistingFolder(pathFromNative(folder)));
        QVERIFY(!pathExists(pathForDisplay(filePath)));
        // The temporary folder itself may lie behind a link: compared as the
        // system resolves it.
        const QString realFolder = canonicalPath(pathFromNative(folder));
        QVERIFY(realFolder.endsWith(pathFromNative("/d\xE9j\xE0")));
        const QString realFile = realFolder + pathFromNative("/caf\xE9.txt");
        QCOMPARE(canonicalPath(pathFromNative(link + "/caf\xE9.txt")), realFile);
        // ".." after a link goes up from the link's target.
        QCOMPARE(absoluteFilePath(pathFromNative(link + "/../d\xE9j\xE0/caf\xE9.txt")), realFile);

        QVERIFY(setCurrentFolder(pathFromNative(folder)));
        QCOMPARE(currentFolder(), realFolder);
        QCOMPARE(absoluteFilePath(pathFromNative("caf\xE9.txt")), realFile);
    }
};

VN_TEST_MAIN(NativePathTest)
#include "tst_nativepath.moc"
