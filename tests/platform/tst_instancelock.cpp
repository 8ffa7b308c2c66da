/*
 * Checks how one running copy keeps its place and how later copies hand their files to it, from
 * the private folder through the lock to the socket and its connection limit. The folder depends
 * on this process's environment, so the tests that change it put it back before they compare the
 * result. Other processes are used where one cannot show the behaviour: a child that might inherit
 * the lock file, a forked holder that is killed, and the program itself started as a second copy.
 */
#include "platform/InstanceLock.h"
#include "platform/LocalListener.h"
#include "platform/OpenRequestChannel.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>

#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class InstanceLockTest : public QObject
{
    Q_OBJECT

    static mode_t modeOf(const QString &path)
    {
        struct stat info;
        // Keeps the nine permission bits only. A path that cannot be read gives 0, so a missing
        // folder fails a comparison with 0700.
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
    }

private slots:
    void runtimeFolderIsPrivate()
    {
        const QString folder = instanceRuntimeFolder();
        QCOMPARE(folder, vntest::environment().runtimeDir() + "/vellumnote");
        QCOMPARE(modeOf(folder), mode_t(0700));

        // A folder others can reach is not used for the lock and the socket:
        // the user's own one under the temporary folder is, and why is said.
        const QString temp = vntest::privateFolder("tmp for a refused runtime folder");
        qputenv("TMPDIR", QFile::encodeName(temp));
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        // Has to be taken while the folder is still 0755. The mode and TMPDIR are put back before
        // the checks, since a failing QCOMPARE returns at once and would leave them changed for
        // later tests.
        const PrivateFolder choice = instanceRuntimeFolderChoice();
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        qunsetenv("TMPDIR");
        QCOMPARE(choice.path, temp + "/vellumnote-" + QString::number(::getuid()) + "/vellumnote");
        QCOMPARE(modeOf(choice.path), mode_t(0700));
        QCOMPARE(choice.refused, folder);
        QCOMPARE(choice.reason, QStringLiteral("other users may open it (mode 0755)"));
        // The refusal is not remembered: with the mode back at 0700, nothing is refused.
        QCOMPARE(instanceRuntimeFolderChoice().refused, QString());
    }

    void withoutRuntimeFolderAPrivateOneIsMadeInTheTemporaryFolder()
    {
        // Later tests find their folder through this variable, so its value has to outlive the
        // change.
        const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
        const QString temp = vntest::environment().root() + "/tmp";
        QDir().mkpath(temp);
        qputenv("TMPDIR", QFile::encodeName(temp));
        qunsetenv("XDG_RUNTIME_DIR");
        const QString folder = instanceRuntimeFolder();
        qputenv("XDG_RUNTIME_DIR", saved);
        qunsetenv("TMPDIR");
        QCOMPARE(folder, temp + "/vellumnote-" + QString::number(::getuid()) + "/vellumnote");
        // The outer folder is checked as well, since its mode decides who can reach the inner one
        // at all.
        QCOMPARE(modeOf(QFileInfo(folder).path()), mode_t(0700));
        QCOMPARE(modeOf(folder), mode_t(0700));
    }

    void onlyOneHolderAtATime()
    {
        const QString folder = instanceRuntimeFolder();
        InstanceLock first(folder);
        // Both objects live in one process, so the lock has to keep two holders apart even there,
        // not just between processes.
        InstanceLock second(folder);
        QVERIFY(first.tryAcquire());
        QVERIFY(!second.tryAcquire());

        // A program started meanwhile does not inherit the lock file.
        QProcess child;
        child.start("sleep", {"5"});
        QVERIFY(child.waitForStarted());
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(child.processId()));
        const QFileInfoList open = fds.entryInfoList(QDir::System | QDir::Files);
        // With an empty list the loop below would pass without having looked at anything.
        QVERIFY(!open.isEmpty());
        for (const QFileInfo &fd : open)
            QVERIFY2(!fd.symLinkTarget().endsWith("SINGLE.MUTEX"), qPrintable(fd.symLinkTarget()));
        child.kill();
        child.waitForFinished();

        first.release();
        QVERIFY(second.tryAcquire());
    }

    void aKilledHolderLeavesTheLockFree()
    {
        const QString folder = instanceRuntimeFolder();
        // The child writes its answer here once it has tried the lock. The parent's read waits for
        // that byte, so its own attempt cannot come before the child's.
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            InstanceLock lock(folder);
            const char held = lock.tryAcquire() && lock.isHeld() ? 'y' : 'n';
            [[maybe_unused]] auto written = ::write(ready[1], &held, 1);
            ::pause();
            ::_exit(0);
        }
        char held = 0;
        QCOMPARE(::read(ready[0], &held, 1), ssize_t(1));
        QCOMPARE(held, 'y');
        InstanceLock mine(folder);
        QVERIFY(!mine.tryAcquire());
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        // kill() only sends the signal. Once waitpid() has returned, the child is gone and the
        // system has closed its files, so a single attempt must succeed, although no destructor
        // ran.
        QVERIFY(mine.tryAcquire());
        ::close(ready[0]);
        ::close(ready[1]);
    }

    void requestsReachTheListeningWindow()
    {
        const QString folder = instanceRuntimeFolder();
        // What a killed copy leaves behind does not stop the next one.
        vntest::writeFile(OpenRequestClient::socketPath(folder), "stale");

        OpenRequestServer server;
        QVERIFY(server.listen(folder));
        QSignalSpy requests(&server, &OpenRequestServer::openRequested);
        // Each client is destroyed right after posting, so a request has to arrive even when its
        // sender no longer exists.
        for (int i = 0; i < 3; ++i) {
            OpenRequestClient client;
            QVERIFY(client.findMainWindow(folder));
            QVERIFY(client.postOpenRequest());
        }
        QTRY_COMPARE(requests.size(), 3);

        // Finding the window alone is no request.
        {
            OpenRequestClient client;
            QVERIFY(client.findMainWindow(folder));
        }
        QTest::qWait(100);
        QCOMPARE(requests.size(), 3);
    }

    // More connections than the listener keeps open, all silent: it takes no
    // more than its limit, and one that speaks after them is still heard once
    // silent ones are given up to make room.
    void connectionsBeyondTheLimitWait()
    {
        const QString path = vntest::privateFolder("limit") + "/socket";
        LocalListener listener;
        QVERIFY(listener.listen(path));
        QByteArray heard;
        connect(&listener, &LocalListener::connected, this, [&heard](QLocalSocket *socket) {
            connect(socket, &QLocalSocket::readyRead, socket,
                    [&heard, socket] { heard += socket->readAll(); });
        });
        std::vector<std::unique_ptr<QLocalSocket>> silent;
        // The system queues a connection before the listener takes it, so waitForConnected()
        // succeeds for the 72 beyond the limit too. The vector keeps the client ends open; closing
        // them would free places.
        for (int n = 0; n < LocalListener::MaxConnections + 72; ++n) {
            silent.push_back(std::make_unique<QLocalSocket>());
            silent.back()->connectToServer(path);
            QVERIFY(silent.back()->waitForConnected(3000));
        }
        QTRY_COMPARE(listener.connectionCount(), LocalListener::MaxConnections);
        // Reaching the limit could be a moment on the way past it, so the count is read again
        // after a pause.
        QTest::qWait(300);
        QCOMPARE(listener.connectionCount(), LocalListener::MaxConnections);

        QLocalSocket speaker;
        speaker.connectToServer(path);
        QVERIFY(speaker.waitForConnected(3000));
        speaker.write("hello");
        QVERIFY(speaker.waitForBytesWritten(3000));
        // The speaker may have to wait until silent connections are given up, hence more time than
        // the usual five seconds.
        QTRY_COMPARE_WITH_TIMEOUT(heard, QByteArray("hello"), 15000);
        QVERIFY(listener.connectionCount() <= LocalListener::MaxConnections);
    }

    // A second copy passes the token it was started with; the running copy
    // hears it just before the request it came with.
    void activationTokenGoesWithTheRequest_data()
    {
        // A null string leaves that variable unset for the copy; in the last column it means that
        // no token is to be heard.
        QTest::addColumn<QString>("waylandToken");
        QTest::addColumn<QString>("startupId");
        QTest::addColumn<QString>("passed");
        QTest::newRow("Wayland") << "wl-1f3e" << QString() << "wl-1f3e";
        QTest::newRow("X11 startup id")
            << QString() << "pcmanfm-qt-481-host-Vellumnote22-0_TIME5034"
            << "pcmanfm-qt-481-host-Vellumnote22-0_TIME5034";
        QTest::newRow("both: the Wayland one") << "wl-2"
                                               << "x11_TIME9"
                                               << "wl-2";
        QTest::newRow("none") << QString() << QString() << QString();
        // The space makes the token unfit to pass on, but the file is still opened: only the
        // "open" entry is expected.
        QTest::newRow("not a token") << "two words" << QString() << QString();
    }

    void activationTokenGoesWithTheRequest()
    {
        QFETCH(QString, waylandToken);
        QFETCH(QString, startupId);
        QFETCH(QString, passed);
        const QString folder = instanceRuntimeFolder();
        InstanceLock lock(folder);
        // This process plays the running copy by holding the lock and listening, so the program
        // started below hands over its file and ends.
        QVERIFY(lock.tryAcquire());
        OpenRequestServer server;
        QVERIFY(server.listen(folder));
        QStringList heard;
        connect(&server, &OpenRequestServer::activationTokenGiven, this,
                [&](const QString &token) { heard << "token " + token; });
        connect(&server, &OpenRequestServer::openRequested, this,
                [&](const QStringList &paths) { heard << "open " + paths.join(' '); });

        const QString file = vntest::environment().root() + "/token.txt";
        QProcess copy;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Tokens this test run was itself started with must not reach the copy, or the rows
        // without one would fail.
        environment.remove("XDG_ACTIVATION_TOKEN");
        environment.remove("DESKTOP_STARTUP_ID");
        if (!waylandToken.isNull())
            environment.insert("XDG_ACTIVATION_TOKEN", waylandToken);
        if (!startupId.isNull())
            environment.insert("DESKTOP_STARTUP_ID", startupId);
        copy.setProcessEnvironment(environment);
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(QStringLiteral(VN_PROGRAM_PATH), {file});
        QVERIFY(copy.waitForFinished(20000));
        QCOMPARE(copy.exitCode(), 0);
        // Once the "open" entry is last, a token must already stand before it. The row with both
        // variables gives "token wl-2", then "open" with the file's path.
        QTRY_VERIFY(!heard.isEmpty() && heard.constLast().startsWith("open "));
        QStringList expected;
        if (!passed.isNull())
            expected << "token " + passed;
        expected << "open " + file;
        QCOMPARE(heard, expected);
    }

    void noWindowIsFoundWithoutAListener()
    {
        const QString folder = vntest::environment().root() + "/empty";
        QDir().mkpath(folder);
        OpenRequestClient client;
        // The folder exists but holds no socket. Posting after the failed search has to report
        // failure as well.
        QVERIFY(!client.findMainWindow(folder));
        QVERIFY(!client.postOpenRequest());
    }
};

VN_TEST_MAIN(InstanceLockTest)
#include "tst_instancelock.moc"
