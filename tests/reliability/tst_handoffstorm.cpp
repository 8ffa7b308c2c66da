#include "app/AppInfo.h"
#include "app/Mainform2.h"
#include "app/Settings.h"
#include "platform/Editor.h"
#include "platform/InstanceLock.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSet>
#include <QTabWidget>
#include <QTimer>

#include <memory>
#include <vector>

namespace {

constexpr int Copies = 50;
// Each second copy connects, posts and ends at once; even fifty of them
// starting together on two cores are done long before this.
constexpr int AllCopiesEndWithinMs = 60000;

} // namespace

// Fifty second copies of the built program start at the same moment, each
// with a file of its own, while the first copy runs inside this test (as in
// tst_handoff). The first copy must stay up and keep answering, every copy
// must end in time, no file may be opened twice or from a garbled path, and
// every path the first copy reads must be opened or reported as already open.
class HandOffStormTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<InstanceLock> lock;
    std::unique_ptr<TfrmMain> window;
    QString folder;

    QString makeFile(const QString &name)
    {
        const QString path = folder + '/' + name;
        vntest::writeFile(path, "contents of " + name.toUtf8());
        return path;
    }

private slots:
    void initTestCase()
    {
        folder = vntest::environment().root() + "/storm";
        QDir().mkpath(folder);
        vntest::startFirstCopy(ui, lock, window);
    }

    void fiftySecondCopiesAtOnce()
    {
        QStringList paths;
        for (int n = 0; n < Copies; ++n)
            paths << makeFile(QStringLiteral("storm %1.txt").arg(n, 2, 10, QChar('0')));

        // On two cores the copies' own start-up spreads the launch over
        // seconds; the first copy's event loop is watched from then on.
        QElapsedTimer elapsed;
        elapsed.start();
        std::vector<std::unique_ptr<QProcess>> copies;
        for (const QString &path : std::as_const(paths)) {
            copies.push_back(std::make_unique<QProcess>());
            copies.back()->setProcessChannelMode(QProcess::MergedChannels);
            copies.back()->start(QStringLiteral(VN_PROGRAM_PATH), {path});
        }
        const qint64 launchMs = elapsed.elapsed();

        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this,
                [&] { longestGap = qMax(longestGap, sinceTick.restart()); });
        sinceTick.start();
        ticker.start(10);

        const auto running = [&] {
            return std::count_if(copies.begin(), copies.end(), [](const auto &copy) {
                return copy->state() != QProcess::NotRunning;
            });
        };
        while (running() > 0 && elapsed.elapsed() < AllCopiesEndWithinMs)
            QTest::qWait(20);
        const qint64 allEndedMs = elapsed.elapsed();

        QStringList failures;
        for (int n = 0; n < Copies; ++n) {
            QProcess &copy = *copies.at(n);
            if (copy.state() != QProcess::NotRunning) {
                copy.kill();
                copy.waitForFinished(5000);
                failures << paths.at(n) + ": still running, killed; said: " + copy.readAll();
            } else if (copy.exitStatus() != QProcess::NormalExit || copy.exitCode() != 0) {
                failures << paths.at(n) +
                                QStringLiteral(": ended with %1; said: ").arg(copy.exitCode()) +
                                copy.readAll();
            }
        }
        QCOMPARE(failures, QStringList());

        // Requests already received are handled from the event loop: wait
        // until the tabs stop changing.
        int tabs = -1;
        QElapsedTimer quiet;
        quiet.start();
        while (quiet.elapsed() < 1000 && elapsed.elapsed() < AllCopiesEndWithinMs + 10000) {
            QTest::qWait(50);
            if (window->PageControl->count() != tabs) {
                tabs = window->PageControl->count();
                quiet.restart();
            }
        }
        ticker.stop();

        QSet<QString> opened;
        for (int i = 1; i < window->FilePaths.size(); ++i) {
            const QString path = window->FilePaths.at(i);
            QVERIFY2(paths.contains(path), qPrintable("a tab for a path nobody sent: " + path));
            QVERIFY2(!opened.contains(path), qPrintable("opened twice: " + path));
            QCOMPARE(window->Editors.at(i)->text(), "contents of " + QFileInfo(path).fileName());
            opened.insert(path);
        }
        QSet<QString> reported;
        for (const vntest::FakeUiServices::Message &message : std::as_const(ui->messages)) {
            const QString path = message.text.mid(5).chopped(int(sizeof " is already open.") - 1);
            QVERIFY2(message.text == "File " + path + " is already open." && opened.contains(path),
                     qPrintable("unexpected message: " + message.text));
            reported.insert(path);
        }
        QStringList lost;
        for (const QString &path : std::as_const(paths)) {
            if (!opened.contains(path) && !reported.contains(path))
                lost << QFileInfo(path).fileName();
        }
        qInfo("%d copies started within %lld ms and ended within %lld ms; %lld files opened, %lld "
              "reported as open, "
              "%lld neither; the first copy's event loop stood still for at most %lld ms",
              Copies, launchMs, allEndedMs, qlonglong(opened.size()), qlonglong(reported.size()),
              qlonglong(lost.size()), longestGap);
        QVERIFY2(longestGap < 10000, "the first copy stopped answering");
        // Every path the first copy took from the slot became a tab or an "already open"
        // message: anything else (an error report, a garbled path) failed above. The slot holds
        // one path, and every copy empties it when it starts, so copies started together
        // overwrite each other's paths; those files are never read, which the hand-off accepts
        // (the user opens them again).
        QVERIFY2(opened.size() > 0, "no file arrived at all");
        // Still up and answering: one more copy is served as usual.
        const QString last = makeFile("after the storm.txt");
        QProcess copy;
        copy.start(QStringLiteral(VN_PROGRAM_PATH), {last});
        QVERIFY(copy.waitForFinished(20000));
        QCOMPARE(copy.exitCode(), 0);
        QTRY_COMPARE(window->FilePaths.constLast(), last);
        QCOMPARE(Settings().readString("File To Open", "File", "unset"), QString());
    }

    void cleanupTestCase()
    {
        window.reset();
        lock.reset();
        ui.reset();
    }
};

VN_TEST_MAIN(HandOffStormTest)
#include "tst_handoffstorm.moc"
