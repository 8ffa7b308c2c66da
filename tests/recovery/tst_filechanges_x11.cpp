// A file changed by another program while the user works in that other
// program: nothing is said until the user is back. This needs a real X server
// (xvfb-run, see tests/CMakeLists.txt) and a second X client to hold the
// keyboard focus; the built program, started on its own, is that client.

#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "support/XdoTool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>

#include <memory>

namespace {

// Long enough for the watcher's event and the check after it to have run.
constexpr int QuietMs = 600;

} // namespace

class FileChangesX11Test : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;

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
        vntest::startMainWindow(ui, window);
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    void cleanupTestCase()
    {
        if (window)
            vntest::finishMainWindow(ui, window);
    }

    void saysNothingWhileTheUserIsInAnotherProgram()
    {
        const QString path = vntest::environment().root() + "/elsewhere/doc.txt";
        vntest::writeFile(path, "original\n");
        window->documentSet().openDocument(path);
        Editor *editor = window->documentSet().activeEditor();

        // Another program takes the keyboard.
        QProcess other;
        const auto noneLeft = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished();
        });
        other.setProcessChannelMode(QProcess::ForwardedChannels);
        other.start(VN_PROGRAM_PATH, {});
        QVERIFY(other.waitForStarted());
        const QString otherWindow =
            xdotool({"search", "--all", "--sync", "--onlyvisible", "--pid",
                     QString::number(other.processId()), "--name", "^Vellumnote"})
                .section('\n', 0, 0);
        QVERIFY2(!otherWindow.isEmpty(), "the other program's window never came");
        xdotool({"windowfocus", "--sync", otherWindow});
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationInactive);

        QVERIFY(QFile::remove(path));
        QTest::qWait(QuietMs);
        QCOMPARE(ui->messages.size(), 0);
        QVERIFY(!editor->isModified());

        // Back in this program: said once.
        xdotool({"windowfocus", "--sync", QString::number(window->winId())});
        QTRY_COMPARE(QGuiApplication::applicationState(), Qt::ApplicationActive);
        QTRY_COMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).caption, QStringLiteral("File Deleted or Moved"));
        QVERIFY(editor->isModified());
        editor->setModified(false);
    }
};

VN_TEST_MAIN(FileChangesX11Test)
#include "tst_filechanges_x11.moc"
