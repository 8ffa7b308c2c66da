#include "app/AppInfo.h"
#include "app/Mainform2.h"
#include "app/Settings.h"
#include "platform/Editor.h"
#include "platform/InstanceLock.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QProcess>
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

    int runSecondCopy(const QStringList &arguments)
    {
        QProcess copy;
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        copy.start(QStringLiteral(VN_PROGRAM_PATH), arguments);
        if (!copy.waitForFinished(20000)) {
            copy.kill();
            copy.waitForFinished();
            return -1;
        }
        return copy.exitStatus() == QProcess::NormalExit ? copy.exitCode() : -2;
    }

private slots:
    void initTestCase()
    {
        folder = vntest::environment().root() + "/hand off";
        QDir().mkpath(folder);
        vntest::startFirstCopy(ui, lock, window);
    }

    void cleanup()
    {
        QCOMPARE(ui->unexpected, QStringList());
        ui->clear();
    }

    void secondCopyHandsItsFileToTheRunningCopy()
    {
        const QString path = folder + "/second copy.txt";
        vntest::writeFile(path, "from the second copy");
        window->hide();
        QCOMPARE(runSecondCopy({path}), 0);
        QTRY_COMPARE(window->Editors.size(), 2);
        QCOMPARE(window->PageControl->tabText(1), QStringLiteral("second copy.txt"));
        QCOMPARE(window->ActiveIndex(), 1);
        QCOMPARE(window->ActiveEditor()->text(), QStringLiteral("from the second copy"));
        QCOMPARE(window->FilePaths.at(1), path);
        QVERIFY(window->isVisible());
        QCOMPARE(Settings().readString("File To Open", "File", "unset"), QString());
    }

    void secondCopyWithAnOpenFileIsTold()
    {
        const QString path = window->FilePaths.at(1).toUpper();
        QCOMPARE(runSecondCopy({path}), 0);
        QTRY_COMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->lastMessage(), "File " + path + " is already open.");
        QCOMPARE(ui->messages.constFirst().caption, QStringLiteral("Open Error"));
        QCOMPARE(window->Editors.size(), 2);
    }

    void secondCopyWithAMissingFileGetsTheErrorReport()
    {
        const QString path = folder + "/not there.txt";
        QCOMPARE(runSecondCopy({path}), 0);
        QTRY_COMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->lastMessage(), "Cannot open file " + path + ".");
        QCOMPARE(ui->messages.constFirst().icon, UiServices::Stop);
        QCOMPARE(window->Editors.size(), 2);
    }

    void pathsWithLineBreaksAndQuotesArriveWhole()
    {
        const QString path = folder + "/two\nlines \"quoted\" =.txt";
        vntest::writeFile(path, "odd name");
        QCOMPARE(runSecondCopy({path, "ignored second argument"}), 0);
        QTRY_COMPARE(window->Editors.size(), 3);
        QCOMPARE(window->FilePaths.at(2), path);
        QCOMPARE(window->ActiveEditor()->text(), QStringLiteral("odd name"));
    }

    void cleanupTestCase()
    {
        window.reset();
        lock.reset();
    }
};

VN_TEST_MAIN(HandOffTest)
#include "tst_handoff.moc"
