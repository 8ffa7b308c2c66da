/*
 * Runs the text tools as a user would, through the main window's actions, and checks what they
 * leave behind: the document's bytes, its modified mark, the selection, the messages shown and
 * what one undo brings back. Before each test, and before each row of a table, init starts a new
 * window and takes its editor; load then opens a real file, so that the document has that file's
 * line breaks and starts unmodified. The last test calls the line splitting and joining functions
 * directly.
 */
#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "texttools/DateTimeText.h"
#include "texttools/LineList.h"
#include "texttools/TextTransforms.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <memory>

using vntest::FakeUiServices;

class ToolCommandsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeUiServices> ui;
    // Declared after ui, so that it is destroyed first if cleanup has not released it, while the
    // services still exist.
    std::unique_ptr<TfrmMain> window;
    Editor *editor = nullptr;

    // One folder serves the whole run, so load truncates and rewrites the same file again and
    // again.
    QTemporaryDir folder;

    // A document as opened from a file holding `utf8`, with that file's line
    // breaks as the document's own.
    void load(const QByteArray &utf8)
    {
        const QString path = folder.filePath("document.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(utf8);
        file.close();
        window->documentSet().activeDocument()->load(path);
        QVERIFY(!editor->isModified());
    }

    QByteArray documentText() const
    {
        return QByteArray(editor->utf8().data(), editor->utf8().size());
    }

private slots:
    void init()
    {
        vntest::startMainWindow(ui, window);
        // A failed check returns only from the function it stands in. Without this test init would
        // go on and use a window that may not exist.
        if (QTest::currentTestFailed())
            return;
        editor = window->documentSet().activeEditor();
    }

    void cleanup() { vntest::finishMainWindow(ui, window); }

    void menusInTheirPlaces()
    {
        QStringList bar;
        for (const QAction *action : window->menuBar()->actions())
            bar << action->text();
        QCOMPARE(bar.mid(0, 7), QStringList({"&File", "&Edit", "&View", "&Options", "&Tools",
                                             "&Programming", "&Insert"}));

        const auto captions = [](const QMenu *menu) {
            QStringList list;
            // Name and caption in one string, in menu order: a moved, renamed or added entry
            // breaks the comparison, and a separator would show up as a lone equals sign.
            for (const QAction *action : menu->actions())
                list << action->objectName() + '=' + action->text();
            return list;
        };
        QCOMPARE(captions(vntest::menuNamed(*window, "tools")),
                 QStringList({"toolsCleanup=&E-mail (Forward) Cleanup",
                              "toolsWordCount=Word &Count", "toolsSort=&Sort Alphabetically"}));
        QCOMPARE(captions(vntest::menuNamed(*window, "toolsWordCount")),
                 QStringList({"wordcount5Letters=5 &Characters = 1 Word",
                              "wordcountEachWord=&Each Individual Word"}));
        QCOMPARE(captions(vntest::menuNamed(*window, "programming")),
                 QStringList({"programmingLinesOfCode=&Lines-of-Code Count",
                              "programmingHTMLSkeleton=&HTML Skeleton",
                              "programmingWebReadyCode=&Web-Ready Code"}));
        QCOMPARE(captions(vntest::menuNamed(*window, "insert")),
                 QStringList(
                     {"insertDate=&Date", "insertTime=&Time", "insertDateAndTime=Date A&nd Time"}));
        // The button's menu has the same captions as the Insert menu but object names of its own,
        // so that a search by name tells the two apart: Long3 here, dateandtimeLong there.
        QCOMPARE(captions(vntest::menuNamed(*window, "PopupMenuDateAndTime")),
                 QStringList({"Date=&Date", "Time=&Time", "DateAndTime=Date A&nd Time"}));
        QCOMPARE(captions(vntest::menuNamed(*window, "insertDateAndTime")),
                 QStringList({"dateandtimeShort=&Short", "dateandtimeLong=&Long"}));
        QCOMPARE(captions(vntest::menuNamed(*window, "DateAndTime")),
                 QStringList({"Short3=&Short", "Long3=&Long"}));

        QCOMPARE(vntest::actionNamed(*window, "wordcount5Letters")->toolTip(), QString("5 = 1"));
        QCOMPARE(vntest::actionNamed(*window, "wordcount5Letters")->statusTip(),
                 QString("Count the words in the file using 5 characters = 1 word"));
        QCOMPARE(vntest::menuNamed(*window, "insertTime")->menuAction()->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_T));
        QCOMPARE(vntest::menuNamed(*window, "insertDateAndTime")->menuAction()->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_D));
        QCOMPARE(vntest::actionNamed(*window, "Long2")->statusTip(),
                 QString("Insert the time in long format"));
        QCOMPARE(vntest::widgetNamed<QToolButton>(*window, "btnDateAndTime")->geometry(),
                 QRect(464, 8, 25, 25));
        QCOMPARE(vntest::widgetNamed<QToolButton>(*window, "btnDateAndTime")->toolTip(),
                 QString("Insert Date/Time"));
    }

    void countsReportTheWholeText_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("caption");
        // Counted are int a, int b with its trailing comment, and the single slash. The comment
        // line and the blank line are not, which leaves 3 of 5.
        const QByteArray code = "int a;\r\n  // note\r\n\r\nint b; // tail\r\n/\r\n";
        QTest::newRow("five characters")
            << "wordcount5Letters" << QByteArray("Hello world")
            << "The document contains 2 words based on 5 characters to a word."
            << "Word Count";
        QTest::newRow("each word, plural kept for one")
            << "wordcountEachWord" << QByteArray("Hello")
            << "The document contains 1 individual words."
            << "Word Count";
        QTest::newRow("lines of code")
            << "programmingLinesOfCode" << code << "The document contains 3 lines of code."
            << "Lines of Code Count";
        QTest::newRow("empty document")
            << "programmingLinesOfCode" << QByteArray() << "The document contains 0 lines of code."
            << "Lines of Code Count";
    }

    void countsReportTheWholeText()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, text);
        QFETCH(QString, message);
        QFETCH(QString, caption);
        load(text);
        // One character is selected to show that the count ignores the selection: with only H
        // selected, "Hello world" still has 2 words.
        editor->setSelection(0, 1);
        ui->answers.enqueue(UiServices::AnswerOk);
        window->findChild<QAction *>(command)->trigger();
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.at(0).text, message);
        QCOMPARE(ui->messages.at(0).caption, caption);
        QCOMPARE(ui->messages.at(0).buttons, UiServices::Ok);
        QCOMPARE(ui->messages.at(0).icon, UiServices::NoIcon);
        QCOMPARE(documentText(), text);
        QVERIFY(!editor->isModified());
    }

    void rewritesUseRealLinesAndUndoInOneStep_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");
        // The long line is far wider than the window: with word wrap on it
        // shows as several screen lines, yet stays one line of the document.
        const QByteArray longLine = QByteArray("word ").repeated(400).trimmed();
        // The final break ends the last line and does not start another: four lines are sorted,
        // and the empty one between Apple and cherry comes first.
        QTest::newRow("sort, CR LF kept")
            << "toolsSort" << QByteArray("banana\r\nApple\r\n\r\ncherry\r\n")
            << QByteArray("\r\nApple\r\nbanana\r\ncherry\r\n");
        QTest::newRow("sort, long line whole") << "toolsSort"
                                               << "zebra\n" + longLine << longLine + "\nzebra";
        QTest::newRow("web-ready")
            << "programmingWebReadyCode" << QByteArray("if (x < y && y > z)\n" + longLine)
            << "<pre>\nif (x &lt; y && y &gt; z)\n" + longLine + "\n</pre>";
        QTest::newRow("web-ready, empty, new document's CR LF")
            << "programmingWebReadyCode" << QByteArray() << QByteArray("<pre>\r\n</pre>");
        // Seven lines become three: quote marks go, a run of spaces becomes one, the two empty
        // quoted lines become one empty line, the From line is dropped, and so are the empty lines
        // at the end. The final break stays.
        QTest::newRow("cleanup") << "toolsCleanup"
                                 << QByteArray("> > Hello   there\n>\n>\n> text\nFrom: me\n\n\n")
                                 << QByteArray("Hello there\n\ntext\n");
        QTest::newRow("cleanup, long line whole")
            << "toolsCleanup" << QByteArray(">  " + longLine + "\r\n") << longLine + "\r\n";
        // Mixed line breaks: every line keeps its own; only added lines, and
        // a last line without a break that is no longer last, take the
        // document's style (that of its first break).
        QTest::newRow("web-ready, mixed breaks")
            << "programmingWebReadyCode" << QByteArray("x < y\r\nplain\nlast")
            << QByteArray("<pre>\r\nx &lt; y\r\nplain\nlast\r\n</pre>");
        // The first break is LF, so both added lines take LF, although b ends with CR LF. The text
        // ended with a break, so the new last line gets one too.
        QTest::newRow("web-ready, mixed breaks, final break")
            << "programmingWebReadyCode" << QByteArray("a\nb\r\n")
            << QByteArray("<pre>\na\nb\r\n</pre>\n");
        QTest::newRow("sort, each line its own break")
            << "toolsSort" << QByteArray("b\nc\r\na\r") << QByteArray("a\rb\nc\r\n");
        // The a had no break and takes CR LF, the style of the first break. The c is last now and
        // loses its LF, so the text still ends without a break.
        QTest::newRow("sort, last line without a break moves up")
            << "toolsSort" << QByteArray("b\r\nc\na") << QByteArray("a\r\nb\r\nc");
        QTest::newRow("cleanup, mixed breaks")
            << "toolsCleanup" << QByteArray("> one\r\ntwo\nFrom: x\r\nthree\rfour")
            << QByteArray("one\r\ntwo\nthree\rfour");
    }

    void rewritesUseRealLinesAndUndoInOneStep()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        // The rows with the long line prove something only with word wrap on, when one line fills
        // several screen lines.
        QVERIFY(editor->wordWrap());
        load(before);
        window->findChild<QAction *>(command)->trigger();
        QCOMPARE(documentText(), after);
        QVERIFY(editor->isModified());
        // A single undo has to bring everything back. A rewrite recorded as a removal and an
        // insertion in separate steps would need two and fail here.
        vntest::actionNamed(*window, "editUndo")->trigger();
        QCOMPARE(documentText(), before);
    }

    // A file that carries its byte-order mark twice starts its text with U+FEFF; a rewrite of
    // the whole text keeps that character like any other.
    void rewritesKeepALeadingByteOrderMark()
    {
        load("\xEF\xBB\xBF\xEF\xBB\xBFzebra\napple");
        QCOMPARE(documentText(), QByteArray("\xEF\xBB\xBFzebra\napple"));
        vntest::actionNamed(*window, "toolsSort")->trigger();
        // The mark moves with zebra, its line, and does not stay at the front of the text. The
        // apple had no break and takes LF, while zebra, now last, gives its own up.
        QCOMPARE(documentText(), QByteArray("apple\n\xEF\xBB\xBFzebra"));
    }

    // Web-ready code has no row here, since it adds its two lines even to empty text.
    void untouchedWhenNothingChanges_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("cleanup of clean text")
            << "toolsCleanup" << QByteArray("Plain text.\nMore.\n");
        QTest::newRow("cleanup of empty text") << "toolsCleanup" << QByteArray();
        QTest::newRow("sort of empty text") << "toolsSort" << QByteArray();
    }

    void untouchedWhenNothingChanges()
    {
        QFETCH(QString, command);
        QFETCH(QByteArray, text);
        load(text);
        window->findChild<QAction *>(command)->trigger();
        QCOMPARE(documentText(), text);
        // A command whose result equals the text has to leave the document alone, so that it does
        // not count as modified.
        QVERIFY(!editor->isModified());
    }

    void insertionsGoInFrontOfTheSelection()
    {
        load("abcXYZdef\r\n");
        editor->setSelection(3, 3);
        vntest::actionNamed(*window, "programmingHTMLSkeleton")->trigger();
        const QByteArray skeleton = HtmlSkeletonText(u"\r\n").toUtf8();
        QCOMPARE(documentText(), "abc" + skeleton + "XYZdef\r\n");
        // Positions count UTF-8 bytes. The caret stands behind the inserted text, 3 + 206 = 209,
        // and nothing is selected any more, though XYZ is still there.
        QCOMPARE(editor->selectionStart(), 3 + skeleton.size());
        QCOMPARE(editor->selectionLength(), 0);
        QVERIFY(editor->isModified());

        load("abcXYZdef\r\n");
        editor->setSelection(3, 3);
        // The command reads the clock between these two readings, and the long format shows
        // seconds, so the text may match either one.
        const QString before =
            dateTimeText(DateTimeStyle::LongDateAndTime, QDateTime::currentDateTime());
        vntest::actionNamed(*window, "Long3")->trigger();
        const QString after =
            dateTimeText(DateTimeStyle::LongDateAndTime, QDateTime::currentDateTime());
        const QString text = QString::fromUtf8(documentText());
        QVERIFY2(text == "abc" + before + "XYZdef\r\n" || text == "abc" + after + "XYZdef\r\n",
                 qPrintable(text));
        // Counted from the end, as the length of the date varies: XYZdef and CR LF are the 8 bytes
        // behind the caret.
        QCOMPARE(editor->selectionStart(), text.toUtf8().size() - 8);
    }

    void dateKeyInsertsInsteadOfEditorCommand()
    {
        // Ctrl+D would duplicate the line in the bare editing component.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        load("line");
        editor->setSelection(0, 0);
        editor->setFocus();
        const QString before = dateTimeText(DateTimeStyle::ShortDate, QDateTime::currentDateTime());
        // The key goes to the widget that takes the typing, so the window's shortcut has to win
        // over the editor's own use of it.
        QTest::keyClick(editor->inputWidget(), Qt::Key_D, Qt::ControlModifier);
        const QString after = dateTimeText(DateTimeStyle::ShortDate, QDateTime::currentDateTime());
        const QString text = QString::fromUtf8(documentText());
        QVERIFY2(text == before + "line" || text == after + "line", qPrintable(text));
    }

    void dateButtonOpensItsMenuAtTheRightEdge()
    {
        // Room on the screen for the whole menu, so it stands where it opens.
        window->showNormal();
        window->setGeometry(10, 40, 600, 400);
        // The click has to return while the menu is open; a menu run with a blocking exec would
        // hold the test here.
        vntest::widgetNamed<QToolButton>(*window, "btnDateAndTime")->click();
        QTRY_VERIFY(vntest::menuNamed(*window, "PopupMenuDateAndTime")->isVisible());
        // In toolbar coordinates this is x 489 and y 9: the right edge of the button, one pixel
        // below its top. The menu is a window of its own, so its position is in screen coordinates
        // and the point must be mapped.
        const QPoint expected =
            vntest::widgetNamed(*window, "Toolbar")->mapToGlobal(QPoint(464 + 25, 8 + 1));
        QCOMPARE(vntest::menuNamed(*window, "PopupMenuDateAndTime")->pos(), expected);
        vntest::menuNamed(*window, "PopupMenuDateAndTime")->close();
    }

    void linesSplitAndJoin_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("breaks");
        QTest::addColumn<bool>("trailing");
        QTest::newRow("empty") << "" << QStringList() << QStringList() << false;
        QTest::newRow("one break") << "\n" << QStringList({""}) << QStringList({"\n"}) << true;
        QTest::newRow("no final break")
            << "a\r\nb" << QStringList({"a", "b"}) << QStringList({"\r\n", ""}) << false;
        QTest::newRow("mixed breaks") << "a\rb\nc\r\n\r\n"
                                      << QStringList({"a", "b", "c", ""})
                                      << QStringList({"\r", "\n", "\r\n", "\r\n"}) << true;
        QTest::newRow("lone CR at end")
            << "a\r" << QStringList({"a"}) << QStringList({"\r"}) << true;
        // The first CR stands alone because another CR follows it; only the second one pairs with
        // the LF, so there are two lines and not three.
        QTest::newRow("CR CR LF") << "\r\r\n"
                                  << QStringList({"", ""}) << QStringList({"\r", "\r\n"}) << true;
    }

    void linesSplitAndJoin()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, breaks);
        QFETCH(bool, trailing);
        // Starts with the wrong answer, so that a call that leaves it unset fails.
        bool endsWithBreak = !trailing;
        QStringList lineBreaks;
        QCOMPARE(splitIntoLines(text, &endsWithBreak, &lineBreaks), lines);
        QCOMPARE(endsWithBreak, trailing);
        QCOMPARE(lineBreaks, breaks);
        // With LF throughout, the mixed row still splits into a, b, c and an empty line. Without
        // the trailing flag that empty line would be lost, as the text would end in c and one
        // break.
        const QString joined = joinLines(lines, u"\n", trailing);
        QCOMPARE(splitIntoLines(joined), lines);
        // Joined with each line's own break, the text comes back as it was.
        QList<qsizetype> sameOrder;
        for (qsizetype i = 0; i < lines.size(); ++i)
            sameOrder.append(i);
        QCOMPARE(joinLinesKeepingBreaks(lines, sameOrder, lineBreaks, u"\n", trailing), text);
    }
};

VN_TEST_MAIN(ToolCommandsTest)
#include "tst_toolcommands.moc"
