/*
 * Tests the shell that stands between TTrayIcon and QSystemTrayIcon. Requests go in as records
 * through notifyIcon and must create, change or remove the one QSystemTrayIcon; activations come
 * back as messages posted to the callback of a message window, so nothing arrives until the event
 * loop runs. The shell is used alone with hand-made records and also with a TTrayIcon on top. The
 * rest covers hiding and showing the application's main form, and the process-wide shell, which is
 * replaced by a recording one and then restored.
 */
#include "support/RecordingTrayShell.h"
#include "support/TestSupport.h"
#include "tray/ImageList.h"
#include "tray/QtTrayShell.h"
#include "tray/TrayIcon.h"

#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QWidget>

namespace {

QIcon solidIcon(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Builds a request under the id and callback message that TTrayIcon itself uses. The flags decide
// which of the fields the shell takes, so a test can hand over an icon or tip that must be
// ignored; 7 is passed where both are to be taken.
NotifyIconData record(TrayWindow window, quint32 flags, const QIcon &icon, const QString &tip)
{
    NotifyIconData data;
    data.window = window;
    data.id = TTrayIcon::IconId;
    data.flags = flags;
    data.callbackMessage = TTrayIcon::CallbackMessage;
    data.icon = icon;
    data.tip = tip;
    return data;
}

// Turns a message into one comparable string: msg 2053, wParam 1005 and lParam 513 give "2053 1005
// 513".
QString describe(const TrayMessage &message)
{
    return QStringLiteral("%1 %2 %3").arg(message.msg).arg(message.wParam).arg(message.lParam);
}

QSystemTrayIcon *onlyIcon(const QtTrayShell &shell)
{
    const QList<QSystemTrayIcon *> icons = shell.findChildren<QSystemTrayIcon *>();
    return icons.size() == 1 ? icons.first() : nullptr;
}

} // namespace

class TestQtTrayShell : public QObject
{
    Q_OBJECT

private slots:
    void activations_data();
    void activations();
    void iconLifecycle();
    void closedWindowGetsNothing();
    void trayIconThroughTheDesktop();
    void applicationVisibility_data();
    void applicationVisibility();
    void processWideShell();
};

void TestQtTrayShell::activations_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("click is left down and up")
        << int(QSystemTrayIcon::Trigger) << QStringList{"2053 1005 513", "2053 1005 514"};
    QTest::newRow("double-click") << int(QSystemTrayIcon::DoubleClick)
                                  << QStringList{"2053 1005 515"};
    QTest::newRow("context request is right down and up")
        << int(QSystemTrayIcon::Context) << QStringList{"2053 1005 516", "2053 1005 517"};
    QTest::newRow("middle click has no message")
        << int(QSystemTrayIcon::MiddleClick) << QStringList{};
    QTest::newRow("unknown reason") << int(QSystemTrayIcon::Unknown) << QStringList{};
}

void TestQtTrayShell::activations()
{
    QFETCH(int, reason);
    QFETCH(QStringList, messages);

    QtTrayShell shell;
    QStringList received;
    const TrayWindow window =
        shell.createMessageWindow([&](TrayMessage &message) { received << describe(message); });
    QVERIFY(shell.notifyIcon(TrayShell::Add, record(window, 7, solidIcon(Qt::red), "tip")));
    QSystemTrayIcon *icon = onlyIcon(shell);
    QVERIFY(icon);

    emit icon->activated(QSystemTrayIcon::ActivationReason(reason));
    // Posted, as the desktop's messages are: nothing runs inside its event.
    QCOMPARE(received, QStringList());
    QCoreApplication::processEvents();
    QCOMPARE(received, messages);
}

