/*
 * Checks how a newly started copy of the program passes its files to the copy that is running. The
 * running copy's window lives in this process; the requests come from the built program, from an
 * OpenRequestClient or from a bare socket. One window serves all the tests, and they build on its
 * tabs, so the order of the slots matters: the "already open" test needs the tab that the first
 * test opened. Requests are handled in this process's event loop, which is why results are awaited
 * with the QTRY macros.
 */
#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "platform/InstanceLock.h"
#include "platform/OpenRequestChannel.h"
#include "shared/AppInfo.h"
#include "shared/Settings.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QTabWidget>

#include <memory>

// The first copy runs inside the test; the built program is started as the
// second copy, as a user or the desktop would start it.
class HandOffTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<InstanceLock> lock;
    std::unique_ptr<TfrmMain> window;
    QString folder;

    // Returns the exit code, -1 when the copy did not end in time and -2 when it crashed, so a
    // comparison with 0 covers all three. The event loop of this thread stands still during the
    // wait: the copy has to end without an answer from the window, which takes up the request
    // later. An empty workingFolder means the current folder of this process.
    int runSecondCopy(const QStringList &arguments, const QString &workingFolder = QString())
    {
        QProcess copy;
        copy.setWorkingDirectory(workingFolder);
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(QStringLiteral(VN_PROGRAM_PATH), arguments);
        if (!copy.waitForFinished(20000)) {
            // After the kill it waits again, so that the QProcess is not destroyed while its
            // program still runs.
            copy.kill();
            copy.waitForFinished();
            return -1;
        }
        return copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -2;
    }

