// Another program changes the file of a document while the user is typing
// into it: the question "... Reload it and lose the changes made here?"
// must not come up under the user's fingers and take the next key as its
// answer. Keys come from xdotool through a real X server (xvfb-run, see
// tests/CMakeLists.txt); the message box is the real one.

#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "support/XdoTool.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <memory>

namespace {

constexpr int Keys = 80;
constexpr int KeyDelayMs = 40;
// Into the stream of keys, well before its end.
constexpr int ChangeAtMs = 700;

} // namespace

class ReloadWhileTypingTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;

    QString xdotool(const QStringList &arguments, vntest::XdotoolWait wait)
    {
        QString output;
        vntest::runXdotool(arguments, wait, &output);
        return output;
    }

private slots:
    void initTestCase()
    {
        if (const QString why = vntest::keyboardUnavailable(); !why.isEmpty())
            QSKIP(qPrintable(why));
        vntest::startMainWindow(ui, window);
        // The real message boxes from here on.
        ui.reset();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    void cleanupTestCase()
    {
        if (!window)
            return;
        ui = std::make_unique<vntest::FakeUiServices>();
        vntest::finishMainWindow(ui, window);
    }

    void typedTextIsNeverLost()
    {
        const QString path = vntest::environment().root() + "/typing/doc.txt";
        vntest::writeFile(path, "original\n");
        window->documentSet().openDocument(path);
        Editor *editor = window->documentSet().activeEditor();
        xdotool({"windowfocus", "--sync", QString::number(window->winId())},
                vntest::XdotoolWait::Blocked);
        QTRY_VERIFY(editor->inputWidget()->hasFocus());

        // The box, looked at as it comes: when, its buttons, and whether a
        // letter answers it; then answered with Enter.
        bool shown = false;
        qint64 afterTypingMs = -1;
        QString defaultButton;
        QStringList buttons;
        bool openAfterLetters = false;
        QElapsedTimer sinceTyping;
        QTimer poll;
        poll.setInterval(5);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (shown || !box || !box->isVisible())
                return;
            shown = true;
            afterTypingMs = sinceTyping.isValid() ? sinceTyping.elapsed() : -1;
            if (box->defaultButton())
                defaultButton = box->defaultButton()->text().remove('&');
            // Mnemonics answer with Alt only; compared without them.
            for (const QAbstractButton *button : box->buttons())
                buttons << button->text().remove('&');
            buttons.sort();
            const QPointer<QMessageBox> open = box;
            xdotool({"type", "--delay", "20", "ynyn"}, vntest::XdotoolWait::EventLoop);
            QTest::qWait(300);
            openAfterLetters = open && open->isVisible();
            xdotool({"key", "Return"}, vntest::XdotoolWait::EventLoop);
        });
        poll.start();

        QTimer::singleShot(ChangeAtMs, this, [&path] {
            QFile file(path);
            if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                file.write("changed by another program\n");
        });
        xdotool({"type", "--delay", QString::number(KeyDelayMs), QString(Keys, 'y')},
                vntest::XdotoolWait::EventLoop);
        sinceTyping.start();
        QTRY_VERIFY_WITH_TIMEOUT(shown, 20000);
        QTRY_VERIFY(!QApplication::activeModalWidget());

        QCOMPARE(editor->text(), QString(Keys, 'y') + "original\n");
        QVERIFY(editor->isModified());
        QVERIFY2(afterTypingMs >= 900, qPrintable(QString::number(afterTypingMs)));
        QVERIFY(openAfterLetters);
        QCOMPARE(buttons, QStringList({"No", "Yes"}));
        QCOMPARE(defaultButton, QStringLiteral("No"));
        editor->setModified(false);
    }
};

VN_TEST_MAIN(ReloadWhileTypingTest)
#include "tst_reloadwhiletyping_x11.moc"
