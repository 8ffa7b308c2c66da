// Unsaved text kept across a crash, with the built program itself: it is
// started with two files on its command line, given a third, never saved
// document with Ctrl+N, typed into as a user types (xdotool, under a private
// X server: see tests/CMakeLists.txt), and killed with SIGKILL once it has
// kept all three; one of them is a 50 MB file. The program is then started
// again in this process, as main() starts it, with its questions answered
// through the UI-services seam.

#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "platform/FileStamp.h"
#include "platform/InstanceLock.h"
#include "recovery/RecoveryFile.h"
#include "recovery/RecoveryOffer.h"
#include "recovery/RecoveryStore.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "support/XdoTool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

constexpr qsizetype BigSize = 50 << 20;
// The program keeps a document's text about two seconds after the last key;
// opening and writing 50 MB on a busy machine (or a sanitizer build) is given
// much longer. Only a failing run waits this long.
constexpr int WithinMs = 120000;

const QByteArray TypedAtBigEnd = "the end";
const QByteArray TypedAtSmallStart = "typed here ";
const QByteArray TypedUntitled = "typed, never saved";

QByteArray bigText()
{
    QByteArray bytes;
    bytes.reserve(BigSize + 100);
    for (int line = 0; bytes.size() < BigSize; ++line)
        bytes += "line " + QByteArray::number(line) + " of a large log, \xE2\x9C\x93 and more\n";
    return bytes;
}

// How a test names a kept document: its file's path, or its caption when it
// was never saved.
QString keyOf(const RecoveryRecord &record)
{
    return record.path.isEmpty() ? record.caption : record.path;
}

} // namespace

class CrashRecoveryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<InstanceLock> lock;
    std::unique_ptr<TfrmMain> window;
    std::unique_ptr<QProcess> program;
    QString folder;
    QString recovery;
    QString smallPath;
    QString bigPath;
    // What the killed program held, as UTF-8, by path (its caption for the
    // never-saved document).
    QMap<QString, QByteArray> held;
    // The recovery files read so far, by name, with the state they were read in.
    QMap<QString, std::pair<FileStamp, std::optional<RecoveryRecord>>> readSoFar;

    // The recovery folder's files, with their contents for recovery files.
    QMap<QString, QByteArray> recoveryFolder() const
    {
        QMap<QString, QByteArray> files;
        const QStringList names = QDir(recovery).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : names)
            files.insert(name, name.endsWith(".recovery") ? vntest::readFile(recovery + '/' + name)
                                                          : QByteArray());
        return files;
    }

    qsizetype recoveryFileCount() const
    {
        return QDir(recovery).entryList({"*.recovery"}, QDir::Files).size();
    }

    // True once a complete recovery file keeps `text` for the document
    // `key`. Polled while the program writes, so a file is read again only
    // when it changed (the program replaces it whole, by a rename).
    bool keeps(const QString &key, const QByteArray &text)
    {
        const QStringList names = QDir(recovery).entryList({"*.recovery"}, QDir::Files);
        for (const QString &name : names) {
            const QString file = recovery + '/' + name;
            const FileStamp stamp = FileStamp::of(file);
            auto &entry = readSoFar[name];
            if (!(entry.first == stamp)) {
                entry.first = stamp;
                entry.second = RecoveryFile::read(file);
            }
            if (entry.second && keyOf(*entry.second) == key && entry.second->text == text)
                return true;
        }
        return false;
    }

    // Runs xdotool and waits for it; its output, trimmed. Keys go to the
    // window that has the X server's keyboard focus.
    QString xdotool(const QStringList &arguments)
    {
        QString output;
        vntest::runXdotool(arguments, vntest::XdotoolWait::Blocked, &output);
        return output;
    }

    // The shown main window of the program running as `pid`, waited for and
    // given the keyboard focus; empty when it never came.
    QString focusMainWindow(qint64 pid)
    {
        const QString found = xdotool({"search", "--all", "--sync", "--onlyvisible", "--pid",
                                       QString::number(pid), "--name", "^Vellumnote"})
                                  .section('\n', 0, 0);
        if (!found.isEmpty())
            xdotool({"windowfocus", "--sync", found});
        return found;
    }

    void type(const QByteArray &text)
    {
        xdotool({"type", "--delay", "20", QString::fromLatin1(text)});
    }
    void press(const QString &keys) { xdotool({"key", keys}); }

    // The program started again, in this process, as main() starts it: the
    // question comes from the event loop once the window is shown, and is
    // answered with `answers`.
    void startAgain(std::initializer_list<int> answers)
    {
        window.reset();
        lock.reset();
        ui.reset();
        vntest::startFirstCopy(ui, lock, window);
        QVERIFY(window);
        for (int answer : answers)
            ui->answers.enqueue(answer);
        TfrmMain *shown = window.get();
        bool offered = false;
        QTimer::singleShot(0, shown, [shown, &offered] {
            runCommand(shown, [shown] { shown->offerRecovery(); });
            offered = true;
        });
        QTRY_VERIFY(offered);
        QCOMPARE(ui->unexpected, QStringList());
    }

