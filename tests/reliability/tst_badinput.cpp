#include "app/Mainform2.h"
#include "document/DocumentRules.h"
#include "platform/Editor.h"
#include "platform/NativePath.h"
#include "shared/AppInfo.h"
#include "shared/Settings.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QTabWidget>

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using vntest::FakeUiServices;

namespace {

enum class Subject {
    Document, // opened with File > Open, saved unedited, edited and saved again
    Settings, // the settings file the program starts with and writes at Exit
};

const QString Opened = QStringLiteral("opened");
const QByteArray Bom("\xEF\xBB\xBF");

QByteArray repeated(const QByteArray &piece, qsizetype size)
{
    QByteArray bytes;
    bytes.reserve(size + piece.size());
    while (bytes.size() < size)
        bytes += piece;
    return bytes;
}

int modeOf(const QByteArray &path)
{
    struct stat info = {};
    return ::stat(path.constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

bool isLink(const QByteArray &path)
{
    struct stat info = {};
    return ::lstat(path.constData(), &info) == 0 && S_ISLNK(info.st_mode);
}

// Files whose names need not be valid in any encoding: written by their bytes.
bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

// Counted by bytes: Qt's own listings leave out names that are not UTF-8.
int entriesIn(const QByteArray &folder)
{
    int count = 0;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir))
            count += qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0;
        ::closedir(dir);
    }
    return count;
}

QByteArray readRaw(const QByteArray &path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<cannot be read>";
    char chunk[65536];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, got);
    ::close(fd);
    return bytes;
}

} // namespace

Q_DECLARE_METATYPE(Subject)

// Input that a plain-text editor meets in the wild, in one table: strange
// documents and file names, and broken settings files. Each row says what the
// user gets: the text shown, or the message; a document that opens must give
// back its very bytes when saved unedited and lose nothing when saved after an
// edit, keeping its permissions and its symbolic link; a broken settings file
// must not keep the program from starting, and what the program cannot read
// in it must survive the program's own writes at Exit.
class BadInputTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;
    QByteArray folder;
    int rowNumber = 0;

    void checkDocument(const QByteArray &name, const QByteArray &bytes, const QString &setup,
                       const QString &outcome, const QString &shown);
    void checkSettings(const QByteArray &bytes, const QString &setup, const QString &outcome,
                       const QByteArray &kept);

private slots:
    void initTestCase()
    {
        folder = QFile::encodeName(vntest::environment().root()) + "/bad input";
        QVERIFY(QDir().mkpath(QFile::decodeName(folder)));
    }

    void badInputIsHandled_data();
    void badInputIsHandled();

    void cleanup()
    {
        if (window)
            vntest::finishMainWindow(ui, window);
    }
};

