/*
 * Runs a document through loading, typing, saving and the question before closing, using real
 * files but scripted dialogs. file() puts the starting bytes on disk, type() edits through the
 * keyboard path, and dialog() supplies what a save needs in case it has to ask for a name. Results
 * are read from four places: the document's state, signal spies, the fake's record of questions,
 * and the bytes on disk. Failures arrive as AppError exceptions, and those tests then check what
 * state the document was left in.
 */
#include "document/Document.h"
#include "platform/Editor.h"
#include "platform/ErrorReport.h"
#include "support/FakeUiServices.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using vntest::FakeUiServices;

// A document on its own, without a main window: what it reads and writes, the
// questions it asks, and the signals that tell others (the tab bar, the
// history, whatever watches its file) what happened.
class DocumentTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeUiServices> ui;
    QString folder;
    // A save through the dialog leaves the chosen path here, as the save as test shows. It is a
    // member so that the tests can read it after the call.
    QString proposed;

    // The name may contain a subfolder, as "lost/kept.txt" does. The returned path is the same
    // string that documents and messages are compared with.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + '/' + name;
        vntest::writeFile(path, bytes);
        return path;
    }

    SaveAsDialog dialog() { return SaveAsDialog{UiServices::FileDialogRequest(), proposed}; }

    // Sends real key events to the editor's input widget, so the modified flag is set the way it
    // is for a user. QVERIFY returns only from this helper: after a failure here the calling test
    // still runs on.
    static void type(Document &document, const QString &text)
    {
        QTest::keyClicks(document.editor()->inputWidget(), text);
        QVERIFY(document.isModified());
    }

