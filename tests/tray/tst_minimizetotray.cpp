#include "app/Mainform2.h"
#include "platform/Editor.h"
#include "shared/AppInfo.h"
#include "shared/Settings.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/RecordingTrayDesktop.h"
#include "support/TestSupport.h"
#include "tray/ImageList.h"
#include "tray/PasswordHash.h"
#include "tray/ProgramPictures.h"
#include "tray/TrayCommands.h"
#include "tray/TrayIcon.h"
#include "tray/Unlockform.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <memory>

using vntest::FakeUiServices;

// Hiding into the notification area, restoring, and MinLock, through the main
// window's commands with a recording notification area.
class MinimizeToTrayTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<FakeUiServices> ui;
    std::unique_ptr<vntest::RecordingTrayDesktop> desktop;
    std::unique_ptr<TfrmMain> window;

    void start()
    {
        window = std::make_unique<TfrmMain>(QString());
        window->Show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // The cache key of one of the main window's tray pictures.
    qint64 shownPicture(int index) const
    {
        return window->trayCommands().ImageList->icon(index).cacheKey();
    }

    // Answers the unlock dialog once it is up: types `password` and presses
    // Unlock, or presses Cancel when `password` is null; with `thenCancel`,
    // presses Cancel after Unlock as well.
    void answerUnlock(const QString &password, bool thenCancel = false)
    {
        QTimer::singleShot(0, this, [this, password, thenCancel] {
            TfrmUnlock *dialog = window->trayCommands().frmUnlock;
            if (!dialog->isVisible())
                return answerUnlock(password, thenCancel);
            if (password.isNull()) {
                dialog->btnCancel->click();
            } else {
                dialog->editPassword->setText(password);
                dialog->btnUnlock->click();
                if (thenCancel)
                    dialog->btnCancel->click();
            }
        });
    }

    // Where there is no notification area, MinLock leaves the window on the
    // taskbar: minimised, locked, and nothing of the documents to see or use.
    void expectLockedOnTaskbar()
    {
        QVERIFY(window->trayCommands().MinLocked());
        QVERIFY(window->isVisible());
        QVERIFY(window->isMinimized());
        QVERIFY(!window->centralWidget()->isVisible());
        QVERIFY(!window->menuBar()->isEnabled());
        QCOMPARE(window->trayCommands().TrayIcon->ImageListIndex(), 1);
        QVERIFY(!window->trayCommands().frmUnlock->isVisible());
    }

    // Another window of the desktop takes the focus, as when the locked
    // window has gone from the screen.
    void turnAway(QWidget &other)
    {
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        other.activateWindow();
        QTRY_VERIFY(other.isActiveWindow());
    }

    // The desktop brings the locked window back in one of the ways a
    // desktop does; `way` as in lockedOnTaskbarComesBackOnlyWithThePassword.
    void bringBack(const QString &way, QWidget &other)
    {
        if (!desktop->minimizedWindowsReported) {
            // As on Wayland: the window is told at once that it is not
            // minimised; on its own that is no reason to ask.
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            QTest::qWait(50);
            QVERIFY(!window->trayCommands().frmUnlock->isVisible());
            QVERIFY(!window->centralWidget()->isVisible());
            QVERIFY(window->trayCommands().MinLocked());
        }
        if (way == "restored") {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
        } else if (way == "activated") {
            turnAway(other);
            window->activateWindow();
        } else {
            QTest::mouseClick(window.get(), Qt::LeftButton, {}, window->rect().center());
        }
    }

private slots:
    void init()
    {
        QFile::remove(AppInfo::settingsFilePath());
        ui = std::make_unique<FakeUiServices>();
        desktop = std::make_unique<vntest::RecordingTrayDesktop>();
        TTrayIcon::installDesktop(desktop.get());
    }

    void cleanup()
    {
        window.reset();
        TTrayIcon::installDesktop(nullptr);
        desktop.reset();
        QCOMPARE(ui->unexpected, QStringList());
        ui.reset();
    }

    void iconIsThereFromStartUp()
    {
        start();
        QVERIFY(desktop->shown);
        QCOMPARE(desktop->toolTip, QString("Vellumnote v1.0"));
        QCOMPARE(window->trayCommands().TrayIcon->ImageListIndex(), 0);
        QStringList menu;
        for (const QAction *action : vntest::menuNamed(*window, "PopupMenuTrayIcon")->actions())
            menu << action->text();
        QCOMPARE(menu, QStringList({"&Open Vellumnote", "&Exit"}));
        QCOMPARE(desktop->icon.cacheKey(), shownPicture(ProgramPictures::Program));

        // A right click on the icon opens that menu.
        desktop->calls.clear();
        desktop->activate(QSystemTrayIcon::Context);
        QCOMPARE(desktop->calls, QStringList({"popUpMenu(PopupMenuTrayIcon)"}));
    }

    void closeHidesAndDoubleClickRestores()
    {
        start();
        Editor *editor = window->documentSet().activeEditor();
        QTest::keyClicks(editor->inputWidget(), "unsaved");
        // Closing asks nothing about the unsaved text: the program goes on.
        QVERIFY(!window->close());
        QVERIFY(!window->isVisible());
        QCOMPARE(ui->messages.size(), 0);
        QCOMPARE(desktop->toolTip, window->windowTitle());
        QCOMPARE(window->trayCommands().TrayIcon->ImageListIndex(), 0);
        QVERIFY(!window->trayCommands().MinLocked());

        desktop->activate(QSystemTrayIcon::DoubleClick);
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        QVERIFY(editor->isModified());
        // Shown already: a double-click changes nothing and asks nothing.
        desktop->activate(QSystemTrayIcon::DoubleClick);
        QVERIFY(window->isVisible());
    }

    void minimiseHidesAndRestoresNormal()
    {
        start();
        window->showMinimized();
        QTRY_VERIFY(!window->isVisible());
        vntest::actionNamed(*window, "restore")->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
    }

    void lockedWindowComesBackOnlyWithThePassword()
    {
        Settings().writeString("Options", "MinLock Password", hashPassword("secret"));
        start();
        vntest::widgetNamed<QToolButton>(*window, "btnMinLock")->click();
        QVERIFY(window->trayCommands().MinLocked());
        QVERIFY(!window->isVisible());
        QCOMPARE(window->trayCommands().TrayIcon->ImageListIndex(), 1);
        QCOMPARE(desktop->icon.cacheKey(), shownPicture(ProgramPictures::Padlock));

        // A wrong password, then Cancel: still hidden and locked.
        ui->answers << UiServices::AnswerOk;
        answerUnlock("wrong");
        QTimer::singleShot(50, this,
                           [this] { window->trayCommands().frmUnlock->btnCancel->click(); });
        desktop->activate(QSystemTrayIcon::DoubleClick);
        QCOMPARE(ui->lastMessage(), QString("Sorry, the password is incorrect."));
        QVERIFY(!window->isVisible());
        QVERIFY(window->trayCommands().MinLocked());
        QCOMPARE(window->trayCommands().TrayIcon->ImageListIndex(), 1);

        answerUnlock("secret");
        vntest::actionNamed(*window, "restore")->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(!window->trayCommands().MinLocked());
        QCOMPARE(window->trayCommands().TrayIcon->ImageListIndex(), 0);
        QCOMPARE(desktop->icon.cacheKey(), shownPicture(ProgramPictures::Program));

        // Unlocked, a later hide comes back without a question.
        window->close();
        desktop->activate(QSystemTrayIcon::DoubleClick);
        QVERIFY(window->isVisible());
    }

    void openRequestWhileLockedNeedsThePassword()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("handed.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("handed over");
        file.close();
        start();
        window->btnMinLockClick();
        Settings().writeString("File To Open", "File", path);
        answerUnlock(QString());
        window->HandleOpenRequest();
        // Not shown without the password, but the file is opened all the same.
        QVERIFY(!window->isVisible());
        QVERIFY(window->trayCommands().MinLocked());
        QCOMPARE(window->FilePaths().last(), path);
        // Exit from the icon's menu needs no password.
        vntest::actionNamed(*window, "exit")->trigger();
        QVERIFY(window->isExiting());
    }

    // Files handed over while the password box is up wait, in order, and open
    // once it is answered; none is lost to the next copy.
    void openRequestsWaitForThePasswordBox()
    {
        QTemporaryDir folder;
        QStringList paths;
        for (const char *name : {"first.txt", "second.txt", "third.txt"}) {
            paths << folder.filePath(name);
            QFile file(paths.constLast());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(name);
        }
        start();
        window->btnMinLockClick();
        QList<int> tabsWhileAsked;
        QTimer::singleShot(0, this, [&] {
            QVERIFY(window->trayCommands().frmUnlock->isVisible());
            // Two more copies hand their files over while the box is up.
            window->HandleOpenRequest({paths.at(1)});
            window->HandleOpenRequest({paths.at(2)});
            tabsWhileAsked << int(window->FilePaths().size());
            window->trayCommands().frmUnlock->editPassword->setText(QString());
            window->trayCommands().frmUnlock->btnUnlock->click();
        });
        window->HandleOpenRequest({paths.at(0)});
        QCOMPARE(tabsWhileAsked, QList<int>{1});
        QCOMPARE(window->FilePaths().mid(1), paths);
        QCOMPARE(window->documentSet().activeIndex(), 3);
        QVERIFY(window->isVisible());
        QVERIFY(!window->trayCommands().MinLocked());
    }

    void clickRestoresOnlyOnStatusNotifierHost_data()
    {
        QTest::addColumn<bool>("statusNotifierHost");
        QTest::newRow("X11 tray: a click is half a double-click") << false;
        QTest::newRow("StatusNotifierItem host: a click is the activation") << true;
    }

    void clickRestoresOnlyOnStatusNotifierHost()
    {
        QFETCH(bool, statusNotifierHost);
        desktop->statusNotifierHost = statusNotifierHost;
        start();
        // The desktop has the tray menu, to show where it shows menus itself.
        QCOMPARE(desktop->itemMenu, vntest::menuNamed(*window, "PopupMenuTrayIcon"));

        window->close();
        QVERIFY(!window->isVisible());
        desktop->activate(QSystemTrayIcon::Trigger);
        QCOMPARE(window->isVisible(), statusNotifierHost);
        if (!statusNotifierHost)
            return;

        // Locked, the click asks for the password.
        vntest::widgetNamed<QToolButton>(*window, "btnMinLock")->click();
        QVERIFY(!window->isVisible());
        answerUnlock(QString());
        desktop->activate(QSystemTrayIcon::Trigger);
        QVERIFY(!window->isVisible());
        QVERIFY(window->trayCommands().MinLocked());
        answerUnlock(QStringLiteral(""));
        desktop->activate(QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());
        QVERIFY(!window->trayCommands().MinLocked());
    }

    void lockedOnTaskbarComesBackOnlyWithThePassword_data()
    {
        QTest::addColumn<bool>("minimizedReported");
        QTest::addColumn<QString>("way");
        QTest::newRow("X11 taskbar: the window leaves the minimised state") << true << "restored";
        QTest::newRow("X11 without a window manager: a click into the window") << true << "clicked";
        QTest::newRow("Wayland window list: the window is activated") << false << "activated";
        QTest::newRow("Wayland, minimise ignored: a click into the window") << false << "clicked";
    }

    void lockedOnTaskbarComesBackOnlyWithThePassword()
    {
        QFETCH(bool, minimizedReported);
        QFETCH(QString, way);
        desktop->systemTrayAvailable = false;
        desktop->minimizedWindowsReported = minimizedReported;
        Settings().writeString("Options", "MinLock Password", hashPassword("secret"));
        start();
        Editor *editor = window->documentSet().activeEditor();
        QTest::keyClicks(editor->inputWidget(), "private");
        QWidget other;
        other.setWindowTitle("another program");

        vntest::widgetNamed<QToolButton>(*window, "btnMinLock")->click();
        expectLockedOnTaskbar();
        QTest::qWait(50);
        expectLockedOnTaskbar();
        if (QTest::currentTestFailed())
            return;

        // A wrong password, then Cancel: minimised and locked again.
        ui->answers << UiServices::AnswerOk;
        answerUnlock("wrong", true);
        bringBack(way, other);
        QTRY_COMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->lastMessage(), QString("Sorry, the password is incorrect."));
        QTRY_VERIFY(window->isMinimized());
        QTest::qWait(50);
        expectLockedOnTaskbar();
        if (QTest::currentTestFailed())
            return;

        answerUnlock("secret");
        bringBack(way, other);
        QTRY_VERIFY(!window->trayCommands().MinLocked());
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
        QVERIFY(window->centralWidget()->isVisible());
        QVERIFY(window->menuBar()->isEnabled());
        QCOMPARE(window->trayCommands().TrayIcon->ImageListIndex(), 0);
        QCOMPARE(editor->text(), QString("private"));
        QCOMPARE(ui->messages.size(), 1);

        // Unlocked, minimising and restoring asks nothing.
        window->showMinimized();
        turnAway(other);
        window->showNormal();
        QTest::qWait(50);
        QVERIFY(!window->trayCommands().frmUnlock->isVisible());
        QVERIFY(window->centralWidget()->isVisible());
    }

    // A second copy's files wait for the password there as well, and Cancel
    // leaves the window where it was.
    void openRequestWhileLockedOnTaskbar()
    {
        QTemporaryDir folder;
        const QString path = folder.filePath("handed.txt");
        vntest::writeFile(path, "handed over");
        desktop->systemTrayAvailable = false;
        start();
        window->btnMinLockClick();
        answerUnlock(QString());
        window->HandleOpenRequest({path});
        QCOMPARE(window->FilePaths().last(), path);
        expectLockedOnTaskbar();
    }

    void withoutNotificationAreaNothingHides()
    {
        desktop->systemTrayAvailable = false;
        start();
        window->showMinimized();
        QCoreApplication::processEvents();
        QTest::qWait(20);
        QVERIFY(window->isMinimized());
        QVERIFY(window->isVisible());
        window->showNormal();
        QTest::keyClicks(window->documentSet().activeEditor()->inputWidget(), "x");
        ui->answers << UiServices::AnswerCancel;
        QVERIFY(!window->close());
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.last().caption, QString("File Has Changed"));
    }
};

VN_TEST_MAIN(MinimizeToTrayTest)
#include "tst_minimizetotray.moc"
