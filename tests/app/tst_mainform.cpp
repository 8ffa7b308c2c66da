/*
 * Drives the main window through its file commands, start, exit and log-out, and checks the tabs,
 * the files on disk, the stored settings and the wording of each question. A test makes its own
 * window, mostly through start(), queues answers in the fake services, triggers an action and then
 * reads which messages and dialog requests were recorded. Answers are used up in the order they
 * were queued, and messages are counted from the start of the test, because init() makes new
 * services each time. Inside one test the settings file carries values from one window to the
 * next.
 */
#include "app/Mainform2.h"
#include "app/ReopenMenu.h"
#include "platform/Editor.h"
#include "recovery/DocumentSafety.h"
#include "recovery/RecoveryStore.h"
#include "shared/AppInfo.h"
#include "shared/Settings.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTabBar>
#include <QTabWidget>

#include <memory>

using vntest::FakeUiServices;

// The windows are locals of the tests while ui is a member, so a window is gone before cleanup()
// lets go of the services.
class MainFormTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeUiServices> ui;
    QString folder;

    // Handles the events that showing the window leaves waiting, so they do not fall between the
    // later steps of a test. An empty argument means a start without a file.
    std::unique_ptr<TfrmMain> start(const QString &fileArgument = QString())
    {
        auto window = std::make_unique<TfrmMain>(fileArgument);
        window->Show();
        QCoreApplication::processEvents();
        return window;
    }

    // Reads what the tab bar draws, where an "&" of the name is doubled; a document's own
    // caption() is the plain name.
    static QStringList captions(const TfrmMain &window)
    {
        QStringList result;
        for (int i = 0; i < window.documentSet().PageControl()->count(); ++i)
            result << window.documentSet().PageControl()->tabText(i);
        return result;
    }

    // The folder the Open dialog starts in, as the dialog is asked for (and
    // cancelled).
    QString openDialogFolder(TfrmMain &window)
    {
        // An empty answer cancels the dialog, so the request is recorded and no file opens.
        ui->openAnswers << QString();
        vntest::actionNamed(window, "fileOpen")->trigger();
        return ui->openRequests.constLast().initialFolder;
    }

    // The name may contain a folder, as in "sub/a.txt". The default text ends in CR LF.
    QString file(const QString &name, const QByteArray &bytes = "text\r\n")
    {
        const QString path = folder + '/' + name;
        vntest::writeFile(path, bytes);
        return path;
    }

    // Sends real key events to the input widget, so the text lands at the cursor, which in a newly
    // opened file is not the end.
    static void type(Editor *editor, const QString &text)
    {
        QTest::keyClicks(editor->inputWidget(), text);
        QVERIFY(editor->isModified());
    }

    // A failed check returns from this helper only; the calling test runs on, though the failure
    // is recorded. The index counts from the first message of the test, so earlier questions have
    // to be counted in.
    void checkMessage(int index, const QString &text, const QString &caption,
                      UiServices::Buttons buttons, UiServices::Icon icon = UiServices::NoIcon)
    {
        // Has to come first: at() must not be called with an index past the end.
        QVERIFY2(index < ui->messages.size(), qPrintable("no message " + text));
        QCOMPARE(ui->messages.at(index).text, text);
        QCOMPARE(ui->messages.at(index).caption, caption);
        QCOMPARE(ui->messages.at(index).buttons, buttons);
        QCOMPARE(ui->messages.at(index).icon, icon);
    }

