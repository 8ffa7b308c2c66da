/*
 * Runs the main window and the instance lock against a recovery or runtime folder that must be
 * refused, and checks the message, the substitute folder and that work goes on there. init() gives
 * each data row its own folder tree and points TMPDIR into it; the test then points one XDG
 * variable at a folder spoilt by makeUnsafe(), before any window is made. Messages are collected
 * in the fake UI services and compared by checkNote(). cleanup() puts the environment variables
 * back, since they belong to the process and would carry over into the next row.
 */
#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "platform/InstanceLock.h"
#include "recovery/DocumentSafety.h"
#include "recovery/RecoveryStore.h"
#include "support/FakeUiServices.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTabWidget>

#include <memory>

#include <sys/stat.h>
#include <unistd.h>

// The recovery folder or the runtime folder is there already and not
// private: the user is told once, at start, and the program keeps the
// unsaved text and finds its running copy through a folder of its own under
// the temporary folder.
class PrivateFoldersTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    // This case's folders: each case starts from nothing.
    QString root;
    QString temp;

    // The user id is part of the path, so for user 1000 the recovery folder is expected at
    // <temp>/vellumnote-1000/recovery.
    QString fallback(const QString &name) const
    {
        return temp + "/vellumnote-" + QString::number(::getuid()) + '/' + name;
    }

    // Puts at `path` a folder (or something else) the program must refuse.
    static void makeUnsafe(const QString &path, const QString &how)
    {
        const QByteArray name = QFile::encodeName(path);
        // The folder above is a good one of ours.
        QDir().mkpath(QFileInfo(path).path());
        // mkpath() leaves the mode to the umask, so it is set outright; otherwise the parent could
        // be the reason for a refusal.
        QCOMPARE(::chmod(QFile::encodeName(QFileInfo(path).path()).constData(), 0700), 0);
        if (how == QLatin1String("plain file")) {
            vntest::writeFile(path, "not a folder");
        } else if (how == QLatin1String("symbolic link")) {
            // The link leads to a private folder, so the link itself is the only thing wrong in
            // this row.
            QVERIFY(
                QFile::link(vntest::privateFolder(QFileInfo(path).fileName() + " target"), path));
        } else {
            QVERIFY(QDir().mkpath(path));
            // Each row has one fault only: the folder given to another user still gets 0700, so
            // that its owner, not its mode, is what gets reported.
            QCOMPARE(
                ::chmod(name.constData(), how == QLatin1String("open to others") ? 0755 : 0700), 0);
            if (how == QLatin1String("another user's"))
                QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
        }
    }

    // Both tests run these rows. `how` selects the branch in makeUnsafe() and `reason` is the
    // exact piece of text expected inside the message, so the 0755 there has to match the mode set
    // by makeUnsafe().
    static void addCases()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("reason");
        QTest::newRow("another user's") << "another user's"
                                        << "it belongs to another user";
        QTest::newRow("symbolic link") << "symbolic link"
                                       << "it is a symbolic link";
        QTest::newRow("plain file") << "plain file"
                                    << "it is not a folder";
        QTest::newRow("open to others") << "open to others"
                                        << "other users may open it (mode 0755)";
    }

    // A failed check returns from this helper only; the calling test goes on, though it is marked
    // as failed.
    void checkNote(int index, const QString &text)
    {
        QVERIFY(index < ui->messages.size());
        QCOMPARE(ui->messages.at(index).text, text);
        QCOMPARE(ui->messages.at(index).caption, QStringLiteral("Folder Not Safe"));
        QCOMPARE(ui->messages.at(index).buttons, UiServices::Ok);
        QCOMPARE(ui->messages.at(index).icon, UiServices::NoIcon);
    }

