#include "DiskFaults.h"
#include "ForkedChild.h"
#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "platform/FileStamp.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTabWidget>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

using vntest::FakeUiServices;

namespace {

enum class Fault { FileSizeLimit, FullDisk, ReadOnlyFile };

} // namespace

Q_DECLARE_METATYPE(Fault)

namespace {

// What a forked copy of the window saw after the failing command.
struct Outcome
{
    QString skipped;      // why the fault could not be set up ("!…": a failure), or empty
    QStringList messages; // "text | caption | icon"
    bool modified = false;
    int tabs = 0;
    QString caption;
    QString path;
    bool exiting = false;
    QByteArray document; // the document's file afterwards
    QStringList listing; // the folder afterwards, the filler left out
};

QDataStream &operator<<(QDataStream &out, const Outcome &o)
{
    return out << o.skipped << o.messages << o.modified << o.tabs << o.caption << o.path
               << o.exiting << o.document << o.listing;
}

QDataStream &operator>>(QDataStream &in, Outcome &o)
{
    return in >> o.skipped >> o.messages >> o.modified >> o.tabs >> o.caption >> o.path >>
           o.exiting >> o.document >> o.listing;
}

// Takes away the right to write the document, but not its folder: the
// document becomes read-only, and a process running as root, which may write
// any file, becomes an ordinary user who owns the document and the folder.
QString makeReadOnly(const QString &folder, const QString &document)
{
    const QByteArray folderName = QFile::encodeName(folder);
    const QByteArray documentName = QFile::encodeName(document);
    if (::chmod(documentName.constData(), 0444) != 0)
        return QStringLiteral("!the document cannot be made read-only");
    if (::geteuid() != 0)
        return QString();
    // The test's temporary folder is root's alone; the ordinary user must
    // still reach the document through it.
    const QByteArray root = QFile::encodeName(vntest::environment().root());
    const uid_t nobody = 65534;
    if (::chmod(root.constData(), 0711) != 0 ||
        ::chown(folderName.constData(), nobody, nobody) != 0 ||
        ::chown(documentName.constData(), nobody, nobody) != 0 || ::setgroups(0, nullptr) != 0 ||
        ::setgid(nobody) != 0 || ::setuid(nobody) != 0)
        return QStringLiteral("root cannot become an ordinary user here");
    return QString();
}

} // namespace

// A save that cannot be done, because the disk is full, the file would pass
// the process's file-size limit or the file is read-only, must say "Cannot
// create file %s." through the program's error report and leave the old file
// whole, the document modified and its tab as it was; a Close or Exit that
// asked for the save stops. Each case runs in a forked copy of the test, which sets up the
// fault for itself alone and hands back what it saw.
class SaveFaultsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;
    QString disk;
    QString document;
    QString reportPath;
    QByteArray oldBytes;

    Outcome runFaulty(Fault fault, qint64 room, const QString &command, const QString &saveAsPath)
    {
        QFile::remove(reportPath);
        const pid_t pid = reliability::startChild([&] {
            // Opened first: once the fault is set up this process may no
            // longer be able to create it.
            QFile report(reportPath);
            if (!report.open(QIODevice::WriteOnly))
                return 1;
            Outcome outcome;
            rlimit saved = {};
            ::getrlimit(RLIMIT_FSIZE, &saved);
            if (fault == Fault::FullDisk) {
                outcome.skipped = vntest::mountPrivateTmpfs(disk, 1 << 20);
                if (outcome.skipped.isEmpty()) {
                    // The document again, now on the small disk, which is then filled.
                    QFile file(document);
                    if (!file.open(QIODevice::WriteOnly) || file.write(oldBytes) != oldBytes.size())
                        outcome.skipped = QStringLiteral("the document cannot be put on the tmpfs");
                    file.close();
                    // Put there by the test as the document last read it.
                    window->documentSet().activeDocument()->setDiskStamp(FileStamp::of(document));
                    if (!vntest::fillDisk(disk + "/filler", room))
                        outcome.skipped = QStringLiteral("the tmpfs cannot be filled");
                }
            } else if (fault == Fault::ReadOnlyFile) {
                outcome.skipped = makeReadOnly(disk, document);
            } else {
                // As the program does: past the limit a write fails instead of
                // ending the process.
                std::signal(SIGXFSZ, SIG_IGN);
                rlimit limit = saved;
                limit.rlim_cur = rlim_t(room);
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    outcome.skipped = QStringLiteral("!the file-size limit cannot be set");
            }
            if (outcome.skipped.isEmpty()) {
                ui->answers << UiServices::AnswerYes; // Close's and Exit's question
                if (!saveAsPath.isEmpty())
                    ui->saveAnswers << saveAsPath;
                const QHash<QString, QAction *> actions = {
                    {"Save", vntest::actionNamed(*window, "fileSave")},
                    {"Save As", vntest::actionNamed(*window, "fileSaveAs")},
                    {"Close", vntest::actionNamed(*window, "fileClose")},
                    {"Exit", vntest::actionNamed(*window, "fileExit")}};
                actions.value(command)->trigger();
                for (const FakeUiServices::Message &message : std::as_const(ui->messages))
                    outcome.messages << message.text + " | " + message.caption + " | " +
                                            QString::number(message.icon);
                outcome.modified = window->documentSet().activeEditor()->isModified();
                outcome.tabs = window->documentSet().PageControl()->count();
                outcome.caption = window->documentSet().PageControl()->tabText(
                    window->documentSet().activeIndex());
                outcome.path = window->FilePaths().value(window->documentSet().activeIndex());
                outcome.exiting = window->isExiting();
                outcome.document = vntest::readFile(document);
                outcome.listing =
                    QDir(disk).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
                outcome.listing.removeAll(QStringLiteral("filler"));
            }
            // Lifted again, or the report itself could not be written.
            ::setrlimit(RLIMIT_FSIZE, &saved);
            QDataStream out(&report);
            out << outcome;
            return 0;
        });
        const reliability::ChildEnd end = reliability::waitChild(pid, 60000);
        Outcome outcome;
        if (end.timedOut || !end.exited || end.exitCode != 0) {
            outcome.skipped = QStringLiteral("!the forked window did not end normally");
            return outcome;
        }
        QFile report(reportPath);
        report.open(QIODevice::ReadOnly);
        QDataStream in(&report);
        in >> outcome;
        return outcome;
    }

