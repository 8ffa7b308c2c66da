#include "app/Mainform2.h"
#include "app/Settings.h"
#include "platform/Editor.h"
#include "shared/AppInfo.h"
#include "support/FakeUiServices.h"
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
    qint64 shownPicture(int index) const { return window->ImageList()->icon(index).cacheKey(); }

    // Answers the unlock dialog once it is up: types `password` and presses
    // Unlock, or presses Cancel when `password` is null.
    void answerUnlock(const QString &password)
    {
        QTimer::singleShot(0, this, [this, password] {
            TfrmUnlock *dialog = window->trayCommands().frmUnlock;
            if (!dialog->isVisible())
                return answerUnlock(password);
            if (password.isNull()) {
                dialog->btnCancel->click();
            } else {
                dialog->editPassword->setText(password);
                dialog->btnUnlock->click();
            }
        });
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
        QCOMPARE(window->TrayIcon()->ImageListIndex(), 0);
        QStringList menu;
        for (const QAction *action : window->PopupMenuTrayIcon()->actions())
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
        Editor *editor = window->activeEditor();
        QTest::keyClicks(editor->inputWidget(), "unsaved");
        // Closing asks nothing about the unsaved text: the program goes on.
        QVERIFY(!window->close());
        QVERIFY(!window->isVisible());
        QCOMPARE(ui->messages.size(), 0);
        QCOMPARE(desktop->toolTip, window->windowTitle());
        QCOMPARE(window->TrayIcon()->ImageListIndex(), 0);
        QVERIFY(!window->MinLocked);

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
        window->restore()->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(!window->isMinimized());
    }

    void lockedWindowComesBackOnlyWithThePassword()
    {
        Settings().writeString("Options", "MinLock Password", hashPassword("secret"));
        start();
        window->btnMinLock->click();
        QVERIFY(window->MinLocked);
        QVERIFY(!window->isVisible());
        QCOMPARE(window->TrayIcon()->ImageListIndex(), 1);
        QCOMPARE(desktop->icon.cacheKey(), shownPicture(ProgramPictures::Padlock));

        // A wrong password, then Cancel: still hidden and locked.
        ui->answers << UiServices::AnswerOk;
        answerUnlock("wrong");
        QTimer::singleShot(50, this,
                           [this] { window->trayCommands().frmUnlock->btnCancel->click(); });
        desktop->activate(QSystemTrayIcon::DoubleClick);
        QCOMPARE(ui->lastMessage(), QString("Sorry, the password is incorrect."));
        QVERIFY(!window->isVisible());
        QVERIFY(window->MinLocked);
        QCOMPARE(window->TrayIcon()->ImageListIndex(), 1);

        answerUnlock("secret");
        window->restore()->trigger();
        QVERIFY(window->isVisible());
        QVERIFY(!window->MinLocked);
        QCOMPARE(window->TrayIcon()->ImageListIndex(), 0);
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
        QVERIFY(window->MinLocked);
        QCOMPARE(window->FilePaths().last(), path);
        // Exit from the icon's menu needs no password.
        window->exit()->trigger();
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
        QCOMPARE(window->activeIndex(), 3);
        QVERIFY(window->isVisible());
        QVERIFY(!window->MinLocked);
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
        QCOMPARE(desktop->itemMenu, window->PopupMenuTrayIcon());

        window->close();
        QVERIFY(!window->isVisible());
        desktop->activate(QSystemTrayIcon::Trigger);
        QCOMPARE(window->isVisible(), statusNotifierHost);
        if (!statusNotifierHost)
            return;

        // Locked, the click asks for the password.
        window->btnMinLock->click();
        QVERIFY(!window->isVisible());
        answerUnlock(QString());
        desktop->activate(QSystemTrayIcon::Trigger);
        QVERIFY(!window->isVisible());
        QVERIFY(window->MinLocked);
        answerUnlock(QStringLiteral(""));
        desktop->activate(QSystemTrayIcon::Trigger);
        QVERIFY(window->isVisible());
        QVERIFY(!window->MinLocked);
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
        QTest::keyClicks(window->activeEditor()->inputWidget(), "x");
        ui->answers << UiServices::AnswerCancel;
        QVERIFY(!window->close());
        QCOMPARE(ui->messages.size(), 1);
        QCOMPARE(ui->messages.last().caption, QString("File Has Changed"));
    }
};

VN_TEST_MAIN(MinimizeToTrayTest)
#include "tst_minimizetotray.moc"
