/*
 * Drives the find and replace dialog of a running main window and checks what its buttons do to
 * the active editor, to the messages shown and to the buttons themselves. A new main window is
 * started before each test and each data row, so nothing carries over from one to the next. A test
 * usually fills the document, opens the dialog through the window's Edit command, fills the boxes
 * and presses Find, because the other result buttons stay disabled until a Find has succeeded.
 * Messages land in a fake service that records them, where the tests read them back. Positions in
 * the editor are byte offsets into its UTF-8 text, not character counts.
 */
#include "app/Mainform2.h"
#include "editing/EditCommands.h"
#include "editing/Replaceform.h"
#include "platform/Editor.h"
#include "shared/AppInfo.h"
#include "shared/DialogPlacement.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <memory>

using vntest::FakeUiServices;

namespace {

// Find without a match gives the first text, Find Next that runs out of matches the second. Both
// come under the same caption, so the text is what tells them apart.
const QString NotFound = QStringLiteral("The text could not be found in the document.");
const QString NoMore = QStringLiteral("No more instances of the search string have been found.");

} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row with init() and cleanup() around every row.
class ReplaceFormTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeUiServices> ui;
    // Declared after the services so that, members being destroyed in reverse order, the window
    // goes before the services it was started with.
    std::unique_ptr<TfrmMain> window;
    // This pointer and the next are borrowed from the window and fetched again by init(). `editor`
    // stays the document that was active at the start, even after a test opens another one.
    TfrmReplace *dialog = nullptr;
    Editor *editor = nullptr;

    // The three buttons that go together, as one word: "on", "off" or "mixed".
    QString resultButtons() const
    {
        // No row expects "mixed", so a test fails whenever the three buttons disagree: two enabled
        // and one disabled count 2, which matches neither "on" nor "off".
        const int enabled = int(dialog->btnFindNext->isEnabled()) +
                            int(dialog->btnReplace->isEnabled()) +
                            int(dialog->btnReplaceAll->isEnabled());
        return enabled == 3   ? QStringLiteral("on")
               : enabled == 0 ? QStringLiteral("off")
                              : QStringLiteral("mixed");
    }

    // Goes through the window's command instead of showing the dialog directly, since the command
    // also places the dialog, brings it to the front and, if it was closed, starts it with the
    // result buttons off.
    void open() { window->editReplaceClick(); }

    // The next control that Tab can reach; labels and group boxes take no focus.
    static QWidget *nextTabStop(QWidget *widget)
    {
        // The focus chain is a ring, so the walk ends at `widget` itself when nothing else takes
        // Tab.
        QWidget *next = widget->nextInFocusChain();
        while (next != widget && !(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        return next;
    }

    static void click(QPushButton *button)
    {
        // QPushButton::click() does nothing on a disabled button, so without this check a test
        // could go on as if the button had been pressed. A failure here returns only from this
        // helper; the calling test is marked failed but runs on.
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName() + " is disabled"));
        button->click();
    }

    void checkMessage(const QString &text)
    {
        // Exactly one message may have been shown since the test began, so this also catches a
        // message shown twice or one left by an earlier step.
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).text, text);
        QCOMPARE(ui->messages.at(0).caption, QStringLiteral("Not Found"));
        QCOMPARE(ui->messages.at(0).buttons, UiServices::Ok);
        QCOMPARE(ui->messages.at(0).icon, UiServices::NoIcon);
    }

    QPoint centredPlace() const
    {
        // Uses the program's own placing function on the two frame rectangles. The tests therefore
        // check that the dialog goes where that function says, not the arithmetic inside it.
        return CenterOverMainForm(window->frameGeometry(), dialog->frameGeometry().size());
    }

    // The dialog becomes the active window with the focus in `box`, as when
    // the user clicks into it.
    void focusBox(QLineEdit *box)
    {
        dialog->activateWindow();
        // A widget in an inactive window does not get the keyboard focus until the window is
        // activated, so the activation is waited for before the focus is asked for and checked.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        box->setFocus();
        QTRY_VERIFY(box->hasFocus());
    }

