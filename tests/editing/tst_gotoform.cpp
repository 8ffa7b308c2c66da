/*
 * Drives the Go To Line dialog and the two number readers behind it, strToIntValue() and
 * strToInt64Value(). A main window is built before and torn down after every test function and
 * every data row, so no text, caret or box content carries over from one row to the next. The
 * dialog tests put a text into the active editor, call open(), type or set a number, press a
 * button or key, and then look at the editor's selection and the box. The messages come to the
 * fake services in `ui`. The last test goes through the real Edit command and its modal loop
 * instead of open().
 */
#include "app/Mainform2.h"
#include "editing/EditCommands.h"
#include "editing/Gotoform.h"
#include "platform/Editor.h"
#include "shared/AppInfo.h"
#include "shared/DialogPlacement.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>

#include <limits>
#include <memory>

using vntest::FakeUiServices;

class GotoFormTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;
    // Both pointers are borrowed from the main window and are set again by init(); they mean
    // nothing once cleanup() has finished with that window.
    TfrmGoto *dialog = nullptr;
    Editor *editor = nullptr;

    // The dialog on screen as the Edit command shows it, without the nested
    // event loop of exec(); the handlers are then driven from the test.
    void open()
    {
        CenterOverMainForm(dialog, window.get());
        dialog->show();
        dialog->activateWindow();
        // A failed QVERIFY in here returns from open() only. The calling test runs on, although it
        // is already marked as failed.
        QVERIFY(QTest::qWaitForWindowActive(dialog));
    }

