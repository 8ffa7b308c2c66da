/*
 * Drives the main window through opening, reopening, closing and exiting, and checks the Reopen
 * menu, the messages and the folders the file dialogs start in. Dialog answers are queued in the
 * fake UI services before the command that uses them. init() deletes the settings file, so a test
 * sees only the history it stored itself. A restart is played by exiting one window and
 * constructing another on the same settings.
 */
#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "shared/AppInfo.h"
#include "shared/Settings.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QMenu>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using vntest::FakeUiServices;

// The Reopen menu and the start-up folders as the main window uses them; the
// list rules themselves are tested in tst_reopenlist.
class ReopenMenuTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeUiServices> ui;
    // Shared by all tests of the class, so files made by one are still there for the next.
    QTemporaryDir folder;

    // The content is derived from the name, "text of a.txt" for a.txt, so a test can tell which
    // file was loaded. An existing file is overwritten.
    QString makeFile(const QString &name)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write("text of " + name.toUtf8());
        return path;
    }

    // Gives the menu as text from top to bottom, with "-" for a separator. Captions are taken raw,
    // so they equal the paths only while those contain no "&".
    static QStringList reopenEntries(const TfrmMain &window)
    {
        QStringList entries;
        for (const QAction *action : vntest::menuNamed(window, "fileReopen")->actions())
            entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
        return entries;
    }

private slots:
    void init()
    {
        QFile::remove(AppInfo::settingsFilePath());
        ui = std::make_unique<FakeUiServices>();
    }

    void cleanup()
    {
        QCOMPARE(ui->unexpected, QStringList());
        ui.reset();
    }

    void openedFilesAreListedAndSurviveARestart()
    {
        const QString a = makeFile("a.txt");
        const QString b = makeFile("b=c.txt");
        {
            // The braces matter: with round brackets this line would declare a function instead of
            // a window.
            TfrmMain window{QString()};
            window.Show();
            QCOMPARE(reopenEntries(window), QStringList({"-", "Remove Obsolete", "Remove All"}));
            ui->openAnswers << a << b;
            // Each call uses one queued answer: first a, then b, which leaves b on top.
            window.fileOpenClick();
            window.fileOpenClick();
            QCOMPARE(reopenEntries(window),
                     QStringList({b, a, "-", "Remove Obsolete", "Remove All"}));
            window.fileExitClick();
        }
        // Started again with a file that is already in the stored history:
        // it moves to the top and is not listed twice, "=" and all.
        TfrmMain window{b};
        window.Show();
        QCOMPARE(reopenEntries(window), QStringList({b, a, "-", "Remove Obsolete", "Remove All"}));

        // Reopening an open file, and a file that has gone.
        ui->answers << UiServices::AnswerOk << UiServices::AnswerOk;
        // Entry 0 is b, the file this window was started with; entry 1 is a, deleted just before
        // it is chosen.
        vntest::menuNamed(window, "fileReopen")->actions().at(0)->trigger();
        QCOMPARE(ui->lastMessage(), "File " + b + " is already open.");
        QFile::remove(a);
        vntest::menuNamed(window, "fileReopen")->actions().at(1)->trigger();
        QCOMPARE(ui->lastMessage(),
                 "File " + a +
                     " no longer exists.  Use 'Remove Obsolete' to get rid of old files.");
        QCOMPARE(ui->messages.at(1).caption, QString("Open Error"));
        // Neither attempt opened another editor.
        QCOMPARE(window.Editors().size(), 1);

        window.findChild<QAction *>("RemoveObsolete")->trigger();
        QCOMPARE(reopenEntries(window), QStringList({b, "-", "Remove Obsolete", "Remove All"}));
        window.findChild<QAction *>("RemoveAll")->trigger();
        QCOMPARE(reopenEntries(window), QStringList({"-", "Remove Obsolete", "Remove All"}));
        window.fileExitClick();
        // An empty result instead of "none" shows that Exit stored the key without a value.
        QCOMPARE(Settings().readString("FileHistory", "File1", "none"), QString());
    }

    void reopeningAClosedFileOpensIt()
    {
        const QString a = makeFile("a.txt");
        TfrmMain window{a};
        window.Show();
        window.fileCloseClick();
        // Closing the only file leaves one document without a path.
        QCOMPARE(window.FilePaths(), QStringList({QString()}));
        vntest::menuNamed(window, "fileReopen")->actions().at(0)->trigger();
        QCOMPARE(window.FilePaths().last(), a);
        QCOMPARE(window.documentSet().activeEditor()->text(), QString("text of a.txt"));
        window.fileExitClick();
    }

    void defaultFoldersStartTheFileDialogs()
    {
        QDir(folder.path()).mkpath("open");
        QDir(folder.path()).mkpath("save");
        {
            // The folders are stored before the window is constructed, and "UseDefault" is set
            // along with them.
            Settings settings;
            settings.writeInteger("Directories", "UseDefault", 1);
            settings.writeString("Directories", "OpenDefault", folder.filePath("open"));
            settings.writeString("Directories", "SaveDefault", folder.filePath("save"));
        }
        TfrmMain window{QString()};
        window.Show();
        // The empty answer names no file; the test looks only at the folder requested for the
        // dialog.
        ui->openAnswers << QString();
        window.fileOpenClick();
        QCOMPARE(ui->openRequests.last().initialFolder, folder.filePath("open"));
        ui->saveAnswers << QString();
        window.fileSaveAsClick();
        QCOMPARE(ui->saveRequests.last().initialFolder, folder.filePath("save"));
        window.fileExitClick();
    }
};

VN_TEST_MAIN(ReopenMenuTest)
#include "tst_reopenmenu.moc"