private slots:
    void init()
    {
        QFETCH(QString, how);
        if (how == QLatin1String("another user's") && ::getuid() != 0)
            QSKIP("only root can make a folder that belongs to another user");
        root = vntest::environment().root() + '/' + QTest::currentTestFunction() + '/' +
               QTest::currentDataTag();
        // privateFolder() gets a name below the environment's root, so that prefix and its slash
        // are cut off: what is left is, for example, "recoveryFolder/plain file/tmp".
        temp = vntest::privateFolder(
            QString(root).remove(0, vntest::environment().root().size() + 1) + "/tmp");
        qputenv("TMPDIR", QFile::encodeName(temp));
        QFile::remove(AppInfo::settingsFilePath());
        ui = std::make_unique<vntest::FakeUiServices>();
    }

    void cleanup()
    {
        qunsetenv("TMPDIR");
        qputenv("XDG_STATE_HOME", QFile::encodeName(vntest::environment().stateHome()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(vntest::environment().runtimeDir()));
        // init() can skip the row before it creates `ui`, so the pointer may be null here.
        if (ui)
            QCOMPARE(ui->unexpected, QStringList());
        ui.reset();
    }

    void recoveryFolder_data() { addCases(); }

    void recoveryFolder()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        const QString state = root + "/state";
        qputenv("XDG_STATE_HOME", QFile::encodeName(state));
        const QString refused = state + "/vellumnote/recovery";
        makeUnsafe(refused, how);
        const QString note = "Folder " + refused + " cannot be used for unsaved text: " + reason +
                             ".  Unsaved text is kept in " + fallback("recovery") + " instead.";
        {
            auto window = std::make_unique<TfrmMain>(QString());
            window->Show();
            // Waits with the event loop running, as the message need not be there yet when Show()
            // returns.
            QTRY_COMPARE(ui->messages.size(), 1);
            checkNote(0, note);
            QCOMPARE(window->recovery()->folder(), fallback("recovery"));
            QVERIFY(window->recovery()->isAvailable());
            Editor *editor = window->documentSet().activeEditor();
            QTest::keyClicks(editor->inputWidget(), "kept text");
            // Writes now rather than at some later moment, and then waits for the store, so the
            // text is on disk before the window is destroyed.
            DocumentSafety::of(window->documentSet().activeDocument())->writeNow();
            window->recovery()->waitUntilIdle();
            // Leaves time for a second message to turn up; the count must still be one after the
            // write.
            QTest::qWait(100);
            QCOMPARE(ui->messages.size(), 1);
            // Ends without Exit, as a crash ends it: the text stays behind.
        }
        // Nothing was put into the folder that was refused.
        const QString target = vntest::environment().root() + "/recovery target";
        // In the link row `refused` is passed over and the folder behind the link is looked at
        // instead. In the plain file row `refused` is no folder and has nothing to list.
        for (const QString &folder : {refused, target}) {
            if (QFileInfo(folder).isDir() && !QFileInfo(folder).isSymLink())
                QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                         QStringList());
        }

        // The next start says it again and offers the text back.
        ui->clear();
        ui->answers << UiServices::AnswerYes;
        auto window = std::make_unique<TfrmMain>(QString());
        window->Show();
        QTRY_COMPARE(ui->messages.size(), 1);
        checkNote(0, note);
        window->offerRecovery();
        QCOMPARE(ui->messages.size(), 2);
        QVERIFY(ui->messages.at(1).text.contains("Untitled1 (never saved)"));
        // The recovered text gets a tab of its own beside the empty document the window starts
        // with, and becomes the active one.
        QCOMPARE(window->documentSet().PageControl()->count(), 2);
        QCOMPARE(window->documentSet().activeEditor()->text(), QStringLiteral("kept text"));
        window->recovery()->removeAll();
    }

    void runtimeFolder_data() { addCases(); }

    void runtimeFolder()
    {
        QFETCH(QString, how);
        QFETCH(QString, reason);
        const QString runtime = vntest::privateFolder(
            QString(root).remove(0, vntest::environment().root().size() + 1) + "/runtime");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        const QString refused = runtime + "/vellumnote";
        makeUnsafe(refused, how);

        // The folder is chosen before any window exists, yet the message about it is expected from
        // the window shown further down.
        const QString folder = instanceRuntimeFolder();
        QCOMPARE(folder, fallback("vellumnote"));
        InstanceLock lock(folder);
        // This process takes the lock and listens, which makes it the running copy that the
        // program started below has to find.
        QVERIFY(lock.tryAcquire());
        auto window = std::make_unique<TfrmMain>(QString());
        QVERIFY(window->listenForOpenRequests(folder));
        window->Show();
        QTRY_COMPARE(ui->messages.size(), 1);
        checkNote(0, "Folder " + refused +
                         " cannot be used to find the running copy of Vellumnote: " + reason +
                         ".  Folder " + fallback("vellumnote") + " is used instead.");

        // A second copy finds the running one there and hands its file over.
        const QString path = root + "/handed over.txt";
        vntest::writeFile(path, "handed over");
        QProcess copy;
        copy.setProcessChannelMode(QProcess::ForwardedChannels);
        // The child inherits this process's environment, so it meets the same refused folder and
        // must arrive at the same substitute by itself.
        copy.start(QStringLiteral(VN_PROGRAM_PATH), {path});
        // This wait runs no event loop, so the copy has to finish before the window can act on the
        // request; the window gets its turn in the QTRY_COMPARE below.
        QVERIFY(copy.waitForFinished(20000));
        QCOMPARE(copy.exitCode(), 0);
        QTRY_COMPARE(window->FilePaths().constLast(), path);
        QCOMPARE(window->documentSet().activeEditor()->text(), QStringLiteral("handed over"));
        QCOMPARE(ui->messages.size(), 1);
        window.reset();
    }
};

VN_TEST_MAIN(PrivateFoldersTest)
#include "tst_privatefolders.moc"
