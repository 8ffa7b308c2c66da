#include "support/RecordingTrayShell.h"
#include "support/TestSupport.h"
#include "tray/ImageList.h"
#include "tray/TrayIcon.h"

#include <QMenu>
#include <QPixmap>

#include <memory>

namespace {

const QString Tip = QStringLiteral("Vellumnote v1.0");

QString notify(const QString &command, const QString &icon, const QString &tip)
{
    return QStringLiteral("notifyIcon(%1, size 88, window 1, id 1005, flags 7, message 2053, "
                          "icon %2, tip \"%3\")")
        .arg(command, icon, tip);
}

QString add(const QString &icon, const QString &tip = QString())
{
    return notify(QStringLiteral("add"), icon, tip);
}

QString modify(const QString &icon, const QString &tip = QString())
{
    return notify(QStringLiteral("modify"), icon, tip);
}

const QString Delete = QStringLiteral("notifyIcon(delete, size 88, window 1, id 1005)");
const QString DestroyWindow = QStringLiteral("destroyMessageWindow(1)");

QStringList popupAtCursor()
{
    return {QStringLiteral("cursorPos() = (640, 470)"), QStringLiteral("setForegroundWindow(1)"),
            QStringLiteral("popupMenu(PopupMenuTrayIcon, (640, 470))"),
            QStringLiteral("postMessage(1, 0, 0, 0)")};
}

QIcon solidIcon(const QColor &color)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(color);
    return QIcon(pixmap);
}

// One tray icon on a recording shell, with the pictures, lists and menu a
// scenario may hand it. Steps are "Name" or "Name=value", as listed in run().
class Scenario
{
public:
    explicit Scenario(int systemVersion)
    {
        shell.majorVersion = systemVersion;
        const QStringList names{"program", "padlock", "picture2", "picture3", "picture4"};
        for (const QString &name : names) {
            pictures[name] = solidIcon(QColor::fromHsv(int(pictures.size()) * 60, 255, 255));
            shell.nameIcon(pictures[name], name);
        }
        pictures["other"] = solidIcon(Qt::black);
        shell.nameIcon(pictures["other"], "other");

        lists["two"] = std::make_unique<TImageList>();
        lists["five"] = std::make_unique<TImageList>();
        lists["empty"] = std::make_unique<TImageList>();
        for (int i = 0; i < names.size(); ++i) {
            if (i < 2)
                lists["two"]->Add(pictures[names[i]]);
            lists["five"]->Add(pictures[names[i]]);
        }
        menu = std::make_unique<QMenu>();
        menu->setObjectName("PopupMenuTrayIcon");

        icon = std::make_unique<TTrayIcon>(nullptr, shell);
        const auto record = [this](const char *event) {
            return [this, event](TTrayIcon *sender) {
                QString line = QStringLiteral("event ") + QLatin1String(event);
                if (sender != icon.get())
                    line += QStringLiteral(" from a stranger");
                shell.calls << line;
            };
        };
        QObject::connect(icon.get(), &TTrayIcon::OnLeftBtnDown, record("OnLeftBtnDown"));
        QObject::connect(icon.get(), &TTrayIcon::OnRightBtnDown, record("OnRightBtnDown"));
        QObject::connect(icon.get(), &TTrayIcon::OnLeftBtnUp, record("OnLeftBtnUp"));
        QObject::connect(icon.get(), &TTrayIcon::OnRightBtnUp, record("OnRightBtnUp"));
        QObject::connect(icon.get(), &TTrayIcon::OnLeftBtnDblClick, record("OnLeftBtnDblClick"));
        QObject::connect(icon.get(), &TTrayIcon::OnRightBtnDblClick, record("OnRightBtnDblClick"));
        QObject::connect(icon.get(), &TTrayIcon::OnMouseMove, record("OnMouseMove"));
        shell.calls.clear();
    }

    void run(const QString &script)
    {
        for (const QString &step : script.split(';', Qt::SkipEmptyParts))
            runStep(step.trimmed());
    }

    // Visibility, index and what the notification area shows afterwards.
    QString state() const
    {
        QString area = QStringLiteral("none");
        if (shell.area.size() == 1)
            area = shell.iconName(shell.area.first().icon);
        else if (shell.area.size() > 1)
            area = QStringLiteral("%1 icons").arg(shell.area.size());
        if (!icon)
            return QStringLiteral("destroyed, area %1").arg(area);
        return QStringLiteral("visible %1, index %2, area %3")
            .arg(icon->Visible())
            .arg(icon->ImageListIndex())
            .arg(area);
    }