void BadInputTest::badInputIsHandled_data()
{
    QTest::addColumn<Subject>("subject");
    QTest::addColumn<QByteArray>("name");  // the document's file name, as bytes
    QTest::addColumn<QByteArray>("bytes"); // the file's contents
    QTest::addColumn<QString>("setup");    // "", "symbolic link" or an octal mode
    QTest::addColumn<QString>("outcome");  // "opened" or the message (%1: the path);
                                           // settings: the font and word wrap started with
    QTest::addColumn<QString>("shown");    // the text shown; null: only its length is checked
    QTest::addColumn<QByteArray>("kept");  // settings: bytes still in the file after Exit

    const auto document = [](const char *row, const QByteArray &name, const QByteArray &bytes,
                             const QString &outcome, const QString &shown,
                             const QString &setup = QString()) {
        QTest::newRow(row) << Subject::Document << name << bytes << setup << outcome << shown
                           << QByteArray();
    };
    const auto settings = [](const char *row, const QByteArray &bytes, const QString &outcome,
                             const QByteArray &kept, const QString &setup = QString()) {
        QTest::newRow(row) << Subject::Settings << QByteArray() << bytes << setup << outcome
                           << QString() << kept;
    };

    document("empty file", "empty.txt", "", Opened, "");
    document("only NUL bytes", "nul.txt", QByteArray(4096, '\0'), Opened, QString(4096, QChar(0)));
    // Not UTF-8, so Windows-1252, in which every byte is a character.
    document("invalid UTF-8", "latin.txt", "caf\xE9 \x80 na\xEFve\r\n\xFF\xFE\x81 end", Opened,
             QString::fromUtf8("café € naïve\r\nÿþ\u0081 end"));
    document("UTF-8 with byte-order mark", "bom.txt", Bom + "gr\xC3\xBCn\n", Opened,
             QString::fromUtf8("grün\n"));
    // UTF-16 with its byte-order mark opens as text and saves back unchanged;
    // not valid UTF-16 (an odd length) it opens as Windows-1252, NULs and all.
    document("UTF-16 with byte-order mark", "utf16.txt", QByteArray("\xFF\xFEh\0i\0\r\0\n\0", 10),
             Opened, QStringLiteral("hi\r\n"));
    document("UTF-16 of odd length", "utf16 odd.txt", QByteArray("\xFF\xFEh\0i\0\r\0\n\0!", 11),
             Opened, QString::fromUtf8("ÿþh\0i\0\r\0\n\0!", 13));
    document("20 MB on a single line", "one line.txt",
             repeated("twenty megabytes without a line break ", 20 << 20), Opened, QString());
    document("CR LF, LF and lone CR mixed", "mixed.txt", "one\r\ntwo\nthree\rfour\r\n\r\rfive\n\n",
             Opened, "one\r\ntwo\nthree\rfour\r\n\r\rfive\n\n");
    document("name with spaces", "  a name  with spaces .txt", "spaces", Opened, "spaces");
    document("name with quotes", "say \"hi\" it's 'quoted'.txt", "quotes", Opened, "quotes");
    document("name with a line break", "first line\nsecond line.txt", "break", Opened, "break");
    // A name that is not UTF-8 is reached by its very bytes.
    document("name with non-UTF-8 bytes", "caf\xE9 \xFF.txt", "latin name", Opened, "latin name");
    document("symbolic link to a file", "link.txt", "linked", Opened, "linked", "symbolic link");
    document("permissions 0604", "mode.txt", "mode", Opened, "mode", "604");

    settings("settings: duplicate sections",
             "[Font]\r\nSize=14\r\n[Options]\r\nWordWrap=0\r\n[Font]\r\nSize=22\r\nBold=1\r\n"
             "[options]\r\nWordWrap=1\r\n",
             "size 14, bold, no word wrap", "[Font]\r\nSize=22\r\n");
    settings("settings: keys without equals sign",
             "[Font]\nSize\nSize 16\nBold: 1\n= 3\nSize=12\n[Options]\nWordWrap\n",
             "size 12, not bold, word wrap", "Size\nSize 16\nBold: 1\n= 3\n");
    // Larger than 1 MiB is no settings file: not parsed, never written, the
    // program runs on its defaults. "untouched": the file is the same after Exit.
    const QByteArray tenMegabytes =
        "[Font]\nName=" + repeated("Courier New ", 10 << 20) + "\nSize=13\n";
    settings("settings: 10 MB value", tenMegabytes, "size 10, not bold, word wrap", tenMegabytes,
             "untouched");
    const QByteArray hundredMegabytes =
        "[Font]\nSize=13\n" + QByteArray("garbage=\x01\xFF\n").repeated((100 << 20) / 12);
    settings("settings: 100 MB file", hundredMegabytes, "size 10, not bold, word wrap",
             hundredMegabytes, "untouched");
    settings("settings: just over 1 MiB", "[Font]\nSize=13\n" + repeated(";", 1 << 20),
             "size 10, not bold, word wrap", "[Font]\nSize=13\n", "untouched");
    settings("settings: just under 1 MiB", "[Font]\nSize=13\n" + repeated(";", (1 << 20) - 8192),
             "size 13, not bold, word wrap", "[Font]\nSize=13\n");
    // A named pipe would block every copy that opens it for reading.
    settings("settings: named pipe", QByteArray(), "size 10, not bold, word wrap", QByteArray(),
             "pipe");
    QByteArray garbage(256 * 1024, Qt::Uninitialized);
    QRandomGenerator random(4711);
    random.fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
    settings("settings: binary garbage", garbage, "size 10, not bold, word wrap", garbage);
}

void BadInputTest::badInputIsHandled()
{
    QFETCH(Subject, subject);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, setup);
    QFETCH(QString, outcome);
    QFETCH(QString, shown);
    QFETCH(QByteArray, kept);

    if (subject == Subject::Document)
        checkDocument(name, bytes, setup, outcome, shown);
    else
        checkSettings(bytes, setup, outcome, kept);
}

