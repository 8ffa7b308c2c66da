/*
 * Runs the tray icon component on a desktop that writes down what it is asked for, and compares
 * that record with expected text. A table row gives a script, which Scenario splits into steps and
 * turns into calls on the icon. Requests to the desktop and events raised by the icon go into the
 * one list `desktop.calls`, so their order relative to each other is checked too. The remaining
 * tests need no script: they cover the defaults, the application-visible flag shared between
 * icons, and handlers that delete the icon during its own event.
 */
#include "support/RecordingTrayDesktop.h"
#include "support/TestSupport.h"
#include "tray/ImageList.h"
#include "tray/TrayIcon.h"

#include <QMenu>
#include <QPixmap>
#include <QWidget>

#include <memory>

namespace {

const QString Tip = QStringLiteral("Vellumnote v1.0");
const QString Hide = QStringLiteral("hideIcon()");

// Builds the line that the desktop records for a shown icon: show("program", "a") gives
// showIcon(program, "a"), and without a tip the quotes stay empty. Both values go in with one
// arg() call, so a percent sign in the tip is not taken for a place marker.
QString show(const QString &icon, const QString &tip = QString())
{
    return QStringLiteral("showIcon(%1, \"%2\")").arg(icon, tip);
}

QIcon solidIcon(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// One tray icon on a recording desktop, with the pictures, lists and menu a
// scenario may hand it. Steps are "Name" or "Name=value", as listed in run().
class Scenario
{
public:
    // Sets up pictures first, then the lists that hold them, then the icon. Nothing is given to
    // the icon here; a script has to hand over each picture, list or menu itself.
    Scenario()
    {
        const QStringList names{"program", "padlock", "picture2", "picture3", "picture4"};
        for (const QString &name : names) {
            // The hue grows by 60 with the number of pictures already stored, so the five colours
            // differ and stay below the limit of 360.
            pictures[name] = solidIcon(QColor::fromHsv(int(pictures.size()) * 60, 255, 255));
            // The record and shownName() use this name, which is why expected calls can say
            // "padlock" instead of comparing pixels.
            desktop.nameIcon(pictures[name], name);
        }
        pictures["other"] = solidIcon(Qt::black);
        desktop.nameIcon(pictures["other"], "other");

        // "two" holds program and padlock at 0 and 1, "five" holds all the names at 0 to 4, and
        // "empty" stays without pictures. Rows about the index rely on these positions.
        lists["two"] = std::make_unique<TImageList>();
        lists["five"] = std::make_unique<TImageList>();
        lists["empty"] = std::make_unique<TImageList>();
        for (int i = 0; i < names.size(); ++i) {
            if (i < 2)
                lists["two"]->add(pictures[names[i]]);
            lists["five"]->add(pictures[names[i]]);
        }
        menu = std::make_unique<QMenu>();
        menu->setObjectName("PopupMenuTrayIcon");

        icon = std::make_unique<TTrayIcon>(nullptr, &desktop);
        // Makes one handler per event name. The name is kept as a bare pointer, so it must be a
        // string literal or something else that outlives the icon. The sender is compared with the
        // icon under test, so a wrong sender shows up as a different line.
        const auto record = [this](const char *event) {
            return [this, event](TTrayIcon *sender) {
                QString line = QStringLiteral("event ") + QLatin1String(event);
                if (sender != icon.get())
                    line += QStringLiteral(" from a stranger");
                desktop.calls << line;
            };
        };
        QObject::connect(icon.get(), &TTrayIcon::OnLeftBtnDown, record("OnLeftBtnDown"));
        QObject::connect(icon.get(), &TTrayIcon::OnRightBtnDown, record("OnRightBtnDown"));
        QObject::connect(icon.get(), &TTrayIcon::OnLeftBtnUp, record("OnLeftBtnUp"));
        QObject::connect(icon.get(), &TTrayIcon::OnRightBtnUp, record("OnRightBtnUp"));
        QObject::connect(icon.get(), &TTrayIcon::OnLeftBtnDblClick, record("OnLeftBtnDblClick"));
        QObject::connect(icon.get(), &TTrayIcon::OnRightBtnDblClick, record("OnRightBtnDblClick"));
        QObject::connect(icon.get(), &TTrayIcon::OnMouseMove, record("OnMouseMove"));
        // Drops whatever the setup recorded, so a row's expected calls begin with its script's
        // first step.
        desktop.calls.clear();
    }

    void run(const QString &script)
    {
        // Steps are separated by semicolons, so a value cannot contain one. Blanks around a step
        // are trimmed.
        for (const QString &step : script.split(';', Qt::SkipEmptyParts))
            runStep(step.trimmed());
    }

    // Visibility, index and what the notification area shows afterwards.
    QString state() const
    {
        // After the Destroy step there is no icon to ask, but the desktop still knows what it
        // shows.
        if (!icon)
            return QStringLiteral("destroyed, area %1").arg(desktop.shownName());
        // The bool is formatted as a number, hence "visible 1" rather than "visible true" in the
        // expected states.
        return QStringLiteral("visible %1, index %2, area %3")
            .arg(icon->Visible())
            .arg(icon->ImageListIndex())
            .arg(desktop.shownName());
    }

    // Members are destroyed from the bottom up: the icon goes first, while the menu, lists and
    // desktop it may point to still exist. Keep the desktop above the icon.
    vntest::RecordingTrayDesktop desktop;
    QHash<QString, QIcon> pictures;
    // A std::map, since its values may be move-only. DestroyList empties the pointer but keeps the
    // key, so at() still finds the entry afterwards and returns a null pointer.
    std::map<QString, std::unique_ptr<TImageList>> lists;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<TTrayIcon> icon;

private:
    void runStep(const QString &step)
    {
        const QString name = step.section('=', 0, 0);
        // Takes everything after the first equals sign, so a hint may contain further ones. A step
        // without any gives an empty value.
        const QString value = step.section('=', 1);
        // Only the exact text "true" switches something on; other text counts as off.
        const bool on = value == QLatin1String("true");
        if (name == "Visible")
            icon->SetVisible(on);
        else if (name == "Show")
            icon->Show();
        else if (name == "Hide")
            icon->Hide();
        else if (name == "Refresh")
            icon->Refresh();
        else if (name == "Hint")
            icon->SetHintString(value);
        else if (name == "ShowHint")
            icon->SetShowHint(on);
        else if (name == "Icon")
            icon->SetIcon(value == "none" ? QIcon() : pictures.value(value));
        else if (name == "IconSource")
            icon->SetIconSource(value == "list" ? TTrayIcon::srcImageList : TTrayIcon::srcIcon);
        else if (name == "ImageList")
            icon->SetImageList(value == "none" ? nullptr : lists.at(value).get());
        else if (name == "ImageListIndex")
            icon->SetImageListIndex(value.toInt());
        else if (name == "DestroyList")
            lists.at(value).reset();
        else if (name == "PopupMenu")
            icon->SetPopupMenu(value == "none" ? nullptr : menu.get());
        else if (name == "DestroyMenu")
            menu.reset();
        else if (name == "AutoPopup")
            icon->AutoPopup = on;
        else if (name == "RemoveOnDelete")
            icon->RemoveOnDelete = on;
        else if (name == "Activate")
            desktop.activate(reason(value));
        else if (name == "Destroy")
            icon.reset();
        else
            qFatal("unknown scenario step: %s", qPrintable(step));
    }

    static QSystemTrayIcon::ActivationReason reason(const QString &name)
    {
        if (name == "Trigger")
            return QSystemTrayIcon::Trigger;
        if (name == "DoubleClick")
            return QSystemTrayIcon::DoubleClick;
        if (name == "Context")
            return QSystemTrayIcon::Context;
        if (name == "MiddleClick")
            return QSystemTrayIcon::MiddleClick;
        if (name == "Unknown")
            return QSystemTrayIcon::Unknown;
        // qFatal does not return, so a misspelt name in a script stops the test program instead of
        // passing as some other activation.
        qFatal("unknown activation: %s", qPrintable(name));
    }
};

} // namespace

// Qt Test pairs functions by name: a slot ending in _data fills the table for the slot without
// that ending, which then runs once per row.
class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void scenarios_data();
    void scenarios();
    void applicationVisibility_data();
    void applicationVisibility();
    void applicationVisibleIsShared();
    void aHandlerMayDestroyTheIcon_data();
    void aHandlerMayDestroyTheIcon();
};

