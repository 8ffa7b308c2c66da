// Files of open documents changed, replaced, moved or deleted by another
// program, as the main window deals with them once the user is there.

#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "recovery/DocumentSafety.h"
#include "recovery/FileChangeWatch.h"
#include "recovery/RecoveryFile.h"
#include "recovery/RecoveryStore.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "tray/TrayCommands.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>

#include <memory>

#include <cstdio>

namespace {

enum Change { Rewrite, ReplaceByRename, Delete, MoveAway, PermissionsOnly };

const QString ChangedCaption = QStringLiteral("File Changed on Disk");
const QString GoneCaption = QStringLiteral("File Deleted or Moved");

// Long enough for the watcher's event and the check after it to have run.
constexpr int QuietMs = 600;

} // namespace

class FileChangesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;
    QString folder;

    void activate()
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    // Opens `bytes` as a document of its own file, the active tab.
    Editor *open(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + '/' + name;
        vntest::writeFile(path, bytes);
        window->documentSet().openDocument(path);
        return window->documentSet().activeEditor();
    }

    static void type(Editor *editor, const QString &text)
    {
        QTest::keyClicks(editor->inputWidget(), text);
    }

    // Changes the file as another program would.
    static void change(const QString &path, Change how, const QByteArray &bytes)
    {
        switch (how) {
        case Rewrite: {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            break;
        }
        case ReplaceByRename: {
            const QString temporary = path + ".new~";
            vntest::writeFile(temporary, bytes);
            QCOMPARE(std::rename(QFile::encodeName(temporary).constData(),
                                 QFile::encodeName(path).constData()),
                     0);
            break;
        }
        case Delete:
            QVERIFY(QFile::remove(path));
            break;
        case MoveAway:
            QVERIFY(QFile::rename(path, path + ".moved"));
            break;
        case PermissionsOnly:
            QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
            break;
        }
    }