    vntest::RecordingTrayShell shell;
    QHash<QString, QIcon> pictures;
    std::map<QString, std::unique_ptr<TImageList>> lists;
    std::unique_ptr<QMenu> menu;
    std::unique_ptr<TTrayIcon> icon;

private:
    void runStep(const QString &step)
    {
        const QString name = step.section('=', 0, 0);
        const QString value = step.section('=', 1);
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
        else if (name == "NoMainForm")
            shell.mainFormExists = false;
        else if (name == "HideApplication")
            icon->HideApplication();
        else if (name == "ShowApplication")
            icon->ShowApplication();
        else if (name == "ApplicationVisible")
            icon->SetAppVisible(on);
        else if (name == "Mouse" || name == "Message")
            deliver(name == "Mouse" ? TTrayIcon::CallbackMessage : value.toUInt(),
                    name == "Mouse" ? value.toInt() : 0);
        else if (name == "Destroy")
            icon.reset();
        else
            qFatal("unknown scenario step: %s", qPrintable(step));
    }

    // Through the hidden window, as the desktop delivers it; the result the
    // handler leaves is part of the record.
    void deliver(quint32 id, qintptr mouse)
    {
        TrayMessage message{id, id == TTrayIcon::CallbackMessage ? TTrayIcon::IconId : 0, mouse, 0};
        if (!shell.send(icon->Handle(), message))
            shell.calls << QStringLiteral("no hidden window");
        shell.calls << QStringLiteral("result %1").arg(message.result);
    }
};

} // namespace

class TestTrayIcon : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void scenarios_data();
    void scenarios();
    void tipFitting_data();
    void tipFitting();
    void applicationVisibleIsShared();
    void aHandlerMayDestroyTheIcon();
};

void TestTrayIcon::construction()
{
    vntest::RecordingTrayShell shell;
    {
        TTrayIcon icon(nullptr, shell);
        QCOMPARE(shell.calls,
                 QStringList({"createMessageWindow() = 1", "systemMajorVersion() = 5"}));
        QVERIFY(shell.hasWindow(icon.Handle()));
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
    }
    QCOMPARE(shell.calls.last(), DestroyWindow);
    QVERIFY(!shell.hasWindow(1));
}