void TestQtTrayShell::iconLifecycle()
{
    QtTrayShell shell;
    const TrayWindow window = shell.createMessageWindow([](TrayMessage &) {});
    const QIcon red = solidIcon(Qt::red);
    const QIcon blue = solidIcon(Qt::blue);

    // Modify needs an icon already added, and Add needs a window the shell has created, which
    // window + 1 is not. Both refusals must leave no icon behind.
    QVERIFY(!shell.notifyIcon(TrayShell::Modify, record(window, 7, red, "a")));
    QVERIFY(!shell.notifyIcon(TrayShell::Add, record(window + 1, 7, red, "a")));
    QVERIFY(shell.findChildren<QSystemTrayIcon *>().isEmpty());

    QVERIFY(shell.notifyIcon(TrayShell::Add, record(window, 7, red, "first")));
    QSystemTrayIcon *icon = onlyIcon(shell);
    QVERIFY(icon);
    QCOMPARE(icon->icon().cacheKey(), red.cacheKey());
    QCOMPARE(icon->toolTip(), QStringLiteral("first"));
    QVERIFY(icon->isVisible());

    // Only what the flags name is taken.
    QVERIFY(shell.notifyIcon(TrayShell::Modify,
                             record(window, NotifyIconData::FlagTip, blue, "second")));
    QCOMPARE(icon->icon().cacheKey(), red.cacheKey());
    QCOMPARE(icon->toolTip(), QStringLiteral("second"));
    QVERIFY(shell.notifyIcon(TrayShell::Modify,
                             record(window, NotifyIconData::FlagIcon, blue, "third")));
    QCOMPARE(icon->icon().cacheKey(), blue.cacheKey());
    QCOMPARE(icon->toolTip(), QStringLiteral("second"));

    // A record that breaks the tip rule still never shows more than fits.
    QVERIFY(shell.notifyIcon(TrayShell::Modify, record(window, 7, blue, QString(80, 'x'))));
    QCOMPARE(icon->toolTip(), QString(NotifyIconData::MaxTipLength, 'x'));

    // Adding again brings the picture up to date instead of a second icon.
    QVERIFY(shell.notifyIcon(TrayShell::Add, record(window, 7, red, "again")));
    QCOMPARE(onlyIcon(shell), icon);
    QCOMPARE(icon->icon().cacheKey(), red.cacheKey());

    // Window and id are enough to find the icon, so the flags are 0 and the rest is empty. A
    // second Delete finds nothing and reports failure.
    QVERIFY(shell.notifyIcon(TrayShell::Delete, record(window, 0, QIcon(), QString())));
    QVERIFY(shell.findChildren<QSystemTrayIcon *>().isEmpty());
    QVERIFY(!shell.notifyIcon(TrayShell::Delete, record(window, 0, QIcon(), QString())));
    QVERIFY(shell.IconGeometry(window, TTrayIcon::IconId).isEmpty());
}

void TestQtTrayShell::closedWindowGetsNothing()
{
    QtTrayShell shell;
    int received = 0;
    // The two callbacks add 1 and 10, so the total tells who was reached: 11 would mean both, 1
    // the closed window alone.
    const TrayWindow closing = shell.createMessageWindow([&](TrayMessage &) { ++received; });
    const TrayWindow open = shell.createMessageWindow([&](TrayMessage &) { received += 10; });
    QVERIFY(closing != open);

    shell.postMessage(closing, TrayMessage{TrayMessages::Null, 0, 0, 0});
    shell.postMessage(open, TrayMessage{TrayMessages::Null, 0, 0, 0});
    // Both messages are already waiting when the window is closed, so its pending one must be
    // dropped rather than delivered.
    shell.destroyMessageWindow(closing);
    QCoreApplication::processEvents();
    QCOMPARE(received, 10);
}

