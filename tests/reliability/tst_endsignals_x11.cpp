// The program ended by SIGTERM or SIGHUP (how systemd ends a session, how
// `kill` and desktops end programs), with the built program itself: text
// typed a moment before the signal (xdotool, under a private X server) is
// kept in a recovery file, the program ends with status 0, the user's file
// and the settings file stay as they were, and the next start, in this
// process as main() starts it, offers the text back.

#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "platform/InstanceLock.h"
#include "recovery/RecoveryFile.h"
#include "shared/AppInfo.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "support/XdoTool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>

#include <csignal>
#include <memory>

class EndSignalsTest : public QObject
{
    Q_OBJECT

    QString xdotool(const QStringList &arguments)
    {
        QString output;
        vntest::runXdotool(arguments, vntest::XdotoolWait::Blocked, &output);
        return output;
    }

private slots:
    void initTestCase()
    {
        if (const QString why = vntest::keyboardUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }

    void typedTextOutlivesTheSignal_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }

    void typedTextOutlivesTheSignal()
    {
        QFETCH(int, signalNumber);
        const QString folder = vntest::environment().root() + "/signal " + QTest::currentDataTag();
        const QString path = folder + "/notes.txt";
        const QByteArray original = "first line\r\nsecond line\r\n";
        vntest::writeFile(path, original);

        QProcess program;
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(VN_PROGRAM_PATH, {path});
        QVERIFY(program.waitForStarted());
        const QString found =
            xdotool({"search", "--all", "--sync", "--onlyvisible", "--pid",
                     QString::number(program.processId()), "--name", "^Vellumnote"})
                .section('\n', 0, 0);
        QVERIFY2(!found.isEmpty(), "no window came up");
        xdotool({"windowfocus", "--sync", found});
        const QByteArray settings = vntest::readFile(AppInfo::settingsFilePath());

        xdotool({"key", "ctrl+End"});
        xdotool({"type", "--delay", "20", "typed just now"});
        // Well before the program would keep the text of its own accord.
        QTest::qWait(300);
        QElapsedTimer ending;
        ending.start();
        ::kill(pid_t(program.processId()), signalNumber);
        QVERIFY(program.waitForFinished(10000));
        qInfo("ended %lld ms after the signal", qint64(ending.elapsed()));
        QVERIFY2(ending.elapsed() < 5000, qPrintable(QString::number(ending.elapsed())));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(vntest::readFile(path), original);
        QCOMPARE(vntest::readFile(AppInfo::settingsFilePath()), settings);

        // Started again: the text is offered, and comes back as typed.
        std::unique_ptr<vntest::FakeUiServices> ui;
        std::unique_ptr<InstanceLock> lock;
        std::unique_ptr<TfrmMain> window;
        vntest::startFirstCopy(ui, lock, window);
        QVERIFY(window);
        ui->answers.enqueue(UiServices::AnswerYes);
        window->offerRecovery();
        QCOMPARE(ui->messages.size(), 1);
        QVERIFY(ui->messages.at(0).text.contains(path));
        QCOMPARE(window->Editors().size(), 2);
        QCOMPARE(window->FilePaths().at(1), path);
        QCOMPARE(window->Editors().at(1)->text(), QString::fromUtf8(original + "typed just now"));
        QVERIFY(window->Editors().at(1)->isModified());
        // Given up, so the next row starts with nothing to offer.
        window->Editors().at(1)->setModified(false);
        window->fileExitClick();
        vntest::finishMainWindow(ui, window);
    }
};

VN_TEST_MAIN(EndSignalsTest)
#include "tst_endsignals_x11.moc"
