/*
 * Checks the Qt side of the tray icon without a real notification area: the tests find the
 * QSystemTrayIcon owned by a TTrayIcon or QtTrayDesktop, read what was set on it, and emit its
 * activated signal in place of the user. Data goes down from TTrayIcon through a desktop object to
 * the Qt icon, and activations come back up as the component's own events. Those events arrive
 * only after the event loop has run, so the tests call processEvents before checking them. The
 * last test replaces the Qt desktop with recording ones to see which desktop an icon picks.
 */
#include "support/RecordingTrayDesktop.h"
#include "support/TestSupport.h"
#include "tray/ImageList.h"
#include "tray/QtTrayDesktop.h"
#include "tray/TrayIcon.h"

#include <QMenu>
#include <QPixmap>
#include <QSignalSpy>
#include <QSystemTrayIcon>

namespace {

// Each call makes a new pixmap, so two icons have different cache keys while copies of one icon
// share a key. The tests rely on this to recognise an icon.
QIcon solidIcon(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// Searches the whole tree of children, so it also finds an icon owned by an object further down.
// The result is null both for none and for more than one, so a non-null answer also proves there
// is just one.
QSystemTrayIcon *onlyIcon(const QObject &owner)
{
    const QList<QSystemTrayIcon *> icons = owner.findChildren<QSystemTrayIcon *>();
    return icons.size() == 1 ? icons.first() : nullptr;
}

} // namespace

// The notification area as Qt offers it, without a tray host: what reaches
// the QSystemTrayIcon, and what comes back from it.
class TestQtTrayDesktop : public QObject
{
    Q_OBJECT

private slots:
    void activations_data();
    void activations();
    void iconLifecycle();
    void trayIconThroughTheDesktop();
    void whichDesktopAnIconUses();
};

void TestQtTrayDesktop::activations_data()
{
    // The reason travels as an int and is cast back to the enum when the signal is emitted.
    QTest::addColumn<int>("reason");
    QTest::addColumn<QStringList>("events");

    // Qt reports a click as one activation; the component must turn it into a press and a release,
    // in that order.
    QTest::newRow("click is left down and up")
        << int(QSystemTrayIcon::Trigger) << QStringList{"OnLeftBtnDown", "OnLeftBtnUp"};
    QTest::newRow("double-click") << int(QSystemTrayIcon::DoubleClick)
                                  << QStringList{"OnLeftBtnDblClick"};
    QTest::newRow("context request is right down and up")
        << int(QSystemTrayIcon::Context) << QStringList{"OnRightBtnDown", "OnRightBtnUp"};
    QTest::newRow("middle click raises nothing")
        << int(QSystemTrayIcon::MiddleClick) << QStringList{};
    QTest::newRow("unknown reason") << int(QSystemTrayIcon::Unknown) << QStringList{};
}

void TestQtTrayDesktop::activations()
{
    QFETCH(int, reason);
    QFETCH(QStringList, events);

    TTrayIcon icon(nullptr);
    QStringList raised;
    // Makes a handler that notes the name of its event. The name is captured by value because the
    // parameter is gone once record returns, while icon and raised are captured by reference and
    // outlive the connections' use.
    const auto record = [&](const char *event) {
        return [&, event](TTrayIcon *sender) {
            QCOMPARE(sender, &icon);
            raised << QLatin1String(event);
        };
    };
    // Events that no row expects, such as OnRightBtnDblClick and OnMouseMove, are connected too,
    // so raising one by mistake would show up in the list.
    connect(&icon, &TTrayIcon::OnLeftBtnDown, this, record("OnLeftBtnDown"));
    connect(&icon, &TTrayIcon::OnLeftBtnUp, this, record("OnLeftBtnUp"));
    connect(&icon, &TTrayIcon::OnLeftBtnDblClick, this, record("OnLeftBtnDblClick"));
    connect(&icon, &TTrayIcon::OnRightBtnDown, this, record("OnRightBtnDown"));
    connect(&icon, &TTrayIcon::OnRightBtnUp, this, record("OnRightBtnUp"));
    connect(&icon, &TTrayIcon::OnRightBtnDblClick, this, record("OnRightBtnDblClick"));
    connect(&icon, &TTrayIcon::OnMouseMove, this, record("OnMouseMove"));
    icon.SetIcon(solidIcon(Qt::red));
    icon.Show();
    QSystemTrayIcon *shown = onlyIcon(icon);
    QVERIFY(shown);

    // Emitting the signal by hand plays the part of the desktop.
    emit shown->activated(QSystemTrayIcon::ActivationReason(reason));
    // Passed on through the event loop: nothing runs inside the desktop's
    // own event.
    QCOMPARE(raised, QStringList());
    QCoreApplication::processEvents();
    QCOMPARE(raised, events);
}

void TestQtTrayDesktop::iconLifecycle()
{
    QtTrayDesktop desktop;
    QSystemTrayIcon *icon = onlyIcon(desktop);
    QVERIFY(icon);
    // Creating the desktop object already creates the Qt icon, but it stays hidden and has no
    // geometry until showIcon.
    QVERIFY(!icon->isVisible());
    QVERIFY(desktop.iconGeometry().isEmpty());
    const QIcon red = solidIcon(Qt::red);
    const QIcon blue = solidIcon(Qt::blue);

    desktop.showIcon(red, QStringLiteral("first"));
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->icon().cacheKey(), red.cacheKey());
    QCOMPARE(icon->toolTip(), QStringLiteral("first"));

