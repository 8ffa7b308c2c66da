/*
 * Drives a real main window through its named actions, buttons and key presses, and checks which
 * dialogs and menus appear. Each test gets a fresh start from init and ends in cleanup, both
 * working on the shared ui and window pointers. Tests of a dialog that blocks its caller must arm
 * closeWhenShown first, then trigger the command, then read the returned flag.
 */
#include "app/Mainform2.h"
#include "editing/EditCommands.h"
#include "editing/Printform.h"
#include "platform/Editor.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "tray/Aboutform.h"
#include "tray/HelpCommands.h"
#include "tray/Readmeform.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

// The Help menu, F1 and the toolbar's Help and Print buttons in the main window.
class HelpCommandsTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<vntest::FakeUiServices> ui;
    std::unique_ptr<TfrmMain> window;

    // Closes `dialog` once it shows, and tells whether it did.
    static std::shared_ptr<bool> closeWhenShown(QDialog *dialog)
    {
        // Shared by the caller and the timer's lambda, so the flag stays valid whichever lets go
        // first. It stays false if the dialog never shows.
        auto shown = std::make_shared<bool>(false);
        auto *timer = new QTimer(dialog);
        // Polls every 10 ms, because the triggering call does not return while the dialog runs its
        // own event loop; only a timer firing inside that loop can close it.
        QObject::connect(timer, &QTimer::timeout, dialog, [dialog, shown, timer] {
            if (dialog->isVisible()) {
                *shown = true;
                dialog->accept();
                // Without this the timer would go on ticking and close the dialog again the next
                // time it opened.
                timer->deleteLater();
            }
        });
        timer->start(10);
        return shown;
    }

private slots:
    void init()
    {
        vntest::startMainWindow(ui, window);
        // A failed check inside a helper returns only from that helper, so the failure has to be
        // looked up here before window is used.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    void cleanup() { vntest::finishMainWindow(ui, window); }

    void helpMenuIsLastAndOpensBothDialogs()
    {
        QCOMPARE(window->menuBar()->actions().last()->text(), QString("&Help"));
        QStringList items;
        // Separators become "-", so one comparison covers the texts, their order and where the
        // line falls.
        for (const QAction *action : vntest::menuNamed(*window, "help")->actions())
            items << (action->isSeparator() ? QString("-") : action->text());
        QCOMPARE(items, QStringList({"&ReadMe", "-", "&About..."}));
        QCOMPARE(vntest::actionNamed(*window, "helpReadMe")->statusTip(),
                 QString("View the readme before using Vellumnote"));

        auto about = closeWhenShown(window->helpCommands().frmAbout);
        vntest::actionNamed(*window, "About1")->trigger();
        QVERIFY(*about);
    }

    void f1OpensTheReadMeFromTheEditor()
    {
        window->documentSet().activeEditor()->setFocus();
        auto shown = closeWhenShown(window->helpCommands().frmReadMe);
        QTest::keyClick(window->documentSet().activeEditor()->inputWidget(), Qt::Key_F1);
        QVERIFY(*shown);
    }

    void toolbarButtons()
    {
        QCOMPARE(vntest::widgetNamed<QToolButton>(*window, "btnHelp")->geometry(),
                 QRect(520, 8, 25, 25));
        QCOMPARE(vntest::widgetNamed<QToolButton>(*window, "btnMinLock")->geometry(),
                 QRect(576, 8, 25, 25));
        QCOMPARE(vntest::widgetNamed<QToolButton>(*window, "btnPrint")->geometry(),
                 QRect(112, 8, 25, 25));
        QVERIFY(vntest::widgetNamed<QToolButton>(*window, "btnMinLock")->toolTip().isEmpty());
        QCOMPARE(vntest::widgetNamed<QToolButton>(*window, "btnMinLock")->statusTip(),
                 QString("MinLock Vellumnote for security"));

        window->showNormal();
        window->setGeometry(10, 40, 700, 400);
        vntest::widgetNamed<QToolButton>(*window, "btnHelp")->click();
        QTRY_VERIFY(vntest::menuNamed(*window, "PopupMenuHelp")->isVisible());
        // In toolbar coordinates, 545 is the Help button's left edge 520 plus its width 25, and 9
        // is one pixel below its top at 8.
        QCOMPARE(vntest::menuNamed(*window, "PopupMenuHelp")->pos(),
                 vntest::widgetNamed(*window, "Toolbar")->mapToGlobal(QPoint(545, 9)));
        vntest::menuNamed(*window, "PopupMenuHelp")->close();

        // Print opens its dialog without blocking the main window.
        vntest::widgetNamed<QToolButton>(*window, "btnPrint")->click();
        QVERIFY(window->editCommands().frmPrint->isVisible());
        QVERIFY(!window->editCommands().frmPrint->isModal());
        window->editCommands().frmPrint->close();
        QCOMPARE(vntest::actionNamed(*window, "filePrint")->shortcut(),
                 QKeySequence(Qt::CTRL | Qt::Key_P));
    }
};

VN_TEST_MAIN(HelpCommandsTest)
#include "tst_helpcommands.moc"