void TestTrayIcon::construction()
{
    // The desktop lives outside the inner block so that its record can still be read after the
    // icon's destructor has run.
    vntest::RecordingTrayDesktop desktop;
    {
        TTrayIcon icon(nullptr, &desktop);
        QCOMPARE(desktop.calls, QStringList());
        QCOMPARE(icon.AutoPopup, true);
        QCOMPARE(icon.ApplicationVisible(), true);
        QCOMPARE(icon.Hint(), QString());
        QVERIFY(icon.Icon().isNull());
        QCOMPARE(icon.IconSource(), TTrayIcon::srcIcon);
        QCOMPARE(icon.ImageList(), nullptr);
        QCOMPARE(icon.ImageListIndex(), 0);
        QCOMPARE(icon.PopupMenu(), nullptr);
        QCOMPARE(icon.RemoveOnDelete, true);
        QCOMPARE(icon.ShowHint(), true);
        QCOMPARE(icon.Visible(), false);
        QVERIFY(icon.iconGeometry().isEmpty());
    }
    // Never shown, so nothing to take away.
    QCOMPARE(desktop.calls, QStringList());
}

// Each row holds a script, the calls it must record in order, and the final state. "Icon=program;
// Visible=true" would record one showIcon line and end as "visible 1, index 0, area program". In
// the state, "visible" is what the icon reports of itself and "area" what the desktop really
// shows, and several rows depend on the two differing.
void TestTrayIcon::scenarios_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("state");

    // --- Showing and hiding ---
    QTest::newRow("show and hide are asked for once each")
        << "Icon=program; Visible=true; Visible=true; Visible=false; Visible=false; Show; Hide"
        << QStringList{show("program"), Hide, show("program"), Hide}
        << "visible 0, index 0, area none";
    QTest::newRow("visible without a picture shows nothing")
        << "Visible=true" << QStringList{} << "visible 1, index 0, area none";
    // The hide request does not depend on a picture having been shown before.
    QTest::newRow("hiding without a picture still hides")
        << "Visible=true; Visible=false" << QStringList{Hide} << "visible 0, index 0, area none";
    // The first Refresh comes while the icon is hidden and leaves no line; the second repeats the
    // show made by Visible=true.
    QTest::newRow("refresh only while visible")
        << "Icon=program; Refresh; Visible=true; Refresh"
        << QStringList{show("program"), show("program")} << "visible 1, index 0, area program";

    // --- Picture from the icon ---
    QTest::newRow("first icon while visible is shown, the next replaces it")
        << "Visible=true; Icon=program; Icon=padlock"
        << QStringList{show("program"), show("padlock")} << "visible 1, index 0, area padlock";
    QTest::newRow("icon while hidden is only kept")
        << "Icon=program; Icon=padlock; Visible=true" << QStringList{show("padlock")}
        << "visible 1, index 0, area padlock";
    // A null icon is not passed on and causes no hide either, so the area keeps "program" while
    // the icon stays visible.
    QTest::newRow("emptied icon leaves the last picture until the next one")
        << "Visible=true; Icon=program; Icon=none" << QStringList{show("program")}
        << "visible 1, index 0, area program";
    QTest::newRow("a picture after an emptied icon is shown")
        << "Visible=true; Icon=program; Icon=none; Icon=padlock"
        << QStringList{show("program"), show("padlock")} << "visible 1, index 0, area padlock";
    QTest::newRow("icon ignored while the list is the source")
        << "IconSource=list; ImageList=two; Visible=true; Icon=other"
        << QStringList{show("program")} << "visible 1, index 0, area program";
    // Visible=true shows "other", the first switch to the list shows its picture 0, the repeated
    // switch adds nothing, and the switch back shows "other" again.
    QTest::newRow("switching the source shows the other picture only on a change")
        << "Icon=other; ImageList=two; Visible=true; IconSource=list; IconSource=list; "
           "IconSource=icon"
        << QStringList{show("other"), show("program"), show("other")}
        << "visible 1, index 0, area other";

    // --- Picture from the image list ---
    QTest::newRow("visible before the list: the list shows it")
        << "Hint=Vellumnote v1.0; Icon=program; IconSource=list; Visible=true; ImageList=two"
        << QStringList{show("program", Tip)} << "visible 1, index 0, area program";
    // Picture 0 is "program" in both lists, so the second identical line proves that changing the
    // list is enough to cause a show, even if the picture looks the same.
    QTest::newRow("a second list shows its picture")
        << "IconSource=list; Visible=true; ImageList=two; ImageList=five"
        << QStringList{show("program"), show("program")} << "visible 1, index 0, area program";
    // The valid range is empty without a list, so 1 is stored as 0 and not remembered for a list
    // set later.
    QTest::newRow("index without a list is dropped")
        << "ImageListIndex=1" << QStringList{} << "visible 0, index 0, area none";
    // The list has two pictures, so 5 is cut to 1, the last valid index, and that picture is
    // shown.
    QTest::newRow("index above the list becomes the last")
        << "IconSource=list; ImageList=two; Visible=true; ImageListIndex=5"
        << QStringList{show("program"), show("padlock")} << "visible 1, index 1, area padlock";
    QTest::newRow("negative index becomes 0")
        << "IconSource=list; ImageList=two; Visible=true; ImageListIndex=1; ImageListIndex=-3"
        << QStringList{show("program"), show("padlock"), show("program")}
        << "visible 1, index 0, area program";
    // The index is limited before it is compared with the current one: -1 becomes 0, equals the
    // present 0, and no call follows.
    QTest::newRow("same index asks for nothing")
        << "IconSource=list; ImageList=two; Visible=true; ImageListIndex=0; ImageListIndex=-1"
        << QStringList{show("program")} << "visible 1, index 0, area program";
    QTest::newRow("index kept but not shown while the icon is the source")
        << "Icon=other; ImageList=two; Visible=true; ImageListIndex=1" << QStringList{show("other")}
        << "visible 1, index 1, area other";
    QTest::newRow("index while hidden is only kept")
        << "IconSource=list; ImageList=two; ImageListIndex=1; Visible=true"
        << QStringList{show("padlock")} << "visible 1, index 1, area padlock";
    // The index is cut from 4 to 1 before the new list is shown, so a single call with "padlock"
    // follows and no picture is shown for the old index.
    QTest::newRow("shorter list pulls index 4 down to 1")
        << "IconSource=list; ImageList=five; ImageListIndex=4; Visible=true; ImageList=two"
        << QStringList{show("picture4"), show("padlock")} << "visible 1, index 1, area padlock";
    QTest::newRow("shorter list leaves index 0")
        << "IconSource=list; ImageList=five; Visible=true; ImageList=two"
        << QStringList{show("program"), show("program")} << "visible 1, index 0, area program";
    // The index is not limited when a list is set while the icon is the source: 4 stays although
    // the new list ends at 1.
    QTest::newRow("list kept unchecked while the icon is the source")
        << "ImageList=five; ImageListIndex=4; ImageList=two" << QStringList{}
        << "visible 0, index 4, area none";
    // With no pictures there is nothing to show, so index 3 falls to 0 without a call and the area
    // keeps the old picture.
    QTest::newRow("empty list shows nothing new and the index goes to 0")
        << "IconSource=list; ImageList=five; ImageListIndex=3; Visible=true; ImageList=empty"
        << QStringList{show("picture3")} << "visible 1, index 0, area picture3";
    // Unlike an empty list, no list at all also turns Visible off, which is where the Hide comes
    // from.
    QTest::newRow("removing the list hides the icon")
        << "IconSource=list; ImageList=two; Visible=true; ImageListIndex=1; ImageList=none"
        << QStringList{show("program"), show("padlock"), Hide} << "visible 0, index 0, area none";
    QTest::newRow("removing the list while hidden resets the index")
        << "IconSource=list; ImageList=two; ImageListIndex=1; ImageList=none" << QStringList{}
        << "visible 0, index 0, area none";
    // Destroying the list has the same effect as ImageList=none. The later index 1 then meets no
    // list and ends as 0, so the dead list is not touched.
    QTest::newRow("destroyed list is forgotten and the icon hidden")
        << "IconSource=list; ImageList=two; Visible=true; DestroyList=two; ImageListIndex=1"
        << QStringList{show("program"), Hide} << "visible 0, index 0, area none";
    // The list does not supply the picture here, so taking it away must not hide the icon.
    QTest::newRow("removing the list while the icon is the source")
        << "Icon=program; ImageList=two; Visible=true; ImageList=none"
        << QStringList{show("program")} << "visible 1, index 0, area program";

    // --- Tip ---
    QTest::newRow("same hint while visible is shown again")
        << "Icon=program; Hint=a; Visible=true; Hint=a"
        << QStringList{show("program", "a"), show("program", "a")}
        << "visible 1, index 0, area program";
    QTest::newRow("hint while hidden is only kept")
        << "Icon=program; Hint=a; Hint=b; Visible=true" << QStringList{show("program", "b")}
        << "visible 1, index 0, area program";
    // Switching the tip off shows the icon again with an empty tip, and repeating that adds
    // nothing. Hint=b still causes a show, but without text; only ShowHint=true brings out "b".
    // That makes four calls with the first show.
    QTest::newRow("no tip while ShowHint is off")
        << "Icon=program; Hint=Vellumnote v1.0; Visible=true; ShowHint=false; ShowHint=false; "
           "Hint=b; ShowHint=true"
        << QStringList{show("program", Tip), show("program"), show("program"), show("program", "b")}
        << "visible 1, index 0, area program";
    // 303 characters; the different ending makes a cut at the tail visible in the comparison.
    const QString longHint = QString(300, 'x') + "end";
    QTest::newRow("a long hint is shown whole")
        << "Icon=program; Visible=true; Hint=" + longHint
        << QStringList{show("program"), show("program", longHint)}
        << "visible 1, index 0, area program";

    // --- What the user does to the icon ---
    QTest::newRow("click is the left button down and up")
        << "PopupMenu=menu; Activate=Trigger"
        << QStringList{"event OnLeftBtnDown", "event OnLeftBtnUp"}
        << "visible 0, index 0, area none";
    // The double-click activation by itself raises only the last event; down and up belong to the
    // Trigger before it.
    QTest::newRow("double-click follows the click of its first press")
        << "Activate=Trigger; Activate=DoubleClick"
        << QStringList{"event OnLeftBtnDown", "event OnLeftBtnUp", "event OnLeftBtnDblClick"}
        << "visible 0, index 0, area none";
    // The menu must open after both events, so that a handler can still act before it appears.
    QTest::newRow("right click: its events, then the menu")
        << "PopupMenu=menu; Activate=Context"
        << QStringList{"event OnRightBtnDown", "event OnRightBtnUp", "popUpMenu(PopupMenuTrayIcon)"}
        << "visible 0, index 0, area none";
    QTest::newRow("right click without AutoPopup")
        << "PopupMenu=menu; AutoPopup=false; Activate=Context"
        << QStringList{"event OnRightBtnDown", "event OnRightBtnUp"}
        << "visible 0, index 0, area none";
    QTest::newRow("right click without a menu")
        << "Activate=Context" << QStringList{"event OnRightBtnDown", "event OnRightBtnUp"}
        << "visible 0, index 0, area none";
    QTest::newRow("right click after the menu was taken away")
        << "PopupMenu=menu; PopupMenu=none; Activate=Context"
        << QStringList{"event OnRightBtnDown", "event OnRightBtnUp"}
        << "visible 0, index 0, area none";
    // The icon has to notice the menu's destruction, because its own pointer was not reset by a
    // call.
    QTest::newRow("right click after the menu was destroyed")
        << "PopupMenu=menu; DestroyMenu; Activate=Context"
        << QStringList{"event OnRightBtnDown", "event OnRightBtnUp"}
        << "visible 0, index 0, area none";
    QTest::newRow("middle click raises nothing")
        << "PopupMenu=menu; Activate=MiddleClick" << QStringList{}
        << "visible 0, index 0, area none";
    QTest::newRow("unknown activation raises nothing")
        << "PopupMenu=menu; Activate=Unknown" << QStringList{} << "visible 0, index 0, area none";

    // --- Destruction ---
    QTest::newRow("destruction hides a visible icon")
        << "Icon=program; Visible=true; Destroy" << QStringList{show("program"), Hide}
        << "destroyed, area none";
    QTest::newRow("destruction of a hidden icon asks for nothing")
        << "Icon=program; Destroy" << QStringList{} << "destroyed, area none";
    // The icon object is gone but its picture remains in the area, as the state "destroyed, area
    // program" says.
    QTest::newRow("destruction without RemoveOnDelete leaves the icon")
        << "Icon=program; Visible=true; RemoveOnDelete=false; Destroy"
        << QStringList{show("program")} << "destroyed, area program";
    // The calls alone cannot show ownership; scenarios() uses the list and the menu afterwards to
    // check it.
    QTest::newRow("destruction frees neither list nor menu")
        << "IconSource=list; ImageList=two; PopupMenu=menu; Visible=true; Destroy"
        << QStringList{show("program"), Hide} << "destroyed, area none";
    // The desktop outlives the icon and is activated after its destruction, so a connection left
    // behind would show up as an event or a menu.
    QTest::newRow("a destroyed icon hears no more activations")
        << "Icon=program; PopupMenu=menu; Destroy; Activate=Context" << QStringList{}
        << "destroyed, area none";
}