    // Showing again brings the one icon up to date; a long tip stays whole.
    const QString longTip = QString(300, 'x');
    // Still the same QSystemTrayIcon afterwards, with picture and tip both replaced; all 300
    // characters of the tip come back.
    desktop.showIcon(blue, longTip);
    QCOMPARE(onlyIcon(desktop), icon);
    QCOMPARE(icon->icon().cacheKey(), blue.cacheKey());
    QCOMPARE(icon->toolTip(), longTip);

    desktop.hideIcon();
    QVERIFY(!icon->isVisible());
    QVERIFY(desktop.iconGeometry().isEmpty());
    // Hiding is not final, and an empty tip replaces the long one instead of leaving it in place.
    desktop.showIcon(red, QString());
    QVERIFY(icon->isVisible());
    QCOMPARE(icon->toolTip(), QString());
}

void TestQtTrayDesktop::trayIconThroughTheDesktop()
{
    // The pictures are numbered in the order they are added: normal is 0, locked is 1.
    TImageList pictures;
    const QIcon normal = solidIcon(Qt::green);
    const QIcon locked = solidIcon(Qt::darkYellow);
    pictures.add(normal);
    pictures.add(locked);
    QMenu menu;
    QSignalSpy menuShown(&menu, &QMenu::aboutToShow);

    // On the heap because the test deletes it itself further down to watch the Qt icon go.
    auto *icon = new TTrayIcon(nullptr);
    QSignalSpy doubleClicks(icon, &TTrayIcon::OnLeftBtnDblClick);
    QSignalSpy rightUps(icon, &TTrayIcon::OnRightBtnUp);
    // The main window's configuration, in the order its description is read.
    icon->SetHintString(QStringLiteral("Vellumnote v1.0"));
    icon->SetIconSource(TTrayIcon::srcImageList);
    icon->SetPopupMenu(&menu);
    icon->SetVisible(true);
    QSystemTrayIcon *shown = onlyIcon(*icon);
    QVERIFY(shown);
    // Visible has been requested, but there is no picture yet, so nothing is shown. Supplying the
    // image list completes the setup, and the icon appears without a second request.
    QVERIFY(!shown->isVisible());
    icon->SetImageList(&pictures);
    // No StatusNotifierItem host here: the menu is popped up by hand, after
    // the icon's own events, never by Qt on the button press.
    QVERIFY(!icon->isStatusNotifierItem());
    QCOMPARE(shown->contextMenu(), nullptr);

    QVERIFY(shown->isVisible());
    QCOMPARE(shown->toolTip(), QStringLiteral("Vellumnote v1.0"));
    // No index has been set so far, so picture 0 is used; setting index 1 swaps the picture of the
    // icon already on show.
    QCOMPARE(shown->icon().cacheKey(), normal.cacheKey());
    icon->SetImageListIndex(1);
    QCOMPARE(shown->icon().cacheKey(), locked.cacheKey());

    emit shown->activated(QSystemTrayIcon::DoubleClick);
    QCoreApplication::processEvents();
    QCOMPARE(doubleClicks.count(), 1);
    // The event carries its sender as the first argument, which lets one handler serve several
    // icons.
    QCOMPARE(doubleClicks.first().first().value<TTrayIcon *>(), icon);

    // The context request opens the icon's own menu, after the event.
    emit shown->activated(QSystemTrayIcon::Context);
    QCoreApplication::processEvents();
    QCOMPARE(rightUps.count(), 1);
    QCOMPARE(menuShown.count(), 1);
    QVERIFY(menu.isVisible());
    // The popup is closed before the icon it belongs to is deleted.
    menu.hide();

    // The icon goes with the component.
    QSignalSpy gone(shown, &QObject::destroyed);
    delete icon;
    // The Qt icon is destroyed during the delete itself, without waiting for the event loop.
    QCOMPARE(gone.count(), 1);
}

void TestQtTrayDesktop::whichDesktopAnIconUses()
{
    // By default each icon has a desktop of its own.
    {
        TTrayIcon first(nullptr);
        TTrayIcon second(nullptr);
        QVERIFY(onlyIcon(first));
        QVERIFY(onlyIcon(second));
        QVERIFY(onlyIcon(first) != onlyIcon(second));
    }

    // An installed desktop serves the icons made while it is installed.
    vntest::RecordingTrayDesktop installed;
    vntest::RecordingTrayDesktop given;
    TTrayIcon::installDesktop(&installed);
    {
        TTrayIcon byDefault(nullptr);
        // A desktop passed to the constructor takes precedence over the installed one.
        TTrayIcon withItsOwn(nullptr, &given);
        // Neither icon has a QSystemTrayIcon below it, since a desktop was provided for both.
        QVERIFY(byDefault.findChildren<QSystemTrayIcon *>().isEmpty());
        QVERIFY(withItsOwn.findChildren<QSystemTrayIcon *>().isEmpty());
        byDefault.SetIcon(solidIcon(Qt::red));
        byDefault.Show();
        withItsOwn.SetIcon(solidIcon(Qt::blue));
        withItsOwn.Show();
        // One call each: the two icons reached different desktops, and setting the picture before
        // Show made no call of its own.
        QCOMPARE(installed.calls.size(), 1);
        QCOMPARE(given.calls.size(), 1);
    }
    // Icons made from here on get a Qt desktop of their own again.
    TTrayIcon::installDesktop(nullptr);
    TTrayIcon afterwards(nullptr);
    QVERIFY(onlyIcon(afterwards));
    // The count was 1 inside the block and is 2 after byDefault has gone out of scope; the icon
    // made afterwards adds nothing to it.
    QCOMPARE(installed.calls.size(), 2);
}

VN_TEST_MAIN(TestQtTrayDesktop)
#include "tst_qttraydesktop.moc"