private slots:
    void initTestCase()
    {
        if (const QString why = vntest::keyboardUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        folder = vntest::environment().root() + "/documents";
        recovery = RecoveryFile::folder();
        QVERIFY(!recovery.isEmpty());
        smallPath = folder + "/small.txt";
        bigPath = folder + "/big.log";
        vntest::writeFile(smallPath, "na\xEFve\nline two\n"); // Windows-1252, LF
        vntest::writeFile(bigPath, bigText());
        held.insert("Untitled1", TypedUntitled);
        held.insert(smallPath, TypedAtSmallStart + "na\xC3\xAFve\nline two\n");
        held.insert(bigPath, bigText() + TypedAtBigEnd);
    }

    void cleanupTestCase()
    {
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished();
        }
        if (window)
            vntest::finishMainWindow(ui, window);
    }

    // The program, its files named on the command line, keeps what is typed
    // into each document: the last file opened is the active tab, Ctrl+Tab
    // goes on to the first, Ctrl+N makes a new one.
    void runningProgramKeepsTypedText()
    {
        program = std::make_unique<QProcess>();
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start(VN_PROGRAM_PATH, {smallPath, bigPath});
        QVERIFY(program->waitForStarted());
        QVERIFY2(!focusMainWindow(program->processId()).isEmpty(), "no window came up");

        press("ctrl+End");
        type(TypedAtBigEnd);
        QTRY_VERIFY_WITH_TIMEOUT(keeps(bigPath, held.value(bigPath)), WithinMs);

        press("ctrl+Tab");
        type(TypedAtSmallStart);
        QTRY_VERIFY_WITH_TIMEOUT(keeps(smallPath, held.value(smallPath)), WithinMs);

        press("ctrl+n");
        type(TypedUntitled);
        QTRY_VERIFY_WITH_TIMEOUT(keeps("Untitled1", held.value("Untitled1")), WithinMs);
        QCOMPARE(recoveryFileCount(), 3);
        QCOMPARE(program->state(), QProcess::Running);
    }

    // A further instance comes up beside the running program, offers nothing
    // (its question would take the keys that end it) and ends by Exit; a
    // second copy hands a file over and ends. Neither touches the running
    // program's files. In this order, because the running program takes the
    // keyboard focus back when a file is handed to it.
    void otherCopiesLeaveItsFilesAlone()
    {
        QVERIFY(program && program->state() == QProcess::Running);
        const QMap<QString, QByteArray> kept = recoveryFolder();
        QCOMPARE(kept.size(), 4); // three documents and the program's lock

        QProcess further;
        const auto noneLeft = qScopeGuard([&further] {
            further.kill();
            further.waitForFinished();
        });
        further.setProcessChannelMode(QProcess::ForwardedChannels);
        further.start(VN_PROGRAM_PATH, {});
        QVERIFY(further.waitForStarted());
        QVERIFY2(!focusMainWindow(further.processId()).isEmpty(), "no window came up");
        press("alt+f");
        press("x");
        QVERIFY(further.waitForFinished(WithinMs));
        QCOMPARE(further.exitStatus(), QProcess::NormalExit);
        QCOMPARE(further.exitCode(), 0);
        QCOMPARE(recoveryFolder(), kept);

        const QString handed = folder + "/handed over.txt";
        vntest::writeFile(handed, "handed over");
        QCOMPARE(QProcess::execute(VN_PROGRAM_PATH, {handed}), 0);
        QCOMPARE(recoveryFolder(), kept);
        QCOMPARE(program->state(), QProcess::Running);
    }

    // The program started again, and the user types at once into its new
    // window, as a window manager gives it the keys: the question about the
    // kept text comes once the typing stops, the keys go on into the new
    // document meanwhile, and no letter typed into the question recovers or
    // deletes anything.
    void typingRightAfterStartLosesNothing()
    {
        QVERIFY(program && program->state() == QProcess::Running);
        program->kill(); // SIGKILL
        QVERIFY(program->waitForFinished(WithinMs));
        QCOMPARE(program->exitStatus(), QProcess::CrashExit);
        QCOMPARE(recoveryFileCount(), 3);
        const QMap<QString, QByteArray> kept = recoveryFolder();

        QProcess again;
        const auto noneLeft = qScopeGuard([&again] {
            again.kill();
            again.waitForFinished();
        });
        again.setProcessChannelMode(QProcess::ForwardedChannels);
        again.start(VN_PROGRAM_PATH, {});
        QVERIFY(again.waitForStarted());
        const QString pid = QString::number(again.processId());
        // As a window manager does, each new window of the program is given
        // the keys as it comes up: the main window, then a question.
        const auto windowsOfProgram = [&pid](const QString &name) {
            QProcess search;
            search.start("xdotool",
                         {"search", "--all", "--onlyvisible", "--pid", pid, "--name", name});
            search.waitForFinished();
            // A window may be listed twice.
            QStringList found =
                QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            found.removeDuplicates();
            return found;
        };
        QStringList seen;
        QTimer focusNew;
        focusNew.setInterval(20);
        connect(&focusNew, &QTimer::timeout, this, [&] {
            for (const QString &id : windowsOfProgram(".")) {
                if (!seen.contains(id)) {
                    seen << id;
                    QProcess::execute("xdotool", {"windowfocus", "--sync", id});
                }
            }
        });
        focusNew.start();
        QTRY_VERIFY_WITH_TIMEOUT(!seen.isEmpty(), WithinMs);
        const QByteArray typed = "any key, yes or no";
        vntest::runXdotool({"type", "--delay", "20", QString::fromLatin1(typed)},
                           vntest::XdotoolWait::EventLoop);

        // Long past the typing: the kept text is all there, and the
        // question waits on screen, in front of the document that got the
        // keys.
        const auto keptIsThere = [this, &kept] {
            const QMap<QString, QByteArray> now = recoveryFolder();
            for (auto entry = kept.begin(); entry != kept.end(); ++entry) {
                if (now.value(entry.key(), "(gone)") != entry.value())
                    return false;
            }
            return true;
        };
        QTest::qWait(1500);
        QVERIFY(keptIsThere());
        QTRY_COMPARE_WITH_TIMEOUT(windowsOfProgram("^Recover Unsaved Text$").size(), 1, 20000);
        const QString question = windowsOfProgram("^Recover Unsaved Text$").constFirst();
        QTRY_VERIFY_WITH_TIMEOUT(keeps("Untitled1", typed) && recoveryFileCount() == 4, WithinMs);

        // Its letters do not answer it.
        vntest::runXdotool({"type", "--delay", "20", "nyc"}, vntest::XdotoolWait::EventLoop);
        QTest::qWait(500);
        QCOMPARE(windowsOfProgram("^Recover Unsaved Text$"), QStringList{question});
        QVERIFY(keptIsThere());
        QCOMPARE(again.state(), QProcess::Running);
        focusNew.stop();

        // What this copy keeps of its own goes with it.
        again.kill();
        again.waitForFinished();
        const QStringList names = QDir(recovery).entryList(QDir::Files | QDir::Hidden);
        for (const QString &name : names) {
            if (!kept.contains(name))
                QFile::remove(recovery + '/' + name);
        }
        QCOMPARE(recoveryFolder(), kept);
    }

    void killedProgramsTextIsOfferedBack()
    {
        QVERIFY(program && program->state() == QProcess::NotRunning);
        QCOMPARE(recoveryFileCount(), 3);

        // Started again: one question lists the three; recovering opens each
        // as a changed document with its path, caption and very bytes.
        startAgain({UiServices::AnswerYes});
        QCOMPARE(ui->messages.size(), 1);
        const QString question = ui->messages.at(0).text;
        QVERIFY(question.startsWith(RecoveryOffer::questionText({}).section("\n\n", 0, 0)));
        for (const QString &name : {QString("Untitled1 (never saved)"), smallPath, bigPath})
            QVERIFY2(question.contains("\n" + name + "\n"), qPrintable(name));
        QCOMPARE(ui->messages.at(0).buttons, UiServices::YesNoCancel);
        QCOMPARE(window->Editors().size(), 4);
        QStringList recovered;
        for (int i = 1; i < 4; ++i) {
            Editor *editor = window->Editors().at(i);
            const QString key = window->FilePaths().at(i).isEmpty()
                                    ? window->documentSet().PageControl()->tabText(i)
                                    : window->FilePaths().at(i);
            recovered << key;
            QVERIFY2(held.contains(key), qPrintable(key));
            QVERIFY(editor->utf8() == std::string_view(held.value(key)));
            QVERIFY(editor->isModified());
            if (key == smallPath) {
                QCOMPARE(window->documentSet().PageControl()->tabText(i),
                         QStringLiteral("small.txt"));
                QCOMPARE(window->documentSet().documents().at(i)->encoding(),
                         TextEncoding::Windows1252);
                QCOMPARE(editor->lineBreakStyle(), LineBreakStyle::Lf);
                // Save writes it where it came from, in its own encoding.
                window->documentSet().PageControl()->setCurrentIndex(i);
                window->fileSaveClick();
                QCOMPARE(vntest::readFile(smallPath), TypedAtSmallStart + "na\xEFve\nline two\n");
            }
        }
        recovered.sort();
        QCOMPARE(recovered, QStringList(held.keys()));
        // The next new document is not a second "Untitled1".
        window->fileNewClick();
        QCOMPARE(window->documentSet().PageControl()->tabText(window->documentSet().activeIndex()),
                 QStringLiteral("Untitled2"));
        window->recovery()->waitUntilIdle();
        QCOMPARE(recoveryFileCount(), 2); // the saved one's went
    }

    // Closing the question keeps the text for the next start; declining,
    // confirmed, deletes it.
    void declinedTwiceTheTextGoes()
    {
        QVERIFY(window);
        startAgain({UiServices::AnswerCancel});
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(window->Editors().size(), 1);
        QCOMPARE(recoveryFileCount(), 2);

        startAgain({UiServices::AnswerNo, UiServices::AnswerNo});
        QCOMPARE(ui->messages.size(), 2);
        QCOMPARE(ui->messages.at(1).buttons, UiServices::YesNo);
        QCOMPARE(recoveryFileCount(), 2);

        startAgain({UiServices::AnswerNo, UiServices::AnswerYes});
        QCOMPARE(ui->messages.size(), 2);
        QCOMPARE(ui->messages.at(1).text,
                 QStringLiteral("Delete the unsaved text of these documents for good?"));
        QCOMPARE(window->Editors().size(), 1);
        QCOMPARE(recoveryFileCount(), 0);

        // Nothing left: the next start asks nothing, and a normal Exit
        // leaves nothing of this copy behind.
        startAgain({});
        QCOMPARE(ui->messages.size(), 0);
        window->fileExitClick();
        QCOMPARE(QDir(recovery).entryList({"*.recovery"}, QDir::Files), QStringList());
        QVERIFY(!QFileInfo::exists(recovery + '/' + window->recovery()->owner() + ".owner"));
    }
};

VN_TEST_MAIN(CrashRecoveryTest)
#include "tst_crashrecovery_x11.moc"