void TestTrayIcon::scenarios_data()
{
    QTest::addColumn<int>("systemVersion");
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("calls");
    QTest::addColumn<QString>("state");

    // --- Showing and hiding ---
    QTest::newRow("show and hide are sent once each")
        << 5 << "Icon=program; Visible=true; Visible=true; Visible=false; Visible=false; Show; Hide"
        << QStringList{add("program"), Delete, add("program"), Delete}
        << "visible 0, index 0, area none";
    QTest::newRow("visible without a picture sends nothing")
        << 5 << "Visible=true" << QStringList{} << "visible 1, index 0, area none";
    QTest::newRow("hiding without a picture still removes")
        << 5 << "Visible=true; Visible=false" << QStringList{Delete}
        << "visible 0, index 0, area none";
    QTest::newRow("refresh only while visible")
        << 5 << "Icon=program; Refresh; Visible=true; Refresh"
        << QStringList{add("program"), modify("program")} << "visible 1, index 0, area program";
    QTest::newRow("old shell is never called")
        << 3 << "Icon=program; Hint=a; Visible=true; Hint=b; Refresh; Visible=false; Destroy"
        << QStringList{DestroyWindow} << "destroyed, area none";

    // --- Picture from the icon ---
    QTest::newRow("first icon while visible adds, the next modifies")
        << 5 << "Visible=true; Icon=program; Icon=padlock"
        << QStringList{add("program"), modify("padlock")} << "visible 1, index 0, area padlock";
    QTest::newRow("icon while hidden is only kept")
        << 5 << "Icon=program; Icon=padlock; Visible=true" << QStringList{add("padlock")}
        << "visible 1, index 0, area padlock";
    QTest::newRow("emptied icon sends nothing, the next picture adds again")
        << 5 << "Visible=true; Icon=program; Icon=none; Icon=padlock"
        << QStringList{add("program"), add("padlock")} << "visible 1, index 0, area program";
    QTest::newRow("icon ignored while the list is the source")
        << 5 << "IconSource=list; ImageList=two; Visible=true; Icon=other"
        << QStringList{add("program")} << "visible 1, index 0, area program";
    QTest::newRow("switching the source modifies only on a change")
        << 5
        << "Icon=other; ImageList=two; Visible=true; IconSource=list; IconSource=list; "
           "IconSource=icon"
        << QStringList{add("other"), modify("program"), modify("other")}
        << "visible 1, index 0, area other";

    // --- Picture from the image list ---
    QTest::newRow("visible before the list: the list adds")
        << 5 << "Hint=Vellumnote v1.0; Icon=program; IconSource=list; Visible=true; ImageList=two"
        << QStringList{add("program", Tip)} << "visible 1, index 0, area program";
    QTest::newRow("a second list modifies")
        << 5 << "IconSource=list; Visible=true; ImageList=two; ImageList=five"
        << QStringList{add("program"), modify("program")} << "visible 1, index 0, area program";
    QTest::newRow("index without a list is dropped")
        << 5 << "ImageListIndex=1" << QStringList{} << "visible 0, index 0, area none";
    QTest::newRow("index above the list becomes the last")
        << 5 << "IconSource=list; ImageList=two; Visible=true; ImageListIndex=5"
        << QStringList{add("program"), modify("padlock")} << "visible 1, index 1, area padlock";
    QTest::newRow("negative index becomes 0")
        << 5 << "IconSource=list; ImageList=two; Visible=true; ImageListIndex=1; ImageListIndex=-3"
        << QStringList{add("program"), modify("padlock"), modify("program")}
        << "visible 1, index 0, area program";
    QTest::newRow("same index sends nothing")
        << 5 << "IconSource=list; ImageList=two; Visible=true; ImageListIndex=0; ImageListIndex=-1"
        << QStringList{add("program")} << "visible 1, index 0, area program";
    QTest::newRow("index kept but not sent while the icon is the source")
        << 5 << "Icon=other; ImageList=two; Visible=true; ImageListIndex=1"
        << QStringList{add("other")} << "visible 1, index 1, area other";
    QTest::newRow("index while hidden is only kept")
        << 5 << "IconSource=list; ImageList=two; ImageListIndex=1; Visible=true"
        << QStringList{add("padlock")} << "visible 1, index 1, area padlock";
    QTest::newRow("shorter list pulls index 4 down to 1")
        << 5 << "IconSource=list; ImageList=five; ImageListIndex=4; Visible=true; ImageList=two"
        << QStringList{add("picture4"), modify("padlock")} << "visible 1, index 1, area padlock";
    QTest::newRow("shorter list leaves index 0")
        << 5 << "IconSource=list; ImageList=five; Visible=true; ImageList=two"
        << QStringList{add("program"), modify("program")} << "visible 1, index 0, area program";
    QTest::newRow("list kept unchecked while the icon is the source")
        << 5 << "ImageList=five; ImageListIndex=4; ImageList=two" << QStringList{}
        << "visible 0, index 4, area none";
    QTest::newRow("empty list shows nothing and the index goes to 0")
        << 5 << "IconSource=list; ImageList=five; ImageListIndex=3; Visible=true; ImageList=empty"
        << QStringList{add("picture3")} << "visible 1, index 0, area picture3";
    QTest::newRow("removing the list removes the icon")
        << 5 << "IconSource=list; ImageList=two; Visible=true; ImageListIndex=1; ImageList=none"
        << QStringList{add("program"), modify("padlock"), Delete}
        << "visible 0, index 0, area none";
    QTest::newRow("removing the list while hidden resets the index")
        << 5 << "IconSource=list; ImageList=two; ImageListIndex=1; ImageList=none" << QStringList{}
        << "visible 0, index 0, area none";
    QTest::newRow("destroyed list is forgotten and the icon removed")
        << 5 << "IconSource=list; ImageList=two; Visible=true; DestroyList=two; ImageListIndex=1"
        << QStringList{add("program"), Delete} << "visible 0, index 0, area none";
    QTest::newRow("removing the list while the icon is the source")
        << 5 << "Icon=program; ImageList=two; Visible=true; ImageList=none"
        << QStringList{add("program")} << "visible 1, index 0, area program";

    // --- Tip ---
    QTest::newRow("same hint while visible is sent again")
        << 5 << "Icon=program; Hint=a; Visible=true; Hint=a"
        << QStringList{add("program", "a"), modify("program", "a")}
        << "visible 1, index 0, area program";
    QTest::newRow("hint while hidden is only kept")
        << 5 << "Icon=program; Hint=a; Hint=b; Visible=true" << QStringList{add("program", "b")}
        << "visible 1, index 0, area program";
    QTest::newRow("no tip while ShowHint is off")
        << 5
        << "Icon=program; Hint=Vellumnote v1.0; Visible=true; ShowHint=false; ShowHint=false; "
           "Hint=b; ShowHint=true"
        << QStringList{add("program", Tip), modify("program"), modify("program"),
                       modify("program", "b")}
        << "visible 1, index 0, area program";
    const QString longest(63, 'x');
    QTest::newRow("63 characters fit") << 5 << "Icon=program; Visible=true; Hint=" + longest
                                       << QStringList{add("program"), modify("program", longest)}
                                       << "visible 1, index 0, area program";
    QTest::newRow("64 characters are cut visibly")
        << 5 << "Icon=program; Hint=" + QString(64, 'y') + "; Visible=true"
        << QStringList{add("program", QString(62, 'y') + QChar(0x2026))}
        << "visible 1, index 0, area program";

    // --- Mouse messages ---
    QTest::newRow("mouse move") << 5 << "Mouse=512" << QStringList{"event OnMouseMove", "result 1"}
                                << "visible 0, index 0, area none";
    QTest::newRow("left down") << 5 << "Mouse=513" << QStringList{"event OnLeftBtnDown", "result 1"}
                               << "visible 0, index 0, area none";
    QTest::newRow("left up") << 5 << "Mouse=514" << QStringList{"event OnLeftBtnUp", "result 1"}
                             << "visible 0, index 0, area none";
    QTest::newRow("left double-click")
        << 5 << "Mouse=515" << QStringList{"event OnLeftBtnDblClick", "result 1"}
        << "visible 0, index 0, area none";
    QTest::newRow("right down with a menu opens nothing")
        << 5 << "PopupMenu=menu; Mouse=516" << QStringList{"event OnRightBtnDown", "result 1"}
        << "visible 0, index 0, area none";
    QTest::newRow("right double-click")
        << 5 << "Mouse=518" << QStringList{"event OnRightBtnDblClick", "result 1"}
        << "visible 0, index 0, area none";
    QTest::newRow("right up: event, then the menu at the cursor")
        << 5 << "PopupMenu=menu; Mouse=517"
        << QStringList{"event OnRightBtnUp"} + popupAtCursor() + QStringList{"result 1"}
        << "visible 0, index 0, area none";
    QTest::newRow("right up without AutoPopup")
        << 5 << "PopupMenu=menu; AutoPopup=false; Mouse=517"
        << QStringList{"event OnRightBtnUp", "result 1"} << "visible 0, index 0, area none";
    QTest::newRow("right up without a menu")
        << 5 << "Mouse=517" << QStringList{"event OnRightBtnUp", "result 1"}
        << "visible 0, index 0, area none";
    QTest::newRow("right up after the menu was taken away")
        << 5 << "PopupMenu=menu; PopupMenu=none; Mouse=517"
        << QStringList{"event OnRightBtnUp", "result 1"} << "visible 0, index 0, area none";
    QTest::newRow("right up after the menu was destroyed")
        << 5 << "PopupMenu=menu; DestroyMenu; Mouse=517"
        << QStringList{"event OnRightBtnUp", "result 1"} << "visible 0, index 0, area none";
    QTest::newRow("unknown mouse message: nothing, not even the default")
        << 5 << "Mouse=519" << QStringList{"result 1"} << "visible 0, index 0, area none";
    QTest::newRow("other messages go to the default procedure")
        << 5 << "Message=274" << QStringList{"defWindowProc(1, 274, 0, 0)", "result 7"}
        << "visible 0, index 0, area none";

    // --- The application ---
    QTest::newRow("hide and show the application")
        << 5 << "HideApplication; ShowApplication"
        << QStringList{"mainFormWindowExists() = true", "setMainFormVisible(false)",
                       "showApplicationWindow(0)",      "mainFormWindowExists() = true",
                       "setMainFormVisible(true)",      "showApplicationWindow(5)"}
        << "visible 0, index 0, area none";
    QTest::newRow("before the main window exists, the start-up switch")
        << 5 << "NoMainForm; ApplicationVisible=false"
        << QStringList{"mainFormWindowExists() = false", "setShowMainForm(false)",
                       "showApplicationWindow(0)"}
        << "visible 0, index 0, area none";

    // --- Destruction ---
    QTest::newRow("destruction removes a visible icon")
        << 5 << "Icon=program; Visible=true; Destroy"
        << QStringList{add("program"), Delete, DestroyWindow} << "destroyed, area none";
    QTest::newRow("destruction of a hidden icon sends nothing")
        << 5 << "Icon=program; Destroy" << QStringList{DestroyWindow} << "destroyed, area none";
    QTest::newRow("destruction without RemoveOnDelete leaves the icon")
        << 5 << "Icon=program; Visible=true; RemoveOnDelete=false; Destroy"
        << QStringList{add("program"), DestroyWindow} << "destroyed, area program";
    QTest::newRow("destruction frees neither list nor menu")
        << 5 << "IconSource=list; ImageList=two; PopupMenu=menu; Visible=true; Destroy"
        << QStringList{add("program"), Delete, DestroyWindow} << "destroyed, area none";
}

