/*
 * Runs the edit commands in a live main window, by menu action, toolbar button and Ctrl shortcut,
 * and checks the text, the selection, the clipboard and the status bar afterwards. init() starts a
 * new window for each test and puts "one two three" into its active editor; most positions in the
 * tests refer to that text. The clipboard is shared by the whole application and outlives a test,
 * so tests that depend on its content set it themselves first.
 */
#include "app/Mainform2.h"
#include "editing/EditCommands.h"
#include "editing/Replaceform.h"
#include "platform/Editor.h"
#include "shared/AppInfo.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QClipboard>
#include <QMenu>
#include <QMimeData>
#include <QToolButton>

#include <memory>

class EditCommandsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;
    // Borrowed from the window and set again by init(); it must not be used once cleanup() has
    // finished the window.
    Editor *editor = nullptr;

    static void setClipboard(const QString &text)
    {
        // A null string empties the clipboard altogether, so that it offers no text; this is how
        // the tests ask for "nothing to paste".
        if (text.isNull())
            QGuiApplication::clipboard()->clear();
        else
            QGuiApplication::clipboard()->setText(text);
    }

    void pressShortcut(Qt::Key key)
    {
        QTest::keyClick(editor->inputWidget(), key, Qt::ControlModifier);
    }

private slots:
    void init()
    {
        vntest::startMainWindow(ui, window);
        // A failed check inside startMainWindow() returns only from that function, so the failure
        // has to be noticed here before window is used.
        if (QTest::currentTestFailed())
            return;
        // Qt delivers shortcuts only in the active window, so the key presses in the tests would
        // be lost without this wait.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        editor = window->documentSet().activeEditor();
        editor->setText("one two three");
    }

    void cleanup() { vntest::finishMainWindow(ui, window); }

    void enablingFollowsSelectionAndClipboard_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<bool>("cutCopy");
        QTest::addColumn<bool>("paste");
        QTest::newRow("nothing selected, empty clipboard") << 0 << QString() << false << false;
        QTest::newRow("selection, empty clipboard") << 3 << QString() << true << false;
        QTest::newRow("nothing selected, text on clipboard") << 0 << "x" << false << true;
        QTest::newRow("selection and text") << 5 << "xy" << true << true;
    }
    void enablingFollowsSelectionAndClipboard()
    {
        QFETCH(int, selected);
        QFETCH(QString, clipboard);
        QFETCH(bool, cutCopy);
        QFETCH(bool, paste);
        setClipboard(clipboard);
        editor->setSelection(0, selected);

        // Emitting the signal runs the menu's enabling code without opening a popup.
        emit vntest::menuNamed(*window, "edit")->aboutToShow();
        QCOMPARE(vntest::actionNamed(*window, "editCut")->isEnabled(), cutCopy);
        QCOMPARE(vntest::actionNamed(*window, "editCopy")->isEnabled(), cutCopy);
        QCOMPARE(vntest::actionNamed(*window, "editPaste")->isEnabled(), paste);
        QVERIFY(vntest::actionNamed(*window, "editUndo")->isEnabled() &&
                vntest::actionNamed(*window, "editSelectAll")->isEnabled());

        emit vntest::menuNamed(*window, "PopupMenuRightClick")->aboutToShow();
        QCOMPARE(vntest::actionNamed(*window, "rightclickCut")->isEnabled(), cutCopy);
        QCOMPARE(vntest::actionNamed(*window, "rightclickCopy")->isEnabled(), cutCopy);
        QCOMPARE(vntest::actionNamed(*window, "rightclickPaste")->isEnabled(), paste);
    }

    // No menu is opened here, so nothing else in the test updates the enabled states. Each
    // shortcut has to go by the selection and clipboard of the moment it is pressed.
    void shortcutsRunTheEnablingFirst()
    {
        setClipboard("kept");
        editor->setSelection(4, 0);
        pressShortcut(Qt::Key_C); // nothing selected: the clipboard stays
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("kept"));

        editor->setSelection(4, 3);
        pressShortcut(Qt::Key_X);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("two"));
        // Both spaces around the cut word remain.
        QCOMPARE(editor->text(), QStringLiteral("one  three"));

        setClipboard(QString());
        pressShortcut(Qt::Key_V); // no text on the clipboard: nothing happens
        QCOMPARE(editor->text(), QStringLiteral("one  three"));

        pressShortcut(Qt::Key_Z);
        QCOMPARE(editor->text(), QStringLiteral("one two three"));
        pressShortcut(Qt::Key_A);
        QCOMPARE(editor->selectionLength(), editor->length());
    }

    void pasteReplacesTheSelectionAndLeavesTheCaretAfterIt()
    {
        setClipboard("2");
        editor->setSelection(4, 3);
        vntest::widgetNamed<QToolButton>(*window, "btnPaste")->click();
        QCOMPARE(editor->text(), QStringLiteral("one 2 three"));
        // The paste started at 4 and inserted one character, so the caret is at 5 with nothing
        // selected.
        QCOMPARE(editor->selectionStart(), 5);
        QCOMPARE(editor->selectionLength(), 0);

        // Formatted text from another program arrives as plain text.
        auto *data = new QMimeData;
        data->setHtml("<b style='font-family:Serif'>bold</b>");
        data->setText("bold");
        // The clipboard takes ownership of the data object, so the test does not delete it.
        QGuiApplication::clipboard()->setMimeData(data);
        vntest::widgetNamed<QToolButton>(*window, "btnPaste")->click();
        QCOMPARE(editor->text(), QStringLiteral("one 2bold three"));

        setClipboard(QString());
        vntest::widgetNamed<QToolButton>(*window, "btnPaste")->click();
        QCOMPARE(editor->text(), QStringLiteral("one 2bold three"));
        // The four letters of "bold" moved the caret from 5 to 9, and the paste from an empty
        // clipboard left it there.
        QCOMPARE(editor->selectionStart(), 9);
    }

    // A cut that starts at a U+FEFF character pastes back every character.
    void cutAndPasteKeepALeadingZeroWidthNoBreakSpace()
    {
        const QString text = QStringLiteral("\uFEFFab cd");
        editor->setText(text);
        // Editor positions count UTF-8 bytes: U+FEFF takes three, so a length of 5 covers it
        // together with "ab".
        editor->setSelection(0, 5);
        vntest::actionNamed(*window, "editCut")->trigger();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("\uFEFFab"));
        QCOMPARE(editor->text(), QStringLiteral(" cd"));
        vntest::actionNamed(*window, "editPaste")->trigger();
        QCOMPARE(editor->text(), text);
    }

    void undoRefreshesTheCaretPosition()
    {
        editor->setSelection(editor->length(), 0);
        QTest::keyClicks(editor->inputWidget(), "!");
        // The caret is moved away from the edit, so undo has to bring it back and the panel cannot
        // be right by having stayed unchanged.
        editor->setSelection(0, 0);
        vntest::widgetNamed<QToolButton>(*window, "btnUndo")->click();
        QCOMPARE(editor->text(), QStringLiteral("one two three"));
        // Read without waiting: the position must be up to date as soon as the undo command
        // returns.
        QCOMPARE(vntest::statusPanelText(*window, 1),
                 QStringLiteral("1, %1").arg(editor->selectionStart() + 1));
    }

    void clipboardCommandsRestWhileFindAndReplaceIsOpen()
    {
        setClipboard("clip");
        editor->setSelection(0, 3);
        vntest::actionNamed(*window, "editReplace")->trigger();
        // The action returns while the dialog is still open, so the commands of the main window
        // can be tried beside it.
        QVERIFY(window->editCommands().frmReplace->isVisible());
        // Any command that still worked would leave a trace: cut or copy would put "one" on the
        // clipboard, and paste would put "clip" in its place in the text.
        vntest::widgetNamed<QToolButton>(*window, "btnCut")->click();
        vntest::widgetNamed<QToolButton>(*window, "btnCopy")->click();
        vntest::widgetNamed<QToolButton>(*window, "btnPaste")->click();
        vntest::actionNamed(*window, "rightclickPaste")->trigger();
        QCOMPARE(editor->text(), QStringLiteral("one two three"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("clip"));

        // Select All still acts on the document; closing the dialog brings
        // the clipboard commands back.
        vntest::actionNamed(*window, "editSelectAll")->trigger();
        QCOMPARE(editor->selectionLength(), editor->length());
        window->editCommands().frmReplace->hide();
        vntest::widgetNamed<QToolButton>(*window, "btnCopy")->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("one two three"));
    }
};

VN_TEST_MAIN(EditCommandsTest)
#include "tst_editcommands.moc"
