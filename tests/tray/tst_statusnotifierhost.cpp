// The program under a StatusNotifierItem tray, as KDE, GNOME with AppIndicator
// and the Wayland bars show it: a private X server (Xvfb), a session bus of
// the test's own and a real host on it (gtk-sni-tray-standalone, which also
// runs the watcher). The host's side of a click is driven over the bus as the
// host sends it: Activate on the item, Event "clicked" on its exported menu.

#include "support/TestSupport.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>

namespace {

constexpr int StartTimeoutMs = 15000;
const QString MainWindowTitle = QStringLiteral("Vellumnote v2.2");
const QString UnlockDialogTitle = QStringLiteral("MinLock Password");
// The MinLock button's column on the toolbar: 25 pixels wide, its left edge
// 576 pixels into the window.
constexpr int MinLockButtonCentre = 576 + 12;

// A started helper that is ended politely and, failing that, killed.
struct Helper
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    ~Helper() { stop(); }

    void stop()
    {
        if (process->state() == QProcess::NotRunning)
            return;
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
};

// What a window manager's close button sends: WM_DELETE_WINDOW.
bool sendCloseRequest(const QString &display, quint32 window)
{
    xcb_connection_t *connection = xcb_connect(qPrintable(display), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    const auto atom = [connection](const char *name) {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    // Checked, so the request has reached the server before the connection
    // goes.
    xcb_generic_error_t *error = xcb_request_check(
        connection, xcb_send_event_checked(connection, 0, window, XCB_EVENT_MASK_NO_EVENT,
                                           reinterpret_cast<const char *>(&message)));
    const bool sent = !error;
    std::free(error);
    xcb_disconnect(connection);
    return sent;
}

} // namespace

class StatusNotifierHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void clickAndExportedMenuBringTheProgramBack();

private:
    QProcessEnvironment sessionEnvironment() const;
    bool startBus();
    bool startDisplay();
    bool startHost();
    bool startProgram();
    // Runs a tool in the session; its output, empty when it failed.
    QString run(const QString &program, const QStringList &arguments);
    QString gdbus(const QStringList &arguments) { return run(QStringLiteral("gdbus"), arguments); }
    QString xdotool(const QStringList &arguments)
    {
        return run(QStringLiteral("xdotool"), arguments);
    }
    // The bus name of the program's item, once the watcher has it.
    QString programItem();
    // The program's windows on the screen with the given title.
    QStringList shownWindows(const QString &title);
    QRect windowGeometry(const QString &window);
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = StartTimeoutMs);
    // Calls a method of the program's item or menu, as the host does.
    QString callItem(const QString &path, const QString &method, const QStringList &arguments);

    // A D-Bus address takes no blanks unescaped: a folder name without them.
    QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/vn-sni-XXXXXX")};
    QString m_bus;
    QString m_display;
    Helper m_busDaemon;
    Helper m_xvfb;
    Helper m_host;
    Helper m_program;
};

QProcessEnvironment StatusNotifierHost::sessionEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus);
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    return environment;
}

bool StatusNotifierHost::startBus()
{
    const QString socket = m_dir.filePath(QStringLiteral("bus"));
    m_bus = QStringLiteral("unix:path=") + socket;
    m_busDaemon.process->setStandardOutputFile(QProcess::nullDevice());
    m_busDaemon.process->start(QStringLiteral("dbus-daemon"),
                               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--nopidfile"),
                                QStringLiteral("--address=") + m_bus});
    if (!m_busDaemon.process->waitForStarted(StartTimeoutMs))
        return false;
    return waitUntil([&] {
        return !gdbus({QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("-o"),
                       QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("-m"),
                       QStringLiteral("org.freedesktop.DBus.GetId")})
                    .isEmpty();
    });
}

bool StatusNotifierHost::startDisplay()
{
    const QString numberFile = m_dir.filePath(QStringLiteral("display"));
    m_xvfb.process->setProgram(QStringLiteral("/bin/sh"));
    m_xvfb.process->setArguments(
        {QStringLiteral("-c"),
         QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>\"$0\""),
         numberFile});
    m_xvfb.process->setStandardErrorFile(QProcess::nullDevice());
    m_xvfb.process->start();
    if (!m_xvfb.process->waitForStarted(StartTimeoutMs))
        return false;
    return waitUntil([&] {
        const QByteArray number = vntest::readFile(numberFile);
        if (!number.endsWith('\n'))
            return false;
        m_display = ':' + QString::fromLatin1(number.trimmed());
        return true;
    });
}