void TestTrayIcon::scenarios()
{
    QFETCH(int, systemVersion);
    QFETCH(QString, script);
    QFETCH(QStringList, calls);
    QFETCH(QString, state);

    Scenario scenario(systemVersion);
    scenario.shell.defaultResult = 7;
    scenario.run(script);

    QCOMPARE(scenario.shell.calls, calls);
    QCOMPARE(scenario.state(), state);
    // Whatever the component did, it never owned the list or the menu.
    if (scenario.lists.at("two"))
        QCOMPARE(scenario.lists.at("two")->Count(), 2);
    if (scenario.menu)
        QCOMPARE(scenario.menu->objectName(), QStringLiteral("PopupMenuTrayIcon"));
}

void TestTrayIcon::tipFitting_data()
{
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("tip");

    const QChar ellipsis(0x2026);
    const QString face = QString::fromUtf8("\xF0\x9F\x98\x80"); // one character, two halves
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("short") << Tip << Tip;
    QTest::newRow("63 characters") << QString(63, 'a') << QString(63, 'a');
    QTest::newRow("64 characters") << QString(64, 'b') << QString(62, 'b') + ellipsis;
    QTest::newRow("a long line") << QString(300, 'c') + "end" << QString(62, 'c') + ellipsis;
    QTest::newRow("pair ending at the cut is kept whole")
        << QString(60, 'd') + face + "tail" << QString(60, 'd') + face + ellipsis;
    QTest::newRow("pair across the cut is left out whole")
        << QString(61, 'e') + face + "tail" << QString(61, 'e') + ellipsis;
    QTest::newRow("63 with a pair inside fits")
        << QString(30, 'f') + face + QString(31, 'f') << QString(30, 'f') + face + QString(31, 'f');
}