private slots:
    void init()
    {
        ui = std::make_unique<FakeUiServices>();
        folder = vntest::environment().root() + "/documents";
        // Tests rely on files being absent, such as missing.txt and chosen.txt, so nothing may
        // remain from an earlier test.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        proposed.clear();
    }

    void cleanup()
    {
        QCOMPARE(ui->unexpected, QStringList());
        ui.reset();
    }

    void loadTypeAndSaveAreSignalled()
    {
        const QString path = file("notes.txt", "one\ntwo\n");
        Document document(QStringLiteral("Untitled1"));
        // The spies are attached before the load, since they record only what is emitted after
        // they are created.
        QSignalSpy synced(&document, &Document::fileSynced);
        QSignalSpy caption(&document, &Document::captionChanged);
        QSignalSpy text(&document, &Document::textChanged);
        QSignalSpy modified(&document, &Document::modificationChanged);

        document.load(path);
        QCOMPARE(document.path(), path);
        QCOMPARE(document.caption(), QStringLiteral("notes.txt"));
        // The file uses bare "\n" breaks, and the save below must write them back unchanged.
        QCOMPARE(document.lineBreakStyle(), LineBreakStyle::Lf);
        QCOMPARE(document.encoding(), TextEncoding::Utf8);
        QCOMPARE(synced.size(), 1);
        QCOMPARE(synced.at(0).at(0).toString(), path);
        QCOMPARE(caption.size(), 1);

        document.show();
        // Forgets what loading and showing emitted, so the counts below belong to the typing
        // alone.
        text.clear();
        modified.clear();
        type(document, "x");
        // Text changes may be signalled more than once for a key, but the modified state flips
        // only once, so that count is exact.
        QVERIFY(text.size() >= 1);
        QCOMPARE(modified.size(), 1);
        QCOMPARE(modified.at(0).at(0).toBool(), true);

        auto saveAs = dialog();
        QVERIFY(document.save(saveAs));
        QVERIFY(!document.isModified());
        QCOMPARE(modified.constLast().at(0).toBool(), false);
        QCOMPARE(synced.size(), 2);
        // The caret is at the start after loading, so the typed "x" comes before "one".
        QCOMPARE(vntest::readFile(path), QByteArray("xone\ntwo\n"));
        QCOMPARE(ui->saveRequests.size(), 0); // a document with a path asks nothing
    }

    void failedLoadLeavesAnEmptyDocumentWithoutPath()
    {
        Document document(QStringLiteral("Untitled3"));
        QSignalSpy synced(&document, &Document::fileSynced);
        const QString missing = folder + "/missing.txt";
        try {
            // QFAIL returns from the test, so the checks after the catch block run only if load()
            // threw.
            document.load(missing);
            QFAIL("a missing file loaded");
        } catch (const AppError &error) {
            QCOMPARE(error.message(), "Cannot open file " + missing);
        }
        QCOMPARE(document.path(), QString());
        // The caption falls back to the name given at construction and must not keep that of the
        // file that failed to load.
        QCOMPARE(document.caption(), QStringLiteral("Untitled3"));
        QCOMPARE(synced.size(), 0);
    }

    void failedWriteKeepsTheDocumentAsItWas()
    {
        const QString path = file("lost/kept.txt", "kept");
        Document document(QStringLiteral("Untitled4"));
        document.load(path);
        document.show();
        type(document, "y");
        // Done after the load, so the document has a valid path whose folder is gone, and the
        // write fails without any change to file permissions.
        QDir(folder + "/lost").removeRecursively();
        // Created after the load, whose own signal would otherwise be counted; the zero below is
        // about the failed save alone.
        QSignalSpy synced(&document, &Document::fileSynced);
        auto saveAs = dialog();
        try {
            document.save(saveAs);
            QFAIL("a save into a missing folder succeeded");
        } catch (const AppError &error) {
            QCOMPARE(error.message(), "Cannot create file " + path);
        }
        // A document wrongly marked as unmodified here would later close without a question, and
        // the typed text would be lost.
        QVERIFY(document.isModified());
        QCOMPARE(document.path(), path);
        QCOMPARE(document.caption(), QStringLiteral("kept.txt"));
        QCOMPARE(synced.size(), 0);
    }

    void saveAsTakesTheNameAfterAskingAboutAnExistingFile()
    {
        // Only taken.txt exists. The first dialog answer leads to the overwrite question and,
        // after No, to a second dialog; chosen.txt is new and is written without a question, so
        // one message answer is enough.
        const QString taken = file("taken.txt", "old");
        const QString chosen = folder + "/chosen.txt";
        Document document(QStringLiteral("Untitled2"));
        document.show();
        type(document, "new");
        QSignalSpy savedAs(&document, &Document::savedAs);
        QSignalSpy caption(&document, &Document::captionChanged);

        // No to the overwrite question shows the dialog again, proposing the
        // name just refused.
        ui->saveAnswers << taken << chosen;
        ui->answers << UiServices::AnswerNo;
        auto saveAs = dialog();
        QVERIFY(document.saveAs(saveAs));
        QCOMPARE(ui->saveRequests.size(), 2);
        QCOMPARE(ui->saveRequests.at(1).fileName, taken);
        QCOMPARE(ui->lastMessage(),
                 "File " + taken + " already exists.  Would you like to overwrite this file?");
        // Refusing must leave the existing file untouched, not merely keep the document from
        // taking its name.
        QCOMPARE(vntest::readFile(taken), QByteArray("old"));
        QCOMPARE(vntest::readFile(chosen), QByteArray("new"));
        QCOMPARE(document.path(), chosen);
        QCOMPARE(document.caption(), QStringLiteral("chosen.txt"));
        QCOMPARE(proposed, chosen);
        // One signal for two dialogs: the refused name is never announced.
        QCOMPARE(savedAs.size(), 1);
        QCOMPARE(savedAs.at(0).at(0).toString(), chosen);
        QCOMPARE(caption.size(), 1);
    }

    // The answer 0 marks a row where no question is expected. expectedResult is what maybeSave()
    // returns, true meaning that closing may go on, and expectedWritten says whether the text
    // reached the disk.
    void maybeSave_data()
    {
        QTest::addColumn<bool>("saved");    // the document has a path
        QTest::addColumn<bool>("modified"); // typed into before the question
        QTest::addColumn<bool>("closingTab");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("expectedResult");
        QTest::addColumn<bool>("expectedWritten");

        QTest::newRow("unmodified asks nothing") << true << false << true << 0 << true << false;
        QTest::newRow("tab, yes") << true << true << true << int(UiServices::AnswerYes) << true
                                  << true;
        // No lets the closing go on just as Yes does, but without a write; only Cancel returns
        // false.
        QTest::newRow("tab, no") << true << true << true << int(UiServices::AnswerNo) << true
                                 << false;
        QTest::newRow("tab, cancel")
            << true << true << true << int(UiServices::AnswerCancel) << false << false;
        QTest::newRow("program, yes")
            << true << true << false << int(UiServices::AnswerYes) << true << true;
        QTest::newRow("program, cancel")
            << true << true << false << int(UiServices::AnswerCancel) << false << false;
        // Save As cancelled after Yes: the changes are let go.
        QTest::newRow("untitled, yes, save dialog cancelled")
            << false << true << false << int(UiServices::AnswerYes) << true << false;
    }

    void maybeSave()
    {
        QFETCH(bool, saved);
        QFETCH(bool, modified);
        QFETCH(bool, closingTab);
        QFETCH(int, answer);
        QFETCH(bool, expectedResult);
        QFETCH(bool, expectedWritten);

        const QString path = saved ? file("asked.txt", "before") : QString();
        Document document(QStringLiteral("Untitled5"));
        if (saved)
            document.load(path);
        document.show();
        if (modified)
            type(document, "z");
        // Queued only when a question is expected, so a question in the unmodified row would find
        // no answer waiting.
        if (answer != 0)
            ui->answers << answer;
        // The empty name cancels the save dialog that Yes opens for a document without a path.
        if (!saved)
            ui->saveAnswers << QString();

        auto saveAs = dialog();
        QCOMPARE(document.maybeSave(
                     closingTab ? Document::Closing::Tab : Document::Closing::Program, saveAs),
                 expectedResult);
        // The checks below read the first message, which this row must not have.
        if (answer == 0) {
            QCOMPARE(ui->messages.size(), 0);
            return;
        }
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).caption, QStringLiteral("File Has Changed"));
        QCOMPARE(ui->messages.at(0).buttons, UiServices::YesNoCancel);
        QCOMPARE(ui->messages.at(0).icon, UiServices::NoIcon);
        QCOMPARE(
            ui->messages.at(0).text,
            closingTab
                ? QStringLiteral("The current file has changed.  Would you like to save changes?")
                : "File " + path + " has been modified.  Would you like to save changes?");
        // The flag follows the write and not the return value: after No the result is true, yet
        // the document still counts as modified.
        QCOMPARE(document.isModified(), !expectedWritten);
        // An untitled document has no file to look at. For the others "z" was typed at the start,
        // so a written "before" becomes "zbefore".
        if (saved)
            QCOMPARE(vntest::readFile(path),
                     expectedWritten ? QByteArray("zbefore") : QByteArray("before"));
    }
};

VN_TEST_MAIN(DocumentTest)
#include "tst_document.moc"
