/*
 * Tests the dialog for the default open and save folders, together with the functions that read
 * those folders at start-up and store the current folder at exit. Each test gets a fresh temporary
 * folder, settings path, message recorder and dialog from init(). A test writes the settings file
 * first, shows the dialog with open(), drives its controls, then compares three things: the boxes,
 * the two folder strings the dialog was given, and the file on disk. Restarts are imitated by
 * building new Settings and dialog objects on the same path, because a Settings object keeps in
 * memory what it has read.
 */
#include "app/Directoriesform.h"
#include "shared/Settings.h"
#include "support/FakeUiServices.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

using vntest::FakeUiServices;

namespace {

// Passed as the default when a key is read back, so a key that is missing shows up as this text
// and cannot be mistaken for one stored empty.
const QString Absent = QStringLiteral("<absent>");

// A "[Directories]" section from "key=value" lines; no lines, no file.
QByteArray directories(const QStringList &lines)
{
    // An empty result tells the tests to write no file at all, which is a different case from a
    // file holding an empty section.
    if (lines.isEmpty())
        return {};
    // For example, {"SaveDefault=", "UseDefault=1"} becomes
    // "[Directories]\nSaveDefault=\nUseDefault=1\n".
    return "[Directories]\n" + lines.join(u'\n').toUtf8() + "\n";
}

} // namespace

class DirectoriesFormTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<FakeUiServices> ui;
    QString iniPath;
    // The main window's initial folders of its open and save dialogs.
    QString openFolder;
    // Change assigns to this string and to openFolder directly, so both must outlive the dialog.
    // They are declared before it and are therefore destroyed after it.
    QString saveFolder;
    // The program's one settings object, which the dialog is given.
    std::unique_ptr<Settings> settings;
    std::unique_ptr<TfrmDirectories> dialog;

    // Reads a key through a new Settings object each time, so the answer comes from the disk and
    // not from the values the dialog's own object holds in memory. A value that was set but not
    // flushed would not be seen here.
    QString stored(const char *key) const
    {
        return Settings(iniPath).readString(QStringLiteral("Directories"), QString::fromLatin1(key),
                                            Absent);
    }

    // The dialog on screen as its menu command shows it, without the nested
    // event loop of exec(); the test then drives it.
    void open()
    {
        // Showing is what loads the stored values into the controls, so a test must have written
        // its settings file and any typed text before calling this.
        dialog->show();
        dialog->activateWindow();
        // Without an active window there is no focus widget, and the tests that send keys to the
        // focused control would have nowhere to send them.
        QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    }

    // The dialog as the program has it at start-up: boxes empty, nothing shown.
    void createDialog()
    {
        // The old dialog goes first because it was given a reference to the settings object that
        // the next line replaces. The new Settings object has read nothing yet, so it picks up
        // whatever the file holds at its first read.
        dialog.reset();
        settings = std::make_unique<Settings>(iniPath);
        dialog = std::make_unique<TfrmDirectories>(nullptr, openFolder, saveFolder, *settings);
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        // Nothing is created at this path here, so a test that writes no file runs as on a first
        // start.
        iniPath = dir->path() + QStringLiteral("/config/Vellumnote.ini");
        ui = std::make_unique<FakeUiServices>();
        // Folders that no settings row uses. If one of them is still there after a test step, the
        // dialog left that string alone.
        openFolder = QStringLiteral("/start/open");
        saveFolder = QStringLiteral("/start/save");
        createDialog();
    }

    void cleanup()
    {
        // Destroyed before the message recorder, so that a message raised while the dialog is
        // closing would still be caught by the check below.
        dialog.reset();
        // The dialog never asks anything; the general error report would.
        QVERIFY2(ui->messages.isEmpty(), qPrintable(ui->lastMessage()));
        ui.reset();
        dir.reset();
    }

    void controlsAsDesigned()
    {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Default Working Directories"));
        QCOMPARE(dialog->size(), QSize(258, 188));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY(dialog->isModal());
        const Qt::WindowFlags flags = dialog->windowFlags();
        QVERIFY(flags & Qt::WindowTitleHint);
        // The mask is zero only when none of these hints is set, so a single extra button in the
        // title bar fails the check.
        QVERIFY(!(flags & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint |
                           Qt::WindowContextHelpButtonHint | Qt::WindowSystemMenuHint)));

        QCOMPARE(dialog->chkboxUse->text(), QStringLiteral("Use Default Directories"));
        QCOMPARE(dialog->chkboxUse->pos(), QPoint(24, 24));
        QCOMPARE(dialog->labelSaveDir->text(), QStringLiteral("Save Directory:"));
        QCOMPARE(dialog->labelSaveDir->pos(), QPoint(24, 60));
        // The boxes end at x = 112 + 121 = 233, inside the width of 258. The buttons end at y =
        // 136 + 25 = 161, inside the height of 188.
        QCOMPARE(dialog->editSaveDir->geometry(), QRect(112, 56, 121, 21));
        QCOMPARE(dialog->labelOpenDir->text(), QStringLiteral("Open Directory:"));
        QCOMPARE(dialog->labelOpenDir->pos(), QPoint(24, 100));
        QCOMPARE(dialog->editOpenDir->geometry(), QRect(112, 96, 121, 21));
        QCOMPARE(dialog->btnChange->text(), QStringLiteral("Change"));
        QCOMPARE(dialog->btnChange->geometry(), QRect(48, 136, 75, 25));
        QCOMPARE(dialog->btnCancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog->btnCancel->geometry(), QRect(136, 136, 75, 25));
        // Every caption fits inside the dialog.
        for (QWidget *control : dialog->findChildren<QWidget *>())
            QVERIFY2(dialog->rect().contains(control->geometry()),
                     qPrintable(control->objectName()));
        // The dialog has not been shown yet, so the stored values have not been loaded and the
        // controls still have their initial state.
        QVERIFY(dialog->editSaveDir->text().isEmpty());
        QVERIFY(dialog->editOpenDir->text().isEmpty());
        QVERIFY(!dialog->chkboxUse->isChecked());
    }

    void tabOrderStartsInTheSaveBox()
    {
        open();
        QCOMPARE(QApplication::focusWidget(), dialog->editSaveDir);
        // The list ends with the box the focus started in, so the fifth Tab also proves that the
        // order closes into a ring.
        const QList<QWidget *> order{dialog->editOpenDir, dialog->btnChange, dialog->btnCancel,
                                     dialog->chkboxUse, dialog->editSaveDir};
        for (QWidget *next : order) {
            // The key goes to whichever control has the focus now, so each step starts from where
            // the previous one ended.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    // Neither button is the default or the cancel button.
    void enterAndEscPressNoButton_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Esc") << int(Qt::Key_Escape);
    }
    void enterAndEscPressNoButton()
    {
        QFETCH(int, key);
        open();
        QVERIFY(!dialog->btnChange->isDefault());
        QVERIFY(!dialog->btnCancel->isDefault());
        // With the mode on and a folder typed, a press of Change would create the settings file
        // and replace openFolder. The two checks after the loop rely on that to notice it.
        dialog->chkboxUse->setChecked(true);
        dialog->editOpenDir->setText(QStringLiteral("/typed/open"));
        for (QWidget *focus : {static_cast<QWidget *>(dialog->editSaveDir),
                               static_cast<QWidget *>(dialog->editOpenDir),
                               static_cast<QWidget *>(dialog->chkboxUse)}) {
            // QDialog by itself closes on Esc and can click a button on Enter, so the keys are
            // tried from each control that is not a button.
            focus->setFocus();
            QTest::keyClick(focus, Qt::Key(key));
            QVERIFY2(dialog->isVisible(), qPrintable(focus->objectName()));
        }
        QVERIFY(!QFileInfo::exists(iniPath));
        QCOMPARE(openFolder, QStringLiteral("/start/open"));
    }

    // Enter, like Space, presses the button that has the focus.
    void enterPressesTheFocusedButton()
    {
        open();
        // The mode must be on here, since Change hands the typed folders to the file dialogs only
        // then.
        dialog->chkboxUse->setChecked(true);
        dialog->editOpenDir->setText(QStringLiteral("/typed/open"));
        dialog->btnChange->setFocus();
        QTest::keyClick(dialog->btnChange, Qt::Key_Return);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(openFolder, QStringLiteral("/typed/open"));
    }

    // FormShow: a stored folder replaces a box's text, an empty or missing one
    // leaves it; the check box follows "UseDefault" read as an integer. Pairs
    // of folders are {save, open}, in the dialog's order.
    void show_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("typedBefore"); // in both boxes
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<bool>("checked");

        const QString typed = QStringLiteral("/typed");
        QTest::newRow("no settings file")
            << QByteArray() << QString() << QStringList{"", ""} << false;
        QTest::newRow("stored folders, mode on")
            << directories({"SaveDefault=/data/save", "OpenDefault=/data/open", "UseDefault=1"})
            << QString() << QStringList{"/data/save", "/data/open"} << true;
        QTest::newRow("stored folders replace typed text")
            << directories({"SaveDefault=/data/save", "OpenDefault=/data/open", "UseDefault=0"})
            << typed << QStringList{"/data/save", "/data/open"} << false;
        QTest::newRow("empty stored values keep typed text")
            << directories({"SaveDefault=", "OpenDefault=", "UseDefault=1"}) << typed
            << QStringList{typed, typed} << true;
        QTest::newRow("one missing, one stored") << directories({"OpenDefault=/data/open"}) << typed
                                                 << QStringList{typed, "/data/open"} << false;
        QTest::newRow("only Current is not the dialog's")
            << directories({"Current=/data/current"}) << QString() << QStringList{"", ""} << false;
        QTest::newRow("any other number is on")
            << directories({"UseDefault=-7"}) << QString() << QStringList{"", ""} << true;
        // Read as the integer 1, hence on. The next row's "yes" is no integer, so the setting
        // falls back to its default, which is off.
        QTest::newRow("hexadecimal is a number")
            << directories({"UseDefault=0x1"}) << QString() << QStringList{"", ""} << true;
        QTest::newRow("no number is off")
            << directories({"UseDefault=yes"}) << QString() << QStringList{"", ""} << false;
        // Only the first '=' separates key from value, so "/data/a=b" stays whole. The quotes
        // around the second value are dropped and the blanks inside them kept, giving " /data/c ".
        QTest::newRow("folder names with '=' and blanks")
            << directories({"SaveDefault=/data/a=b", "OpenDefault=\" /data/c \""}) << QString()
            << QStringList{"/data/a=b", " /data/c "} << false;
    }
    void show()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QString, typedBefore);
        QFETCH(QStringList, shown);
        QFETCH(bool, checked);

        // The dialog already exists, but its Settings object reads the file only at the first
        // read, which happens on showing. Writing the file now is therefore early enough.
        if (!settings.isEmpty())
            vntest::writeFile(iniPath, settings);
        dialog->editSaveDir->setText(typedBefore);
        dialog->editOpenDir->setText(typedBefore);
        // Starts from the opposite of the expected state, so the check passes only if showing the
        // dialog really sets the box, in the off case as well.
        dialog->chkboxUse->setChecked(!checked);
        open();
        QCOMPARE(dialog->editSaveDir->text(), shown.at(0));
        QCOMPARE(dialog->editOpenDir->text(), shown.at(1));
        QCOMPARE(dialog->chkboxUse->isChecked(), checked);
        // Showing reads; it never writes.
        QCOMPARE(vntest::readFile(iniPath), settings);
        QCOMPARE(openFolder, QStringLiteral("/start/open"));
        QCOMPARE(saveFolder, QStringLiteral("/start/save"));
    }

    // Change stores both boxes and the mode; with the mode on the file dialogs
    // use the boxes at once, and after a restart either way. "%C" is the
    // folder the run ends in, stored as "Current" at Exit. Pairs are
    // {save, open}.
    void change_data()
    {
        QTest::addColumn<bool>("use");
        QTest::addColumn<QStringList>("typed");
        QTest::addColumn<QStringList>("dialogsNow");
        QTest::addColumn<QStringList>("dialogsAfterRestart");

        // "%D" stands for the test's temporary folder, which is not known until init() has run;
        // change() fills it in.
        const QStringList fixed{"%D/save", "%D/open"};
        QTest::newRow("mode on") << true << fixed << fixed << fixed;
        QTest::newRow("mode off: folders kept for the run, then Current")
            << false << fixed << QStringList{"/start/save", "/start/open"}
            << QStringList{"%C", "%C"};
        // An empty folder that is stored is not a missing one: after a restart it reads back as
        // empty and does not turn into the home folder.
        QTest::newRow("mode on with empty boxes: the dialogs' own choice")
            << true << QStringList{"", ""} << QStringList{"", ""} << QStringList{"", ""};
        // Neither path is checked for existence or made absolute, so "relative/open" comes back
        // exactly as typed.
        const QStringList missing{"%D/no such save", "relative/open"};
        QTest::newRow("folders that do not exist are stored as typed")
            << true << missing << missing << missing;
    }
    void change()
    {
        QFETCH(bool, use);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, dialogsNow);
        QFETCH(QStringList, dialogsAfterRestart);
        // Takes the text by value because replace() changes the string in place and the test data
        // must stay as it was.
        const auto here = [this](QString text) {
            return text.replace(QStringLiteral("%D"), dir->path());
        };
        const QString saveTyped = here(typed.at(0));
        const QString openTyped = here(typed.at(1));

        // A previous run stored the other mode and other folders.
        vntest::writeFile(iniPath, directories({"SaveDefault=/old/save", "OpenDefault=/old/open",
                                                QStringLiteral("UseDefault=%1").arg(use ? 0 : 1)}));
        open();
        QCOMPARE(dialog->chkboxUse->isChecked(), !use);
        dialog->chkboxUse->setChecked(use);
        dialog->editSaveDir->setText(saveTyped);
        dialog->editOpenDir->setText(openTyped);
        QTest::mouseClick(dialog->btnChange, Qt::LeftButton);

        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        // Found on the disk straight after the click, so Change must have flushed its values
        // without waiting for Exit.
        QCOMPARE(stored("SaveDefault"), saveTyped);
        QCOMPARE(stored("OpenDefault"), openTyped);
        QCOMPARE(stored("UseDefault"), use ? QStringLiteral("1") : QStringLiteral("0"));
        // With the mode off these are still the "/start" folders, although the typed ones have
        // just been stored.
        QCOMPARE(saveFolder, here(dialogsNow.at(0)));
        QCOMPARE(openFolder, here(dialogsNow.at(1)));

        // Showing again brings back what was stored (empty boxes stay empty).
        open();
        QCOMPARE(dialog->editSaveDir->text(), saveTyped);
        QCOMPARE(dialog->editOpenDir->text(), openTyped);
        QCOMPARE(dialog->chkboxUse->isChecked(), use);
        // Closes the dialog without storing anything, so the file keeps what Change wrote for the
        // restart part below.
        dialog->btnCancelClick();

        // Exit stores the current folder; the next start reads the folders.
        const QString started = QDir::currentPath();
        QVERIFY(QDir().mkpath(here("%D/current")));
        QVERIFY(QDir::setCurrent(here("%D/current")));
        // Asked back from Qt instead of reusing the path passed in, because the system may report
        // the same folder differently, for instance with symbolic links resolved.
        const QString current = QDir::currentPath();
        // Created after Change has written, so its first read sees the new folders and mode, and
        // flushing it adds "Current" beside them.
        Settings exitSettings(iniPath);
        const bool written = writeCurrentFolder(exitSettings);
        // The working folder belongs to the whole process, so it is restored before the result is
        // checked: a failing QVERIFY returns at once and would leave later tests in a folder that
        // is about to be deleted.
        QVERIFY(QDir::setCurrent(started));
        QVERIFY(written);
        QVERIFY(exitSettings.flush()); // as Exit does after all its values
        QCOMPARE(stored("Current"), current);

        const auto afterRestart = [&](QString text) {
            return here(text.replace(QStringLiteral("%C"), current));
        };
        // With the mode off both dialogs get the folder just stored as "Current"; with it on they
        // get the two typed folders, and "Current" plays no part.
        const InitialFolders restarted = initialFoldersFromSettings(Settings(iniPath));
        QCOMPARE(restarted.saveDialog, afterRestart(dialogsAfterRestart.at(0)));
        QCOMPARE(restarted.openDialog, afterRestart(dialogsAfterRestart.at(1)));

        // A fresh dialog at the next start shows the stored state.
        createDialog();
        open();
        QCOMPARE(dialog->editSaveDir->text(), saveTyped);
        QCOMPARE(dialog->editOpenDir->text(), openTyped);
        QCOMPARE(dialog->chkboxUse->isChecked(), use);
    }

    // Cancel closes the dialog, writes nothing and changes nothing; the typed
    // text stays in the boxes for the next showing.
    void cancel()
    {
        // SaveDefault is empty and OpenDefault is not, so showing the dialog again treats the two
        // boxes differently. The typed "/typed/save" stays, while "/typed/open" gives way to
        // "/data/open" and the check box returns to off.
        const QByteArray before = directories(
            {"SaveDefault=", "OpenDefault=/data/open", "UseDefault=0", "Current=/data/current"});
        vntest::writeFile(iniPath, before);
        open();
        dialog->chkboxUse->setChecked(true);
        dialog->editSaveDir->setText(QStringLiteral("/typed/save"));
        dialog->editOpenDir->setText(QStringLiteral("/typed/open"));
        QTest::mouseClick(dialog->btnCancel, Qt::LeftButton);

        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(vntest::readFile(iniPath), before);
        QCOMPARE(openFolder, QStringLiteral("/start/open"));
        QCOMPARE(saveFolder, QStringLiteral("/start/save"));

        open();
        QCOMPARE(dialog->editSaveDir->text(), QStringLiteral("/typed/save"));
        QCOMPARE(dialog->editOpenDir->text(), QStringLiteral("/data/open"));
        QVERIFY(!dialog->chkboxUse->isChecked());
    }

    // Start-up: the open and save dialogs' folders from the settings file, as
    // {save, open}; "~" stands for the home folder.
    void initialFoldersAtStartUp_data()
    {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QStringList>("expected");

        // Home is the fallback for a key that is missing. A key stored empty, as in a later row,
        // gives an empty folder instead.
        QTest::newRow("no settings file") << QByteArray() << QStringList{"~", "~"};
        QTest::newRow("mode off: Current for both")
            << directories(
                   {"Current=/data/current", "SaveDefault=/data/save", "OpenDefault=/data/open"})
            << QStringList{"/data/current", "/data/current"};
        QTest::newRow("mode on: the fixed folders")
            << directories({"Current=/data/current", "SaveDefault=/data/save",
                            "OpenDefault=/data/open", "UseDefault=1"})
            << QStringList{"/data/save", "/data/open"};
        // The mode decides which keys are consulted before any default applies: 5 counts as on, so
        // "Current" is ignored although it is set, and both missing folders become home.
        QTest::newRow("mode on, folders missing: home")
            << directories({"Current=/data/current", "UseDefault=5"}) << QStringList{"~", "~"};
        QTest::newRow("stored empty stays empty")
            << directories({"Current=", "SaveDefault=/data/save"}) << QStringList{"", ""};
        QTest::newRow("mode on, one folder empty")
            << directories({"SaveDefault=", "OpenDefault=/data/open", "UseDefault=1"})
            << QStringList{"", "/data/open"};
        QTest::newRow("a mode that is no number is off")
            << directories({"Current=/data/current", "OpenDefault=/data/open", "UseDefault=on"})
            << QStringList{"/data/current", "/data/current"};
        // The section name and the keys are both matched without regard to case.
        QTest::newRow("key names in any letter case")
            << QByteArray("[directories]\ncurrent=/x\nOPENDEFAULT=/o\nsavedefault=/s\n"
                          "usedefault=1\n")
            << QStringList{"/s", "/o"};
    }
    void initialFoldersAtStartUp()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, expected);
        if (!settings.isEmpty())
            vntest::writeFile(iniPath, settings);
        // The home folder is known only at run time, so the rows write "~" and it is translated
        // here. Other texts, the empty one included, pass through unchanged.
        const auto home = [](const QString &text) {
            return text == QLatin1String("~") ? vntest::environment().home() : text;
        };
        const InitialFolders folders = initialFoldersFromSettings(Settings(iniPath));
        QCOMPARE(folders.saveDialog, home(expected.at(0)));
        QCOMPARE(folders.openDialog, home(expected.at(1)));
    }
};

VN_TEST_MAIN(DirectoriesFormTest)
#include "tst_directoriesform.moc"