void TestTrayIcon::scenarios()
{
    QFETCH(QString, script);
    QFETCH(QStringList, calls);
    QFETCH(QString, state);

    // A fresh set for each row, so no picture, index or recorded call carries over.
    Scenario scenario;
    scenario.run(script);

    QCOMPARE(scenario.desktop.calls, calls);
    QCOMPARE(scenario.state(), state);
    // Whatever the component did, it never owned the list or the menu.
    if (scenario.lists.at("two"))
        QCOMPARE(scenario.lists.at("two")->count(), 2);
    // The pointer is null after a DestroyMenu step.
    if (scenario.menu)
        QCOMPARE(scenario.menu->objectName(), QStringLiteral("PopupMenuTrayIcon"));
}

void TestTrayIcon::applicationVisibility_data()
{
    QTest::addColumn<bool>("hasWindow");
    QTest::addColumn<bool>("windowShown");
    QTest::addColumn<bool>("visibleWhenHidden");

    // Before it was first shown, the window is left alone, so nothing
    // appears before the program is ready.
    QTest::newRow("no main window") << false << false << false;
    QTest::newRow("main window not shown yet") << true << false << false;
    QTest::newRow("main window shown") << true << true << false;
}

// Hides and then shows the application once per row. The flag must follow both calls in every row,
// while the window may only come back if it had been shown before.
void TestTrayIcon::applicationVisibility()
{
    QFETCH(bool, hasWindow);
    QFETCH(bool, windowShown);
    QFETCH(bool, visibleWhenHidden);

    vntest::RecordingTrayDesktop desktop;
    // Exists even in the row without a main window, where it is not handed to the icon and must
    // stay as it is.
    QWidget window;
    if (windowShown) {
        window.show();
        // Showing is asynchronous on many platforms, so wait until the window is really on screen
        // before hiding it.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    TTrayIcon icon(nullptr, &desktop);
    if (hasWindow)
        icon.setMainWindow(&window);

    icon.HideApplication();
    QCOMPARE(window.isVisible(), visibleWhenHidden);
    QCOMPARE(icon.ApplicationVisible(), false);
    // Qt sets this attribute once the native window exists. It must still be unset for a window
    // never shown, which proves that hiding did not create one.
    QCOMPARE(window.testAttribute(Qt::WA_WState_Created), windowShown);

    icon.ShowApplication();
    QCOMPARE(window.isVisible(), windowShown);
    QCOMPARE(icon.ApplicationVisible(), true);
    // The notification area itself is not touched.
    QCOMPARE(desktop.calls, QStringList());
}

// A change made through one icon must be readable through another, in both directions, and by
// either pair of names for the flag.
void TestTrayIcon::applicationVisibleIsShared()
{
    vntest::RecordingTrayDesktop desktop;
    TTrayIcon first(nullptr, &desktop);
    TTrayIcon second(nullptr, &desktop);

    first.HideApplication();
    QCOMPARE(second.ApplicationVisible(), false);
    QCOMPARE(second.GetAppVisible(), false);

    second.SetAppVisible(true);
    QCOMPARE(first.ApplicationVisible(), true);

    first.SetAppVisible(false);
    // Every new icon starts the shared flag over, for the others too.
    TTrayIcon third(nullptr, &desktop);
    QCOMPARE(first.ApplicationVisible(), true);
    QCOMPARE(third.ApplicationVisible(), true);
}

// Each row names the event whose handler deletes the icon and the events expected up to then. The
// list ends with the deleting event, since nothing may be raised by a dead icon.
void TestTrayIcon::aHandlerMayDestroyTheIcon_data()
{
    QTest::addColumn<int>("reason");
    QTest::addColumn<QString>("destroyingEvent");
    QTest::addColumn<QStringList>("events");

    QTest::newRow("left down") << int(QSystemTrayIcon::Trigger) << "OnLeftBtnDown"
                               << QStringList{"OnLeftBtnDown"};
    QTest::newRow("right down") << int(QSystemTrayIcon::Context) << "OnRightBtnDown"
                                << QStringList{"OnRightBtnDown"};
    QTest::newRow("right up, before its menu") << int(QSystemTrayIcon::Context) << "OnRightBtnUp"
                                               << QStringList{"OnRightBtnDown", "OnRightBtnUp"};
}

void TestTrayIcon::aHandlerMayDestroyTheIcon()
{
    QFETCH(int, reason);
    QFETCH(QString, destroyingEvent);
    QFETCH(QStringList, events);

    vntest::RecordingTrayDesktop desktop;
    QMenu menu;
    menu.setObjectName("PopupMenuTrayIcon");
    // Made with new and not held by an owner, because the handler deletes it. The pointer must not
    // be used after activate().
    auto *icon = new TTrayIcon(nullptr, &desktop);
    icon->SetIcon(solidIcon(Qt::blue));
    icon->SetPopupMenu(&menu);
    icon->Show();
    desktop.calls.clear();
    QStringList raised;
    // The event name is copied into each handler, while the list and the row's values are captured
    // by reference and must outlive the activation.
    const auto handle = [&](const QString &event) {
        return [&, event](TTrayIcon *sender) {
            raised << event;
            // The deletion happens inside the icon's own signal, so the icon must not touch its
            // members once the handler returns. It is the handler's last act, since the handler
            // itself goes with the connection.
            if (event == destroyingEvent)
                delete sender;
        };
    };
    connect(icon, &TTrayIcon::OnLeftBtnDown, this, handle("OnLeftBtnDown"));
    connect(icon, &TTrayIcon::OnLeftBtnUp, this, handle("OnLeftBtnUp"));
    connect(icon, &TTrayIcon::OnRightBtnDown, this, handle("OnRightBtnDown"));
    connect(icon, &TTrayIcon::OnRightBtnUp, this, handle("OnRightBtnUp"));

    desktop.activate(QSystemTrayIcon::ActivationReason(reason));

    // Gone in the handler: the icon was hidden, and nothing came after.
    QCOMPARE(raised, events);
    // Only the Hide from the destructor is left, as the show was cleared above; a menu opened
    // after the deletion would add a second line.
    QCOMPARE(desktop.calls, QStringList({Hide}));
    QVERIFY(!desktop.shown);
}

VN_TEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