private slots:
    void init()
    {
        vntest::startMainWindow(ui, window);
        // A check that fails inside startMainWindow returns only from there. Without this stop the
        // next line could go through a window that was never made.
        if (QTest::currentTestFailed())
            return;
        dialog = window->editCommands().frmReplace;
        QVERIFY(dialog);
        editor = window->documentSet().activeEditor();
        QVERIFY(editor);
    }

    // QtTest calls this after a failed test too, so the window is finished whatever happened in
    // between.
    void cleanup() { vntest::finishMainWindow(ui, window); }

    void controlsAsDesigned()
    {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Find and Replace"));
        QCOMPARE(dialog->size(), QSize(380, 169));
        // Equal minimum and maximum sizes keep the user from resizing the dialog, which the fixed
        // rectangles checked below rely on.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY(dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(!dialog->isModal());
        QCOMPARE(dialog->Find->geometry(), QRect(96, 8, 185, 21));
        QCOMPARE(dialog->Replace->geometry(), QRect(96, 40, 185, 21));
        QCOMPARE(dialog->Options->geometry(), QRect(8, 80, 129, 81));
        QCOMPARE(dialog->Origin->geometry(), QRect(152, 80, 129, 81));
        QCOMPARE(dialog->checkMatchCase->text(), QStringLiteral("Case Sensitive"));
        QCOMPARE(dialog->checkWholeWord->text(), QStringLiteral("Whole Word Only"));
        QCOMPARE(dialog->checkMatchCase->parentWidget(), dialog->Options);
        QCOMPARE(dialog->originTopOfFile->text(), QStringLiteral("Top of File"));
        QCOMPARE(dialog->originCursorPosition->text(), QStringLiteral("Cursor Position"));
        QCOMPARE(dialog->originTopOfFile->parentWidget(), dialog->Origin);
        QCOMPARE(dialog->originIndex(), int(TfrmReplace::TopOfFile));
        QVERIFY(!dialog->checkMatchCase->isChecked());
        QVERIFY(!dialog->checkWholeWord->isChecked());

        const QList<QPushButton *> buttons = {dialog->btnFind, dialog->btnFindNext,
                                              dialog->btnReplace, dialog->btnReplaceAll,
                                              dialog->btnClose};
        const QStringList texts = {"Find", "Find Next", "Replace", "Replace All", "Close"};
        for (int i = 0; i < buttons.size(); ++i) {
            QCOMPARE(buttons.at(i)->text(), texts.at(i));
            // The buttons stand in a column 32 pixels apart: the tops are 8, 40, 72, 104 and 136,
            // so Close ends at 161 in a dialog 169 high.
            QCOMPARE(buttons.at(i)->geometry(), QRect(296, 8 + 32 * i, 75, 25));
            // In a QDialog, Enter in a line edit presses the default button or an autoDefault one.
            // With both off on every button, Enter has nothing to press; enterPressesNoButton()
            // checks the outcome.
            QVERIFY(!buttons.at(i)->isDefault());
            QVERIFY(!buttons.at(i)->autoDefault());
        }

        // Tab goes through the controls in the order of the dialog's layout.
        const QList<QWidget *> order = {
            dialog->Find,           dialog->Replace,         dialog->checkMatchCase,
            dialog->checkWholeWord, dialog->originTopOfFile, dialog->originCursorPosition,
            dialog->btnFind,        dialog->btnFindNext,     dialog->btnReplace,
            dialog->btnReplaceAll,  dialog->btnClose};
        // Each control is compared with the one before it, ten pairs for eleven controls. Anything
        // else that takes Tab between two of them would fail its pair.
        for (int i = 1; i < order.size(); ++i)
            QCOMPARE(nextTabStop(order.at(i - 1)), order.at(i));
    }

    void enterPressesNoButton()
    {
        editor->setText("one two");
        open();
        dialog->Find->setText("two");
        focusBox(dialog->Find);
        QTest::keyClick(dialog->Find, Qt::Key_Return);
        // The box holds a word that is in the document, so if Enter had pressed Find, three bytes
        // would be selected here.
        QCOMPARE(editor->selectionLength(), 0);
        QVERIFY(ui->messages.isEmpty());
        QVERIFY(dialog->isVisible());
    }

    void buttonStates_data()
    {
        // Each row is a list of steps run in order, and only the state after the last step is
        // compared.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("expected");

        // The document reads "one two one". Steps: open (the Edit command),
        // find:<text> (type it and press Find), next, replace, all, close
        // (title bar), type (into the boxes), options (tick and switch
        // origin), newdoc (switch to a new document), edit (type in the
        // document).
        QTest::newRow("shown") << QStringList{"open"} << "off";
        // Opening alone leaves the buttons off; it takes a Find with a match to turn them on.
        QTest::newRow("Find finds a match") << QStringList{"open", "find:two"} << "on";
        QTest::newRow("Find finds nothing, still off")
            << QStringList{"open", "find:three"} << "off";
        // A Find without a match leaves the buttons as they were. "three" is not in the document,
        // so the "on" here comes from the earlier Find for "one".
        QTest::newRow("Find finds nothing, still on")
            << QStringList{"open", "find:one", "find:three"} << "on";
        QTest::newRow("Find Next finds a match") << QStringList{"open", "find:one", "next"} << "on";
        // "two" stands in the document once, so Find Next runs out at the first press and turns
        // the buttons off.
        QTest::newRow("Find Next finds nothing")
            << QStringList{"open", "find:two", "next"} << "off";
        QTest::newRow("Replace") << QStringList{"open", "find:two", "replace"} << "on";
        // Replace All turns the buttons off after a success too, whereas a single Replace leaves
        // them on.
        QTest::newRow("Replace All") << QStringList{"open", "find:one", "all"} << "off";
        // The failed Find for "three" keeps the buttons on from "one", which is what lets Replace
        // All be pressed with a search text that has no match.
        QTest::newRow("Replace All that replaces nothing")
            << QStringList{"open", "find:one", "find:three", "all"} << "off";
        QTest::newRow("typing and options change nothing")
            << QStringList{"open", "find:one", "type", "options"} << "on";
        QTest::newRow("documents and their text change nothing")
            << QStringList{"open", "find:one", "edit", "newdoc"} << "on";
        // Only opening from the closed state resets the buttons; this row and the last one differ
        // just in the close between the two opens.
        QTest::newRow("opening again while shown")
            << QStringList{"open", "find:one", "open"} << "on";
        QTest::newRow("shown again after the title bar's close")
            << QStringList{"open", "find:one", "close", "open"} << "off";
    }

    void buttonStates()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, expected);

        editor->setText("one two one");
        for (const QString &step : steps) {
            if (step == "open") {
                open();
            } else if (step.startsWith("find:")) {
                // Drops the five characters of "find:", so "find:two" searches for "two".
                dialog->Find->setText(step.mid(5));
                click(dialog->btnFind);
            } else if (step == "next") {
                click(dialog->btnFindNext);
            } else if (step == "replace") {
                dialog->Replace->setText("2");
                click(dialog->btnReplace);
            } else if (step == "all") {
                click(dialog->btnReplaceAll);
            } else if (step == "close") {
                // Takes the way of the title bar, not that of the Close button, which also empties
                // the boxes.
                dialog->close();
                QVERIFY(!dialog->isVisible());
            } else if (step == "type") {
                QTest::keyClicks(dialog->Find, "x");
                QTest::keyClicks(dialog->Replace, "y");
            } else if (step == "options") {
                dialog->checkMatchCase->click();
                dialog->checkWholeWord->click();
                dialog->originCursorPosition->click();
            } else if (step == "newdoc") {
                vntest::actionNamed(*window, "fileNew")->trigger();
            } else if (step == "edit") {
                QTest::keyClicks(editor->inputWidget(), "z");
            } else {
                // A misspelt step fails its row, where skipping it would let the row pass without
                // testing what it says.
                QFAIL(qPrintable("unknown step " + step));
            }
        }
        QCOMPARE(resultButtons(), expected);
    }

    void findSelectsTheMatch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<int>("origin");
        QTest::addColumn<bool>("matchCase");
        QTest::addColumn<bool>("wholeWord");
        QTest::addColumn<int>("expected"); // -1: not found

        const int top = TfrmReplace::TopOfFile;
        const int cursor = TfrmReplace::CursorPosition;
        // "dog" stands at 4 and 12. The caret at 13 is past the first one and inside the second,
        // yet a search from the top selects the one at 4.
        QTest::newRow("top of file, caret after the first")
            << "cat dog cat dog"
            << "dog" << 13 << 0 << top << false << false << 4;
        QTest::newRow("top of file ignores a selected match")
            << "cat dog cat dog"
            << "dog" << 12 << 3 << top << false << false << 4;
        // From the cursor, Find starts behind the selection: with 4 to 7 selected the next match
        // is at 12. Starting at the selection's beginning would find the same word at every press.
        QTest::newRow("cursor position, match selected")
            << "cat dog cat dog"
            << "dog" << 4 << 3 << cursor << false << false << 12;
        // From 5 the rest of the text begins with "og", so the first "dog" is no longer whole and
        // the next is at 12.
        QTest::newRow("cursor position, caret inside the first")
            << "cat dog cat dog"
            << "dog" << 5 << 0 << cursor << false << false << 12;
        // 15 is the end of the text. The two matches in front are not found, because the search
        // does not wrap.
        QTest::newRow("cursor position, caret after the last")
            << "cat dog cat dog"
            << "dog" << 15 << 0 << cursor << false << false << -1;
        QTest::newRow("any case") << "abc ABC"
                                  << "ABC" << 0 << 0 << top << false << false << 0;
        QTest::newRow("case sensitive") << "abc ABC"
                                        << "ABC" << 0 << 0 << top << true << false << 4;
        QTest::newRow("case sensitive, none") << "abc"
                                              << "ABC" << 0 << 0 << top << true << false << -1;
        // The "cat" at 3 has letters on both sides and is passed over. "concatenate" is 11 bytes
        // and the space one more, so the word itself is at 12.
        QTest::newRow("whole word") << "concatenate cat"
                                    << "cat" << 0 << 0 << top << false << true << 12;
        QTest::newRow("whole word, none") << "concatenate"
                                          << "cat" << 0 << 0 << top << false << true << -1;
        // Offsets count bytes. The first word takes 7, as two of its letters take two bytes each,
        // and the line break ends at 9. The selected word runs from 9 to 14, and after the space
        // the next one starts at 15; counted in characters it would be 12.
        QTest::newRow("past line breaks and accents")
            << "größe\r\nüber über"
            << "über" << 9 << 5 << cursor << false << false << 15;
        QTest::newRow("empty document") << ""
                                        << "x" << 0 << 0 << top << false << false << -1;
        // An empty search box counts as not found and gives the same message, instead of matching
        // at every position.
        QTest::newRow("empty search text") << "text"
                                           << "" << 0 << 0 << top << false << false << -1;
    }

    void findSelectsTheMatch()
    {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(int, origin);
        QFETCH(bool, matchCase);
        QFETCH(bool, wholeWord);
        QFETCH(int, expected);

        editor->setText(text);
        editor->setSelection(selectionStart, selectionLength);
        open();
        dialog->Find->setText(what);
        dialog->setOriginIndex(origin);
        dialog->checkMatchCase->setChecked(matchCase);
        dialog->checkWholeWord->setChecked(wholeWord);
        click(dialog->btnFind);

        if (expected < 0) {
            checkMessage(NotFound);
            // A failed Find must leave the user's selection alone, both its start and its length.
            QCOMPARE(editor->selectionStart(), qint64(selectionStart));
            QCOMPARE(editor->selectionLength(), qint64(selectionLength));
            QCOMPARE(resultButtons(), QStringLiteral("off"));
        } else {
            QVERIFY(ui->messages.isEmpty());
            QCOMPARE(editor->selectionStart(), qint64(expected));
            // Both sides are lowered because a search in any case may select text written
            // differently from the box. The rows that search with case are decided by the position
            // above.
            QCOMPARE(editor->selectedText().toLower(), what.toLower());
            QCOMPARE(resultButtons(), QStringLiteral("on"));
            // Find hands the keyboard to the document while the dialog stays on screen. The change
            // of focus may come through the event loop, so it is waited for.
            QTRY_VERIFY(editor->inputWidget()->hasFocus());
            QVERIFY(dialog->isVisible());
        }
    }

    void findNextGoesOnToTheEndWithoutWrapping()
    {
        editor->setText("dog cat dog cat dog");
        // The caret is put at the end of the text, so the match at 0 shows that this Find starts
        // at the top.
        editor->setSelection(19, 0);
        open();
        dialog->Find->setText("dog");
        click(dialog->btnFind);
        QCOMPARE(editor->selectionStart(), qint64(0));
        // Origin has no say in Find Next.
        dialog->setOriginIndex(TfrmReplace::TopOfFile);
        // "dog" is at 0, 8 and 16. Had Find Next obeyed Top of File, it would select the one at 0
        // again.
        click(dialog->btnFindNext);
        QCOMPARE(editor->selectionStart(), qint64(8));
        click(dialog->btnFindNext);
        QCOMPARE(editor->selectionStart(), qint64(16));
        QVERIFY(ui->messages.isEmpty());

        click(dialog->btnFindNext);
        checkMessage(NoMore);
        // When the matches run out, the last one stays selected and the search does not go back to
        // 0.
        QCOMPARE(editor->selectionStart(), qint64(16));
        QCOMPARE(editor->selectionLength(), qint64(3));
        QCOMPARE(resultButtons(), QStringLiteral("off"));
    }

    void findNextFollowsTheActiveDocument()
    {
        editor->setText("x one");
        open();
        dialog->Find->setText("one");
        click(dialog->btnFind);
        vntest::actionNamed(*window, "fileNew")->trigger();
        Editor *second = window->documentSet().activeEditor();
        QVERIFY(second != editor);
        second->setText("one one");
        click(dialog->btnFindNext);
        // The search runs in the document that is active when the button is pressed. The first
        // document keeps the selection its own Find made at 2.
        QCOMPARE(second->selectionStart(), qint64(0));
        QCOMPARE(editor->selectionStart(), qint64(2));
    }

    void replaceReplacesTheSelectionAsOneUndoStep_data()
    {
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<QString>("with");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("caret");

        QTest::newRow("a match") << 4 << 3 << "dog"
                                 << "one dog three" << 7;
        // Replace does not look at what is selected: "e tw" goes and "-" comes in, leaving "on" +
        // "-" + "o three" with the caret behind the new text at 3.
        QTest::newRow("whatever is selected") << 2 << 4 << "-"
                                              << "on-o three" << 3;
        QTest::newRow("empty box deletes") << 3 << 4 << ""
                                           << "one three" << 3;
        // Without a selection nothing is inserted at the caret, and the caret stays at 4.
        QTest::newRow("nothing selected") << 4 << 0 << "dog"
                                          << "one two three" << 4;
    }

    void replaceReplacesTheSelectionAsOneUndoStep()
    {
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(QString, with);
        QFETCH(QString, expected);
        QFETCH(int, caret);

        editor->setText("one two three");
        open();
        dialog->Find->setText("two");
        // This Find is only there to enable Replace; the selection it makes is overwritten by the
        // row's own on the next line.
        click(dialog->btnFind);
        editor->setSelection(selectionStart, selectionLength);
        dialog->Replace->setText(with);
        click(dialog->btnReplace);
        QCOMPARE(editor->text(), expected);
        QCOMPARE(editor->selectionStart(), qint64(caret));
        QCOMPARE(editor->selectionLength(), qint64(0));
        QVERIFY(ui->messages.isEmpty());

        // No search follows: a second Replace has nothing selected.
        click(dialog->btnReplace);
        QCOMPARE(editor->text(), expected);

        // The row without a selection has changed nothing, so it has no replacement to undo.
        if (selectionLength > 0) {
            vntest::actionNamed(*window, "editUndo")->trigger();
            QCOMPARE(editor->text(), QStringLiteral("one two three"));
        }
    }

    void replaceAll_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("with");
        QTest::addColumn<int>("origin");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<bool>("options"); // Case Sensitive and Whole Word Only
        QTest::addColumn<QString>("expected");
        // The caret ends behind the last replacement, as a byte offset into the new text.
        QTest::addColumn<int>("caret");

        const int top = TfrmReplace::TopOfFile;
        const int cursor = TfrmReplace::CursorPosition;
        // The text put in is not searched again. Each of the three "a" becomes "aa" once, which
        // gives 9 bytes, where searching the new text would never end.
        QTest::newRow("from the top, the replacement holds the search text")
            << "banana"
            << "a"
            << "aa" << top << 6 << 0 << false << "baanaanaa" << 9;
        // Replace All from the cursor starts at the beginning of the selection, where Find starts
        // behind it. So the selected "a" at 3 is replaced along with the one at 5, and the one at
        // 1 stays.
        QTest::newRow("from a selected match, the text before it untouched")
            << "banana"
            << "a"
            << "aa" << cursor << 3 << 1 << false << "banaanaa" << 8;
        QTest::newRow("from the caret") << "banana"
                                        << "a"
                                        << "aa" << cursor << 4 << 0 << false << "bananaa" << 7;
        // Here the caret is not at the end of the text: the second "xyz" runs from 6 to 9, and
        // "-b-c" follows it.
        QTest::newRow("the last one before the end")
            << "a-b-a-b-c"
            << "a"
            << "xyz" << top << 0 << 0 << false << "xyz-b-xyz-b-c" << 9;
        // With an empty replacement the caret stands where the last match was taken out, between
        // "b" and "c".
        QTest::newRow("deleting") << "a, b, c"
                                  << ", "
                                  << "" << top << 0 << 0 << false << "abc" << 2;
        // "Cat" is kept because of its case and "concat" because the match is not a whole word, so
        // only the bytes from 4 to 7 change.
        QTest::newRow("options apply") << "Cat cat concat"
                                       << "cat"
                                       << "dog" << top << 0 << 0 << true << "Cat dog concat" << 7;
        // The accented letter and the pilcrow take two bytes each, so four characters put the
        // caret at 8.
        QTest::newRow("line breaks and accents") << "é\r\né\r\n"
                                                 << "\r\n"
                                                 << "¶" << top << 0 << 0 << false << "é¶é¶" << 8;
    }

    void replaceAll()
    {
        QFETCH(QString, text);
        QFETCH(QString, what);
        QFETCH(QString, with);
        QFETCH(int, origin);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(bool, options);
        QFETCH(QString, expected);
        QFETCH(int, caret);

        editor->setText(text);
        open();
        dialog->checkMatchCase->setChecked(options);
        dialog->checkWholeWord->setChecked(options);
        dialog->Find->setText(what);
        dialog->Replace->setText(with);
        // Needed to enable Replace All. It also moves the selection, so the row's selection and
        // origin are set after it.
        click(dialog->btnFind);
        editor->setSelection(selectionStart, selectionLength);
        dialog->setOriginIndex(origin);
        QWidget *focusBefore = QApplication::focusWidget();
        click(dialog->btnReplaceAll);

        QCOMPARE(editor->text(), expected);
        QCOMPARE(editor->selectionStart(), qint64(caret));
        QCOMPARE(editor->selectionLength(), qint64(0));
        QVERIFY(ui->messages.isEmpty());
        // Even after a success the buttons go off, so another Replace All needs a new Find first.
        QCOMPARE(resultButtons(), QStringLiteral("off"));
        QCOMPARE(QApplication::focusWidget(), focusBefore);
        QVERIFY(editor->isModified());

        // One Undo takes every replacement back.
        vntest::actionNamed(*window, "editUndo")->trigger();
        QCOMPARE(editor->text(), text);
    }

    void replaceAllWithoutMatchLeavesTextAndUndoAlone()
    {
        editor->setText("one two");
        editor->setSelection(7, 0);
        // Typed so that the undo history ends with a step known to the test, which the end of the
        // test then looks for.
        QTest::keyClicks(editor->inputWidget(), "!");
        QCOMPARE(editor->text(), QStringLiteral("one two!"));
        open();
        dialog->Find->setText("one");
        // A Find with a match turns the buttons on; only then is the search text changed to one
        // that is not in the document.
        click(dialog->btnFind);
        dialog->Find->setText("three");
        dialog->Replace->setText("3");
        editor->setSelection(2, 3);
        click(dialog->btnReplaceAll);
        QCOMPARE(editor->text(), QStringLiteral("one two!"));
        QCOMPARE(editor->selectionStart(), qint64(2));
        QCOMPARE(editor->selectionLength(), qint64(3));
        QCOMPARE(resultButtons(), QStringLiteral("off"));
        // Unlike Find and Find Next, Replace All says nothing when there is no match.
        QVERIFY(ui->messages.isEmpty());
        // The one Undo still takes back the typing, not an empty replacement.
        vntest::actionNamed(*window, "editUndo")->trigger();
        QCOMPARE(editor->text(), QStringLiteral("one two"));
    }

    void closeEmptiesTheBoxesTitleBarKeepsThem()
    {
        editor->setText("one two");
        open();
        dialog->Find->setText("one");
        dialog->Replace->setText("1");
        dialog->checkWholeWord->setChecked(true);
        dialog->setOriginIndex(TfrmReplace::CursorPosition);
        dialog->setOriginIndex(TfrmReplace::TopOfFile);
        click(dialog->btnFind);

        dialog->close();
        QVERIFY(!dialog->isVisible());
        open();
        // The title bar's close keeps what was typed in both boxes.
        QCOMPARE(dialog->Find->text(), QStringLiteral("one"));
        QCOMPARE(dialog->Replace->text(), QStringLiteral("1"));

        dialog->setOriginIndex(TfrmReplace::CursorPosition);
        click(dialog->btnFind);
        click(dialog->btnClose);
        QVERIFY(!dialog->isVisible());
        open();
        QVERIFY(dialog->isVisible());
        // The Close button empties both boxes but leaves the options and the origin as they were
        // set.
        QCOMPARE(dialog->Find->text(), QString());
        QCOMPARE(dialog->Replace->text(), QString());
        QVERIFY(dialog->checkWholeWord->isChecked());
        QVERIFY(!dialog->checkMatchCase->isChecked());
        QCOMPARE(dialog->originIndex(), int(TfrmReplace::CursorPosition));
        QCOMPARE(resultButtons(), QStringLiteral("off"));
    }

    void opensCentredOnTheMainWindow()
    {
        window->move(150, 110);
        // A window may be moved only after the request returns, so the position is waited for
        // before the dialog is centred over it.
        QTRY_COMPARE(window->frameGeometry().topLeft(), QPoint(150, 110));
        open();
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        QTRY_COMPARE(dialog->frameGeometry().topLeft(), centredPlace());

        // Already open, it moves along and comes to the front.
        window->move(320, 240);
        QTRY_COMPARE(window->frameGeometry().topLeft(), QPoint(320, 240));
        dialog->Find->setText("kept");
        open();
        QTRY_COMPARE(dialog->frameGeometry().topLeft(), centredPlace());
        QTRY_VERIFY(dialog->isActiveWindow());
        // Opening the dialog while it is shown moves it but does not clear what was typed.
        QCOMPARE(dialog->Find->text(), QStringLiteral("kept"));

        dialog->close();
        // Both size and place change while the dialog is closed, so it passes only if its place is
        // worked out again at the next opening.
        window->resize(501, 377);
        window->move(60, 70);
        QTRY_COMPARE(window->frameGeometry().topLeft(), QPoint(60, 70));
        open();
        QTRY_COMPARE(dialog->frameGeometry().topLeft(), centredPlace());
    }

    void ctrlVPastesIntoTheBoxOnce_data()
    {
        QTest::addColumn<bool>("inReplace");
        QTest::newRow("Find") << false;
        QTest::newRow("Replace") << true;
    }

    void ctrlVPastesIntoTheBoxOnce()
    {
        QFETCH(bool, inReplace);
        editor->setText("document");
        editor->setSelection(3, 0);
        open();
        QLineEdit *box = inReplace ? dialog->Replace : dialog->Find;
        box->setText("ab");
        // With the cursor between the two letters, the result shows where the text went in and how
        // many times: "aclipb" for one paste, "aclipclipb" for two.
        box->setCursorPosition(1);
        focusBox(box);
        QGuiApplication::clipboard()->setText("clip");

        QTest::keyPress(box, Qt::Key_V, Qt::ControlModifier);
        // Pressing Ctrl+V changes nothing yet; the paste comes when V is released with Ctrl held.
        // If the press pasted as well, the text would go in twice.
        QCOMPARE(box->text(), QStringLiteral("ab"));
        QTest::keyRelease(box, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(box->text(), QStringLiteral("aclipb"));
        QCOMPARE(editor->text(), QStringLiteral("document"));

        // Releasing V without Ctrl pastes nothing.
        QTest::keyRelease(box, Qt::Key_V);
        QCOMPARE(box->text(), QStringLiteral("aclipb"));
    }

    void editKeysInTheBoxesGoToTheDocument()
    {
        editor->setText("base");
        editor->setSelection(4, 0);
        QTest::keyClicks(editor->inputWidget(), "!");
        QCOMPARE(editor->text(), QStringLiteral("base!"));
        // The clipboard outlives a test, so it gets a known text here, against which the blocked
        // copy and cut are checked.
        QGuiApplication::clipboard()->setText("before");
        open();
        focusBox(dialog->Find);
        QTest::keyClicks(dialog->Find, "xy");
        QCOMPARE(dialog->Find->text(), QStringLiteral("xy"));

        // Ctrl+Z undoes the document's last change, not the typing in the box.
        QTest::keyClick(dialog->Find, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(editor->text(), QStringLiteral("base"));
        QCOMPARE(dialog->Find->text(), QStringLiteral("xy"));

        // Ctrl+A selects the document; Ctrl+C and Ctrl+X stand still while
        // the dialog is on screen, in the box as in the document.
        dialog->Find->selectAll();
        QTest::keyClick(dialog->Find, Qt::Key_C, Qt::ControlModifier);
        QTest::keyClick(dialog->Find, Qt::Key_X, Qt::ControlModifier);
        // The box's text is selected, so a copy or cut that worked would have put "xy" on the
        // clipboard, and the cut would have emptied the box.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
        QCOMPARE(dialog->Find->text(), QStringLiteral("xy"));
        QTest::keyClick(dialog->Find, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(editor->selectionStart(), qint64(0));
        // Four bytes, because the undo above has already taken the "!" away.
        QCOMPARE(editor->selectionLength(), qint64(4));
        QCOMPARE(editor->text(), QStringLiteral("base"));
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the moc code has to be included here,
// after the class, for it to link.
VN_TEST_MAIN(ReplaceFormTest)
#include "tst_replaceform.moc"
