// No edit may make a line longer than the editor can lay out. The editor is
// given a limit of a few bytes here, so the cases need no gigabyte lines: an
// edit that would leave a line of the limit or more changes nothing, byte
// for byte and in the undo history, and says so once; the same edits a byte
// shorter are made.

#include "document/Document.h"
#include "platform/Editor.h"
#include "support/FakeUiServices.h"
#include "support/TestSupport.h"

#include <QClipboard>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <Qsci/qsciscintilla.h>

#include <memory>

namespace {

constexpr qint64 Limit = 12;

const QString TooLong =
    QStringLiteral("The change would make a line of 12 bytes or more, more than "
                   "the editor can lay out, so the text is left as it was.");

long sendTo(const Editor &editor, unsigned int message, unsigned long wParam = 0, long lParam = 0)
{
    return qobject_cast<QsciScintilla *>(editor.inputWidget())
        ->SendScintilla(message, wParam, lParam);
}

// Text dragged from another program and dropped at the caret.
void drop(Editor &editor, const QString &text)
{
    const long caret = sendTo(editor, QsciScintillaBase::SCI_GETCURRENTPOS);
    const QPoint at(int(sendTo(editor, QsciScintillaBase::SCI_POINTXFROMPOSITION, 0, caret)) + 1,
                    int(sendTo(editor, QsciScintillaBase::SCI_POINTYFROMPOSITION, 0, caret)) + 4);
    QMimeData data;
    data.setText(text);
    QWidget *viewport = qobject_cast<QsciScintilla *>(editor.inputWidget())->viewport();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    QDropEvent dropped(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &dropped);
}

// How an edit is made, as the user makes it.
enum class Action { Type, Paste, Drop, Backspace, Delete, Cut, Replace, Indent };

void perform(Editor &editor, Action action, const QString &text)
{
    QWidget *input = editor.inputWidget();
    switch (action) {
    case Action::Type:
        // A key event per character, as a keyboard layout gives them
        // (keyClicks takes Latin-1 only).
        for (const QChar ch : text) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
            QApplication::sendEvent(input, &press);
        }
        break;
    case Action::Paste:
        QApplication::clipboard()->setText(text);
        editor.paste();
        break;
    case Action::Drop:
        drop(editor, text);
        break;
    case Action::Backspace:
        QTest::keyClick(input, Qt::Key_Backspace);
        break;
    case Action::Delete:
        QTest::keyClick(input, Qt::Key_Delete);
        break;
    case Action::Cut:
        editor.cut();
        break;
    case Action::Replace:
        editor.replaceSelection(text);
        break;
    case Action::Indent:
        QTest::keyClick(input, Qt::Key_Tab);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Action)

class LineLimitTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<Editor> editor;

private slots:
    void init()
    {
        ui = std::make_unique<vntest::FakeUiServices>();
        editor = std::make_unique<Editor>();
        editor->setLineLengthLimit(Limit);
        editor->resize(400, 300);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
    }

    void cleanup()
    {
        editor.reset();
        ui.reset();
    }

    // Each edit on a text just as it came in; `result` is empty when the edit
    // is refused. The lines around the limit are 11 bytes ("abcdefghijk").
    void edits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("length");
        QTest::addColumn<Action>("action");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("result");

        const QString full = QStringLiteral("abcdefghijk\nnext");
        QTest::newRow("typing at a line's end") << full << 11 << 0 << Action::Type << "x"
                                                << "";
        QTest::newRow("typing a byte short") << "abcdefghij\nnext" << 10 << 0 << Action::Type << "x"
                                             << "abcdefghijx\nnext";
        QTest::newRow("typing two bytes of UTF-8")
            << "abcdefghij\nnext" << 10 << 0 << Action::Type << QStringLiteral("\u00e9") << "";
        QTest::newRow("typing on the last line")
            << "first\nabcdefghijk" << 17 << 0 << Action::Type << "x"
            << "";
        QTest::newRow("typing in a short line") << full << 15 << 0 << Action::Type << "x"
                                                << "abcdefghijk\nnexxt";
        // The selection goes first (the line is 11 bytes then), the character
        // then would make 12: neither is kept.
        QTest::newRow("typing over a line break")
            << "abcdefghij\nkl" << 9 << 2 << Action::Type << "x"
            << "";
        QTest::newRow("typing over part of the line") << full << 3 << 2 << Action::Type << "x"
                                                      << "abcxfghijk\nnext";