private slots:
    void initTestCase()
    {
        // The blank in the name puts one into each path built from this folder.
        folder = vntest::environment().root() + "/hand off";
        QDir().mkpath(folder);
        vntest::startFirstCopy(ui, lock, window);
    }

    void cleanup()
    {
        QCOMPARE(ui->unexpected, QStringList());
        // The window outlives the test, so the messages are emptied here; the next test counts its
        // own from zero.
        ui->clear();
    }

    void secondCopyHandsItsFileToTheRunningCopy()
    {
        const QString path = folder + "/second copy.txt";
        vntest::writeFile(path, "from the second copy");
        // Hidden first, so that the isVisible() check below shows that the request brings the
        // window back.
        window->hide();
        QCOMPARE(runSecondCopy({path}), 0);
        QTRY_COMPARE(window->Editors().size(), 2);
        QCOMPARE(window->documentSet().PageControl()->tabText(1),
                 QStringLiteral("second copy.txt"));
        QCOMPARE(window->documentSet().activeIndex(), 1);
        QCOMPARE(window->documentSet().activeEditor()->text(),
                 QStringLiteral("from the second copy"));
        QCOMPARE(window->FilePaths().at(1), path);
        QVERIFY(window->isVisible());
        // The fallback "unset" tells a missing entry from an empty one: the slot must exist and
        // hold nothing.
        QCOMPARE(Settings().readString("File To Open", "File", "unset"), QString());
    }

    void secondCopyWithAnOpenFileIsTold()
    {
        // The path of the first test's tab, in capitals. It must be recognised as open whatever
        // its case, and the message repeats it as it was given.
        const QString path = window->FilePaths().at(1).toUpper();
        QCOMPARE(runSecondCopy({path}), 0);
        QTRY_COMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->lastMessage(), "File " + path + " is already open.");
        QCOMPARE(ui->messages.constFirst().caption, QStringLiteral("Open Error"));
        QCOMPARE(window->Editors().size(), 2);
    }

    void secondCopyWithAMissingFileGetsTheErrorReport()
    {
        const QString path = folder + "/not there.txt";
        // The second copy still ends with 0: its work is done once the path is handed over, and
        // the running copy reports the error.
        QCOMPARE(runSecondCopy({path}), 0);
        QTRY_COMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->lastMessage(), "Cannot open file " + path + ".");
        QCOMPARE(ui->messages.constFirst().icon, UiServices::Stop);
        QCOMPARE(window->Editors().size(), 2);
    }

    void pathsWithLineBreaksAndQuotesArriveWhole()
    {
        // A line break, quotes and an equals sign would all upset a request made of lines or of
        // names and values.
        const QString path = folder + "/two\nlines \"quoted\" =.txt";
        vntest::writeFile(path, "odd name");
        QCOMPARE(runSecondCopy({path}), 0);
        QTRY_COMPARE(window->Editors().size(), 3);
        QCOMPARE(window->FilePaths().at(2), path);
        QCOMPARE(window->documentSet().activeEditor()->text(), QStringLiteral("odd name"));
    }

    // A name relative to the second copy's own folder names the file there,
    // not a file of that name in the running copy's current folder.
    void relativeNameMeansTheSecondCopysFolder()
    {
        const QString there = folder + "/started here";
        const QString runningCopysFolder = folder + "/running copy's folder";
        vntest::writeFile(there + "/notes.txt", "the right notes");
        vntest::writeFile(runningCopysFolder + "/notes.txt", "the wrong notes");
        const QString before = QDir::currentPath();
        // The window runs in this process, so this sets the running copy's folder. With a
        // notes.txt there too, a name resolved on the wrong side opens the wrong text instead of
        // merely failing.
        QVERIFY(QDir::setCurrent(runningCopysFolder));
        // A failed QCOMPARE returns from the test at once; the guard puts the folder back in that
        // case too.
        const auto back = qScopeGuard([before] { QDir::setCurrent(before); });
        const qsizetype tabs = window->FilePaths().size();
        QCOMPARE(runSecondCopy({"notes.txt"}, there), 0);
        QTRY_COMPARE(window->FilePaths().size(), tabs + 1);
        QCOMPARE(window->FilePaths().constLast(), there + "/notes.txt");
        QCOMPARE(window->documentSet().activeEditor()->text(), QStringLiteral("the right notes"));
    }

    // Every file named opens, in order, each in its own tab, the last active.
    void everyFileOfASecondCopyOpensInOrder()
    {
        QStringList paths;
        for (const char *name : {"first.txt", "second.txt", "third.txt"}) {
            paths << folder + "/several/" + name;
            vntest::writeFile(paths.constLast(), name);
        }
        const qsizetype before = window->FilePaths().size();
        QCOMPARE(runSecondCopy(paths), 0);
        QTRY_COMPARE(window->FilePaths().size(), before + 3);
        QCOMPARE(window->FilePaths().mid(before), paths);
        // The new tabs follow those already there: with 4 before, the files take 4, 5 and 6, and 6
        // is active.
        QCOMPARE(window->documentSet().activeIndex(), before + 2);
        QCOMPARE(window->documentSet().activeEditor()->text(), QStringLiteral("third.txt"));
        QCOMPARE(Settings().readString("File To Open", "File", "unset"), QString());
    }

    // A request without paths still means "the file in the slot", as it
    // always did.
    void requestWithoutPathsTakesTheSlot()
    {
        const QString path = folder + "/from the slot.txt";
        vntest::writeFile(path, "slot");
        Settings().writeString("File To Open", "File", path);
        OpenRequestClient client;
        QVERIFY(client.findMainWindow(instanceRuntimeFolder()));
        // Without arguments the request carries no path; the window has to fetch it from the
        // settings entry written above and then empty that entry.
        QVERIFY(client.postOpenRequest());
        QTRY_COMPARE(window->FilePaths().constLast(), path);
        QCOMPARE(Settings().readString("File To Open", "File", "unset"), QString());
    }

    // Whatever else reaches the socket is dropped without harm, and the next
    // good request is served as usual.
    void badRequestsAreDropped_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // A well-formed request for the rows below to spoil: a kind byte, four length bytes with
        // the highest first, then the paths, each ended by a NUL.
        const QByteArray good = OpenRequestClient::pathsRequest({folder + "/bad requests.txt"});
        QTest::newRow("unknown kind") << QByteArray("\x07hello");
        QTest::newRow("cut short") << good.left(good.size() - 3);
        QTest::newRow("header only") << good.left(5);
        QTest::newRow("length zero") << QByteArray("\x02\0\0\0\0", 5);
        // Announces 2147483647 bytes and sends 64, so the announced length must be refused rather
        // than waited for or reserved.
        QTest::newRow("too long") << QByteArray("\x02\x7f\xff\xff\xff", 5) + QByteArray(64, 'a');
        QTest::newRow("relative path") << OpenRequestClient::pathsRequest({"bad requests.txt"});
        // The first path is well formed, yet the test allows no message about it: one bad path
        // drops the whole request.
        QTest::newRow("empty path") << OpenRequestClient::pathsRequest({folder + "/x.txt", ""});
        QByteArray unended = good;
        unended.chop(1);
        // The length goes down by one with the NUL that was cut off, so it still fits and the
        // missing end is the only thing wrong.
        unended[4] = char(unended[4] - 1);
        QTest::newRow("no final NUL") << unended;
        // A complete good request follows the bad token. If the token were merely skipped, the
        // file would open and the tab count would show it.
        QTest::newRow("token with a blank") << QByteArray("\x03\0\x03a b", 6) + good;
        QTest::newRow("token of no length") << QByteArray("\x03\0\0", 3) + good;
        // The two length bytes 10 01 are 4097, just as many as follow, so it is the size itself
        // that must be refused.
        QTest::newRow("token too long")
            << QByteArray("\x03\x10\x01", 3) + QByteArray(4097, 'a') + good;
        // The literal is split because "a", "b" and "c" are hexadecimal digits and would otherwise
        // belong to the escape \x09. Nine bytes are announced and three sent.
        QTest::newRow("token cut short") << QByteArray("\x03\0\x09"
                                                       "abc",
                                                       6);
    }

    void badRequestsAreDropped()
    {
        QFETCH(QByteArray, bytes);
        // The file exists, so a bad request that was obeyed would open a tab and push the count
        // past before + 1.
        vntest::writeFile(folder + "/bad requests.txt", "bad");
        const qsizetype before = window->FilePaths().size();
        {
            QLocalSocket socket;
            socket.connectToServer(OpenRequestClient::socketPath(instanceRuntimeFolder()));
            QVERIFY(socket.waitForConnected(3000));
            socket.write(bytes);
            QVERIFY(socket.waitForBytesWritten(3000));
            socket.disconnectFromServer();
        }
        const QString next = folder + "/after a bad request.txt";
        vntest::writeFile(next, "next");
        OpenRequestClient client;
        QVERIFY(client.findMainWindow(instanceRuntimeFolder()));
        QVERIFY(client.postOpenRequest({next}));
        QTRY_COMPARE(window->FilePaths().size(), before + 1);
        QCOMPARE(window->FilePaths().constLast(), next);
        QCOMPARE(ui->messages.size(), 0);
        // Closed again, since the next row sends the same path and would otherwise be told that it
        // is open.
        vntest::actionNamed(*window, "fileClose")->trigger();
    }

    // One request naming one file a thousand times: one tab; when the file
    // is open already, one message.
    void aFileNamedManyTimesOpensOnceAndIsToldOnce()
    {
        const QString path = folder + "/named often.txt";
        vntest::writeFile(path, "often");
        QStringList paths(1000, path);
        // One spelling in capitals in the midst of the others; it must count as the same file.
        paths[500] = path.toUpper();
        const qsizetype before = window->FilePaths().size();
        for (int round = 0; round < 2; ++round) {
            OpenRequestClient client;
            QVERIFY(client.findMainWindow(instanceRuntimeFolder()));
            QVERIFY(client.postOpenRequest(paths));
            if (round == 0) {
                QTRY_COMPARE(window->FilePaths().size(), before + 1);
                QCOMPARE(window->FilePaths().constLast(), path);
            } else {
                QTRY_COMPARE(ui->messages.size(), 1);
            }
            // Whatever else would come of the request has come by now.
            QTest::qWait(200);
            QCOMPARE(window->FilePaths().size(), before + 1);
            // The round number is also the number of messages due: none when the file opens, one
            // when it is open already.
            QCOMPARE(ui->messages.size(), round);
        }
        QCOMPARE(ui->lastMessage(), "File " + path + " is already open.");
        vntest::actionNamed(*window, "fileClose")->trigger();
    }

    // The socket file removed from the runtime folder (a clean-up of the
    // folder, a mistaken command): made again, and the next copy's file
    // arrives while the running copy goes on as usual.
    void aRemovedSocketIsMadeAgain()
    {
        const QString socket = OpenRequestClient::socketPath(instanceRuntimeFolder());
        QVERIFY(QFile::remove(socket));
        const QString path = folder + "/after the socket went.txt";
        vntest::writeFile(path, "arrived");
        const qsizetype before = window->FilePaths().size();
        QProcess copy;
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(QStringLiteral(VN_PROGRAM_PATH), {path});
        // Unlike runSecondCopy, this wait keeps the event loop running, so the window can make the
        // socket again while the second copy is looking for it.
        QTRY_VERIFY_WITH_TIMEOUT(copy.state() == QProcess::NotRunning, 20000);
        QCOMPARE(copy.exitCode(), 0);
        QTRY_COMPARE(window->FilePaths().size(), before + 1);
        QCOMPARE(window->FilePaths().constLast(), path);
        QVERIFY(QFileInfo(socket).exists());
        vntest::actionNamed(*window, "fileClose")->trigger();
    }

    void cleanupTestCase()
    {
        // The window goes before the lock, so the lock is held for as long as the window exists.
        window.reset();
        lock.reset();
    }
};

VN_TEST_MAIN(HandOffTest)
#include "tst_handoff.moc"