private slots:
    // Qt Test calls this before each test function and, for the data-driven ones, before each row.
    void init()
    {
        vntest::startMainWindow(ui, window);
        // A check that fails inside startMainWindow() ends only that helper, so its failure has to
        // be asked for here before `window` is used.
        if (QTest::currentTestFailed())
            return;
        dialog = window->editCommands().frmGoto;
        QVERIFY(dialog);
        editor = window->documentSet().activeEditor();
        QVERIFY(editor);
    }

    void cleanup() { vntest::finishMainWindow(ui, window); }

    void controlsAsDesigned()
    {
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Go To Line"));
        QCOMPARE(dialog->size(), QSize(257, 100));
        // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY(dialog->isModal());
        QCOMPARE(dialog->labelLine->text(), QStringLiteral("Enter Line Number:"));
        QCOMPARE(dialog->labelLine->pos(), QPoint(8, 16));
        QCOMPARE(dialog->labelLine->font().pixelSize(), 13);
        QCOMPARE(dialog->editLine->geometry(), QRect(136, 16, 113, 21));
        QCOMPARE(dialog->editLine->maxLength(), 5);
        QCOMPARE(dialog->btnGo->text(), QStringLiteral("Go To Line"));
        QCOMPARE(dialog->btnGo->geometry(), QRect(40, 64, 75, 25));
        QVERIFY(dialog->btnGo->isDefault());
        QCOMPARE(dialog->btnCancel->text(), QStringLiteral("Cancel"));
        QCOMPARE(dialog->btnCancel->geometry(), QRect(144, 64, 75, 25));
    }

    void readsIntegersAsTheNumberBoxesDo_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("expected");

        QTest::newRow("digits") << "12345" << true << 12345;
        QTest::newRow("leading zeros") << "007" << true << 7;
        QTest::newRow("plus") << "+5" << true << 5;
        QTest::newRow("minus") << "-42" << true << -42;
        QTest::newRow("dollar hex") << "$1F" << true << 31;
        QTest::newRow("0x hex") << "0x1f" << true << 31;
        // The sign stands before the hexadecimal prefix and applies to the whole value: $10 is 16,
        // so the result is -16.
        QTest::newRow("negative hex") << "-$10" << true << -16;
        QTest::newRow("largest") << "2147483647" << true << 2147483647;
        // Written as a subtraction because 2147483648 does not fit an int: the plain literal with
        // a minus sign would have a wider type than the column, and Qt Test wants the column's
        // exact type.
        QTest::newRow("smallest") << "-2147483648" << true << -2147483647 - 1;
        // Eight hexadecimal digits fill all 32 bits, so they are read as a bit pattern: all bits
        // set is -1. The 64-bit reader below gives 4294967295 for the same text.
        QTest::newRow("hex bit pattern") << "$FFFFFFFF" << true << -1;
        QTest::newRow("empty") << "" << false << 0;
        QTest::newRow("sign alone") << "-" << false << 0;
        QTest::newRow("dollar alone") << "$" << false << 0;
        QTest::newRow("0x alone") << "0x" << false << 0;
        QTest::newRow("leading blank") << " 12" << false << 0;
        QTest::newRow("trailing blank") << "12 " << false << 0;
        QTest::newRow("letters") << "12a" << false << 0;
        QTest::newRow("hex digits without prefix") << "1F" << false << 0;
        QTest::newRow("two signs") << "--1" << false << 0;
        QTest::newRow("too large") << "2147483648" << false << 0;
        QTest::newRow("too small") << "-2147483649" << false << 0;
        // A one with eight zeros is 2 to the 32nd, which needs a 33rd bit, so not even the bit
        // pattern reading can hold it.
        QTest::newRow("hex too large") << "$100000000" << false << 0;
        // These are decimal digits in Unicode too, and QChar::isDigit() would accept them. The
        // reader is expected to take only 0 to 9.
        QTest::newRow("other digits") << "١٢" << false << 0;
    }

    void readsIntegersAsTheNumberBoxesDo()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(int, expected);
        const std::optional<int> value = strToIntValue(text);
        QCOMPARE(value.has_value(), valid);
        // The rows that are not valid carry 0 only to fill the column; there is no value to
        // compare with it.
        if (valid)
            QCOMPARE(*value, expected);
    }

    // Line numbers are read in 64 bits: a text of gigabytes can have more
    // lines than 32 bits number, and the numbers that fit 32 bits read the
    // same, but for hexadecimal bit patterns, which now have 64 bits.
    void readsLineNumbersInSixtyFourBits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<qint64>("expected");

        QTest::newRow("digits") << "12345" << true << qint64(12345);
        QTest::newRow("minus") << "-42" << true << qint64(-42);
        QTest::newRow("negative hex") << "-$10" << true << qint64(-16);
        QTest::newRow("past 32 bits") << "2147483648" << true << qint64(2147483648);
        QTest::newRow("past 32 bits, negative") << "-2147483649" << true << -qint64(2147483649);
        // Here the text is below the top bit of 64, so it is the plain number 4294967295 and not
        // -1.
        QTest::newRow("32-bit pattern is a number") << "$FFFFFFFF" << true << qint64(0xFFFFFFFF);
        QTest::newRow("largest") << "9223372036854775807" << true
                                 << std::numeric_limits<qint64>::max();
        QTest::newRow("smallest") << "-9223372036854775808" << true
                                  << std::numeric_limits<qint64>::min();
        QTest::newRow("hex bit pattern") << "0xFFFFFFFFFFFFFFFF" << true << qint64(-1);
        // Only the highest of the 64 bits is set, which is the smallest negative number in two's
        // complement.
        QTest::newRow("hex top bit")
            << "$8000000000000000" << true << std::numeric_limits<qint64>::min();
        QTest::newRow("too large") << "9223372036854775808" << false << qint64(0);
        QTest::newRow("too small") << "-9223372036854775809" << false << qint64(0);
        // Twenty nines are past the unsigned 64-bit range as well, so a reader that gathers the
        // digits in an unsigned number must notice the overflow while it reads.
        QTest::newRow("far too large") << "99999999999999999999" << false << qint64(0);
        QTest::newRow("hex too large") << "$10000000000000000" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("letters") << "12a" << false << qint64(0);
        QTest::newRow("blank") << "1 " << false << qint64(0);
    }

    void readsLineNumbersInSixtyFourBits()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(qint64, expected);
        const std::optional<qint64> value = strToInt64Value(text);
        QCOMPARE(value.has_value(), valid);
        if (valid)
            QCOMPARE(*value, expected);
    }

    void goesToTheStartOfTheLine_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("selectionStart");
        QTest::addColumn<int>("selectionLength");
        QTest::addColumn<int>("expected");

        // "first\r\nsecond\r\nthird": lines start at 0, 7 and 15; 20 is the end.
        QTest::newRow("1 is the top") << "1" << 17 << 0 << 0;
        QTest::newRow("the last line") << "3" << 0 << 0 << 15;
        // The selection runs from 1 to 13 and must be gone afterwards, leaving a caret at 7 with
        // length 0.
        QTest::newRow("a selection becomes a caret") << "2" << 1 << 12 << 7;
        QTest::newRow("0 is the caret's own line") << "0" << 10 << 0 << 7;
        // The selection runs from 3, in the first line, to 13, the end of "second". Its end
        // decides, so the result is 7 and not 0.
        QTest::newRow("0 with a selection, its end's line") << "0" << 3 << 10 << 7;
        QTest::newRow("past the last line") << "4" << 3 << 0 << 20;
        QTest::newRow("far past the last line") << "99999" << 3 << 0 << 20;
        // Keys cannot enter a minus sign, but a paste can. A negative number goes to the end of
        // the text, like one that is too large.
        QTest::newRow("negative, pasted") << "-3" << 3 << 0 << 20;
        QTest::newRow("hexadecimal, pasted") << "$2" << 0 << 0 << 7;
    }

    void goesToTheStartOfTheLine()
    {
        QFETCH(QString, typed);
        QFETCH(int, selectionStart);
        QFETCH(int, selectionLength);
        QFETCH(int, expected);

        // With word wrap on, the lines as displayed are counted (see wrappedLinesCountAsLines), so
        // the fixed positions in the rows hold only without it.
        editor->setWordWrap(false);
        editor->setText("first\r\nsecond\r\nthird");
        editor->setSelection(selectionStart, selectionLength);
        // The focus is taken away from the editor first. Otherwise the last check, that Go To Line
        // hands the focus to the editor, could pass without the dialog doing anything.
        window->documentSet().PageControl()->tabBar()->setFocus();
        QVERIFY(window->focusWidget() != editor->inputWidget());
        open();
        dialog->editLine->setText(typed);
        dialog->btnGo->click();

        QVERIFY(ui->messages.isEmpty());
        QCOMPARE(editor->selectionStart(), qint64(expected));
        QCOMPARE(editor->selectionLength(), qint64(0));
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
        QCOMPARE(dialog->editLine->text(), QString());
        // Window activation and focus changes arrive through the event loop, so this one is waited
        // for.
        QTRY_VERIFY(editor->inputWidget()->hasFocus());
    }

    void lastLineOfALongTextComesIntoView()
    {
        editor->setWordWrap(false);
        QString text;
        for (int i = 1; i <= 500; ++i)
            text += QStringLiteral("line %1\r\n").arg(i);
        text += QStringLiteral("last");
        editor->setText(text);
        QCOMPARE(editor->caretLineColumn(), (Editor::LineColumn{1, 1}));
        // displayLineStart() counts from 0, so 500 is the line that the box calls 501. A start
        // above 0 shows that the editor knows that line.
        QVERIFY(editor->displayLineStart(500) > 0);
        open();
        dialog->editLine->setText("501");
        QTest::keyClick(dialog->editLine, Qt::Key_Return); // Enter presses Go To Line
        QVERIFY(!dialog->isVisible());
        // The text ends in the four letters of "last" with no line break after them, so the last
        // line starts four characters before the end.
        QCOMPARE(editor->selectionStart(), qint64(text.size() - 4));
        QCOMPARE(editor->caretLineColumn(), (Editor::LineColumn{501, 1}));
        // In view: the caret's place lies inside the editor's viewport.
        auto *view = editor->inputWidget();
        QTRY_VERIFY(
            view->inputMethodQuery(Qt::ImCursorRectangle).toRect().intersects(view->rect()));
        dialog->editLine->setText("1");
        open();
        // The Enter key of the number pad is a key of its own in Qt and has to press the default
        // button just as Return does.
        QTest::keyClick(dialog->editLine, Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(editor->selectionStart(), qint64(0));
        QTRY_VERIFY(
            view->inputMethodQuery(Qt::ImCursorRectangle).toRect().intersects(view->rect()));
    }

    void wrappedLinesCountAsLines()
    {
        // A narrow window and a first line of 200 characters (40 times "word ") make sure that the
        // line wraps.
        window->resize(320, 300);
        QString first;
        for (int i = 0; i < 40; ++i)
            first += QStringLiteral("word ");
        editor->setText(first + QStringLiteral("\r\nsecond"));
        editor->setWordWrap(true);
        // The first line wraps once the editor is laid out on screen.
        QTRY_VERIFY(editor->displayLineStart(1) > 0 && editor->displayLineStart(1) < first.size());
        // Kept from before the jump: this is where the second displayed line starts, which still
        // lies inside the first line of the text.
        const qint64 secondDisplayed = editor->displayLineStart(1);

        editor->setSelection(first.size() + 2, 0);
        open();
        dialog->editLine->setText("2");
        dialog->btnGo->click();
        QVERIFY(ui->messages.isEmpty());
        QCOMPARE(editor->selectionStart(), secondDisplayed);
        QCOMPARE(editor->text().mid(int(secondDisplayed), 5), QStringLiteral("word "));
        QCOMPARE(editor->caretLineColumn(), (Editor::LineColumn{2, 1}));

        open();
        dialog->editLine->setText("1");
        dialog->btnGo->click();
        QCOMPARE(editor->selectionStart(), qint64(0));
    }

    void notAnIntegerReportsAndStaysOpen_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("pasted letters") << "abc";
        QTest::newRow("pasted blank") << " 12";
        QTest::newRow("pasted sign alone") << "-";
    }

    void notAnIntegerReportsAndStaysOpen()
    {
        QFETCH(QString, typed);
        editor->setText("one\r\ntwo\r\nthree");
        // The selection from 6 to 9 is there to show that a refused number leaves caret and
        // selection alone.
        editor->setSelection(6, 3);
        open();
        dialog->editLine->setText(typed);
        dialog->btnGo->click();

        QCOMPARE(ui->messages.size(), 1);
        // The message quotes the box exactly as it is, so the empty row gives two quotes with
        // nothing between them and the blank in " 12" is kept.
        QCOMPARE(ui->messages.at(0).text, "'" + typed + "' is not a valid integer value.");
        QCOMPARE(ui->messages.at(0).caption, QStringLiteral("Vellumnote v2.2"));
        QCOMPARE(ui->messages.at(0).buttons, UiServices::Ok);
        QCOMPARE(ui->messages.at(0).icon, UiServices::Stop);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->editLine->text(), typed);
        QCOMPARE(editor->selectionStart(), qint64(6));
        QCOMPARE(editor->selectionLength(), qint64(3));

        // A second try with a number goes on as usual.
        dialog->editLine->setText("3");
        dialog->btnGo->click();
        QVERIFY(!dialog->isVisible());
        // "one" and "two" take five characters each with their line breaks, so the third line
        // starts at 10.
        QCOMPARE(editor->selectionStart(), qint64(10));
    }

    void typedKeysAreDigitsOnlyAndAtMostFive()
    {
        open();
        // Letters, blank, signs, point and dollar are dropped one by one and the digits around
        // them stay: 1, 2, 3. Of the next four digits only 4 and 5 still fit.
        QTest::keyClicks(dialog->editLine, "1a2 B-3.+$x");
        QCOMPARE(dialog->editLine->text(), QStringLiteral("123"));
        QTest::keyClicks(dialog->editLine, "4567");
        QCOMPARE(dialog->editLine->text(), QStringLiteral("12345"));
        // Editing keys still work.
        QTest::keyClick(dialog->editLine, Qt::Key_Backspace);
        QTest::keyClick(dialog->editLine, Qt::Key_Home);
        QTest::keyClick(dialog->editLine, Qt::Key_Delete);
        // Backspace takes the 5 from the end, then Home and Delete take the 1 from the front,
        // which leaves 234.
        QCOMPARE(dialog->editLine->text(), QStringLiteral("234"));

        // Pasted text is not filtered, only cut to five characters.
        QGuiApplication::clipboard()->setText("-x9876543");
        dialog->editLine->clear();
        QTest::keyClick(dialog->editLine, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(dialog->editLine->text(), QStringLiteral("-x987"));
    }

    // A text with more lines than five digits number takes as many digits as
    // its last line's number can have, so that every line can be reached;
    // for a smaller one the box is back to five.
    void aLargerTextTakesMoreDigits()
    {
        editor->setWordWrap(false);
        // 149999 lines with a break and one without make 150000 lines, the first size of interest
        // here because its number has six digits.
        const QString text = QStringLiteral("line\n").repeated(149999) + QStringLiteral("last");
        editor->setText(text);
        open();
        QCOMPARE(dialog->editLine->maxLength(), 6); // 750000 bytes, at most 750001 lines
        // Seven digits are typed into a box for six. The last 1 is dropped, and what remains is
        // the number of the last line.
        QTest::keyClicks(dialog->editLine, "1500001");
        QCOMPARE(dialog->editLine->text(), QStringLiteral("150000"));
        dialog->btnGo->click();
        QVERIFY(ui->messages.isEmpty());
        QCOMPARE(editor->selectionStart(), qint64(text.size() - 4));
        QCOMPARE(editor->caretLineColumn(), (Editor::LineColumn{150000, 1}));

        // A number left in the box stays whole when the next text is small.
        open();
        QTest::keyClicks(dialog->editLine, "149999");
        dialog->btnCancel->click();
        editor->setText("a\nb");
        open();
        // The new text has two lines, but cutting the box to five now would turn 149999 into
        // 14999, a different number. The limit goes back to five only once the box has been
        // emptied and the dialog shown again.
        QCOMPARE(dialog->editLine->text(), QStringLiteral("149999"));
        dialog->editLine->clear();
        dialog->btnCancel->click();
        open();
        QCOMPARE(dialog->editLine->maxLength(), 5);
    }

    // The ends of the 64-bit range are lines that do not exist, and going
    // to them does not fail. No text here is large enough for a box that
    // holds them, so they are put in as a paste into one would.
    void theEndsOfTheRangeGoToTheEnd_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("largest") << "9223372036854775807";
        QTest::newRow("smallest") << "-9223372036854775808";
        // This is 2 to the 32nd plus 1. Cut to 32 bits it would be 1 and go to the top, so
        // position 13 shows that all 64 bits are kept on the way.
        QTest::newRow("past 32 bits") << "4294967297";
    }

    void theEndsOfTheRangeGoToTheEnd()
    {
        QFETCH(QString, typed);
        editor->setWordWrap(false);
        editor->setText("first\r\nsecond");
        open();
        // This has to follow open(), which leaves the limit at five for so small a text, and has
        // to come before setText(), because QLineEdit cuts a text that is longer than its limit.
        dialog->editLine->setMaxLength(typed.size());
        dialog->editLine->setText(typed);
        dialog->btnGo->click();
        QVERIFY(ui->messages.isEmpty());
        QVERIFY(!dialog->isVisible());
        QCOMPARE(editor->selectionStart(), qint64(13));
    }

    void cancelKeepsTheTextGoEmptiesIt()
    {
        editor->setText("a\r\nb");
        open();
        QTest::keyClicks(dialog->editLine, "2");
        // The focus is left on Cancel so that the check after the next open() shows the dialog
        // putting it back into the box.
        dialog->btnCancel->setFocus();
        dialog->btnCancel->click();
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
        QCOMPARE(editor->selectionStart(), qint64(0));

        open();
        QCOMPARE(dialog->editLine->text(), QStringLiteral("2"));
        QCOMPARE(dialog->focusWidget(), dialog->editLine);
        dialog->close(); // the title bar's close
        QVERIFY(!dialog->isVisible());
        QCOMPARE(dialog->editLine->text(), QStringLiteral("2"));

        open();
        dialog->btnGo->click();
        QCOMPARE(editor->selectionStart(), qint64(3));
        open();
        QCOMPARE(dialog->editLine->text(), QString());
        QCOMPARE(dialog->focusWidget(), dialog->editLine);
    }

    void editCommandShowsItCentredAndModal()
    {
        editor->setWordWrap(false);
        editor->setText("a\r\nb\r\nc");
        window->move(90, 70);
        QTRY_COMPARE(window->frameGeometry().topLeft(), QPoint(90, 70));
        bool shown = false;
        bool modal = false;
        bool focusInBox = false;
        QPoint place;
        QPoint centred;
        // editGotoClick() does not return until the dialog closes, so this runs from the dialog's
        // own event loop. It only records what it sees: a failed check in here would leave just
        // the lambda, Return would never be pressed and the test would hang.
        QTimer::singleShot(0, dialog, [&] {
            shown = dialog->isVisible();
            modal = QApplication::activeModalWidget() == dialog;
            focusInBox = QTest::qWaitFor([&] { return dialog->editLine->hasFocus(); });
            place = dialog->frameGeometry().topLeft();
            // Worked out from the two frames while the dialog is still visible, to be compared
            // with the place it really took.
            centred = CenterOverMainForm(window->frameGeometry(), dialog->frameGeometry().size());
            QTest::keyClicks(dialog->editLine, "3");
            QTest::keyClick(dialog->editLine, Qt::Key_Return);
        });
        window->editGotoClick();
        QVERIFY(shown);
        QVERIFY(modal);
        QVERIFY(focusInBox);
        QCOMPARE(place, centred);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(editor->selectionStart(), qint64(6));
    }
};

VN_TEST_MAIN(GotoFormTest)
#include "tst_gotoform.moc"
