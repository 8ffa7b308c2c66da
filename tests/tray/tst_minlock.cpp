/*
 * Drives the unlock dialog and the password dialog through their own controls, and the password
 * hash functions directly, against a settings file in a temporary folder. A typical test puts a
 * value into the file with store(), shows a dialog, types and clicks, and then checks the dialog's
 * result, the file and the messages recorded by FakeUiServices. The file is the state the parts
 * share: the two dialogs reach it through one Settings object, the helpers through objects of
 * their own. QtTest runs init and cleanup around each data row, so no row sees the file or
 * messages of another. Only the hash made in initTestCase lives on from row to row.
 */
#include "shared/AppInfo.h"
#include "shared/Settings.h"
#include "support/FakeUiServices.h"
#include "support/TestSupport.h"
#include "tray/Minlockpasswordform.h"
#include "tray/PasswordHash.h"
#include "tray/Unlockform.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

using vntest::FakeUiServices;

namespace {

// Several rows write this password out as a literal, and others are built as near misses of it
// ("secret1", "Secret", "Secret12"), so a new value here means changing those rows too.
const QString Secret = QStringLiteral("Secret1");
// What an older version's reversible encoding could have left in the file.
const QString OldEncoded = QStringLiteral("\u00B4\u00C7\u00A9\u00CA\u00D9\u00E0\u00AB");

// Test rows name the stored value by these, or give the raw value itself.
const QString NoFile = QStringLiteral("<no settings file>");
const QString HashOfSecret = QStringLiteral("<hash of Secret1>");

// The message texts are compared in full with what the dialogs show, so a changed wording there
// has to be changed here as well.
const QString Incorrect = QStringLiteral("Sorry, the password is incorrect.");
// The two blanks between the sentences are part of the expected text.
const QString OldIncorrect = QStringLiteral("The old password is incorrect.  Please try again.");
const QString NoNew = QStringLiteral("You must type in a new password.");
// In changeRules this text also decides which checks run: a row expecting it is taken as a saved
// change, a row expecting another message as a refusal.
const QString Changed = QStringLiteral("The password has been successfully changed.");

} // namespace

// The private slots are what QtTest calls, in the order they are declared; a slot ending in _data
// supplies the rows for the slot of the same name. The helpers above them are not slots, so they
// are not run as tests.
class MinLockTest : public QObject
{
    Q_OBJECT

    QString secretHash; // made once: every hash costs a tenth of a second
    // Deleting the object removes the folder with its contents, so each row leaves nothing behind.
    std::unique_ptr<QTemporaryDir> folder;
    // Only a path: no file exists there until a test stores something or a dialog saves.
    QString settingsPath;
    // Records the messages the dialogs show, so that no real message box waits for a click.
    std::unique_ptr<FakeUiServices> ui;
    // The program's one settings object, which both dialogs are given.
    std::unique_ptr<Settings> settings;
    // Both dialogs are built for each row but stay hidden until a test opens or executes them.
    std::unique_ptr<TfrmUnlock> unlock;
    std::unique_ptr<TfrmMinLockPassword> passwordDialog;

    // Reads through a new Settings object instead of the one the dialogs hold, so the answer comes
    // from the file. The default "<absent>" keeps a missing entry apart from an entry that is
    // empty.
    QString storedValue() const
    {
        return Settings(settingsPath)
            .readString(SettingsKeys::OptionsMinLockPassword, QStringLiteral("<absent>"));
    }

    // Writes the starting value for a test, like storedValue() through a Settings object of its
    // own. A failed QVERIFY here leaves only this helper: the failure is recorded, but the calling
    // test carries on.
    void store(const QString &stored)
    {
        // init has just made an empty folder, so returning without a write is enough to have no
        // settings file.
        if (stored == NoFile)
            return;
        // Any text other than the two markers is written as it stands, the empty string included;
        // that gives a file with an empty value, a different case from no file.
        QVERIFY(Settings(settingsPath)
                    .writeString(SettingsKeys::OptionsMinLockPassword,
                                 stored == HashOfSecret ? secretHash : stored));
    }

    // The control that Tab moves to; labels and other controls that take no
    // focus are passed over.
    static QWidget *nextTabStop(QWidget *control)
    {
        // The focus chain is a ring, so the walk ends at the control it started from when nothing
        // else takes Tab, and that control is then the answer. Only the focus policy is looked at:
        // a disabled or hidden control still counts as a stop.
        QWidget *next = control->nextInFocusChain();
        while (next != control && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        return next;
    }

    static void expectMasked(QLineEdit *box)
    {
        // The echo mode alone does not settle which character is drawn; that comes from the style,
        // which is asked about this very box and must answer with an asterisk.
        QCOMPARE(box->echoMode(), QLineEdit::Password);
        QCOMPARE(box->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, box),
                 int('*'));
    }

