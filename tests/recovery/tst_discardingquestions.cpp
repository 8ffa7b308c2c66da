// The questions whose answer can throw text away (closing a changed tab,
// reloading a file over the changes made here, the recovered text after a
// crash and its deletion), as the real message boxes show them: not while
// the user is typing, never answered by a plain letter, and Enter gives the
// answer that keeps the text.

#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "recovery/RecoveryOffer.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

// The questions wait about a second after the last key; a timer may fire a
// little early.
constexpr int PauseMs = 900;

// What a test saw of one message box.
struct Seen
{
    bool shown = false;
    qint64 afterKeyMs = -1; // since the last key typed into the editor
    QString text;
    QStringList buttons; // sorted
    QString defaultButton;
    bool openAfterLetters = false;
    int tabsWhenShown = 0;
};

} // namespace

class DiscardingQuestionsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;
    QString folder;
    QElapsedTimer sinceKey;
    // What to do with each message box that comes up, in turn.
    QList<std::function<void(QMessageBox *)>> boxes;
    QPointer<QMessageBox> lastBox;
    QTimer poll;

    void activate()
    {
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    Editor *open(const QString &name, const QByteArray &bytes)
    {
        const QString path = folder + '/' + name;
        vntest::writeFile(path, bytes);
        window->documentSet().openDocument(path);
        return window->documentSet().activeEditor();
    }

    void typeKey(char key)
    {
        QTest::keyClick(window->documentSet().activeEditor()->inputWidget(), key);
        sinceKey.start();
    }

    // The next box is looked at and answered with `answerKey`, pressed after
    // the letters of every answer have been tried on it.
    void expectBox(Seen &seen, Qt::Key answerKey)
    {
        boxes << [this, &seen, answerKey](QMessageBox *box) {
            seen.shown = true;
            seen.afterKeyMs = sinceKey.elapsed();
            seen.text = box->text();
            seen.tabsWhenShown = window->documentSet().PageControl()->count();
            const QList<QAbstractButton *> buttons = box->buttons();
            // Named as everywhere (mnemonics for Alt), compared without them.
            for (const QAbstractButton *button : buttons)
                seen.buttons << button->text().remove('&');
            seen.buttons.sort();
            if (box->defaultButton())
                seen.defaultButton = box->defaultButton()->text().remove('&');
            const QPointer<QMessageBox> open = box;
            for (char letter : {'y', 'n', 'c', 'Y', 'N'}) {
                if (!open)
                    break;
                QWidget *focus = open->focusWidget() ? open->focusWidget() : open.data();
                QTest::keyClick(focus, letter);
            }
            // A button answers its letter with an animated click.
            QTest::qWait(300);
            seen.openAfterLetters = open && open->isVisible();
            if (open)
                QTest::keyClick(open->focusWidget() ? open->focusWidget() : open.data(), answerKey);
        };
    }

    void onPoll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || box == lastBox || boxes.isEmpty())
            return;
        lastBox = box;
        boxes.takeFirst()(box);
    }

private slots:
    void initTestCase()
    {
        vntest::startMainWindow(ui, window);
        // The real message boxes from here on.
        ui.reset();
        activate();
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, &DiscardingQuestionsTest::onPoll);
        poll.start();
    }

    void init()
    {
        folder = vntest::environment().root() + "/questions";
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        boxes.clear();
    }

    void cleanup()
    {
        QVERIFY2(boxes.isEmpty(), "a message box that was to come never came");
        while (window->documentSet().PageControl()->count() > 1 ||
               window->documentSet().activeEditor()->isModified()) {
            window->documentSet().activeEditor()->setModified(false);
            window->fileCloseClick();
        }
        activate();
    }

    void cleanupTestCase()
    {
        ui = std::make_unique<vntest::FakeUiServices>();
        vntest::finishMainWindow(ui, window);
    }

    void typingNeverAnswers_data()
    {
        QTest::addColumn<QString>("question");
        QTest::addColumn<QStringList>("buttons");
        QTest::addColumn<QString>("safe"); // the default
        const QStringList yesNoCancel{"Cancel", "No", "Yes"};
        QTest::newRow("close a changed tab") << "close" << yesNoCancel << "Yes";
        QTest::newRow("reload over the changes made here")
            << "reload" << QStringList{"No", "Yes"} << "No";
        QTest::newRow("recover after a crash") << "recover" << yesNoCancel << "Yes";
        QTest::newRow("delete the recovered text for good")
            << "delete" << QStringList{"No", "Yes"} << "No";
    }

    void typingNeverAnswers()
    {
        QFETCH(QString, question);
        QFETCH(QStringList, buttons);
        QFETCH(QString, safe);

        const QString path = folder + "/doc.txt";
        Editor *editor = open("doc.txt", "old\r\n");
        const QList<RecoveryRecord> records{{path, "doc.txt", {}, {}, {}, "kept\r\n"}};
        Seen seen;
        if (question == "delete") {
            // Declined first, by the mouse.
            boxes << [](QMessageBox *box) { box->button(QMessageBox::No)->click(); };
        }
        expectBox(seen, Qt::Key_Return);

        // The question comes right after a key.
        typeKey('x');
        const QString typed = editor->text();
        if (question == "close") {
            window->fileCloseClick();
            // Saved, and closed.
            QCOMPARE(QString::fromUtf8(vntest::readFile(path)), typed);
            QCOMPARE(window->documentSet().PageControl()->count(), 1);
        } else if (question == "reload") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write("from another program\n");
            file.close();
            QTRY_VERIFY_WITH_TIMEOUT(seen.shown, 10000);
            QTRY_VERIFY(!QApplication::activeModalWidget());
            QCOMPARE(editor->text(), typed);
            QVERIFY(editor->isModified());
        } else {
            const RecoveryOffer::Choice choice = RecoveryOffer::ask(window.get(), records);
            QCOMPARE(int(choice), int(question == "recover" ? RecoveryOffer::Choice::Recover
                                                            : RecoveryOffer::Choice::Keep));
        }
        QVERIFY(seen.shown);
        if (question != "delete")
            QVERIFY2(seen.afterKeyMs >= PauseMs, qPrintable(QString::number(seen.afterKeyMs)));
        QVERIFY(seen.openAfterLetters);
        QCOMPARE(seen.buttons, buttons);
        QCOMPARE(seen.defaultButton, safe);
    }

    // Keys typed while a question waits go on into the editor; a command
    // key means the user has stopped typing: the question comes at once,
    // and the command does not run under it.
    void aCommandKeyBringsTheQuestionAtOnce()
    {
        const QPointer<Editor> editor = open("doc.txt", "old\r\n");
        Seen seen;
        expectBox(seen, Qt::Key_Escape);
        typeKey('x');
        QTimer::singleShot(100, this, [this] { typeKey('y'); });
        QTimer::singleShot(200, this, [this] {
            QTest::keyClick(window->documentSet().activeEditor()->inputWidget(), Qt::Key_N,
                            Qt::ControlModifier);
        });
        const int tabs = window->documentSet().PageControl()->count();
        window->fileCloseClick();
        QVERIFY(seen.shown);
        QVERIFY2(seen.afterKeyMs < PauseMs, qPrintable(QString::number(seen.afterKeyMs)));
        QCOMPARE(seen.tabsWhenShown, tabs);
        QCOMPARE(window->documentSet().PageControl()->count(), tabs);
        QVERIFY(editor && editor->text().startsWith("xy"));
    }
};

VN_TEST_MAIN(DiscardingQuestionsTest)
#include "tst_discardingquestions.moc"