        QTest::newRow("paste joining its first line")
            << "abcdefgh\nend" << 8 << 0 << Action::Paste << "ijkl\nnew"
            << "";
        QTest::newRow("paste joining its first line, a byte short")
            << "abcdefgh\nend" << 8 << 0 << Action::Paste << "ijk\nnew"
            << "abcdefghijk\r\nnew\nend";
        QTest::newRow("paste joining its last line")
            << "abcdefgh\nend" << 0 << 0 << Action::Paste << "first\nwxyz"
            << "";
        QTest::newRow("paste with a long line inside")
            << "ab\ncd" << 2 << 0 << Action::Paste << "1\n0123456789ab\n2"
            << "";
        QTest::newRow("paste with CR LF breaks, a byte short")
            << "abcdefgh\r\nend" << 8 << 0 << Action::Paste << "ij\r\n0123456789a\r\nx"
            << "abcdefghij\r\n0123456789a\r\nx\r\nend";
        QTest::newRow("paste over a selection")
            << "abcdefgh\nijkl" << 7 << 3 << Action::Paste << "XYZW"
            << "";

        QTest::newRow("drop at a line's end") << "abcdefgh\nend" << 8 << 0 << Action::Drop << "ijkl"
                                              << "";
        QTest::newRow("drop at a line's end, a byte short")
            << "abcdefgh\nend" << 8 << 0 << Action::Drop << "ijk"
            << "abcdefghijk\nend";

        QTest::newRow("Backspace joining two lines")
            << "abcdef\nghijkl" << 7 << 0 << Action::Backspace << ""
            << "";
        QTest::newRow("Backspace joining two lines, a byte short")
            << "abcdef\nghijk" << 7 << 0 << Action::Backspace << ""
            << "abcdefghijk";
        QTest::newRow("Backspace over a CR LF")
            << "abcdef\r\nghijkl" << 8 << 0 << Action::Backspace << ""
            << "";
        QTest::newRow("Delete joining two lines")
            << "abcdef\nghijkl" << 6 << 0 << Action::Delete << ""
            << "";
        QTest::newRow("Delete over a CR LF, a byte short")
            << "abcdef\r\nghijk" << 6 << 0 << Action::Delete << ""
            << "abcdefghijk";
        QTest::newRow("Delete within a long line") << full << 2 << 0 << Action::Delete << ""
                                                   << "abdefghijk\nnext";
        QTest::newRow("deleting a selection over several lines")
            << "abcdefg\none\ntwo\nhijkl" << 7 << 9 << Action::Delete << ""
            << "";
        QTest::newRow("deleting a selection over several lines, a byte short")
            << "abcdefg\none\ntwo\nhijkl" << 6 << 10 << Action::Delete << ""
            << "abcdefhijkl";
        QTest::newRow("Cut over a line break") << "abcdef\nghijkl" << 6 << 1 << Action::Cut << ""
                                               << "";

        QTest::newRow("Replace over a line break")
            << "abcdefgh\nij" << 7 << 3 << Action::Replace << "xyzw"
            << "";
        QTest::newRow("Replace, a byte short")
            << "abcdefgh\nij" << 7 << 3 << Action::Replace << "xyz"
            << "abcdefgxyzj";
        QTest::newRow("inserted date at a line's end")
            << "abcdefgh\nij" << 8 << 0 << Action::Replace << "2027-01-02"
            << "";