    static void open(QDialog *dialog)
    {
        // show() returns at once, unlike execute(), so the test itself can go on typing and
        // clicking. The wait lets the window appear before keys are sent or focus is checked.
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
    }

    void expectOneMessage(const QString &text, const QString &caption)
    {
        // The count comes first because a failed QCOMPARE returns, which keeps at(0) from reading
        // an empty list. It covers the messages since init or the last ui->clear(), so a second
        // message fails the check too.
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).text, text);
        QCOMPARE(ui->messages.at(0).caption, caption);
        QCOMPARE(ui->messages.at(0).buttons, UiServices::Ok);
        QCOMPARE(ui->messages.at(0).icon, UiServices::NoIcon);
    }

private slots:
    // Runs once, before any _data function, which is why storedValueKinds_data can build its rows
    // from secretHash. If the check fails, QtTest runs none of the tests.
    void initTestCase()
    {
        secretHash = hashPassword(Secret);
        QVERIFY(isPasswordSet(secretHash));
    }

    void init()
    {
        // The new folder exists before the old one is deleted by the assignment, so the two never
        // share a path.
        folder = std::make_unique<QTemporaryDir>();
        QVERIFY(folder->isValid());
        settingsPath = folder->filePath(AppInfo::SettingsFileName);
        ui = std::make_unique<FakeUiServices>();
        // The dialogs are given this object by reference, so it has to be made before them and, in
        // cleanup, outlive them.
        settings = std::make_unique<Settings>(settingsPath);
        unlock = std::make_unique<TfrmUnlock>(nullptr, *settings);
        passwordDialog = std::make_unique<TfrmMinLockPassword>(nullptr, *settings);
    }

    void cleanup()
    {
        // The dialogs go first because they were given the settings object, and the fake services
        // go after both.
        unlock.reset();
        passwordDialog.reset();
        settings.reset();
        // Copied out so that the fake can be destroyed before the comparison. QCOMPARE returns on
        // failure, and placed any earlier it would skip the resets below it.
        const QStringList unexpected = ui->unexpected;
        ui.reset();
        QCOMPARE(unexpected, QStringList());
    }

    // --- The stored form ---

    void hashRoundTrip_data()
    {
        // nearMiss is a password that would be accepted if hashing ignored some detail of the
        // first one, such as letter case, blanks or its last character.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("nearMiss");

        QTest::newRow("letters and digits") << "Secret1"
                                            << "secret1";
        QTest::newRow("one character") << "x"
                                       << "X";
        // Trimming the input before hashing would make these two equal.
        QTest::newRow("blanks count") << " a b "
                                      << "a b";
        // Equals sign, semicolon, brackets, quotes and backslash can have a meaning in settings
        // files, and the dollar sign separates the fields of the hash. The near miss lacks only
        // the final dollar sign.
        QTest::newRow("settings-file characters") << "a=b;[c]\"d\"\\e$"
                                                  << "a=b;[c]\"d\"\\e";
        // The near miss has a plain "a" for the first accented letter, so dropping accents would
        // be noticed. The last character lies outside the 16-bit range and takes two QChars.
        QTest::newRow("beyond ASCII")
            << QStringLiteral("P\u00E4ssw\u00F6rd \u5BC6\u7801 \U0001F512")
            << QStringLiteral("Passw\u00F6rd \u5BC6\u7801 \U0001F512");
        // The near miss is what remains if the password is read as a NUL-terminated string, so a
        // hash that stopped at the NUL would accept it.
        QTest::newRow("embedded NUL") << QString(QStringLiteral("ab") + QChar(0) + "cd") << "ab";
        // One character fewer: the two would match if the last permitted character were left out
        // of the hash.
        QTest::newRow("longest") << QString(MaxPasswordLength, 'k')
                                 << QString(MaxPasswordLength - 1, 'k');
    }

    // A hash verifies its own password and nothing near it, holds no trace
    // of the clear text, and survives the settings file.
    void hashRoundTrip()
    {
        QFETCH(QString, password);
        QFETCH(QString, nearMiss);
        const QString hash = hashPassword(password);
        // Pins the algorithm, version and cost of new hashes. The rows of storedValueKinds replace
        // pieces of this very text, such as "t=2,"; with another cost those replacements would
        // change nothing and the rows expecting false would fail.
        QVERIFY(hash.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=2,p=1$")));
        // A password of one or two characters can turn up in the encoded text by chance, so only
        // the longer ones are searched for.
        if (password.size() >= 6)
            QVERIFY(!hash.contains(password));
        QVERIFY(isPasswordSet(hash));
        QVERIFY(passwordMatches(hash, password));
        QVERIFY(!passwordMatches(hash, nearMiss));

        // The hash contains dollar signs, commas and equals signs, which must come back from the
        // file unchanged.
        store(hash);
        QCOMPARE(storedValue(), hash);
    }

    void everyHashHasItsOwnSalt()
    {
        // The same password hashed twice must give two different texts, both of which verify.
        // Equal texts would reveal that two stored passwords are the same.
        const QString again = hashPassword(Secret);
        QVERIFY(again != secretHash);
        QVERIFY(passwordMatches(again, Secret));
        QVERIFY(passwordMatches(secretHash, Secret));
    }

    void storedValueKinds_data()
    {
        // isSet is the expected answer of isPasswordSet. Most rows damage the good hash in a
        // single place, so that each shows one reason for refusing it.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("isSet");

        const QString h = secretHash;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("clear text") << Secret << false;
        QTest::newRow("old reversible form") << OldEncoded << false;
        QTest::newRow("prefix alone") << "$argon2id$" << false;
        // A shortened or lengthened hash must count as no hash at all; the next two rows do the
        // same by a single character.
        QTest::newRow("cut short") << h.left(h.size() - 20) << false;
        QTest::newRow("one character short") << h.left(h.size() - 1) << false;
        QTest::newRow("one character more") << h + "A" << false;
        // The exclamation mark is not in the base64 alphabet, and it replaces a character so that
        // the length stays right.
        QTest::newRow("hash part not base64") << h.left(h.size() - 1) + "!" << false;
        // Keeps the text up to and including "p=1$", then adds "$" and the last field. The result
        // contains "p=1$$" followed by the hash part, which leaves the salt field empty.
        QTest::newRow("salt gone")
            << h.left(h.indexOf("p=1$") + 4) + "$" + h.section('$', -1) << false;
        // A line break or blank around an otherwise good hash is not trimmed away but makes it
        // invalid.
        QTest::newRow("trailing line break") << h + "\n" << false;
        QTest::newRow("leading blank") << " " + h << false;
        QTest::newRow("other algorithm") << QString(h).replace("$argon2id$", "$argon2i$") << false;
        QTest::newRow("other version") << QString(h).replace("v=19", "v=16") << false;
        QTest::newRow("four lanes") << QString(h).replace("p=1$", "p=4$") << false;
        // Argon2 counts memory in KiB: 65536 is 64 MiB, and 4194304 is 4 GiB.
        QTest::newRow("4 GiB of memory") << QString(h).replace("m=65536", "m=4194304") << false;
        // 4294967295 is the largest unsigned 32-bit number, so the value still parses as a count
        // but could never be run to its end.
        QTest::newRow("endless passes") << QString(h).replace("t=2,", "t=4294967295,") << false;
        QTest::newRow("no passes") << QString(h).replace("t=2,", "t=0,") << false;
        // A character inside the hash part: still well formed, matching nothing.
        QString changed = h;
        // An "A" becomes "B" and anything else becomes "A", so the character differs from the
        // original whatever the random salt produced. Length and alphabet stay valid.
        changed[h.size() - 10] = h.at(h.size() - 10) == 'A' ? 'B' : 'A';
        QTest::newRow("hash part changed") << changed << true;
        // A cost other than the program's own is still accepted when it is moderate, so this hash
        // is really computed, and with three passes it gives a different result.
        QTest::newRow("one more pass") << QString(h).replace("t=2,", "t=3,") << true;
    }

    // What a stored value that is not this program's hash means: no password
    // (an empty box unlocks, the clear text does not); a well-formed hash
    // that is not the password's matches nothing. A forged cost is refused
    // before it is run, or this test would hang.
    void storedValueKinds()
    {
        QFETCH(QString, stored);
        QFETCH(bool, isSet);
        QCOMPARE(isPasswordSet(stored), isSet);
        // With no password set the empty input matches; with a well-formed hash it does not.
        QCOMPARE(passwordMatches(stored, QString()), !isSet);
        QVERIFY(!passwordMatches(stored, Secret));
        // For an empty stored value this would compare empty with empty, which does match.
        // Elsewhere the stored text must not serve as its own password.
        if (!stored.isEmpty())
            QVERIFY(!passwordMatches(stored, stored));
    }

    // --- The unlock dialog ---

    void unlockDialogAsDesigned()
    {
        QCOMPARE(unlock->objectName(), QStringLiteral("frmUnlock"));
        QCOMPARE(unlock->windowTitle(), QStringLiteral("MinLock Password"));
        QVERIFY(unlock->isModal());
        // Equal minimum and maximum sizes mean the user cannot resize the dialog.
        QCOMPARE(unlock->minimumSize(), unlock->maximumSize());
        // With this flag the window gets only the title bar parts that are asked for; the next two
        // checks make sure that a close button and a system menu are not among them.
        QVERIFY(unlock->windowFlags() & Qt::CustomizeWindowHint);
        QVERIFY(!(unlock->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(unlock->windowFlags() & Qt::WindowSystemMenuHint));
        QCOMPARE(unlock->labelPrompt->text(),
                 QStringLiteral("Please enter password to unlock Vellumnote:"));
        QCOMPARE(unlock->labelPrompt->buddy(), unlock->editPassword);
        expectMasked(unlock->editPassword);
        QCOMPARE(unlock->btnUnlock->text(), QStringLiteral("Unlock"));
        QVERIFY(unlock->btnUnlock->isDefault());
        QCOMPARE(unlock->btnCancel->text(), QStringLiteral("Cancel"));
        // Together the two checks fix the Tab order as box, Unlock, Cancel.
        QCOMPARE(nextTabStop(unlock->editPassword), unlock->btnUnlock);
        QCOMPARE(nextTabStop(unlock->btnUnlock), unlock->btnCancel);
        // Everything is inside the dialog and the prompt is not cut off.
        for (QWidget *control :
             {static_cast<QWidget *>(unlock->labelPrompt),
              static_cast<QWidget *>(unlock->editPassword),
              static_cast<QWidget *>(unlock->btnUnlock), static_cast<QWidget *>(unlock->btnCancel)})
            QVERIFY2(unlock->rect().contains(control->geometry()),
                     qPrintable(control->objectName()));
        // The label may lie inside the dialog and still be too narrow for its text; the size hint
        // is the width the text needs.
        QVERIFY(unlock->labelPrompt->width() >= unlock->labelPrompt->sizeHint().width());

        open(unlock.get());
        // Focus arrives with window events that may come after the dialog is exposed, so the check
        // is repeated until it holds or times out.
        QTRY_COMPARE(unlock->focusWidget(), unlock->editPassword);
    }

    void unlockRules_data()
    {
        // The rule behind the rows: with a valid hash stored only its password unlocks, and with
        // anything else stored only an empty box does.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("unlocks");

        QTest::newRow("no settings file, empty box") << NoFile << "" << true;
        QTest::newRow("no settings file, text typed") << NoFile << "Secret1" << false;
        QTest::newRow("empty value, empty box") << ""
                                                << "" << true;
        // A single blank counts as typed text, so the box is not trimmed.
        QTest::newRow("empty value, text typed") << ""
                                                 << " " << false;
        QTest::newRow("right password") << HashOfSecret << "Secret1" << true;
        QTest::newRow("letter case differs") << HashOfSecret << "secret1" << false;
        QTest::newRow("empty box") << HashOfSecret << "" << false;
        QTest::newRow("one character more") << HashOfSecret << "Secret12" << false;
        QTest::newRow("one character less") << HashOfSecret << "Secret" << false;
        QTest::newRow("leading blank") << HashOfSecret << " Secret1" << false;
        // "<the hash>" is replaced in unlockRules by the start of the real hash.
        QTest::newRow("the hash itself typed") << HashOfSecret << "<the hash>" << false;
        QTest::newRow("old reversible form, empty box") << OldEncoded << "" << true;
        // Knowing the contents of the file must not help: neither this old form nor a stored clear
        // text unlocks when typed.
        QTest::newRow("old reversible form typed as stored") << OldEncoded << OldEncoded << false;
        QTest::newRow("clear text stored, typed") << Secret << Secret << false;
    }

    void unlockRules()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(bool, unlocks);
        store(stored);
        // Cut to the length the box accepts, because setText would cut it anyway and the later
        // comparison of the box with typed would then fail.
        if (typed == "<the hash>")
            typed = secretHash.left(MaxPasswordLength);
        // Taken after store(), so that the comparison at the end sees only what the dialog did.
        const QByteArray fileBefore = vntest::readFile(settingsPath);

        open(unlock.get());
        unlock->editPassword->setText(typed);
        unlock->btnUnlock->click();

        // Success closes the dialog without a message and empties the box. A refusal gives one
        // message and leaves both the dialog and the typed text in place for correction.
        if (unlocks) {
            QCOMPARE(ui->messages.size(), 0);
            QVERIFY(!unlock->isVisible());
            QCOMPARE(unlock->result(), int(QDialog::Accepted));
            QCOMPARE(unlock->editPassword->text(), QString());
        } else {
            expectOneMessage(Incorrect, QStringLiteral("Incorrect Password"));
            QVERIFY(unlock->isVisible());
            QCOMPARE(unlock->editPassword->text(), typed);
        }
        // Unlocking only reads.
        QCOMPARE(vntest::readFile(settingsPath), fileBefore);
        // With no settings file at the start there must be none afterwards: looking up the
        // password does not create it.
        QCOMPARE(QFile::exists(settingsPath), stored != NoFile);
    }

    void anyNumberOfAttempts()
    {
        store(HashOfSecret);
        open(unlock.get());
        for (const char *wrong : {"one", "two", "three"}) {
            unlock->editPassword->setText(wrong);
            unlock->btnUnlock->click();
            QVERIFY(unlock->isVisible());
        }
        // One message for each wrong attempt. The count is still three after the right password,
        // so success adds none.
        QCOMPARE(ui->messages.size(), 3);
        unlock->editPassword->clear();
        QTest::keyClicks(unlock->editPassword, Secret);
        QTest::keyClick(unlock->editPassword, Qt::Key_Return); // Enter presses Unlock
        QVERIFY(!unlock->isVisible());
        QCOMPARE(unlock->result(), int(QDialog::Accepted));
        QCOMPARE(ui->messages.size(), 3);
    }

    void cancellingEmptiesTheBox_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape key") << true;
    }

    void cancellingEmptiesTheBox()
    {
        QFETCH(bool, escape);
        // The stored password does not matter to cancelling, but with one set the typed text
        // "Secret" is a plausible half-finished entry.
        store(HashOfSecret);
        open(unlock.get());
        QTest::keyClicks(unlock->editPassword, "Secret");
        if (escape)
            QTest::keyClick(unlock->editPassword, Qt::Key_Escape);
        else
            unlock->btnCancel->click();
        QVERIFY(!unlock->isVisible());
        QCOMPARE(unlock->result(), int(QDialog::Rejected));
        QCOMPARE(unlock->editPassword->text(), QString());
        QCOMPARE(ui->messages.size(), 0);
    }

    void readsTheStoredPasswordOnEveryShow()
    {
        store(HashOfSecret);
        open(unlock.get());
        unlock->btnCancel->click();
        // Written while the dialog is hidden and by a different Settings object, so the dialog
        // passes only if it fetches the stored value again. A value kept from its construction or
        // first showing would still accept the old password.
        store(hashPassword(QStringLiteral("other")));
        open(unlock.get());
        unlock->editPassword->setText(Secret);
        unlock->btnUnlock->click();
        expectOneMessage(Incorrect, QStringLiteral("Incorrect Password"));
        unlock->editPassword->setText(QStringLiteral("other"));
        unlock->btnUnlock->click();
        QVERIFY(!unlock->isVisible());
        QCOMPARE(unlock->result(), int(QDialog::Accepted));
    }

    // execute is what the main window calls: modal, true only for the right
    // password, and no second dialog while one is showing.
    void executeTellsWhetherItUnlocked()
    {
        store(HashOfSecret);
        // Both start with the wrong answer, so the test also fails if the timer's function never
        // runs.
        bool modal = false;
        bool secondCall = true;
        // execute() blocks until the dialog closes, so the user's actions are queued beforehand
        // and run inside its event loop. The captured locals are still alive then, because this
        // function is waiting in execute().
        QTimer::singleShot(0, unlock.get(), [&] {
            modal = QApplication::activeModalWidget() == unlock.get();
            // Must return false at once and leave the first dialog open; the lines that follow go
            // on to use it.
            secondCall = unlock->execute();
            QTest::keyClicks(unlock->editPassword, "wrong");
            unlock->btnUnlock->click();
            unlock->editPassword->setText(Secret);
            unlock->btnUnlock->click();
        });
        QVERIFY(unlock->execute());
        QVERIFY(modal);
        QVERIFY(!secondCall);
        // The one message belongs to the wrong password; neither the refused second call nor the
        // success adds another.
        QCOMPARE(ui->messages.size(), 1);

        // The right password is in the box when Cancel is pressed: what counts is the button, not
        // the text.
        QTimer::singleShot(0, unlock.get(), [&] {
            unlock->editPassword->setText(Secret);
            unlock->btnCancel->click();
        });
        QVERIFY(!unlock->execute());
        QCOMPARE(unlock->editPassword->text(), QString());
    }

    // --- The password dialog ---

    void passwordDialogAsDesigned()
    {
        TfrmMinLockPassword *d = passwordDialog.get();
        QCOMPARE(d->objectName(), QStringLiteral("frmMinLockPassword"));
        QCOMPARE(d->windowTitle(), QStringLiteral("MinLock Password"));
        QVERIFY(d->isModal());
        QCOMPARE(d->minimumSize(), d->maximumSize());
        QVERIFY(d->windowFlags() & Qt::CustomizeWindowHint);
        QVERIFY(!(d->windowFlags() & Qt::WindowCloseButtonHint));
        QVERIFY(!(d->windowFlags() & Qt::WindowSystemMenuHint));
        QCOMPARE(d->labelOld->text(), QStringLiteral("Old Password:"));
        QCOMPARE(d->labelNew->text(), QStringLiteral("New Password:"));
        QCOMPARE(d->labelOld->buddy(), d->editOld);
        QCOMPARE(d->labelNew->buddy(), d->editNew);
        expectMasked(d->editOld);
        expectMasked(d->editNew);
        QCOMPARE(d->btnChange->text(), QStringLiteral("Change"));
        QVERIFY(d->btnChange->isDefault());
        QCOMPARE(d->btnCancel->text(), QStringLiteral("Cancel"));
        // nextTabStop() ignores the enabled state, so the old-password box is part of the order
        // even when it is disabled for lack of a password.
        QCOMPARE(nextTabStop(d->editOld), d->editNew);
        QCOMPARE(nextTabStop(d->editNew), d->btnChange);
        QCOMPARE(nextTabStop(d->btnChange), d->btnCancel);
        // Both labels are measured against the left edge of the old-password box: neither may
        // reach into the column of boxes or cut off its text.
        for (QLabel *label : {d->labelOld, d->labelNew}) {
            QVERIFY(label->geometry().right() < d->editOld->x());
            QVERIFY(label->width() >= label->sizeHint().width());
        }
        QVERIFY(d->rect().contains(d->btnCancel->geometry()));
        QVERIFY(d->rect().contains(d->editNew->geometry()));
        // Whatever can be set can be typed to unlock.
        QCOMPARE(d->editNew->maxLength(), MaxPasswordLength);
        QCOMPARE(d->editOld->maxLength(), MaxPasswordLength);
        QCOMPARE(unlock->editPassword->maxLength(), MaxPasswordLength);
    }

    void changeRules_data()
    {
        // message is the text expected after Change is pressed, and through it each row also says
        // whether the new password is saved.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("oldTyped");
        QTest::addColumn<QString>("newTyped");
        QTest::addColumn<QString>("message");

        QTest::newRow("no settings file: new password stored") << NoFile << ""
                                                               << "alpha" << Changed;
        QTest::newRow("empty value: new password stored") << ""
                                                          << ""
                                                          << "alpha" << Changed;
        QTest::newRow("no password, nothing typed") << NoFile << ""
                                                    << "" << NoNew;
        QTest::newRow("right old, new") << HashOfSecret << "Secret1"
                                        << "beta" << Changed;
        // Choosing the same password again is allowed and counts as a change.
        QTest::newRow("right old, same as new") << HashOfSecret << "Secret1"
                                                << "Secret1" << Changed;
        QTest::newRow("right old, no new") << HashOfSecret << "Secret1"
                                           << "" << NoNew;
        QTest::newRow("wrong old, new") << HashOfSecret << "nope"
                                        << "beta" << OldIncorrect;
        // Both entries are at fault here; the message shows that the old password is checked
        // first.
        QTest::newRow("wrong old before missing new") << HashOfSecret << "nope"
                                                      << "" << OldIncorrect;
        QTest::newRow("old left empty") << HashOfSecret << ""
                                        << "beta" << OldIncorrect;
        QTest::newRow("old in other case") << HashOfSecret << "SECRET1"
                                           << "beta" << OldIncorrect;
        // A value that is not a valid hash counts as no password, so no old password is asked for
        // and a new one simply replaces it.
        QTest::newRow("unreadable value: set anew") << OldEncoded << ""
                                                    << "gamma" << Changed;
    }

    void changeRules()
    {
        QFETCH(QString, stored);
        QFETCH(QString, oldTyped);
        QFETCH(QString, newTyped);
        QFETCH(QString, message);
        store(stored);
        const QByteArray fileBefore = vntest::readFile(settingsPath);

        open(passwordDialog.get());
        // The box is disabled when no password is set, and the rows for that case have nothing to
        // type into it.
        if (passwordDialog->editOld->isEnabled())
            QTest::keyClicks(passwordDialog->editOld, oldTyped);
        QTest::keyClicks(passwordDialog->editNew, newTyped);
        passwordDialog->btnChange->click();

        const bool saved = message == Changed;
        expectOneMessage(message, saved ? QStringLiteral("Success") : QStringLiteral("Error"));
        if (saved) {
            // Read back from the file, so this checks what was saved and not what the dialog
            // believes it saved.
            const QString hash = storedValue();
            QVERIFY(hash.startsWith(QStringLiteral("$argon2id$")));
            QVERIFY(passwordMatches(hash, newTyped));
            // In the row that keeps the same password, Secret is still the right one and has to
            // match.
            if (newTyped != Secret)
                QVERIFY(!passwordMatches(hash, Secret));
            QVERIFY(!vntest::readFile(settingsPath).contains(newTyped.toUtf8()));
            QVERIFY(!passwordDialog->isVisible());
            QCOMPARE(passwordDialog->result(), int(QDialog::Accepted));
            QCOMPARE(passwordDialog->editOld->text(), QString());
            QCOMPARE(passwordDialog->editNew->text(), QString());
        } else {
            // A refused change leaves the file byte for byte as it was, and the typed text stays
            // in the boxes for correction.
            QCOMPARE(vntest::readFile(settingsPath), fileBefore);
            QVERIFY(passwordDialog->isVisible());
            if (passwordDialog->editOld->isEnabled())
                QCOMPARE(passwordDialog->editOld->text(), oldTyped);
            QCOMPARE(passwordDialog->editNew->text(), newTyped);
        }
    }

    void oldBoxFollowsTheStoredPassword()
    {
        // The two colours show the state of the old-password box: the menu's background when it is
        // disabled, the normal background of an edit box when it is enabled.
        const QColor menuColour = QApplication::palette("QMenu").color(QPalette::Window);
        const QColor windowColour = QApplication::palette("QLineEdit").color(QPalette::Base);
        // If the two were equal, the colour checks below could not tell one state from the other.
        QVERIFY(menuColour != windowColour);
        TfrmMinLockPassword *d = passwordDialog.get();

        open(d);
        QVERIFY(!d->editOld->isEnabled());
        QCOMPARE(d->editOld->palette().color(QPalette::Disabled, QPalette::Base), menuColour);
        QTRY_COMPARE(d->focusWidget(), d->editNew);
        QTest::keyClicks(d->editNew, "first");
        QTest::keyClick(d->editNew, Qt::Key_Return); // Enter presses Change
        QVERIFY(!d->isVisible());
        expectOneMessage(Changed, QStringLiteral("Success"));

        // The same dialog object is shown again. The password saved a moment ago must now enable
        // the old-password box, restore its colour and move the starting focus from the new box to
        // the old one.
        open(d);
        QVERIFY(d->editOld->isEnabled());
        QCOMPARE(d->editOld->palette().color(QPalette::Active, QPalette::Base), windowColour);
        QTRY_COMPARE(d->focusWidget(), d->editOld);
    }

    void cancellingEmptiesBothBoxes_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancel button") << false;
        QTest::newRow("Escape key") << true;
    }

    void cancellingEmptiesBothBoxes()
    {
        QFETCH(bool, escape);
        store(HashOfSecret);
        const QByteArray fileBefore = vntest::readFile(settingsPath);
        open(passwordDialog.get());
        // Both entries are valid, so pressing Change would have saved them; the unchanged file is
        // therefore due to cancelling.
        QTest::keyClicks(passwordDialog->editOld, Secret);
        QTest::keyClicks(passwordDialog->editNew, "beta");
        if (escape)
            QTest::keyClick(passwordDialog->editNew, Qt::Key_Escape);
        else
            passwordDialog->btnCancel->click();
        QVERIFY(!passwordDialog->isVisible());
        QCOMPARE(passwordDialog->result(), int(QDialog::Rejected));
        QCOMPARE(passwordDialog->editOld->text(), QString());
        QCOMPARE(passwordDialog->editNew->text(), QString());
        QCOMPARE(ui->messages.size(), 0);
        QCOMPARE(vntest::readFile(settingsPath), fileBefore);
    }

    // A failed write is reported, never followed by "successfully changed".
    void unwritableSettingsFileIsReported()
    {
        // A plain file takes the place of the folder that the settings path needs, so the write
        // fails whatever the user's permissions are.
        const QString blocker = folder->filePath("not a folder");
        vntest::writeFile(blocker, "a file where the settings folder would be");
        const QString path = blocker + "/" + AppInfo::SettingsFileName;
        // This test uses its own settings object and dialog. The dialog is declared second and so
        // is destroyed first, while the settings it refers to still exist.
        Settings unwritable(path);
        TfrmMinLockPassword dialog(nullptr, unwritable);
        open(&dialog);
        QTest::keyClicks(dialog.editNew, "alpha");
        dialog.btnChange->click();

        // A single message, so the error is not accompanied by a report of success.
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).text, "Cannot write the settings file " + path + ".");
        QCOMPARE(ui->messages.at(0).caption, AppInfo::ApplicationTitle);
        QCOMPARE(ui->messages.at(0).icon, UiServices::Stop);
        // The dialog stays open with the new password still in its box, so the user can try again.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.editNew->text(), QStringLiteral("alpha"));
        QVERIFY(!ui->messages.at(0).text.contains("alpha"));
    }

    // The two dialogs together, as the user meets them: set, lock, change.
    void passwordSetHereUnlocksThere()
    {
        // Queued before execute(), which blocks until the dialog closes, as in the
        // executeTellsWhetherItUnlocked test.
        QTimer::singleShot(0, passwordDialog.get(), [&] {
            QTest::keyClicks(passwordDialog->editNew, "alpha");
            passwordDialog->btnChange->click();
        });
        QVERIFY(passwordDialog->execute());

        open(unlock.get());
        unlock->editPassword->setText(QString());
        unlock->btnUnlock->click();
        QCOMPARE(ui->lastMessage(), Incorrect); // no longer open without a password
        unlock->editPassword->setText("alpha");
        unlock->btnUnlock->click();
        QVERIFY(!unlock->isVisible());

        QTimer::singleShot(0, passwordDialog.get(), [&] {
            QTest::keyClicks(passwordDialog->editOld, "alpha");
            QTest::keyClicks(passwordDialog->editNew, "beta");
            passwordDialog->btnCancel->click();
        });
        QVERIFY(!passwordDialog->execute());
        // The cancelled change from "alpha" to "beta" has left "alpha" in force, which the next
        // step needs as its old password.
        QVERIFY(passwordMatches(storedValue(), "alpha"));

        QTimer::singleShot(0, passwordDialog.get(), [&] {
            QTest::keyClicks(passwordDialog->editOld, "alpha");
            QTest::keyClicks(passwordDialog->editNew, "beta");
            passwordDialog->btnChange->click();
        });
        QVERIFY(passwordDialog->execute());

        // Drops the messages so far, so that the next lastMessage() can only come from the unlock
        // attempts that follow.
        ui->clear();
        open(unlock.get());
        unlock->editPassword->setText("alpha");
        unlock->btnUnlock->click();
        QCOMPARE(ui->lastMessage(), Incorrect);
        unlock->editPassword->setText("beta");
        unlock->btnUnlock->click();
        QVERIFY(!unlock->isVisible());
        QCOMPARE(unlock->result(), int(QDialog::Accepted));
    }

    // The longest password the password dialog takes can be typed in full
    // into the unlock box, and nothing beyond it is taken by either.
    void longestPasswordSetsAndUnlocks()
    {
        // The differing last character shows whether the full length is kept: text cut by one
        // would lack the "q".
        const QString longest = QString(MaxPasswordLength - 1, 'p') + 'q';
        open(passwordDialog.get());
        // The two extra characters are typed, not set, and the box must discard them at its length
        // limit.
        QTest::keyClicks(passwordDialog->editNew, longest + "zz");
        QCOMPARE(passwordDialog->editNew->text(), longest);
        passwordDialog->btnChange->click();
        QCOMPARE(ui->lastMessage(), Changed);

        open(unlock.get());
        QTest::keyClicks(unlock->editPassword, longest + "zz");
        QCOMPARE(unlock->editPassword->text(), longest);
        unlock->btnUnlock->click();
        QVERIFY(!unlock->isVisible());
        QCOMPARE(unlock->result(), int(QDialog::Accepted));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included after
// it.
VN_TEST_MAIN(MinLockTest)
#include "tst_minlock.moc"
