#include "ForkedChild.h"
#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "platform/InstanceLock.h"
#include "platform/LocalListener.h"
#include "platform/OpenRequestChannel.h"
#include "shared/AppInfo.h"
#include "shared/Settings.h"
#include "support/FakeUiServices.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSet>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>

namespace {

constexpr int Copies = 50;
// Each second copy connects, sends and ends; fifty of them starting together
// on two cores are done well within this.
constexpr int AllCopiesEndWithinMs = 60000;

struct Storm
{
    std::vector<std::unique_ptr<QProcess>> copies;
    QStringList paths;

    void start(const QStringList &files)
    {
        paths = files;
        for (const QString &path : files) {
            copies.push_back(std::make_unique<QProcess>());
            copies.back()->setProcessChannelMode(QProcess::MergedChannels);
            copies.back()->start(QStringLiteral(VN_PROGRAM_PATH), {path});
        }
    }

    qsizetype running() const
    {
        return std::count_if(copies.begin(), copies.end(), [](const auto &copy) {
            return copy->state() != QProcess::NotRunning;
        });
    }

    // Waits until at most `stayUp` copies run; the rest must have ended with
    // code 0 and without a word (an error box would have kept them running).
    QStringList waitForEnd(qsizetype stayUp, qint64 *endedMs)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (running() > stayUp && elapsed.elapsed() < AllCopiesEndWithinMs)
            QTest::qWait(20);
        *endedMs = elapsed.elapsed();
        QStringList failures;
        for (size_t n = 0; n < copies.size(); ++n) {
            QProcess &copy = *copies.at(n);
            if (copy.state() != QProcess::NotRunning)
                continue;
            const QByteArray said = copy.readAll();
            if (copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0 ||
                !said.isEmpty())
                failures << paths.at(n) +
                                QStringLiteral(": ended with %1; said: ").arg(copy.exitCode()) +
                                QString::fromLocal8Bit(said);
        }
        return failures;
    }

    void killAll()
    {
        for (auto &copy : copies) {
            if (copy->state() != QProcess::NotRunning) {
                copy->kill();
                copy->waitForFinished(5000);
            }
        }
    }
};

// A connection to the socket at `path` that sends nothing, as a stuck or
// hostile process of the user holds one; -1 when none could be made.
int idleConnection(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The limit on open files that leaves this process room for `more` of them:
// a new descriptor takes the lowest free number, so the limit is one above
// the `more`th free one.
rlim_t limitWithRoomFor(int more)
{
    int fd = 0;
    for (int free = 0;; ++fd) {
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF && ++free == more)
            break;
    }
    return rlim_t(fd + 1);
}

// Waits up to `timeoutMs` for one byte on `fd`; 0 when none came.
char readByte(int fd, int timeoutMs)
{
    pollfd wait = {fd, POLLIN, 0};
    char byte = 0;
    if (::poll(&wait, 1, timeoutMs) == 1 && ::read(fd, &byte, 1) == 1)
        return byte;
    return 0;
}

} // namespace

// Fifty second copies of the built program start at the same moment, each
// with a file of its own, as a file manager starts them for a selection.
// Every file must arrive: open in exactly one tab, no copy showing an error,
// every copy ending in time, the first copy answering all along.
class HandOffStormTest : public QObject
{
    Q_OBJECT

    QString folder;

    QStringList makeFiles(const QString &prefix)
    {
        QStringList paths;
        for (int n = 0; n < Copies; ++n) {
            paths << folder + QStringLiteral("/%1 %2.txt").arg(prefix).arg(n, 2, 10, QChar('0'));
            vntest::writeFile(paths.constLast(),
                              "contents of " + QFileInfo(paths.constLast()).fileName().toUtf8());
        }
        return paths;
    }

    // The first copy inside this test, as the program starts it: takes the
    // lock, listens, and only then (after `buildDelayMs`, as on a machine
    // busy starting fifty programs) builds its window.
    void runStorm(int listenDelayMs)
    {
        auto ui = std::make_unique<vntest::FakeUiServices>();
        InstanceLock lock(instanceRuntimeFolder());
        QVERIFY(lock.tryAcquire());
        const QStringList paths = makeFiles(QTest::currentDataTag());

        Storm storm;
        QElapsedTimer elapsed;
        elapsed.start();
        storm.start(paths);
        const qint64 launchMs = elapsed.elapsed();
        // Copies that find the lock taken but nobody listening yet must wait
        // for the listener instead of giving up with an error.
        QTest::qWait(listenDelayMs);
        OpenRequestServer server;
        QVERIFY(server.listen(instanceRuntimeFolder()));
        auto window = std::make_unique<TfrmMain>(QString());
        window->answerOpenRequests(&server);
        window->Show();

        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this,
                [&] { longestGap = qMax(longestGap, sinceTick.restart()); });
        sinceTick.start();
        ticker.start(10);

        qint64 endedMs = 0;
        const QStringList failures = storm.waitForEnd(0, &endedMs);
        storm.killAll();
        QCOMPARE(failures, QStringList());
        QCOMPARE(storm.running(), 0);