private slots:
    void initTestCase()
    {
        disk = vntest::environment().root() + "/small disk";
        document = disk + "/letter.txt";
        reportPath = vntest::environment().root() + "/outcome";
        QDir().mkpath(disk);
        for (int line = 0; oldBytes.size() < 16 * 1024; ++line)
            oldBytes += "old line " + QByteArray::number(line) + "\r\n";
        vntest::writeFile(document, oldBytes);

        vntest::startMainWindow(ui, window);
        ui->openAnswers << document;
        vntest::actionNamed(*window, "fileOpen")->trigger();
        QCOMPARE(window->documentSet().PageControl()->count(), 2);
        QCOMPARE(window->documentSet().activeEditor()->text().toUtf8(), oldBytes);
        // About 1 MB of new text: more than the disk has room for.
        QString text;
        while (text.size() < (1 << 20))
            text += QStringLiteral("new line \u2713 %1\r\n").arg(text.size());
        window->documentSet().activeEditor()->replaceAllText(text.toStdString());
        QVERIFY(window->documentSet().activeEditor()->isModified());
        QVERIFY(ui->messages.isEmpty());
    }

    void failedSaveKeepsFileAndDocument_data()
    {
        QTest::addColumn<Fault>("fault");
        QTest::addColumn<qint64>("room"); // the size limit, or the room left on the disk
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("saveAsName"); // Save As only

        const auto row = [](const char *name, Fault fault, qint64 room, const char *command,
                            const char *saveAsName = "") {
            QTest::newRow(name) << fault << room << QString::fromLatin1(command)
                                << QString::fromLatin1(saveAsName);
        };
        const qint64 limit = 64 * 1024;
        row("size limit, Save", Fault::FileSizeLimit, limit, "Save");
        row("size limit, Close answered Yes", Fault::FileSizeLimit, limit, "Close");
        row("size limit, Exit answered Yes", Fault::FileSizeLimit, limit, "Exit");
        row("disk full, Save", Fault::FullDisk, 0, "Save");
        row("disk with room for half, Save", Fault::FullDisk, 512 * 1024, "Save");
        row("disk full, Close answered Yes", Fault::FullDisk, 0, "Close");
        row("disk full, Exit answered Yes", Fault::FullDisk, 0, "Exit");
        row("disk full, Save As a new name", Fault::FullDisk, 0, "Save As", "copy.txt");
        // Replacing the file by a rename would need only the folder's
        // permission; a file the user may not write must stay as it is.
        row("read-only file, Save", Fault::ReadOnlyFile, 0, "Save");
    }

    void failedSaveKeepsFileAndDocument()
    {
        QFETCH(Fault, fault);
        QFETCH(qint64, room);
        QFETCH(QString, command);
        QFETCH(QString, saveAsName);

        ::chmod(QFile::encodeName(document).constData(), 0644);
        vntest::writeFile(document, oldBytes);
        // Put back by the test as the document last read it, not changed by
        // another program: Save is not to ask about it.
        window->documentSet().activeDocument()->setDiskStamp(FileStamp::of(document));
        const QString saveAsPath = saveAsName.isEmpty() ? QString() : disk + '/' + saveAsName;
        const Outcome outcome = runFaulty(fault, room, command, saveAsPath);
        if (outcome.skipped.startsWith('!'))
            QFAIL(qPrintable(outcome.skipped.mid(1)));
        if (!outcome.skipped.isEmpty())
            QSKIP(qPrintable("the fault cannot be set up: " + outcome.skipped));

        QCOMPARE(outcome.document, oldBytes);
        // No temporary file and no half-written copy under the chosen name.
        QCOMPARE(outcome.listing, QStringList{QStringLiteral("letter.txt")});

        const QString failed = saveAsPath.isEmpty() ? document : saveAsPath;
        QStringList expected;
        if (command == "Close")
            expected << "The current file has changed.  Would you like to save changes?"
                        " | File Has Changed | 0";
        if (command == "Exit")
            expected << "File " + document +
                            " has been modified.  Would you like to save changes?"
                            " | File Has Changed | 0";
        expected << "Cannot create file " + failed + ". | " + AppInfo::ApplicationTitle + " | " +
                        QString::number(UiServices::Stop);
        QCOMPARE(outcome.messages, expected);
        QVERIFY(outcome.modified);
        QCOMPARE(outcome.tabs, 2);
        QCOMPARE(outcome.caption, QStringLiteral("letter.txt"));
        QCOMPARE(outcome.path, document);
        QVERIFY(!outcome.exiting);
    }

    void cleanupTestCase()
    {
        // The window's document is modified; it is dropped without the Exit command.
        window.reset();
        ui.reset();
    }
};

VN_TEST_MAIN(SaveFaultsTest)
#include "tst_savefaults.moc"
