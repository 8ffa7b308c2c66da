/*
 * Checks what the main window does with a drop, by sending it drag and drop events directly
 * instead of moving a real mouse. One window serves all the tests, and tabs stay open from one
 * test to the next. The test of an already open file needs the tabs that the test before it leaves
 * behind, so the order of the slots matters.
 */
#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "shared/AppInfo.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAbstractScrollArea>
#include <QDropEvent>
#include <QMimeData>
#include <QTabWidget>
#include <QUrl>
#include <QtTest>

#include <memory>

// Files dragged from a file manager onto the window open in new tabs; text
// dragged into an editor is still an ordinary text drop.
class DropFilesTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;
    QString folder;

    // Drags `data` over `target` and drops it in the middle.
    bool drop(QWidget *target, QMimeData *data)
    {
        // Sends the enter event first and the drop only if the target accepted it, as in a real
        // drag. The data stays the caller's, who deletes it afterwards.
        const QPointF centre(target->width() / 2.0, target->height() / 2.0);
        QDragEnterEvent enter(centre.toPoint(), Qt::CopyAction, data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(target, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(centre, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &dropped);
        // Lets work that the drop may have queued run before the caller looks at the window.
        QCoreApplication::processEvents();
        return dropped.isAccepted();
    }

    QWidget *textArea() const
    {
        // The viewport is the widget under the mouse in a scroll area, so it is the one that gets
        // the drop. It is looked up on each call because the active editor changes with the tab.
        return window->documentSet().activeEditor()->findChild<QAbstractScrollArea *>()->viewport();
    }

private slots:
    void initTestCase()
    {
        folder = vntest::environment().root() + "/drops";
        vntest::writeFile(folder + "/one.txt", "one");
        // The blank in the name shows that a file URL is turned back into a plain path.
        vntest::writeFile(folder + "/two words.txt", "two");
        vntest::startMainWindow(ui, window);
    }

    void filesFromAFileManagerOpen_data()
    {
        QTest::addColumn<bool>("onText"); // on the text, or on the window's toolbar
        QTest::newRow("on the text") << true;
        QTest::newRow("on the toolbar") << false;
    }

    void filesFromAFileManagerOpen()
    {
        QFETCH(bool, onText);
        // The second row starts with the files of the first still open, and dropping them again
        // would only report them. Closing down to one tab makes both rows start alike.
        while (window->documentSet().PageControl()->count() > 1)
            vntest::actionNamed(*window, "fileClose")->trigger();
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(folder + "/one.txt"),
                       QUrl::fromLocalFile(folder + "/two words.txt")});
        // File managers also offer the names as text; the files win.
        data->setText(folder + "/one.txt\n" + folder + "/two words.txt");
        QWidget *target = onText ? textArea() : vntest::widgetNamed(*window, "Toolbar");
        QVERIFY(drop(target, data));
        QTRY_COMPARE(window->documentSet().PageControl()->count(), 3);
        // Entry 0 is the document the window started with, so the dropped files begin at 1, in the
        // order of the URLs.
        QCOMPARE(window->FilePaths().mid(1),
                 QStringList({folder + "/one.txt", folder + "/two words.txt"}));
        QCOMPARE(window->documentSet().activeIndex(), 2);
        // Had the text form of the data been used, the names would have landed in this editor.
        QCOMPARE(window->Editors().first()->text(), QString());
        QCOMPARE(ui->messages.size(), 0);
        delete data;
    }

    void aFileAlreadyOpenIsReported()
    {
        auto *data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(folder + "/one.txt")});
        // Queued before the drop because the message is answered while the drop is being handled.
        ui->answers << UiServices::AnswerOk;
        QVERIFY(drop(textArea(), data));
        QTRY_COMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->lastMessage(), "File " + folder + "/one.txt is already open.");
        // Still the three tabs of the previous test: the start document and the two files.
        QCOMPARE(window->documentSet().PageControl()->count(), 3);
        delete data;
    }

    void textIsAnOrdinaryDrop()
    {
        // A new document gives an empty editor, so the text found later is exactly what was
        // dropped. The tabs are counted after this one is added.
        vntest::actionNamed(*window, "fileNew")->trigger();
        const qsizetype tabs = window->documentSet().PageControl()->count();
        auto *data = new QMimeData;
        data->setText(QStringLiteral("dropped words"));
        QVERIFY(drop(textArea(), data));
        QCOMPARE(window->documentSet().PageControl()->count(), tabs);
        QCOMPARE(window->documentSet().activeEditor()->text(), QStringLiteral("dropped words"));
        delete data;
    }
};

VN_TEST_MAIN(DropFilesTest)
#include "tst_dropfiles.moc"