        // Every request is in; wait until all are opened.
        QTRY_COMPARE_WITH_TIMEOUT(window->FilePaths().size(), Copies + 1, 20000);
        ticker.stop();
        QSet<QString> opened;
        for (int i = 1; i < window->FilePaths().size(); ++i) {
            const QString path = window->FilePaths().at(i);
            QVERIFY2(paths.contains(path), qPrintable("a tab for a path nobody sent: " + path));
            QVERIFY2(!opened.contains(path), qPrintable("opened twice: " + path));
            QCOMPARE(window->Editors().at(i)->text(), "contents of " + QFileInfo(path).fileName());
            opened.insert(path);
        }
        QCOMPARE(opened.size(), Copies);
        QCOMPARE(ui->messages.size(), 0);
        qInfo("%d copies started within %lld ms, listened after %d ms, all ended after %lld ms; "
              "the first copy's event loop stood still for at most %lld ms",
              Copies, launchMs, listenDelayMs, endedMs, longestGap);
        QVERIFY2(longestGap < 10000, "the first copy stopped answering");

        // The slot is still emptied the way it always was.
        QCOMPARE(Settings().readString("File To Open", "File", "unset"), QString());
        // Still up and answering: one more copy is served as usual.
        const QString last = folder + '/' + QTest::currentDataTag() + " after.txt";
        vntest::writeFile(last, "after the storm");
        QProcess copy;
        copy.start(QStringLiteral(VN_PROGRAM_PATH), {last});
        QVERIFY(copy.waitForFinished(20000));
        QCOMPARE(copy.exitCode(), 0);
        QTRY_COMPARE(window->FilePaths().constLast(), last);
        window.reset();
    }

private slots:
    void initTestCase()
    {
        folder = vntest::environment().root() + "/storm";
        QDir().mkpath(folder);
    }

    void everyFileArrives_data()
    {
        QTest::addColumn<int>("listenDelayMs");
        QTest::newRow("first copy running") << 0;
        QTest::newRow("first copy still starting") << 1500;
    }

    void everyFileArrives()
    {
        QFETCH(int, listenDelayMs);
        runStorm(listenDelayMs);
    }

    // No copy runs yet: the fifty race for the lock. One becomes the first
    // copy and stays; every other one hands its file over and ends, none of
    // them with the error that no running copy was found.
    void fiftyCopiesWithNoneRunning()
    {
        const QStringList paths = makeFiles(QStringLiteral("cold"));
        Storm storm;
        storm.start(paths);
        qint64 endedMs = 0;
        const QStringList failures = storm.waitForEnd(1, &endedMs);
        const qsizetype stillRunning = storm.running();
        // The one left is the first copy: it holds the lock.
        InstanceLock probe(instanceRuntimeFolder());
        const bool lockFree = probe.tryAcquire();
        probe.release();
        storm.killAll();
        qInfo("%d copies with none running: all but the first ended after %lld ms", Copies,
              endedMs);
        QCOMPARE(failures, QStringList());
        QCOMPARE(stillRunning, 1);
        QVERIFY(!lockFree);
    }

    // The first copy runs out of file descriptors: another process of the
    // user holds many connections open and sends nothing, so accept() fails.
    // The copy goes on answering, and a later second copy's file arrives.
    // The first copy is a forked copy of this test with a low limit on open
    // files, so the failure comes after a few connections.
    void runningOutOfDescriptorsIsSurvived()
    {
        const QString path = folder + "/after running out.txt";
        vntest::writeFile(path, "still answering");
        const QString folderOfCopy = instanceRuntimeFolder();
        int report[2];
        QCOMPARE(::pipe(report), 0);
        const pid_t pid = reliability::startChild([&] {
            auto ui = std::make_unique<vntest::FakeUiServices>();
            InstanceLock lock(folderOfCopy);
            OpenRequestServer server;
            if (!lock.tryAcquire() || !server.listen(folderOfCopy))
                return 2;
            TfrmMain window{QString()};
            window.answerOpenRequests(&server);
            window.Show();
            QTest::qWait(100);
            // Room for a few connections more (beyond what the listener leaves
            // to the rest of the program), not for the many held below.
            const rlim_t room = limitWithRoomFor(6 + LocalListener::ReservedDescriptors);
            rlimit limit;
            ::getrlimit(RLIMIT_NOFILE, &limit);
            limit.rlim_cur = qMin(room, limit.rlim_max);
            if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
                return 3;
            [[maybe_unused]] auto ready = ::write(report[1], "r", 1);
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < 40000) {
                QTest::qWait(20);
                if (window.FilePaths().contains(path) && ui->messages.isEmpty()) {
                    [[maybe_unused]] auto arrived = ::write(report[1], "y", 1);
                    return 0;
                }
            }
            return 4;
        });
        QVERIFY(pid > 0);
        const auto reap = qScopeGuard([pid] { reliability::killChild(pid); });
        QCOMPARE(readByte(report[0], 20000), 'r');

        std::vector<int> held;
        const auto release = qScopeGuard([&held] {
            for (int fd : held)
                ::close(fd);
        });
        for (int n = 0; n < 40; ++n) {
            const int fd = idleConnection(OpenRequestClient::socketPath(folderOfCopy));
            if (fd >= 0)
                held.push_back(fd);
        }
        QCOMPARE(int(held.size()), 40);
        // The first copy has taken what it could, and accept() has failed.
        QThread::msleep(300);

        // Still held: the second copy's request must get through anyway.
        QProcess copy;
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(QStringLiteral(VN_PROGRAM_PATH), {path});
        QVERIFY(copy.waitForFinished(20000));
        QCOMPARE(copy.exitCode(), 0);
        QCOMPARE(readByte(report[0], 40000), 'y');
        const reliability::ChildEnd end = reliability::waitChild(pid, 10000);
        QVERIFY(end.exited);
        QCOMPARE(end.exitCode, 0);
        ::close(report[0]);
        ::close(report[1]);
    }
};

VN_TEST_MAIN(HandOffStormTest)
#include "tst_handoffstorm.moc"
