// Unsaved text kept across a crash: a running copy killed with SIGKILL while
// it holds three unsaved documents (one never saved, one small file, one of
// 50 MB), and the program started again.

#include "ForkedChild.h"
#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "platform/InstanceLock.h"
#include "recovery/RecoveryFile.h"
#include "recovery/RecoveryOffer.h"
#include "recovery/RecoveryStore.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTabWidget>

#include <memory>

namespace {

constexpr qsizetype BigSize = 50 << 20;
// The killed copy keeps its documents' text within a few seconds; writing
// 50 MB on a busy machine is given much longer.
constexpr int KeptWithinMs = 120000;

QByteArray bigText()
{
    QByteArray bytes;
    bytes.reserve(BigSize + 100);
    for (int line = 0; bytes.size() < BigSize; ++line)
        bytes += "line " + QByteArray::number(line) + " of a large log, \xE2\x9C\x93 and more\n";
    return bytes;
}

} // namespace

class CrashRecoveryTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<InstanceLock> lock;
    std::unique_ptr<TfrmMain> window;
    QString folder;
    QString recovery;
    QString smallPath;
    QString bigPath;
    // What the killed copy held, as UTF-8, by path (its caption for the
    // never-saved document).
    QMap<QString, QByteArray> held;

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

    // The running copy, in a process of its own, with three unsaved documents.
    static int runningCopy(const QString &smallPath, const QString &bigPath, const QString &ready)
    {
        std::unique_ptr<vntest::FakeUiServices> ui;
        std::unique_ptr<InstanceLock> lock;
        std::unique_ptr<TfrmMain> window;
        vntest::startFirstCopy(ui, lock, window);
        if (!window)
            return 1;
        // A user at work: the first focus of the run is long past.
        window->FirstFocusDone = true;
        QTest::keyClicks(window->activeEditor()->inputWidget(), "typed, never saved");
        window->openDocument(smallPath);
        window->activeEditor()->replaceSelection(QString::fromUtf8("caf\xC3\xA9 "));
        window->openDocument(bigPath);
        Editor *big = window->activeEditor();
        big->setSelection(big->length(), 0);
        big->replaceSelection("the end");
        while (QDir(RecoveryFile::folder()).entryList({"*.recovery"}, QDir::Files).size() < 3)
            QTest::qWait(20);
        window->recovery()->waitUntilIdle();
        vntest::writeFile(ready, "ready");
        for (;;)
            QTest::qWait(50); // answers second copies until it is killed
    }

    // The program started again, in this process: the question is answered
    // with `answers`.
    void startAgain(std::initializer_list<int> answers)
    {
        window.reset();
        lock.reset();
        ui.reset();
        vntest::startFirstCopy(ui, lock, window);
        for (int answer : answers)
            ui->answers.enqueue(answer);
        window->offerRecovery();
        QCOMPARE(ui->unexpected, QStringList());
    }

private slots:
    void initTestCase()
    {
        folder = vntest::environment().root() + "/documents";
        recovery = RecoveryFile::folder();
        QVERIFY(!recovery.isEmpty());
        smallPath = folder + "/small.txt";
        bigPath = folder + "/big.log";
        vntest::writeFile(smallPath, "na\xEFve\nline two\n"); // Windows-1252, LF
        vntest::writeFile(bigPath, bigText());
        held.insert("Untitled1", "typed, never saved");
        held.insert(smallPath, "caf\xC3\xA9 na\xC3\xAFve\nline two\n");
        held.insert(bigPath, bigText() + "the end");
    }

    void cleanupTestCase()
    {
        if (window)
            vntest::finishMainWindow(ui, window);
    }

    void killedCopysTextIsOfferedBack()
    {
        const QString ready = folder + "/ready";
        const pid_t copy = reliability::startChild(
            [this, ready] { return runningCopy(smallPath, bigPath, ready); });
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(ready), KeptWithinMs);
        const QMap<QString, QByteArray> kept = recoveryFolder();
        QCOMPARE(recoveryFileCount(), 3);

        // A second copy hands a file over and ends; a further instance comes
        // up beside the running copy. Neither touches its files.
        const QString handed = folder + "/handed over.txt";
        vntest::writeFile(handed, "handed over");
        QCOMPARE(QProcess::execute(VN_PROGRAM_PATH, {handed}), 0);
        QProcess further;
        further.setProcessChannelMode(QProcess::ForwardedChannels);
        further.start(VN_PROGRAM_PATH, {});
        QTRY_VERIFY_WITH_TIMEOUT(recoveryFolder().size() > kept.size(), 20000);
        QTest::qWait(1500); // time for it to have offered anything it would
        QCOMPARE(further.state(), QProcess::Running);
        further.kill();
        further.waitForFinished();
        const QMap<QString, QByteArray> after = recoveryFolder();
        for (auto file = kept.cbegin(); file != kept.cend(); ++file)
            QVERIFY2(after.value(file.key(), "gone") == file.value(), qPrintable(file.key()));

        const reliability::ChildEnd end = reliability::killChild(copy);
        QCOMPARE(end.signal, SIGKILL);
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
        for (int i = 1; i < 4; ++i) {
            Editor *editor = window->Editors().at(i);
            const QString key = window->FilePaths().at(i).isEmpty()
                                    ? window->PageControl->tabText(i)
                                    : window->FilePaths().at(i);
            QVERIFY2(held.contains(key), qPrintable(key));
            QVERIFY(editor->utf8() == std::string_view(held.value(key)));
            QVERIFY(editor->isModified());
            if (key == smallPath) {
                QCOMPARE(window->PageControl->tabText(i), QStringLiteral("small.txt"));
                QCOMPARE(editor->encoding(), TextEncoding::Windows1252);
                QCOMPARE(editor->lineBreakStyle(), LineBreakStyle::Lf);
                // Save writes it where it came from, in its own encoding.
                window->PageControl->setCurrentIndex(i);
                window->fileSaveClick();
                QCOMPARE(vntest::readFile(smallPath), QByteArray("caf\xE9 na\xEFve\nline two\n"));
            }
        }
        // The next new document is not a second "Untitled1".
        window->fileNewClick();
        QCOMPARE(window->PageControl->tabText(window->activeIndex()), QStringLiteral("Untitled2"));
        window->recovery()->waitUntilIdle();
        QCOMPARE(recoveryFileCount(), 2); // the saved one's went
    }

    // Closing the question keeps the text for the next start; declining,
    // confirmed, deletes it.
    void declinedTwiceTheTextGoes()
    {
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
#include "tst_crashrecovery.moc"