void TestQtTrayShell::trayIconThroughTheDesktop()
{
    QtTrayShell shell;
    TImageList pictures;
    const QIcon normal = solidIcon(Qt::green);
    const QIcon locked = solidIcon(Qt::darkYellow);
    pictures.Add(normal);
    pictures.Add(locked);
    QMenu menu;
    QSignalSpy menuShown(&menu, &QMenu::aboutToShow);

    auto *icon = new TTrayIcon(nullptr, shell);
    QSignalSpy doubleClicks(icon, &TTrayIcon::OnLeftBtnDblClick);
    QSignalSpy rightUps(icon, &TTrayIcon::OnRightBtnUp);
    // The main window's configuration, in the order its description is read.
    icon->SetHintString(QStringLiteral("Vellumnote v1.0"));
    icon->SetIconSource(TTrayIcon::srcImageList);
    icon->SetPopupMenu(&menu);
    icon->SetVisible(true);
    QVERIFY(shell.findChildren<QSystemTrayIcon *>().isEmpty());
    // Being visible was not enough without a picture; the list supplies one at index 0, and only
    // now is the icon added to the shell.
    icon->SetImageList(&pictures);

    QSystemTrayIcon *shown = onlyIcon(shell);
    QVERIFY(shown);
    QCOMPARE(shown->toolTip(), QStringLiteral("Vellumnote v1.0"));
    QCOMPARE(shown->icon().cacheKey(), normal.cacheKey());
    icon->SetImageListIndex(1);
    QCOMPARE(shown->icon().cacheKey(), locked.cacheKey());

    emit shown->activated(QSystemTrayIcon::DoubleClick);
    QCOMPARE(doubleClicks.count(), 0);
    QCoreApplication::processEvents();
    QCOMPARE(doubleClicks.count(), 1);
    QCOMPARE(doubleClicks.first().first().value<TTrayIcon *>(), icon);

    emit shown->activated(QSystemTrayIcon::Context);
    QCoreApplication::processEvents();
    QCOMPARE(rightUps.count(), 1);
    QCOMPARE(menuShown.count(), 1);
    QVERIFY(menu.isVisible());
    menu.hide();

    // The icon goes before the menu and the pictures it points to, and must take its
    // QSystemTrayIcon out of the shell, which lives on.
    delete icon;
    QVERIFY(shell.findChildren<QSystemTrayIcon *>().isEmpty());
}

void TestQtTrayShell::applicationVisibility_data()
{
    QTest::addColumn<bool>("hasForm");
    QTest::addColumn<bool>("formShown");
    QTest::addColumn<bool>("formVisibleWhenHidden");
    QTest::addColumn<bool>("switchWhenHidden");

    // Before its window exists, the form is left alone and the start-up
    // switch takes the value, so nothing appears before the program is ready.
    QTest::newRow("no main window") << false << false << false << false;
    QTest::newRow("main window not created yet") << true << false << false << false;
    QTest::newRow("main window shown") << true << true << false << true;
}

void TestQtTrayShell::applicationVisibility()
{
    QFETCH(bool, hasForm);
    QFETCH(bool, formShown);
    QFETCH(bool, formVisibleWhenHidden);
    QFETCH(bool, switchWhenHidden);

    QtTrayShell shell;
    QWidget form;
    if (hasForm)
        shell.SetMainForm(&form);
    if (formShown) {
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
    }
    TTrayIcon icon(nullptr, shell);

    icon.HideApplication();
    QCOMPARE(form.isVisible(), formVisibleWhenHidden);
    // With a created window the form itself is hidden and the switch still reads true; without
    // one, the switch goes to false instead.
    QCOMPARE(shell.ShowMainForm(), switchWhenHidden);
    // Hiding must not create the native window as a side effect; a form that was never shown stays
    // uncreated.
    QCOMPARE(form.testAttribute(Qt::WA_WState_Created), formShown);

    icon.ShowApplication();
    // In the second row the form exists but was never shown, so ShowApplication sets the switch
    // back and leaves the form hidden.
    QCOMPARE(form.isVisible(), formShown);
    QCOMPARE(shell.ShowMainForm(), true);
}

void TestQtTrayShell::processWideShell()
{
    TrayShell *const standard = &trayShell();
    QVERIFY(dynamic_cast<QtTrayShell *>(standard));
    QCOMPARE(&trayShell(), standard);

    vntest::RecordingTrayShell fake;
    // Icons constructed without a shell now get the fake, as its first recorded call shows. The
    // icon's scope ends before the shell is switched back, so it is created and destroyed against
    // the same one.
    setTrayShell(&fake);
    {
        TTrayIcon icon(nullptr);
        QCOMPARE(fake.calls.first(), QStringLiteral("createMessageWindow() = 1"));
    }
    // Null brings back the standard shell, the same object as before; the fake is local and must
    // not stay installed.
    setTrayShell(nullptr);
    QCOMPARE(&trayShell(), standard);
}

VN_TEST_MAIN(TestQtTrayShell)
#include "tst_qttrayshell.moc"