void TestTrayIcon::tipFitting()
{
    QFETCH(QString, hint);
    QFETCH(QString, tip);

    const QString fitted = TTrayIcon::FitTip(hint);
    QCOMPARE(fitted, tip);
    QVERIFY(fitted.size() <= NotifyIconData::MaxTipLength);

    // The property keeps the whole text; only the record's tip is cut.
    vntest::RecordingTrayShell shell;
    TTrayIcon icon(nullptr, shell);
    icon.SetIcon(solidIcon(Qt::red));
    icon.SetHintString(hint);
    icon.Show();
    QCOMPARE(icon.Hint(), hint);
    QCOMPARE(shell.shownIcon().tip, tip);
}

void TestTrayIcon::applicationVisibleIsShared()
{
    vntest::RecordingTrayShell shell;
    TTrayIcon first(nullptr, shell);
    TTrayIcon second(nullptr, shell);

    first.HideApplication();
    QCOMPARE(second.ApplicationVisible(), false);
    QCOMPARE(second.GetAppVisible(), false);

    second.SetAppVisible(true);
    QCOMPARE(first.ApplicationVisible(), true);

    first.SetAppVisible(false);
    // Every new icon starts the shared flag over, for the others too.
    TTrayIcon third(nullptr, shell);
    QCOMPARE(first.ApplicationVisible(), true);
    QCOMPARE(third.ApplicationVisible(), true);
}

void TestTrayIcon::aHandlerMayDestroyTheIcon()
{
    vntest::RecordingTrayShell shell;
    QMenu menu;
    auto *icon = new TTrayIcon(nullptr, shell);
    icon->SetIcon(solidIcon(Qt::blue));
    icon->SetPopupMenu(&menu);
    icon->Show();
    const TrayWindow window = icon->Handle();
    connect(icon, &TTrayIcon::OnRightBtnUp, this, [](TTrayIcon *sender) { delete sender; });
    shell.calls.clear();

    TrayMessage message{TTrayIcon::CallbackMessage, TTrayIcon::IconId, TrayMessages::RightButtonUp,
                        0};
    QVERIFY(shell.send(window, message));

    // Gone in the handler: the icon was removed and no menu was shown for it.
    QCOMPARE(shell.calls, QStringList({Delete, DestroyWindow}));
    QCOMPARE(message.result, 1);
    QVERIFY(shell.area.isEmpty());
}

VN_TEST_MAIN(TestTrayIcon)
#include "tst_trayicon.moc"