void BadInputTest::checkDocument(const QByteArray &name, const QByteArray &bytes,
                                 const QString &setup, const QString &outcome, const QString &shown)
{
    // A folder for each row, so no two rows meet.
    const QByteArray rowFolder = folder + "/row " + QByteArray::number(++rowNumber);
    QVERIFY(::mkdir(rowFolder.constData(), 0755) == 0);
    const QByteArray rawPath = rowFolder + '/' + name;
    QByteArray holder = rawPath; // the file that holds the bytes
    if (setup == "symbolic link") {
        holder = rowFolder + "/target of the link.txt";
        QVERIFY(::symlink("target of the link.txt", rawPath.constData()) == 0);
    }
    // Removed here: the temporary folder's own clean-up cannot remove a name
    // that is not UTF-8.
    const auto removeFiles = qScopeGuard([&] {
        ::unlink(rawPath.constData());
        ::unlink(holder.constData());
    });
    QVERIFY(writeRaw(holder, bytes));
    if (!setup.isEmpty() && setup != "symbolic link")
        QVERIFY(::chmod(holder.constData(), mode_t(setup.toInt(nullptr, 8))) == 0);
    const int mode = modeOf(holder);

    vntest::startMainWindow(ui, window);
    const QString path = pathFromNative(rawPath);
    ui->openAnswers << path;
    vntest::actionNamed(*window, "fileOpen")->trigger();
    QCoreApplication::processEvents();

    if (outcome != Opened) {
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->lastMessage(), outcome.arg(path));
        QCOMPARE(ui->messages.constLast().icon, UiServices::Stop);
        QCOMPARE(window->documentSet().PageControl()->count(), 1);
        QCOMPARE(readRaw(holder), bytes);
        return;
    }

    QCOMPARE(ui->messages.size(), 0);
    QCOMPARE(window->documentSet().PageControl()->count(), 2);
    QCOMPARE(window->FilePaths().constLast(), path);
    QCOMPARE(window->documentSet().PageControl()->tabText(1), DocumentRules::fileNamePart(path));
    Editor *editor = window->documentSet().activeEditor();
    if (shown.isNull())
        QCOMPARE(editor->length(), bytes.size());
    else
        QCOMPARE(editor->text(), shown);
    QVERIFY(!editor->isModified());

    const auto checkSaved = [&](const QByteArray &expected) {
        QCOMPARE(ui->messages.size(), 0);
        QVERIFY(!editor->isModified());
        QVERIFY(readRaw(holder) == expected);
        QCOMPARE(modeOf(holder), mode);
        QCOMPARE(isLink(rawPath), setup == "symbolic link");
        // Nothing but the document (and the link's target) in its folder.
        QCOMPARE(entriesIn(rowFolder), holder == rawPath ? 1 : 2);
    };
    vntest::actionNamed(*window, "fileSave")->trigger();
    checkSaved(bytes);

    // One character typed at the start; the rest must come back as it was.
    editor->setSelection(0, 0);
    editor->replaceSelection(QStringLiteral("X"));
    QVERIFY(editor->isModified());
    vntest::actionNamed(*window, "fileSave")->trigger();
    // The X in the file's own encoding, after its byte-order mark.
    const TextEncoding encoding = window->documentSet().activeDocument()->encoding();
    const std::string mark(encoding.byteOrderMark());
    const std::string x = encodeText("X", encoding).value().substr(mark.size());
    QByteArray edited = bytes;
    edited.insert(qsizetype(mark.size()), QByteArray(x.data(), qsizetype(x.size())));
    checkSaved(edited);

    vntest::actionNamed(*window, "fileClose")->trigger();
    QCOMPARE(window->documentSet().PageControl()->count(), 1);
}

void BadInputTest::checkSettings(const QByteArray &bytes, const QString &setup,
                                 const QString &outcome, const QByteArray &kept)
{
    const QString path = AppInfo::settingsFilePath();
    const QByteArray pathName = QFile::encodeName(path);
    ui = std::make_unique<FakeUiServices>();
    QFile::remove(path);
    if (setup == QLatin1String("pipe"))
        QVERIFY(::mkfifo(pathName.constData(), 0600) == 0);
    else
        vntest::writeFile(path, bytes);
    const auto cleanUp = qScopeGuard([&] { QFile::remove(path); });
    window = std::make_unique<TfrmMain>(QString());
    window->Show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    const QFont font = window->documentSet().activeEditor()->documentFont();
    const auto startedWith = [](const QFont &shownFont, bool wordWrap) {
        return QStringLiteral("size %1, %2, %3")
            .arg(shownFont.pointSize())
            .arg(shownFont.bold() ? "bold" : "not bold")
            .arg(wordWrap ? "word wrap" : "no word wrap");
    };
    QCOMPARE(startedWith(font, vntest::actionNamed(*window, "optionsWordWrap")->isChecked()),
             outcome);
    QCOMPARE(ui->messages.size(), 0);

    vntest::actionNamed(*window, "fileExit")->trigger();
    QVERIFY(window->isExiting());
    QCOMPARE(ui->messages.size(), 0);

    if (setup == QLatin1String("pipe")) {
        struct stat info = {};
        QVERIFY(::lstat(pathName.constData(), &info) == 0 && S_ISFIFO(info.st_mode));
        return;
    }
    const QByteArray after = vntest::readFile(path);
    if (setup == QLatin1String("untouched")) {
        QVERIFY(after == bytes);
        return;
    }
    // What Exit stored reads back, and what the program does not know is still there.
    QVERIFY(after.contains(kept));
    Settings settings;
    QFont stored(settings.readString("Font", "Name", "<missing>"));
    stored.setPointSize(settings.readInteger("Font", "Size", -1));
    stored.setBold(settings.readBool("Font", "Bold", false));
    QCOMPARE(startedWith(stored, settings.readBool("Options", "WordWrap", false)), outcome);
    QCOMPARE(stored.family(), font.family());
    QCOMPARE(settings.readInteger("Window State", "Width", -1), window->width());
}

VN_TEST_MAIN(BadInputTest)
#include "tst_badinput.moc"