bool StatusNotifierHost::startHost()
{
    m_host.process->setProcessEnvironment(sessionEnvironment());
    m_host.process->setStandardOutputFile(m_dir.filePath(QStringLiteral("host.log")));
    m_host.process->setStandardErrorFile(m_dir.filePath(QStringLiteral("host.log")));
    m_host.process->start(QStringLiteral("gtk-sni-tray-standalone"), {QStringLiteral("-w")});
    if (!m_host.process->waitForStarted(StartTimeoutMs))
        return false;
    return waitUntil([&] {
        return gdbus({QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                      QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("-o"),
                      QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("-m"),
                      QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                      QStringLiteral("org.kde.StatusNotifierWatcher"),
                      QStringLiteral("IsStatusNotifierHostRegistered")}) ==
               QLatin1String("(<true>,)");
    });
}

bool StatusNotifierHost::startProgram()
{
    // Folders of its own: no settings file, no other copy to hand over to.
    QProcessEnvironment environment = sessionEnvironment();
    const QList<std::pair<QString, QString>> folders = {
        {QStringLiteral("HOME"), QStringLiteral("home")},
        {QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("config")},
        {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("data")},
        {QStringLiteral("XDG_STATE_HOME"), QStringLiteral("state")},
        {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("runtime")},
    };
    for (const auto &[variable, folder] : folders) {
        const QString path = m_dir.filePath(QStringLiteral("program/") + folder);
        if (!QDir().mkpath(path))
            return false;
        environment.insert(variable, path);
    }
    QFile::setPermissions(m_dir.filePath(QStringLiteral("program/runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_program.process->setProcessEnvironment(environment);
    m_program.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.process->setStandardOutputFile(QProcess::nullDevice());
    m_program.process->start(QStringLiteral(VN_PROGRAM_PATH), QStringList());
    return m_program.process->waitForStarted(StartTimeoutMs);
}

QString StatusNotifierHost::run(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.setProcessEnvironment(sessionEnvironment());
    tool.start(program, arguments);
    if (!tool.waitForFinished(StartTimeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return {};
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return {};
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

QString StatusNotifierHost::programItem()
{
    const QString items =
        gdbus({QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
               QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("-o"),
               QStringLiteral("/StatusNotifierWatcher"), QStringLiteral("-m"),
               QStringLiteral("org.freedesktop.DBus.Properties.Get"),
               QStringLiteral("org.kde.StatusNotifierWatcher"),
               QStringLiteral("RegisteredStatusNotifierItems")});
    const QString pid = QString::number(m_program.process->processId());
    QRegularExpressionMatchIterator names =
        QRegularExpression(QStringLiteral("'(:[0-9.]+)[^']*'")).globalMatch(items);
    while (names.hasNext()) {
        const QString name = names.next().captured(1);
        const QString owner =
            gdbus({QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("-d"),
                   QStringLiteral("org.freedesktop.DBus"), QStringLiteral("-o"),
                   QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("-m"),
                   QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"), name});
        if (owner == QStringLiteral("(uint32 %1,)").arg(pid))
            return name;
    }
    return {};
}

QString StatusNotifierHost::callItem(const QString &path, const QString &method,
                                     const QStringList &arguments)
{
    return gdbus(QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                             QStringLiteral("-d"), programItem(), QStringLiteral("-o"), path,
                             QStringLiteral("-m"), method, QStringLiteral("--")} +
                 arguments);
}

QStringList StatusNotifierHost::shownWindows(const QString &title)
{
    QStringList shown;
    const QStringList ids =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(m_program.process->processId())})
            .split('\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        if (xdotool({QStringLiteral("getwindowname"), id}) == title)
            shown << id;
    }
    return shown;
}

QRect StatusNotifierHost::windowGeometry(const QString &window)
{
    QRect geometry;
    const QStringList lines =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
            .split('\n');
    for (const QString &line : lines) {
        const int value = line.section('=', 1).toInt();
        if (line.startsWith(QLatin1String("X=")))
            geometry.moveLeft(value);
        else if (line.startsWith(QLatin1String("Y=")))
            geometry.moveTop(value);
        else if (line.startsWith(QLatin1String("WIDTH=")))
            geometry.setWidth(value);
        else if (line.startsWith(QLatin1String("HEIGHT=")))
            geometry.setHeight(value);
    }
    return geometry;
}

bool StatusNotifierHost::waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QTest::qWait(100);
    }
}

void StatusNotifierHost::initTestCase()
{
    QStringList missing;
    for (const QString &tool :
         {QStringLiteral("Xvfb"), QStringLiteral("dbus-daemon"), QStringLiteral("gdbus"),
          QStringLiteral("gtk-sni-tray-standalone"), QStringLiteral("xdotool")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    if (!missing.isEmpty())
        QSKIP(
            qPrintable("needs " + missing.join(", ") + " (scripts/setup-debian.sh installs them)"));
    QVERIFY(m_dir.isValid());
    QVERIFY2(startBus(), "dbus-daemon did not start");
    QVERIFY2(startDisplay(), "Xvfb did not start");
    QVERIFY2(startHost(), qPrintable("the tray host did not register: " +
                                     vntest::readFile(m_dir.filePath(QStringLiteral("host.log")))));
}

void StatusNotifierHost::clickAndExportedMenuBringTheProgramBack()
{
    QVERIFY2(startProgram(), "the program did not start");
    QVERIFY2(waitUntil([&] { return shownWindows(MainWindowTitle).size() == 1; }),
             "the main window never appeared");
    const QString main = shownWindows(MainWindowTitle).constFirst();
    QVERIFY2(waitUntil([&] { return !programItem().isEmpty(); }),
             "the program's icon never registered with the watcher");

    // The item's menu is the tray menu, for the host to show.
    QCOMPARE(callItem(QStringLiteral("/StatusNotifierItem"),
                      QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                      {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")}),
             QStringLiteral("(<objectpath '/MenuBar'>,)"));
    const QString layout =
        callItem(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu.GetLayout"),
                 {QStringLiteral("0"), QStringLiteral("-1"), QStringLiteral("[]")});
    QStringList labels;
    QHash<QString, QString> idOf;
    QRegularExpressionMatchIterator items =
        QRegularExpression(QStringLiteral("\\((\\d+), \\{[^}]*'label': <'([^']*)'>"))
            .globalMatch(layout);
    while (items.hasNext()) {
        const QRegularExpressionMatch item = items.next();
        labels << item.captured(2);
        idOf.insert(item.captured(2), item.captured(1));
    }
    QCOMPARE(labels, QStringList({"_Open Vellumnote", "_Exit"}));
    const auto clickMenuItem = [&](const QString &label) {
        return callItem(QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu.Event"),
                        {idOf.value(label), QStringLiteral("clicked"), QStringLiteral("<0>"),
                         QStringLiteral("0")});
    };
    const auto activate = [&] {
        return callItem(QStringLiteral("/StatusNotifierItem"),
                        QStringLiteral("org.kde.StatusNotifierItem.Activate"),
                        {QStringLiteral("0"), QStringLiteral("0")});
    };
    const quint32 mainId = main.toUInt();

    // Closed, the window goes to the tray; a click on the item brings it back.
    QVERIFY(sendCloseRequest(m_display, mainId));
    QVERIFY2(waitUntil([&] { return shownWindows(MainWindowTitle).isEmpty(); }),
             "closing the window did not hide it");
    QVERIFY(!activate().isEmpty());
    QVERIFY2(waitUntil([&] { return shownWindows(MainWindowTitle) == QStringList{main}; }),
             "a click on the item did not bring the window back");

    // So does "Open Vellumnote" in the host's menu.
    QVERIFY(sendCloseRequest(m_display, mainId));
    QVERIFY(waitUntil([&] { return shownWindows(MainWindowTitle).isEmpty(); }));
    QVERIFY(!clickMenuItem(QStringLiteral("_Open Vellumnote")).isEmpty());
    QVERIFY2(waitUntil([&] { return shownWindows(MainWindowTitle) == QStringList{main}; }),
             "\"Open Vellumnote\" in the item's menu did not bring the window back");

    // MinLock: the click on the item asks for the password, and the window
    // comes back only with it (none is set: the empty box unlocks).
    const QRect placed = windowGeometry(main);
    bool locked = false;
    for (int down = 80; down >= 8 && !locked; down -= 8) {
        xdotool({QStringLiteral("mousemove"), QString::number(placed.x() + MinLockButtonCentre),
                 QString::number(placed.y() + down), QStringLiteral("click"), QStringLiteral("1")});
        locked = waitUntil([&] { return shownWindows(MainWindowTitle).isEmpty(); }, 300);
    }
    QVERIFY2(locked,
             "the window stayed on the screen after clicks down the MinLock button's column");
    QVERIFY(!activate().isEmpty());
    QVERIFY2(waitUntil([&] { return shownWindows(UnlockDialogTitle).size() == 1; }),
             "a click on the locked program's item brought no unlock dialog");
    QVERIFY(shownWindows(MainWindowTitle).isEmpty());
    xdotool({QStringLiteral("windowfocus"), shownWindows(UnlockDialogTitle).constFirst(),
             QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(waitUntil([&] { return shownWindows(MainWindowTitle) == QStringList{main}; }),
             "the window did not come back after unlocking");

    // "Exit" in the host's menu ends the program.
    QVERIFY(!clickMenuItem(QStringLiteral("_Exit")).isEmpty());
    QVERIFY2(m_program.process->waitForFinished(StartTimeoutMs),
             "the program did not end after Exit");
    QCOMPARE(m_program.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.process->exitCode(), 0);
}

VN_TEST_MAIN(StatusNotifierHost)
#include "tst_statusnotifierhost.moc"
