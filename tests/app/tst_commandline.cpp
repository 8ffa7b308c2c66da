// The program's command line, with the built program itself: every argument
// is a file name, even one that looks like one of Qt's options, and a start
// by the session manager ("-session <id>") names no file. The first copy runs
// inside the test, so the files the program takes from its command line are
// the ones it hands over.

#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "platform/InstanceLock.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTabWidget>
#include <QThread>

#include <csignal>
#include <memory>

class CommandLineTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<InstanceLock> lock;
    std::unique_ptr<TfrmMain> window;
    QString folder;

    // Runtime, settings, state and home folders under `other`, so the program
    // started with them is the only copy there.
    static QProcessEnvironment sessionOfItsOwn(const QString &other)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "HOME"}) {
            const QString place = other + '/' + name;
            QDir().mkpath(place);
            QFile::setPermissions(place, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            environment.insert(name, place);
        }
        return environment;
    }

    // The program started as a second copy in `folder`; its exit code, or -1
    // when it did not end, -2 when it crashed.
    int runSecondCopy(const QStringList &arguments)
    {
        QProcess copy;
        copy.setWorkingDirectory(folder);
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(QStringLiteral(VN_PROGRAM_PATH), arguments);
        if (!copy.waitForFinished(20000)) {
            copy.kill();
            copy.waitForFinished();
            return -1;
        }
        return copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -2;
    }

    QStringList captionsAfterFirst() const
    {
        QStringList captions;
        for (int i = 1; i < window->documentSet().PageControl()->count(); ++i)
            captions << window->documentSet().document(i)->caption();
        return captions;
    }

private slots:
    void initTestCase()
    {
        folder = vntest::environment().root() + "/arguments";
        QDir().mkpath(folder);
        for (const char *name : {"-reverse", "-platform", "x.txt", "-stylesheet", "y.css", "-style",
                                 "-display", "-name", "f.txt"})
            vntest::writeFile(folder + '/' + name, QByteArray("file ") + name);
        vntest::startFirstCopy(ui, lock, window);
    }

    void cleanupTestCase() { vntest::finishMainWindow(ui, window); }

    void cleanup()
    {
        QCOMPARE(ui->unexpected, QStringList());
        ui->clear();
        // Back to the one document of the start.
        while (window->documentSet().PageControl()->count() > 1) {
            QWidget *page = window->documentSet().PageControl()->widget(1);
            window->documentSet().PageControl()->removeTab(1);
            delete page;
        }
    }

    void everyArgumentIsAFile_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("opened");
        QTest::newRow("-reverse") << QStringList{"-reverse"} << QStringList{"-reverse"};
        QTest::newRow("-platform")
            << QStringList{"-platform", "x.txt"} << QStringList{"-platform", "x.txt"};
        QTest::newRow("-stylesheet")
            << QStringList{"-stylesheet", "y.css"} << QStringList{"-stylesheet", "y.css"};
        QTest::newRow("-style, -display") << QStringList{"-style", "-display", "x.txt"}
                                          << QStringList{"-style", "-display", "x.txt"};
        // Only the session manager's own form at the start is the session's.
        QTest::newRow("-session after a file") << QStringList{"f.txt", "-session", "-name"}
                                               << QStringList{"f.txt", "-session", "-name"};
        QTest::newRow("session restart")
            << QStringList{"-session", "10d0c3a1e5000167_1700000000_1", "f.txt"}
            << QStringList{"f.txt"};
        QTest::newRow("session restart with Qt's name")
            << QStringList{"-session", "10d0c3a1e5000167_1700000000_1", "-name", "Vellumnote v2.2",
                           "x.txt"}
            << QStringList{"x.txt"};
    }

    void everyArgumentIsAFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, opened);
        vntest::writeFile(folder + "/-session", "file -session");
        QCOMPARE(runSecondCopy(arguments), 0);
        QTRY_COMPARE(captionsAfterFirst(), opened);
        for (int i = 0; i < opened.size(); ++i)
            QCOMPARE(window->FilePaths().at(i + 1), folder + '/' + opened.at(i));
        QCOMPARE(window->documentSet().activeEditor()->text(), "file " + opened.constLast());
        QCOMPARE(ui->messages.size(), 0);
    }

    // Restarted by the session manager as the only copy: it comes up with
    // nothing to say and ends cleanly when the session ends it.
    void sessionRestartStartsQuietly()
    {
        const QString other = vntest::environment().root() + "/other session";
        QProcess program;
        program.setProcessEnvironment(sessionOfItsOwn(other));
        program.setWorkingDirectory(folder);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(QStringLiteral(VN_PROGRAM_PATH), {"-session", "10d0c3a1e5000167_1_2"});
        QVERIFY(program.waitForStarted());
        // Its own copy lock taken: the window is up.
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(other + "/XDG_RUNTIME_DIR/vellumnote/TfrmMain"),
                                 20000);
        QTest::qWait(500);
        QCOMPARE(program.state(), QProcess::Running);
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QByteArray said = program.readAllStandardError();
        QVERIFY2(!said.contains("-session"), said.constData());
    }

    // Ended while its window is still being built, the moment it is the
    // copy that shows one: it still ends cleanly, with nothing to keep.
    void endedWhileStartingEndsCleanly()
    {
        const QString other = vntest::environment().root() + "/starting";
        QProcess program;
        program.setProcessEnvironment(sessionOfItsOwn(other));
        program.setWorkingDirectory(folder);
        program.start(QStringLiteral(VN_PROGRAM_PATH), QStringList());
        QVERIFY(program.waitForStarted());
        const QString copyLock = other + "/XDG_RUNTIME_DIR/vellumnote/TfrmMain";
        QDeadlineTimer deadline(20000);
        while (!QFileInfo::exists(copyLock) && !deadline.hasExpired())
            QThread::usleep(200);
        QVERIFY(QFileInfo::exists(copyLock));
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

VN_TEST_MAIN(CommandLineTest)
#include "tst_commandline.moc"