        // The first line is indented before the second is refused.
        QTest::newRow("indent of several lines")
            << "ab\nabcdefghijk\ncd" << 0 << 17 << Action::Indent << ""
            << "";
        QTest::newRow("indent of several lines, a byte short")
            << "ab\nabcdefghij\ncd" << 0 << 16 << Action::Indent << ""
            << "\tab\n\tabcdefghij\n\tcd";
    }

    void edits()
    {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, length);
        QFETCH(Action, action);
        QFETCH(QString, input);
        QFETCH(QString, result);

        editor->setText(text);
        editor->setSelection(start, length);
        perform(*editor, action, input);
        QCoreApplication::processEvents();
        if (result.isEmpty()) {
            QCOMPARE(editor->text(), text);
            QVERIFY(!editor->isModified());
            QVERIFY(!sendTo(*editor, QsciScintillaBase::SCI_CANUNDO));
            QVERIFY(!sendTo(*editor, QsciScintillaBase::SCI_CANREDO));
            QCOMPARE(ui->messages.size(), 1);
            QCOMPARE(ui->messages.first().text, TooLong);
            QCOMPARE(ui->messages.first().icon, UiServices::Stop);
        } else {
            QCOMPARE(editor->text(), result);
            QVERIFY(ui->messages.isEmpty());
            editor->undo();
            QCOMPARE(editor->text(), text);
        }
    }

    // Refused keys typed in a row before the message could be shown make one
    // message; a later refusal makes its own. Undo and Redo go over the edits
    // made before and after as if the refused ones had never been typed.
    void refusalsKeepUndoAndRedo()
    {
        const QString first = QStringLiteral("abc\ndefghijklmn");
        const QString typed = QStringLiteral("abc12\ndefghijklmn");
        editor->setText(first);
        editor->setSelection(3, 0);
        QTest::keyClicks(editor->inputWidget(), QStringLiteral("12"));
        editor->setSelection(17, 0);
        QTest::keyClicks(editor->inputWidget(), QStringLiteral("xyz"));
        QCOMPARE(editor->text(), typed);
        QCoreApplication::processEvents();
        QCOMPARE(ui->messages.size(), 1);

        // A paste over the line break is refused as a whole: the selection
        // would go (leaving a line of 10 bytes), the paste would not.
        editor->setSelection(1, 7);
        QApplication::clipboard()->setText(QStringLiteral("----"));
        editor->paste();
        QCOMPARE(editor->text(), typed);
        QCoreApplication::processEvents();
        QCOMPARE(ui->messages.size(), 2);

        editor->setSelection(0, 0);
        QTest::keyClick(editor->inputWidget(), Qt::Key_Return);
        const QString last = "\r\n" + typed;
        QCOMPARE(editor->text(), last);
        editor->undo();
        QCOMPARE(editor->text(), typed);
        editor->undo();
        QCOMPARE(editor->text(), first);
        QVERIFY(!sendTo(*editor, QsciScintillaBase::SCI_CANUNDO));
        sendTo(*editor, QsciScintillaBase::SCI_REDO);
        QCOMPARE(editor->text(), typed);
        sendTo(*editor, QsciScintillaBase::SCI_REDO);
        QCOMPARE(editor->text(), last);
        QVERIFY(!sendTo(*editor, QsciScintillaBase::SCI_CANREDO));
        QCOMPARE(ui->messages.size(), 2);
    }

    // A file opened, and read again, is a new document in the editor; it
    // keeps the limit.
    void openedTextsKeepTheLimit()
    {
        const QString path = vntest::environment().root() + "/limit.txt";
        vntest::writeFile(path, "abcdefghijk\r\nnext\r\n");
        Document document(QStringLiteral("limit.txt"));
        document.editor()->setLineLengthLimit(Limit);
        for (int pass = 0; pass < 2; ++pass) {
            if (pass == 0)
                document.load(path);
            else
                document.reload();
            Editor &shown = *document.editor();
            shown.setSelection(11, 0);
            shown.replaceSelection(QStringLiteral("x"));
            QCOMPARE(shown.text(), QStringLiteral("abcdefghijk\r\nnext\r\n"));
            shown.setSelection(17, 0);
            shown.replaceSelection(QStringLiteral("x"));
            QCOMPARE(shown.text(), QStringLiteral("abcdefghijk\r\nnextx\r\n"));
            QCoreApplication::processEvents();
            QCOMPARE(ui->messages.size(), pass + 1);
        }
    }
};

VN_TEST_MAIN(LineLimitTest)
#include "tst_linelimit.moc"