private slots:
    void init()
    {
        QFile::remove(AppInfo::settingsFilePath());
        ui = std::make_unique<FakeUiServices>();
        folder = vntest::environment().root() + "/files";
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        // Opening a file moves the current folder, and so do some tests; the Open dialog starts
        // from it, so it is put back for each test.
        QDir::setCurrent(vntest::environment().home());
    }

    void cleanup()
    {
        // Whatever the services noted as unexpected fails the test that caused it, even if that
        // test never looked at the messages.
        QCOMPARE(ui->unexpected, QStringList());
        ui.reset();
    }

    void startWithoutFileNumbersNewDocumentsFromTwo()
    {
        auto window = start();
        QCOMPARE(captions(*window), QStringList{"Untitled1"});
        // FilePaths() has an entry for each tab; that of a document never saved is empty.
        QCOMPARE(window->FilePaths(), QStringList{QString()});
        QCOMPARE(window->windowTitle(), QStringLiteral("Vellumnote v2.2"));
        vntest::actionNamed(*window, "fileNew")->trigger();
        QCOMPARE(captions(*window), (QStringList{"Untitled1", "Untitled2"}));
        QCOMPARE(window->documentSet().activeIndex(), 1);
        QCOMPARE(window->Editors().size(), 2);
        QVERIFY(!window->documentSet().activeEditor()->isModified());
    }

    void startWithFileNumbersNewDocumentsFromOne()
    {
        const QString path = file("first.txt", "hello");
        auto window = start(path);
        QCOMPARE(captions(*window), QStringList{"first.txt"});
        QCOMPARE(window->FilePaths(), QStringList{path});
        QCOMPARE(window->documentSet().activeEditor()->text(), QStringLiteral("hello"));
        QCOMPARE(window->documentSet().proposedSaveName(), path);
        vntest::actionNamed(*window, "fileNew")->trigger();
        // The file took no number, so the first new document is Untitled1 and not Untitled2.
        QCOMPARE(captions(*window), (QStringList{"first.txt", "Untitled1"}));
    }

    void startWithUnreadableFileStillComesUp()
    {
        const QString missing = folder + "/gone.txt";
        auto window = start(missing);
        // The report may come after start() has returned, so it is awaited.
        QTRY_COMPARE(ui->messages.size(), 1);
        checkMessage(0, "Cannot open file " + missing + ".", "Vellumnote v2.2", UiServices::Ok,
                     UiServices::Stop);
        // An empty document takes the place of the file, so the window is not left without a tab.
        QCOMPARE(captions(*window), QStringList{"Untitled1"});
        QCOMPARE(window->FilePaths().size(), 1);
        QCOMPARE(window->Editors().size(), 1);
    }

    // Every file named on the command line opens in order, the last active;
    // one that cannot be read is reported once the window is up, a name given
    // twice opens once.
    void startWithSeveralFilesOpensEveryOne()
    {
        const QString first = file("one.txt", "1");
        const QString second = file("two.txt", "2");
        const QString missing = folder + "/gone.txt";
        const QString third = file("three.txt", "3");
        // Two of the names are relative and are resolved against this folder. "one.txt" and the
        // full path at the end of the list are the same file and must give one tab.
        QDir::setCurrent(folder);
        auto window = std::make_unique<TfrmMain>(
            QStringList{"one.txt", second, missing, "./three.txt", first});
        window->Show();
        QTRY_COMPARE(ui->messages.size(), 1);
        checkMessage(0, "Cannot open file " + missing + ".", "Vellumnote v2.2", UiServices::Ok,
                     UiServices::Stop);
        QCOMPARE(captions(*window), (QStringList{"one.txt", "two.txt", "three.txt"}));
        QCOMPARE(window->FilePaths(), (QStringList{first, second, third}));
        QCOMPARE(window->documentSet().activeIndex(), 2);
        QCOMPARE(window->documentSet().activeEditor()->text(), QStringLiteral("3"));
        // The reopen list has the latest file first, the reverse of the tabs, and the unreadable
        // file is not among these three.
        QCOMPARE(window->reopenMenu().list().entries().mid(0, 3),
                 (QStringList{third, second, first}));
        vntest::actionNamed(*window, "fileNew")->trigger();
        QCOMPARE(window->documentSet().PageControl()->tabText(3), QStringLiteral("Untitled1"));
    }

    // A tab shows a file's name as it is, "&" included, on screen and to a
    // screen reader; Save As gives the tab the new name the same way.
    void captionsShowAnAmpersandAsItIs()
    {
        auto window = start(file("Tom & Jerry.txt"));
        // Asks for the name a screen reader would get. The text "no tab" stands for a missing
        // interface, so the comparison fails readably instead of following a null pointer.
        const auto tabName = [&window](int index) {
            QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(
                window->documentSet().PageControl()->tabBar());
            QAccessibleInterface *tab = bar ? bar->child(index) : nullptr;
            return tab ? tab->text(QAccessible::Name) : QString("no tab");
        };
        QCOMPARE(window->documentSet().document(0)->caption(), QStringLiteral("Tom & Jerry.txt"));
        QCOMPARE(tabName(0), QStringLiteral("Tom & Jerry.txt"));
        // What the tab bar draws: "&&" is one "&", and nothing is underlined.
        QCOMPARE(window->documentSet().PageControl()->tabText(0),
                 QStringLiteral("Tom && Jerry.txt"));

        // Each "&" is doubled by itself: the one in "R&D" becomes two, the pair becomes four and
        // the last one two. Collapsing or skipping pairs would change the name shown.
        ui->saveAnswers << folder + "/R&D && more&.txt";
        window->fileSaveAsClick();
        QCOMPARE(window->documentSet().document(0)->caption(), QStringLiteral("R&D && more&.txt"));
        QCOMPARE(tabName(0), QStringLiteral("R&D && more&.txt"));
        QCOMPARE(window->documentSet().PageControl()->tabText(0),
                 QStringLiteral("R&&D &&&& more&&.txt"));
    }

    void openAsksWithTheFiltersAndFollowsTheChosenFolder()
    {
        auto window = start();
        const QString path = file("sub/a.txt", "alpha");
        ui->openAnswers << path;
        vntest::actionNamed(*window, "fileOpen")->trigger();
        QCOMPARE(captions(*window), (QStringList{"Untitled1", "a.txt"}));
        QCOMPARE(window->documentSet().activeIndex(), 1);
        QCOMPARE(window->documentSet().activeEditor()->text(), QStringLiteral("alpha"));
        // The current folder follows the chosen file, so the next dialog starts there.
        QCOMPARE(QDir::currentPath(), folder + "/sub");

        const UiServices::FileDialogRequest request = ui->openRequests.constFirst();
        QCOMPARE(
            request.filters,
            (QStringList{
                QStringLiteral("Text Files (*.txt)"),
                QStringLiteral("INI Files (*.ini)"),
                QStringLiteral("Log Files (*.log)"),
                QStringLiteral("Source Code (*.pas, *.dpr, *.h, *.hpp, *.c, *.cpp, *.vbs, *.js)"),
                QStringLiteral("HTML Files (*.html, *.htm, *.shtm, *.shtml)"),
                QStringLiteral("Batch Files (*.bat)"),
                QStringLiteral("All Files (*.*)"),
            }));
        // Counted from 0, so 6 is the last entry, "All Files (*.*)".
        QCOMPARE(request.filterIndex, 6);
        QCOMPARE(request.defaultSuffix, QStringLiteral("txt"));
        QCOMPARE(request.fileName, QString());
        // The request was made before the file was chosen, so it still names the folder that
        // init() set.
        QCOMPARE(request.initialFolder, vntest::environment().home());
    }

    void openRefusesOpenAndMissingFiles()
    {
        const QString path = file("Open.txt");
        auto window = start(path);
        // One answer for each of the three times the command runs: a file already open, a file
        // that does not exist and a cancel.
        ui->openAnswers << path.toUpper() << folder + "/nothing.txt" << QString();
        vntest::actionNamed(*window, "fileOpen")->trigger();
        // The path in capitals counts as the open file, so it is refused as such and not as a file
        // that cannot be read.
        checkMessage(0, "File " + path.toUpper() + " is already open.", "Open Error",
                     UiServices::Ok);
        vntest::actionNamed(*window, "fileOpen")->trigger();
        checkMessage(1, "Cannot open file " + folder + "/nothing.txt.", "Vellumnote v2.2",
                     UiServices::Ok, UiServices::Stop);
        vntest::actionNamed(*window, "fileOpen")->trigger(); // cancelled
        QCOMPARE(ui->messages.size(), 2);
        QCOMPARE(captions(*window), QStringList{"Open.txt"});
        QCOMPARE(window->FilePaths(), QStringList{path});
    }

    void saveOfNeverSavedDocumentIsSaveAs()
    {
        auto window = start();
        type(window->documentSet().activeEditor(), "abc");
        ui->saveAnswers << QString();
        vntest::actionNamed(*window, "fileSave")->trigger();
        QCOMPARE(ui->saveRequests.size(), 1);
        QCOMPARE(ui->saveRequests.at(0).title, QStringLiteral("Save As"));
        QCOMPARE(ui->saveRequests.at(0).filterIndex, 0);
        // A cancelled Save As leaves everything as it was: the changes, the caption and the
        // missing path.
        QVERIFY(window->documentSet().activeEditor()->isModified());
        QCOMPARE(captions(*window), QStringList{"Untitled1"});

        const QString target = folder + "/saved.txt";
        ui->saveAnswers << target;
        vntest::actionNamed(*window, "fileSave")->trigger();
        QCOMPARE(vntest::readFile(target), QByteArray("abc"));
        QVERIFY(!window->documentSet().activeEditor()->isModified());
        QCOMPARE(captions(*window), QStringList{"saved.txt"});
        QCOMPARE(window->FilePaths(), QStringList{target});

        // Save writes to the document's path without asking.
        type(window->documentSet().activeEditor(), "d");
        vntest::actionNamed(*window, "fileSave")->trigger();
        QCOMPARE(vntest::readFile(target), QByteArray("abcd"));
        // Still the two requests from before: this save had a path and showed no dialog.
        QCOMPARE(ui->saveRequests.size(), 2);
    }

    void saveAsOverAnExistingFileAsks()
    {
        const QString existing = file("exists.txt", "keep");
        auto window = start();
        type(window->documentSet().activeEditor(), "new");
        const QString question =
            "File " + existing + " already exists.  Would you like to overwrite this file?";

        // No shows the dialog again; Cancel then stops without writing.
        ui->saveAnswers << existing << existing;
        // Both dialogs give the same existing path, so the question comes twice: No leads back to
        // the dialog, and Cancel ends the command after the second one.
        ui->answers << UiServices::AnswerNo << UiServices::AnswerCancel;
        vntest::actionNamed(*window, "fileSaveAs")->trigger();
        QCOMPARE(ui->saveRequests.size(), 2);
        checkMessage(0, question, "Replace Existing File?", UiServices::YesNoCancel);
        QCOMPARE(vntest::readFile(existing), QByteArray("keep"));
        // The text has reached no file yet, so the document must go on counting as modified.
        QVERIFY(window->documentSet().activeEditor()->isModified());

        ui->saveAnswers << existing;
        ui->answers << UiServices::AnswerYes;
        vntest::actionNamed(*window, "fileSaveAs")->trigger();
        QCOMPARE(vntest::readFile(existing), QByteArray("new"));
        QCOMPARE(captions(*window), QStringList{"exists.txt"});
    }

    void saveAsProposesTheLastOpenedFile()
    {
        auto window = start();
        const QString a = file("a.txt");
        ui->openAnswers << a;
        vntest::actionNamed(*window, "fileOpen")->trigger();
        // Goes back to the untitled tab. The proposed name is still that of the file opened last,
        // not one made from the active tab.
        window->documentSet().PageControl()->setCurrentIndex(0);
        ui->saveAnswers << QString();
        vntest::actionNamed(*window, "fileSaveAs")->trigger();
        QCOMPARE(ui->saveRequests.at(0).fileName, a);
        QCOMPARE(window->documentSet().activeIndex(), 0);
    }

    void saveAsOntoAnotherTabsPathIsAllowed()
    {
        const QString a = file("a.txt", "A");
        auto window = start(a);
        vntest::actionNamed(*window, "fileNew")->trigger();
        type(window->documentSet().activeEditor(), "B");
        ui->saveAnswers << a;
        // The target exists on disk, so the question about overwriting comes although the file is
        // also open in the first tab.
        ui->answers << UiServices::AnswerYes;
        vntest::actionNamed(*window, "fileSaveAs")->trigger();
        // Two tabs may hold the same path after this, so code that looks a tab up by its path can
        // meet more than one.
        QCOMPARE(window->FilePaths(), (QStringList{a, a}));
        QVERIFY(window->IsFileOpen(a.toUpper()));
    }

    void closeActivatesTheTabAfterIt()
    {
        auto window = start();
        for (int i = 0; i < 3; ++i)
            vntest::actionNamed(*window, "fileNew")->trigger();
        QCOMPARE(captions(*window),
                 (QStringList{"Untitled1", "Untitled2", "Untitled3", "Untitled4"}));
        // Closing index 1 of four leaves Untitled1, Untitled3 and Untitled4. Untitled4, now at
        // index 2, must become active, and not Untitled3, which has moved into the freed place.
        window->documentSet().PageControl()->setCurrentIndex(1);
        vntest::actionNamed(*window, "fileClose")->trigger();
        QCOMPARE(window->documentSet().PageControl()->tabText(window->documentSet().activeIndex()),
                 QStringLiteral("Untitled4"));
        vntest::actionNamed(*window, "fileClose")
            ->trigger(); // the last tab: the first becomes active
        // Now Untitled4 is closed too, and Untitled3, at index 1 of the remaining two, is active.
        QCOMPARE(window->documentSet().PageControl()->tabText(window->documentSet().activeIndex()),
                 QStringLiteral("Untitled3"));
        QCOMPARE(captions(*window), (QStringList{"Untitled1", "Untitled3"}));
        QCOMPARE(window->Editors().size(), 2);
        QCOMPARE(window->FilePaths().size(), 2);
        // The last two documents go. The replacement is Untitled5 because the count goes on from
        // the four numbers given out before.
        vntest::actionNamed(*window, "fileClose")->trigger();
        vntest::actionNamed(*window, "fileClose")->trigger();
        // Closing the only tab opens a new one; numbers are never reused.
        QCOMPARE(captions(*window), QStringList{"Untitled5"});
    }

    void closeOfModifiedDocumentAsks()
    {
        auto window = start();
        vntest::actionNamed(*window, "fileNew")->trigger();
        type(window->documentSet().activeEditor(), "x");
        const QString question =
            QStringLiteral("The current file has changed.  Would you like to save changes?");

        // Cancel must stop the whole command: both tabs stay open.
        ui->answers << UiServices::AnswerCancel;
        vntest::actionNamed(*window, "fileClose")->trigger();
        checkMessage(0, question, "File Has Changed", UiServices::YesNoCancel);
        QCOMPARE(window->Editors().size(), 2);

        // Yes on a never-saved document opens Save As; cancelling it still closes.
        ui->answers << UiServices::AnswerYes;
        ui->saveAnswers << QString();
        // The typed text is given up here without a further question. A cancelled dialog is not a
        // failed save, which does keep the tab, as closeStopsWhenTheSaveFails shows.
        vntest::actionNamed(*window, "fileClose")->trigger();
        QCOMPARE(captions(*window), QStringList{"Untitled1"});
    }

    void closeStopsWhenTheSaveFails()
    {
        const QString path = file("doomed.txt", "old");
        auto window = start(path);
        type(window->documentSet().activeEditor(), "y");
        QDir(folder).removeRecursively(); // the folder is gone: the save cannot succeed
        ui->answers << UiServices::AnswerYes;
        vntest::actionNamed(*window, "fileClose")->trigger();
        // Index 1, because message 0 is the question that was answered Yes.
        checkMessage(1, "Cannot create file " + path + ".", "Vellumnote v2.2", UiServices::Ok,
                     UiServices::Stop);
        QCOMPARE(captions(*window), QStringList{"doomed.txt"});
        // The text now exists nowhere but in this editor, so the tab must stay, still marked as
        // modified.
        QVERIFY(window->documentSet().activeEditor()->isModified());
    }

    void exitAsksAboutEachModifiedDocument()
    {
        auto window = start();
        vntest::actionNamed(*window, "fileNew")->trigger();
        vntest::actionNamed(*window, "fileNew")->trigger();
        // The first and third documents are changed and the second is not, so an exit has two
        // questions to ask and passes over the middle tab.
        type(window->Editors().at(0), "one");
        type(window->Editors().at(2), "three");

        ui->answers << UiServices::AnswerNo << UiServices::AnswerCancel;
        window->fileExitClick();
        QCOMPARE(ui->messages.size(), 2);
        // The path of a never-saved document is empty: two spaces follow "File".
        checkMessage(0, "File  has been modified.  Would you like to save changes?",
                     "File Has Changed", UiServices::YesNoCancel);
        // The document asked about is made active, so the user sees which text the question means;
        // after the Cancel it stays so.
        QCOMPARE(window->documentSet().activeIndex(), 2);
        QVERIFY(!window->isExiting());
        // An exit that was stopped must not have stored the window's state: either there is no
        // settings file, or it has no Left entry.
        QVERIFY(!QFile::exists(AppInfo::settingsFilePath()) ||
                Settings().readString("Window State", "Left", "none") == "none");

        // Yes opens Save As; cancelling it lets the exit go on.
        ui->answers << UiServices::AnswerYes << UiServices::AnswerNo;
        // The second exit starts over and asks about the first document again; its earlier No was
        // not remembered. This time Yes opens the dialog, the empty answer cancels it, and No
        // settles the third document.
        ui->saveAnswers << QString();
        window->fileExitClick();
        QCOMPARE(ui->saveRequests.size(), 1);
        QVERIFY(window->isExiting());
    }

    void exitStoresTheSettingsAndTheNextStartReadsThem()
    {
        {
            // The block ends the first window's life before the settings are read, so the values
            // can only come from the file.
            auto window = start();
            Editor *first = window->Editors().at(0);
            QFont font("DejaVu Sans Mono", 13);
            font.setBold(true);
            font.setItalic(true);
            first->setDocumentFont(font);
            first->setTextColorValue(255);
            first->setBackgroundColorValue(16777215);
            first->setWordWrap(false);
            window->move(31, 42);
            window->resize(500, 400);
            // Exit stores the current folder, and the next start takes it as the first folder of
            // the Open dialog, as checked further down.
            QDir::setCurrent(folder);
            window->fileExitClick();
            QVERIFY(window->isExiting());
        }
        Settings settings;
        QCOMPARE(settings.readInteger("Colors", "Font", -1), 255);
        QCOMPARE(settings.readInteger("Colors", "Background", -1), 16777215);
        QCOMPARE(settings.readString("Directories", "Current", ""), folder);
        QCOMPARE(settings.readString("Font", "Name", ""), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(settings.readString("Font", "Size", ""), QStringLiteral("13"));
        // Switches are stored as the texts "1" and "0".
        QCOMPARE(settings.readString("Font", "Bold", ""), QStringLiteral("1"));
        QCOMPARE(settings.readString("Options", "WordWrap", ""), QStringLiteral("0"));
        QCOMPARE(settings.readString("Window State", "IsMaximized", ""), QStringLiteral("0"));
        QCOMPARE(settings.readInteger("Window State", "Width", 0), 500);

        auto window = start();
        Editor *first = window->Editors().at(0);
        QCOMPARE(first->documentFont().family(), QStringLiteral("DejaVu Sans Mono"));
        QCOMPARE(first->documentFont().pointSize(), 13);
        QVERIFY(first->documentFont().bold() && first->documentFont().italic());
        QCOMPARE(first->textColorValue(), 255);
        QCOMPARE(first->backgroundColorValue(), 16777215);
        QVERIFY(!first->wordWrap());
        QCOMPARE(window->size(), QSize(500, 400));
        QCOMPARE(openDialogFolder(*window), folder);
        // New documents look like the first one.
        vntest::actionNamed(*window, "fileNew")->trigger();
        // The look of the first document was read from the settings; a new document has to take it
        // over rather than the built-in one.
        QVERIFY(window->documentSet().activeEditor()->documentFont().bold());
        QVERIFY(!window->documentSet().activeEditor()->wordWrap());
    }

    void missingOrBrokenSettingsGiveTheDefaults()
    {
        // Spoils the entries in different ways: a word for a number, a key without a value,
        // control characters and an empty value. Size and Font are not broken, only written in
        // hexadecimal: $E is 14 and 0xFF is 255, as expected below.
        vntest::writeFile(AppInfo::settingsFilePath(),
                          "[Window State]\nLeft=abc\nWidth\n\x01\x02garbage\n[Font]\nSize=$E\n"
                          "[Colors]\nFont=0xFF\n[Directories]\nCurrent=\n");
        auto window = start();
        Editor *first = window->Editors().at(0);
        QCOMPARE(window->size(), QSize(670, 500));
        QCOMPARE(first->documentFont().family(), QStringLiteral("Courier New"));
        QCOMPARE(first->documentFont().pointSize(), 14);
        QCOMPARE(first->textColorValue(), 255);
        // 0x80000005 does not fit into a signed int. The cast gives -2147483643, and that negative
        // number is what the editor reports.
        QCOMPARE(first->backgroundColorValue(), int(0x80000005u));
        QVERIFY(first->wordWrap());
        // An empty value is read as it stands.
        QCOMPARE(openDialogFolder(*window), QString());
    }

    // Any values in the file: the window comes up on the screen, no larger
    // than it, and answers at once.
    void storedPlacementIsMadeToFitTheScreen_data()
    {
        QTest::addColumn<QByteArray>("values");
        QTest::newRow("largest size") << QByteArray("Width=2147483647\nHeight=2147483647\n");
        // 2147483647 is the largest int. Adding a width to a left edge of that size would overflow
        // in 32 bits, so the values have to be limited before they are added up.
        QTest::newRow("largest size, far off")
            << QByteArray("Left=2147483647\nTop=2147483647\nWidth=2147483647\nHeight=2147483647\n");
        // The smallest int, whose opposite does not fit into an int.
        QTest::newRow("far off to the left and above")
            << QByteArray("Left=-2147483648\nTop=-99999\n");
        QTest::newRow("far off to the right and below") << QByteArray("Left=99999\nTop=99999\n");
        QTest::newRow("no size") << QByteArray("Width=0\nHeight=0\n");
    }

    void storedPlacementIsMadeToFitTheScreen()
    {
        QFETCH(QByteArray, values);
        // The file must be there before the window is made; entries the row leaves out get their
        // defaults.
        vntest::writeFile(AppInfo::settingsFilePath(), "[Window State]\n" + values);
        auto window = start();
        // The frame around the window is known only once it is on the screen, and the check below
        // includes the frame.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        const QRect available = window->screen()->availableGeometry();
        // On failure it prints the window first and the screen after the colon. arg() fills the
        // lowest number left, so the screen's values, %1 to %4, are given first although they
        // stand last in the text.
        QVERIFY2(available.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("%5,%6 %7x%8: %1,%2 %3x%4")
                                .arg(available.x())
                                .arg(available.y())
                                .arg(available.width())
                                .arg(available.height())
                                .arg(window->x())
                                .arg(window->y())
                                .arg(window->width())
                                .arg(window->height())));
        // Still at work: a command runs and the window repaints.
        vntest::actionNamed(*window, "fileNew")->trigger();
        window->repaint();
        QCOMPARE(window->documentSet().PageControl()->count(), 2);
    }

    void maximisedStartRestoresToTheBuiltInBounds()
    {
        // No position or size is stored, only the switch, so the size to go back to has to come
        // from the program.
        Settings().writeBool("Window State", "IsMaximized", true);
        auto window = start();
        QVERIFY(window->isMaximized());
        // normalGeometry() is what the window returns to when it is no longer maximised. This size
        // is not the 670 by 500 of an ordinary first start.
        QCOMPARE(window->normalGeometry().size(), QSize(710, 506));
    }

    void closingWithoutNotificationAreaRunsExit()
    {
        auto window = start();
        type(window->documentSet().activeEditor(), "unsaved");
        ui->answers << UiServices::AnswerCancel;
        // close() returns false when the window refuses the event. Here it starts an exit instead,
        // and the Cancel to its question stops that, so the window stays.
        QVERIFY(!window->close());
        QCOMPARE(ui->messages.size(), 1);
        QVERIFY(window->isVisible());
    }

    void logOutQueryStopsOnCancelAndOnAFailedSave()
    {
        // The file has a folder of its own, so that folder alone can be removed later to make the
        // save fail.
        const QString path = file("lost/x.txt");
        auto window = start(path);
        type(window->documentSet().activeEditor(), "x");
        // Cancel stops the log-out, once; the program goes on running.
        ui->answers << UiServices::AnswerCancel;
        QVERIFY(!window->WMQueryEndSession());
        QVERIFY(!window->isExiting());
        QCOMPARE(ui->messages.size(), 1);

        // The file's folder goes away while the program runs.
        QDir(folder + "/lost").removeRecursively();
        ui->answers << UiServices::AnswerYes;
        // False holds up the log-out. Yes was the user's answer, but the save failed, and ending
        // now would lose the text.
        QVERIFY(!window->WMQueryEndSession());
        QVERIFY(!window->isExiting());
        QCOMPARE(ui->lastMessage(), "Cannot create file " + path + ".");
    }

    // Unsaved text kept in a recovery file changes nothing of the log-out
    // query: it still asks, Cancel keeps the text (and its recovery file),
    // and a No ends the program like Exit, keeping nothing.
    void logOutQueryAsksThoughTheTextIsKept()
    {
        auto window = start();
        // The first focus is over before the text is typed.
        window->MemoEnter();
        type(window->documentSet().activeEditor(), "unsaved");
        DocumentSafety *safety = DocumentSafety::of(window->documentSet().activeDocument());
        // Starts the write at once. Only after waitUntilIdle() may the test expect the file, since
        // the store can still be busy when writeNow() returns.
        safety->writeNow();
        window->recovery()->waitUntilIdle();
        const QString kept = safety->recoveryFile();
        QVERIFY(QFileInfo::exists(kept));

        ui->answers << UiServices::AnswerCancel;
        QVERIFY(!window->WMQueryEndSession());
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).caption, QStringLiteral("File Has Changed"));
        QVERIFY(!window->isExiting());
        QVERIFY(QFileInfo::exists(kept));

        ui->answers << UiServices::AnswerNo;
        // True lets the log-out go on, and by then the window is exiting already, so no separate
        // Exit is needed.
        QVERIFY(window->WMQueryEndSession());
        QCOMPARE(ui->messages.size(), 2);
        QVERIFY(window->isExiting());
        QVERIFY(!QFileInfo::exists(kept));
        // Looks for anything under this copy's owner name, not just the one file noted above: a No
        // must leave nothing to be recovered at the next start.
        QCOMPARE(QDir(window->recovery()->folder())
                     .entryList({window->recovery()->owner() + ".*"}, QDir::Files),
                 QStringList());
    }

    void firstFocusClearsTheModifiedFlagOnce()
    {
        // Not shown yet, so no editor has had the focus.
        auto window = std::make_unique<TfrmMain>(QString());
        type(window->documentSet().activeEditor(), "typed before the first focus");
        QVERIFY(window->documentSet().activeEditor()->isModified());
        // Called directly in place of the first focus. It clears the flag even though text was
        // typed, which is why other tests let that focus pass before they type.
        window->MemoEnter();
        QVERIFY(!window->documentSet().activeEditor()->isModified());
        type(window->documentSet().activeEditor(), "x");
        window->MemoEnter();
        // The second focus leaves the flag alone. If it were cleared each time, coming back to a
        // changed document would lose the question about saving it.
        QVERIFY(window->documentSet().activeEditor()->isModified());
    }
};

VN_TEST_MAIN(MainFormTest)
#include "tst_mainform.moc"
