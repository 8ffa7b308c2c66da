// A file whose name is not UTF-8 ("caf\xE9.txt", as disks and archives from
// older systems hold them), met every way a file comes in: the command line of
// a second copy, the Reopen menu, a drop, the watch on files other programs
// change, and the recovery file of its unsaved text. Each must reach the file
// of those very bytes, and show its name readably.

#include "app/Mainform2.h"
#include "app/ReopenList.h"
#include "app/ReopenMenu.h"
#include "platform/Editor.h"
#include "platform/InstanceLock.h"
#include "platform/NativePath.h"
#include "platform/ProfileFile.h"
#include "recovery/DocumentSafety.h"
#include "recovery/RecoveryFile.h"
#include "recovery/RecoveryOffer.h"
#include "recovery/RecoveryStore.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>

#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The test's own file access goes by bytes alone, never through the program's
// conversions, so it sees what is really on the disk.
bool writeRaw(const QByteArray &path, const QByteArray &bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

QByteArray readRaw(const QByteArray &path)
{
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<cannot be read>";
    char chunk[4096];
    ssize_t got;
    while ((got = ::read(fd, chunk, sizeof chunk)) > 0)
        bytes.append(chunk, got);
    ::close(fd);
    return bytes;
}

// Every name in a folder, hidden ones too; Qt's own listings leave out the
// names that are not UTF-8.
QList<QByteArray> namesIn(const QByteArray &folder)
{
    QList<QByteArray> names;
    if (DIR *dir = ::opendir(folder.constData())) {
        while (const dirent *entry = ::readdir(dir)) {
            const QByteArray name(entry->d_name);
            if (name != "." && name != "..")
                names << name;
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The built program started in `folder` with `argument` as its argv[1], byte
// for byte (QProcess would encode a QString argument the lossy way); the
// event loop keeps running meanwhile, for the copy inside the test to answer.
int runSecondCopy(const QByteArray &folder, const QByteArray &argument)
{
    const QByteArray program = VN_PROGRAM_PATH;
    const pid_t child = ::fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        if (::chdir(folder.constData()) == 0) {
            char *const argv[] = {const_cast<char *>(program.constData()),
                                  const_cast<char *>(argument.constData()), nullptr};
            ::execv(program.constData(), argv);
        }
        ::_exit(127);
    }
    QDeadlineTimer deadline(20000);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return -1;
        }
        QTest::qWait(20);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

} // namespace

class NonUtf8NamesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<InstanceLock> lock;
    std::unique_ptr<TfrmMain> window;
    // A folder whose own name is not UTF-8 either, and the file in it.
    QByteArray folder;
    QByteArray file;
    QString path; // the file's path as the program holds it
    const QString readable = QString::fromUtf8("caf\u00e9 \u00ff.txt");

    void activate()
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // The tab of the file: one, the active one, captioned readably.
    void checkOpen(const QByteArray &text)
    {
        QCOMPARE(window->FilePaths().count(path), 1);
        QCOMPARE(window->FilePaths().at(window->documentSet().activeIndex()), path);
        QCOMPARE(window->documentSet().PageControl()->tabText(window->documentSet().activeIndex()),
                 readable);
        QCOMPARE(window->documentSet().activeEditor()->text(), QString::fromUtf8(text));
        QVERIFY(!window->documentSet().activeEditor()->isModified());
    }

    void closeActive()
    {
        window->documentSet().activeEditor()->setModified(false);
        window->fileCloseClick();
    }

private slots:
    void initTestCase()
    {
        folder = nativePath(vntest::environment().root()) + "/old disk \xC4";
        QVERIFY(::mkdir(folder.constData(), 0755) == 0);
        file = folder + "/caf\xE9 \xFF.txt";
        path = pathFromNative(file);
        vntest::startFirstCopy(ui, lock, window);
        activate();
    }

    void init() { QVERIFY(writeRaw(file, "old text\r\n")); }

    void cleanup()
    {
        QCOMPARE(ui->unexpected, QStringList());
        ui->clear();
        while (window->FilePaths().contains(path)) {
            window->documentSet().PageControl()->setCurrentIndex(
                int(window->FilePaths().indexOf(path)));
            closeActive();
        }
        activate();
    }

    // Named on a second copy's command line, relative to its folder: the copy
    // hands the name over, the running copy opens it, and Save writes those
    // very bytes and nothing else.
    void commandLineOpenEditSave()
    {
        QCOMPARE(runSecondCopy(folder, "caf\xE9 \xFF.txt"), 0);
        QTRY_VERIFY(window->FilePaths().contains(path));
        checkOpen("old text\r\n");

        Editor *editor = window->documentSet().activeEditor();
        editor->setSelection(0, 3);
        editor->replaceSelection(QStringLiteral("new"));
        vntest::actionNamed(*window, "fileSave")->trigger();
        QCOMPARE(ui->messages.size(), 0);
        QVERIFY(!editor->isModified());
        QCOMPARE(readRaw(file), QByteArray("new text\r\n"));
        QCOMPARE(namesIn(folder), QList<QByteArray>{"caf\xE9 \xFF.txt"});
    }

    // The Reopen entry shows the name readably and opens the same bytes, also
    // after the list went through the settings file.
    void reopenReachesTheSameFile()
    {
        window->documentSet().openDocument(path);
        checkOpen("old text\r\n");
        closeActive();

        const QList<QAction *> items = vntest::menuNamed(*window, "fileReopen")->actions();
        QVERIFY(!items.isEmpty());
        QCOMPARE(items.first()->data().toString(), path);
        QCOMPARE(items.first()->iconText(), pathForDisplay(path));
        QVERIFY(items.first()->iconText().endsWith("/old disk \u00c4/" + readable));
        items.first()->trigger();
        checkOpen("old text\r\n");
        closeActive();

        // Stored as the name's own bytes, read back as the same path.
        const QString ini = vntest::environment().root() + "/reopen.ini";
        ProfileFile settings(ini);
        QVERIFY(window->reopenMenu().list().save(settings));
        QVERIFY(readRaw(nativePath(ini)).contains("File1=" + file + "\r\n") ||
                readRaw(nativePath(ini)).contains("File1=" + file + "\n"));
        ReopenList reloaded;
        reloaded.load(settings);
        QCOMPARE(reloaded.entries().value(0), path);
        QVERIFY(ReopenList::fileExists(reloaded.entries().value(0)));

        // Gone, the entry says so in readable words.
        QCOMPARE(::unlink(file.constData()), 0);
        vntest::menuNamed(*window, "fileReopen")->actions().first()->trigger();
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->lastMessage(), "File " + pathForDisplay(path) +
                                        " no longer exists.  Use 'Remove Obsolete' to get rid of "
                                        "old files.");
        QVERIFY(!window->FilePaths().contains(path));
    }

    // Save As proposes the document's own name, which the dialog gives back
    // as it was proposed; answered Yes, the question about replacing it names
    // the file readably and the same bytes get the text.
    void saveAsUnderItsOwnName()
    {
        window->documentSet().openDocument(path);
        Editor *editor = window->documentSet().activeEditor();
        editor->setSelection(0, 3);
        editor->replaceSelection(QStringLiteral("saved as"));
        ui->saveAnswers << path;
        ui->answers << UiServices::AnswerYes;
        vntest::actionNamed(*window, "fileSaveAs")->trigger();
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->lastMessage(), "File " + pathForDisplay(path) +
                                        " already exists.  Would you like to overwrite this file?");
        QCOMPARE(readRaw(file), QByteArray("saved as text\r\n"));
        QCOMPARE(namesIn(folder), QList<QByteArray>{"caf\xE9 \xFF.txt"});
        checkOpen("saved as text\r\n");
    }

    // A file manager's drop carries the name percent-encoded, byte by byte.
    void dropCarriesTheBytes()
    {
        QMimeData data;
        data.setUrls({QUrl::fromEncoded("file://" + file.toPercentEncoding("/"))});
        QCOMPARE(Editor::droppedFiles(&data), QStringList{path});
    }

    // Another program rewrites the open file, in place and by a rename: the
    // watch sees both, and the text follows.
    void changesByAnotherProgramAreSeen()
    {
        window->documentSet().openDocument(path);
        checkOpen("old text\r\n");
        Editor *editor = window->documentSet().activeEditor();

        QVERIFY(writeRaw(file, "rewritten in place\n"));
        QTRY_COMPARE(editor->text(), QStringLiteral("rewritten in place\n"));

        const QByteArray temporary = folder + "/.new";
        QVERIFY(writeRaw(temporary, "replaced by a rename\n"));
        QCOMPARE(::rename(temporary.constData(), file.constData()), 0);
        QTRY_COMPARE(editor->text(), QStringLiteral("replaced by a rename\n"));

        // The new file is the one watched now.
        QVERIFY(writeRaw(file, "and changed again\n"));
        QTRY_COMPARE(editor->text(), QStringLiteral("and changed again\n"));
        QCOMPARE(ui->messages.size(), 0);
        QVERIFY(!editor->isModified());
    }

    // Unsaved text of such a file is kept for that very file, and the offer
    // after a crash names it readably.
    void recoveryFileNamesTheFile()
    {
        window->documentSet().openDocument(path);
        Editor *editor = window->documentSet().activeEditor();
        editor->setSelection(0, 0);
        editor->replaceSelection(QStringLiteral("unsaved "));
        DocumentSafety *safety = DocumentSafety::of(window->documentSet().activeDocument());
        safety->writeNow();
        window->recovery()->waitUntilIdle();
        const std::optional<RecoveryRecord> record = RecoveryFile::read(safety->recoveryFile());
        QVERIFY(record);
        QCOMPARE(record->path, path);
        QCOMPARE(record->caption, readable);
        QCOMPARE(record->text, QByteArray("unsaved old text\r\n"));
        QVERIFY(RecoveryOffer::questionText({RecoveryOffer::documentName(*record)})
                    .contains("/old disk \u00c4/" + readable + "\n"));

        // Exit asks about it by its readable name; Cancel keeps everything.
        ui->answers << UiServices::AnswerCancel;
        window->fileExitClick();
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->lastMessage(), "File " + pathForDisplay(path) +
                                        " has been modified.  Would you like to save changes?");
        QVERIFY(editor->isModified());
    }

    void cleanupTestCase()
    {
        window.reset();
        lock.reset();
        ::unlink(file.constData());
        ::rmdir(folder.constData());
    }
};

VN_TEST_MAIN(NonUtf8NamesTest)
#include "tst_nonutf8names.moc"