private slots:
    void initTestCase()
    {
        vntest::startMainWindow(ui, window);
        activate();
    }

    void init()
    {
        folder =
            QDir::cleanPath(vntest::environment().root() + "/watched/" + QTest::currentDataTag());
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }

    void cleanup()
    {
        QCOMPARE(ui->unexpected, QStringList());
        ui->clear();
        activate();
    }

    void cleanupTestCase() { vntest::finishMainWindow(ui, window); }

    void changeByAnotherProgram_data()
    {
        QTest::addColumn<bool>("ownChanges"); // typed before the file changes
        QTest::addColumn<int>("how");
        QTest::addColumn<int>("answer");      // to the reload question, when asked
        QTest::addColumn<QString>("caption"); // of the one message; empty: none
        QTest::addColumn<QString>("text");    // the document's text afterwards
        QTest::addColumn<bool>("modified");

        const int none = 0;
        QTest::newRow("changed while unmodified: read again") << false << int(Rewrite) << none << ""
                                                              << "outside\r\n"
                                                              << false;
        QTest::newRow("changed while modified, reload")
            << true << int(Rewrite) << int(UiServices::AnswerYes) << ChangedCaption << "outside\r\n"
            << false;
        QTest::newRow("changed while modified, keep")
            << true << int(Rewrite) << int(UiServices::AnswerNo) << ChangedCaption
            << "mine:original\r\n"
            << true;
        QTest::newRow("replaced by a rename while unmodified")
            << false << int(ReplaceByRename) << none << ""
            << "outside\r\n"
            << false;
        QTest::newRow("replaced by a rename while modified, keep")
            << true << int(ReplaceByRename) << int(UiServices::AnswerNo) << ChangedCaption
            << "mine:original\r\n"
            << true;
        QTest::newRow("deleted") << false << int(Delete) << none << GoneCaption << "original\r\n"
                                 << true;
        QTest::newRow("moved away, with changes")
            << true << int(MoveAway) << none << GoneCaption << "mine:original\r\n"
            << true;
        QTest::newRow("permissions only") << false << int(PermissionsOnly) << none << ""
                                          << "original\r\n"
                                          << false;
    }

    void changeByAnotherProgram()
    {
        QFETCH(bool, ownChanges);
        QFETCH(int, how);
        QFETCH(int, answer);
        QFETCH(QString, caption);
        QFETCH(QString, text);
        QFETCH(bool, modified);

        Editor *editor = open("doc.txt", "original\r\n");
        const QString path = folder + "/doc.txt";
        const int tab = window->documentSet().activeIndex();
        if (ownChanges)
            type(editor, "mine:");
        // The question is about another tab's document: that tab is shown.
        window->fileNewClick();
        if (answer)
            ui->answers.enqueue(answer);

        change(path, Change(how), "outside\r\n");
        if (caption.isEmpty()) {
            QTest::qWait(QuietMs);
            QTRY_COMPARE(editor->text(), text);
        } else {
            QTRY_COMPARE(ui->messages.size(), 1);
            QCOMPARE(ui->messages.at(0).caption, caption);
            QVERIFY(ui->messages.at(0).text.startsWith("File " + path + " was "));
            // Reloading throws the changes made here away: never answered
            // by typing, No the default.
            QCOMPARE(ui->messages.at(0).discarding, caption == ChangedCaption);
            if (caption == ChangedCaption)
                QCOMPARE(ui->messages.at(0).safeAnswer, int(UiServices::AnswerNo));
            QCOMPARE(window->documentSet().activeIndex(), tab);
        }
        QCOMPARE(editor->text(), text);
        QCOMPARE(editor->isModified(), modified);
        QCOMPARE(window->FilePaths().at(tab), path);

        // Said once: a further look at the same state asks nothing more.
        window->fileWatch()->checkNow();
        QCOMPARE(ui->messages.size(), caption.isEmpty() ? 0 : 1);

        if (ownChanges && answer == UiServices::AnswerYes) {
            // Read over the changes made here: Undo brings them back.
            window->editUndoClick();
            QCOMPARE(editor->text(), QStringLiteral("mine:original\r\n"));
            QVERIFY(editor->isModified());
        } else if (!modified && how != PermissionsOnly) {
            // Read again: nothing of the old text is left to undo, and the
            // file (a new one after a rename) is still watched.
            window->editUndoClick();
            QCOMPARE(editor->text(), text);
            change(path, Rewrite, "second\n");
            QTRY_COMPARE(editor->text(), QStringLiteral("second\n"));
        }
        window->documentSet().PageControl()->setCurrentIndex(tab);
        editor->setModified(false);
        window->fileCloseClick();
        window->fileCloseClick();
    }

    // A file that is gone for a while and comes back (removed and written
    // again, moved away and back, its folder removed and made again) is
    // still watched: its return is noticed without the user doing anything,
    // and so is every later change.
    void aFileThatComesBackIsStillWatched_data()
    {
        QTest::addColumn<QString>("comesBack");
        QTest::newRow("removed, written again") << "written";
        QTest::newRow("moved away, moved back") << "moved";
        QTest::newRow("folder removed, made again") << "folder";
    }

    void aFileThatComesBackIsStillWatched()
    {
        QFETCH(QString, comesBack);
        const QString path = folder + "/sub/back.txt";
        QDir().mkpath(folder + "/sub");
        Editor *editor = open("sub/back.txt", "original\r\n");
        if (comesBack == "moved")
            change(path, MoveAway, {});
        else if (comesBack == "folder")
            QVERIFY(QDir(folder + "/sub").removeRecursively());
        else
            change(path, Delete, {});
        QTRY_COMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).caption, GoneCaption);
        QVERIFY(editor->isModified());
        // Long enough for every check the message set off to be over.
        QTest::qWait(QuietMs);

        // Back: the document holds changes (the text kept when the file went),
        // so the user is asked; Yes reads the file.
        ui->answers.enqueue(UiServices::AnswerYes);
        if (comesBack == "moved") {
            QVERIFY(QFile::rename(path + ".moved", path));
        } else {
            QDir().mkpath(folder + "/sub");
            vntest::writeFile(path, "back\n");
        }
        QTRY_COMPARE(ui->messages.size(), 2);
        QCOMPARE(ui->messages.at(1).caption, ChangedCaption);
        const QString back = comesBack == "moved" ? "original\r\n" : "back\n";
        QCOMPARE(editor->text(), back);
        QVERIFY(!editor->isModified());

        change(path, Rewrite, "later\n");
        QTRY_COMPARE(editor->text(), QStringLiteral("later\n"));
        QCOMPARE(ui->messages.size(), 2);
        window->fileCloseClick();
    }

    // The changes made here, read over at the user's word, stay in their
    // recovery file until the document is saved or closed, and the file's
    // text read over them is not kept in their place.
    void readOverChangesTheyStayKept()
    {
        QVERIFY(window->recovery()->isAvailable());
        Editor *editor = open("kept.txt", "original\r\n");
        const QString path = folder + "/kept.txt";
        const auto kept = [&path] {
            QList<QByteArray> texts;
            const QString recovery = RecoveryFile::folder();
            const QStringList names = QDir(recovery).entryList({"*.recovery"}, QDir::Files);
            for (const QString &name : names) {
                const std::optional<RecoveryRecord> record =
                    RecoveryFile::read(recovery + '/' + name);
                if (record && record->path == path)
                    texts << record->text;
            }
            return texts;
        };
        type(editor, "mine:");
        ui->answers.enqueue(UiServices::AnswerYes);
        change(path, Rewrite, "outside\r\n");
        QTRY_COMPARE(ui->messages.size(), 1);
        QCOMPARE(editor->text(), QStringLiteral("outside\r\n"));
        QVERIFY(!editor->isModified());
        // Long past the pause after the reload's own change.
        QTest::qWait(DocumentSafety::QuietMs + QuietMs);
        window->recovery()->waitUntilIdle();
        QCOMPARE(kept(), QList<QByteArray>{"mine:original\r\n"});

        // Closed without saving (nothing to ask: it holds its file's text).
        window->fileCloseClick();
        window->recovery()->waitUntilIdle();
        QCOMPARE(kept(), QList<QByteArray>());
        QCOMPARE(ui->messages.size(), 1);
    }

    // Reading again keeps the caret where it was, as far as the new text goes.
    void reloadKeepsTheCaret()
    {
        QByteArray lines;
        for (int i = 0; i < 200; ++i)
            lines += "line " + QByteArray::number(i) + "\n";
        Editor *editor = open("long.txt", lines);
        editor->setSelection(lines.indexOf("line 150"), 0);
        change(folder + "/long.txt", Rewrite, "added\n" + lines);
        QTRY_VERIFY(editor->text().startsWith("added\n"));
        QCOMPARE(editor->selectionStart(), lines.indexOf("line 150"));
        change(folder + "/long.txt", Rewrite, "short\n");
        QTRY_COMPARE(editor->text(), QStringLiteral("short\n"));
        QCOMPARE(editor->selectionStart(), 6);
        window->fileCloseClick();
    }

    // Nothing is said while the user is not there: a modal dialog is open,
    // the program is hidden in the notification area, or locked. It is said
    // once the user is back.
    void waitsUntilTheUserIsBack_data()
    {
        QTest::addColumn<QString>("away");
        QTest::newRow("modal dialog") << "modal";
        QTest::newRow("hidden") << "hidden";
        QTest::newRow("MinLocked") << "locked";
    }

    void waitsUntilTheUserIsBack()
    {
        QFETCH(QString, away);
        Editor *editor = open("away.txt", "original\r\n");
        const QString path = folder + "/away.txt";
        QDialog dialog(window.get());
        if (away == "modal") {
            dialog.setModal(true);
            dialog.show();
            QTRY_VERIFY(QApplication::activeModalWidget() == &dialog);
        } else {
            window->trayCommands().setMinLocked(away == "locked");
            window->hide();
        }
        QFile::remove(path);
        QTest::qWait(QuietMs);
        QCOMPARE(ui->messages.size(), 0);

        dialog.close();
        window->trayCommands().setMinLocked(false);
        activate();
        QTRY_COMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).caption, GoneCaption);
        QVERIFY(editor->isModified());
        editor->setModified(false);
        window->fileCloseClick();
    }

    // The program's own saves are never taken for another program's change;
    // Save asks before it overwrites one, and writes a deleted file again.
    void saveChecksTheFileFirst()
    {
        Editor *editor = open("saved.txt", "original\r\n");
        const QString path = folder + "/saved.txt";
        for (int i = 0; i < 3; ++i) {
            type(editor, "x");
            window->fileSaveClick();
        }
        QTest::qWait(QuietMs);
        QCOMPARE(ui->messages.size(), 0);
        QCOMPARE(vntest::readFile(path), QByteArray("xxxoriginal\r\n"));

        // Changed outside while the user was away; kept on coming back.
        window->hide();
        change(path, ReplaceByRename, "outside\r\n");
        type(editor, "y");
        ui->answers.enqueue(UiServices::AnswerNo);
        activate();
        QTRY_COMPARE(ui->messages.size(), 1);

        // Save asks; No writes nothing and keeps the changes.
        ui->answers.enqueue(UiServices::AnswerNo);
        window->fileSaveClick();
        QCOMPARE(ui->messages.size(), 2);
        QCOMPARE(ui->messages.at(1).text,
                 "File " + path +
                     " was changed by another program after it was opened or last saved.  "
                     "Overwrite that change?");
        QCOMPARE(ui->messages.at(1).caption, ChangedCaption);
        QCOMPARE(ui->messages.at(1).buttons, UiServices::YesNo);
        QCOMPARE(vntest::readFile(path), QByteArray("outside\r\n"));
        QVERIFY(editor->isModified());

        // Close asks to save, the save asks again; No keeps the tab open.
        const qsizetype tabs = window->Editors().size();
        ui->answers << UiServices::AnswerYes << UiServices::AnswerNo;
        window->fileCloseClick();
        QCOMPARE(window->Editors().size(), tabs);

        ui->answers.enqueue(UiServices::AnswerYes);
        window->fileSaveClick();
        QCOMPARE(vntest::readFile(path), QByteArray("xxxyoriginal\r\n"));
        QVERIFY(!editor->isModified());

        // Deleted: written again without a question.
        ui->clear();
        QFile::remove(path);
        QTRY_COMPARE(ui->messages.size(), 1);
        window->fileSaveClick();
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(vntest::readFile(path), QByteArray("xxxyoriginal\r\n"));
        QTest::qWait(QuietMs);
        QCOMPARE(ui->messages.size(), 1);
        window->fileCloseClick();
    }
};

VN_TEST_MAIN(FileChangesTest)
#include "tst_filechanges.moc"
