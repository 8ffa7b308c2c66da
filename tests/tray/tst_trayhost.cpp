// The tray icon in a real notification area: a private X server (Xvfb) and a
// real tray host (trayer), shared by the tests. One test shows the icon from a
// second process of this executable on the Qt desktop; the other runs the
// built program itself and hides it behind the padlock and back. xdotool
// clicks and types like a user would.

#include "shared/Settings.h"
#include "support/TestSupport.h"
#include "tray/ImageList.h"
#include "tray/ProgramPictures.h"
#include "tray/TrayIcon.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRect>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/types.h>
#include <unistd.h>
#include <utility>

namespace {

const char ChildSwitch[] = "--tray-child";
constexpr int StartTimeoutMs = 15000;

// --- The process that shows the icon ----------------------------------------

void say(const QString &line)
{
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
}

// Shows the program's tray icon as the main window configures it and reports
// on stdout: "available 0|1", "geometry x y w h" once the desktop shows it,
// "event <name>" for each event, "menu shown". Reads commands from stdin:
// "quit" destroys the icon and ends.
int runTrayChild(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);

    TImageList pictures;
    ProgramPictures::addTo(pictures);
    QMenu menu;
    menu.addAction(QStringLiteral("&Open Vellumnote"));
    menu.addAction(QStringLiteral("&Exit"));
    QObject::connect(&menu, &QMenu::aboutToShow, [] { say(QStringLiteral("menu shown")); });

    auto *icon = new TTrayIcon(nullptr);
    // The tray host may still be starting: wait for it a while.
    QDeadlineTimer trayWait(StartTimeoutMs);
    while (!icon->isSystemTrayAvailable() && !trayWait.hasExpired())
        QTest::qWait(50);
    say(QStringLiteral("available %1").arg(icon->isSystemTrayAvailable() ? 1 : 0));

    const auto report = [](const char *event) {
        return [event](TTrayIcon *) { say(QStringLiteral("event ") + QLatin1String(event)); };
    };
    QObject::connect(icon, &TTrayIcon::OnLeftBtnDown, report("OnLeftBtnDown"));
    QObject::connect(icon, &TTrayIcon::OnRightBtnDown, report("OnRightBtnDown"));
    QObject::connect(icon, &TTrayIcon::OnLeftBtnUp, report("OnLeftBtnUp"));
    QObject::connect(icon, &TTrayIcon::OnRightBtnUp, report("OnRightBtnUp"));
    QObject::connect(icon, &TTrayIcon::OnLeftBtnDblClick, report("OnLeftBtnDblClick"));
    QObject::connect(icon, &TTrayIcon::OnRightBtnDblClick, report("OnRightBtnDblClick"));
    QObject::connect(icon, &TTrayIcon::OnMouseMove, report("OnMouseMove"));

    icon->SetHintString(QStringLiteral("Vellumnote v1.0"));
    icon->SetIconSource(TTrayIcon::srcImageList);
    icon->SetPopupMenu(&menu);
    icon->SetVisible(true);
    icon->SetImageList(&pictures);

    QRect reported;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QRect where = icon ? icon->iconGeometry() : QRect();
        if (where.isEmpty() || where == reported)
            return;
        reported = where;
        say(QStringLiteral("geometry %1 %2 %3 %4")
                .arg(where.x())
                .arg(where.y())
                .arg(where.width())
                .arg(where.height()));
    });
    watch.start(100);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0 || QByteArray(buffer, int(got)).contains("quit")) {
            input.setEnabled(false);
            delete icon;
            icon = nullptr;
            say(QStringLiteral("removed"));
            QTimer::singleShot(200, &app, &QCoreApplication::quit);
        }
    });
    return app.exec();
}

// --- The test side ------------------------------------------------------------

// What the user sees of the program: its main window's title, the unlock
// dialog's title, and the MinLock button's column on the toolbar (25 pixels
// wide, its left edge 576 pixels into the window).
const QString MainWindowTitle = QStringLiteral("Vellumnote v2.2");
const QString UnlockDialogTitle = QStringLiteral("MinLock Password");
constexpr int MinLockButtonCentre = 576 + 12;

// A started helper that is ended politely (so Xvfb removes its lock and
// socket) and, failing that, killed, whatever way the test leaves.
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

// A window on the screen, as xdotool reports it.
struct ShownWindow
{
    QString id;
    QRect geometry;
};

// The processes whose environment holds entry: all that a program started,
// however far down and whether or not it detached them, as long as they kept
// the environment they were given.
QList<pid_t> processesMarkedWith(const QByteArray &entry)
{
    QList<pid_t> found;
    const QStringList names =
        QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool isProcess = false;
        const pid_t pid = name.toInt(&isProcess);
        if (!isProcess || pid == ::getpid())
            continue;
        if (vntest::readFile(QStringLiteral("/proc/") + name + QStringLiteral("/environ"))
                .split('\0')
                .contains(entry))
            found << pid;
    }
    return found;
}

} // namespace

class TrayHost : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void doubleClickReachesTheIcon();
    void minLockedProgramComesBackThroughItsIcon();

private:
    bool startDisplay();
    bool startTrayHost();
    bool startChild();
    bool startProgram(const QString &root, const QByteArray &marker);
    // Output lines of the icon's process so far, waiting up to timeout for
    // one that starts with prefix; the matching line, or an empty string.
    QString waitForLine(const QString &prefix, int timeoutMs = StartTimeoutMs);
    QString xdotool(const QStringList &arguments);
    // A window's place on the screen, as xdotool reports it.
    QRect windowGeometry(const QString &window);
    QProcessEnvironment displayEnvironment() const;

    // The program's viewable windows; those inside the tray are its icon.
    QList<ShownWindow> shownWindows(qint64 pid);
    QList<ShownWindow> shownOutsideTray(qint64 pid);
    QList<ShownWindow> shownInTray(qint64 pid);
    // The program's viewable windows that show the main window: its title
    // and the size it had when it first came up.
    QList<ShownWindow> shownMainWindows(qint64 pid, const QSize &size);
    // Polls condition until it holds or timeout passes; whether it held.
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs);
    void click(const QPoint &where, int button, int times = 1);
    bool clickMinLock(qint64 pid, const QRect &mainWindow);

    QTemporaryDir m_dir;
    QString m_display;
    QRect m_tray;
    Helper m_xvfb;
    Helper m_trayer;
    Helper m_child;
    Helper m_program;
    QStringList m_lines;
    int m_consumed = 0;
};

QProcessEnvironment TrayHost::displayEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_display);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("XAUTHORITY"));
    // No session bus: Qt then uses the X11 tray protocol that trayer speaks,
    // and starts no bus daemon of its own that would outlive the test.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") + m_dir.filePath(QStringLiteral("no-bus")));
    return environment;
}

bool TrayHost::startDisplay()
{
    // Xvfb picks a free display number itself and writes it to descriptor 3
    // once it accepts connections. The screen is wide enough for the
    // program's window at its first-start place, MinLock button included.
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
    QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired() && m_xvfb.process->state() == QProcess::Running) {
        const QByteArray number = vntest::readFile(numberFile);
        if (number.endsWith('\n')) {
            m_display = ':' + QString::fromLatin1(number.trimmed());
            return true;
        }
        QTest::qWait(50);
    }
    return false;
}

bool TrayHost::startTrayHost()
{
    const QSize panelSize(200, 32);
    m_trayer.process->setProcessEnvironment(displayEnvironment());
    m_trayer.process->setStandardErrorFile(m_dir.filePath(QStringLiteral("trayer.log")));
    m_trayer.process->start(QStringLiteral("trayer"),
                            {QStringLiteral("--edge"), QStringLiteral("top"),
                             QStringLiteral("--align"), QStringLiteral("left"),
                             QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                             QStringLiteral("--width"), QString::number(panelSize.width()),
                             QStringLiteral("--height"), QString::number(panelSize.height())});
    if (!m_trayer.process->waitForStarted(StartTimeoutMs))
        return false;
    // The panel is mapped once trayer has set itself up, the notification
    // area included; its place is taken once it has the size asked for.
    QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired() && m_trayer.process->state() == QProcess::Running) {
        const QString panel = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--classname"), QStringLiteral("^panel$")})
                                  .section('\n', 0, 0);
        if (!panel.isEmpty()) {
            m_tray = windowGeometry(panel);
            if (m_tray.size() == panelSize)
                return true;
        }
        QTest::qWait(100);
    }
    return false;
}

bool TrayHost::startChild()
{
    m_child.process->setProcessEnvironment(displayEnvironment());
    m_child.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_child.process->start(QCoreApplication::applicationFilePath(),
                           {QString::fromLatin1(ChildSwitch)});
    return m_child.process->waitForStarted(StartTimeoutMs);
}

bool TrayHost::startProgram(const QString &root, const QByteArray &marker)
{
    // Folders of its own: no settings file, no other copy to hand over to.
    QProcessEnvironment environment = displayEnvironment();
    const QList<std::pair<QString, QString>> folders = {
        {QStringLiteral("HOME"), QStringLiteral("home")},
        {QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("config")},
        {QStringLiteral("XDG_DATA_HOME"), QStringLiteral("data")},
        {QStringLiteral("XDG_RUNTIME_DIR"), QStringLiteral("runtime")},
    };
    for (const auto &[variable, folder] : folders) {
        const QString path = root + '/' + folder;
        if (!QDir().mkpath(path))
            return false;
        environment.insert(variable, path);
    }
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const qsizetype equals = marker.indexOf('=');
    environment.insert(QString::fromLatin1(marker.left(equals)),
                       QString::fromLatin1(marker.mid(equals + 1)));

    m_program.process->setProcessEnvironment(environment);
    m_program.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_program.process->setStandardOutputFile(QProcess::nullDevice());
    m_program.process->start(QStringLiteral(VN_PROGRAM_PATH), QStringList());
    return m_program.process->waitForStarted(StartTimeoutMs);
}

QString TrayHost::waitForLine(const QString &prefix, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        while (m_consumed < m_lines.size()) {
            const QString line = m_lines.at(m_consumed++);
            if (line.startsWith(prefix))
                return line;
        }
        if (deadline.hasExpired())
            return {};
        if (m_child.process->state() == QProcess::NotRunning &&
            m_child.process->bytesAvailable() == 0)
            return {};
        m_child.process->waitForReadyRead(100);
        while (m_child.process->canReadLine())
            m_lines << QString::fromUtf8(m_child.process->readLine()).trimmed();
    }
}

QString TrayHost::xdotool(const QStringList &arguments)
{
    QProcess run;
    run.setProcessEnvironment(displayEnvironment());
    run.start(QStringLiteral("xdotool"), arguments);
    if (!run.waitForFinished(StartTimeoutMs)) {
        run.kill();
        run.waitForFinished();
        return {};
    }
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

QRect TrayHost::windowGeometry(const QString &window)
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

QList<ShownWindow> TrayHost::shownWindows(qint64 pid)
{
    QList<ShownWindow> shown;
    const QStringList ids = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                     QStringLiteral("--pid"), QString::number(pid)})
                                .split('\n', Qt::SkipEmptyParts);
    for (const QString &id : ids) {
        const QRect geometry = windowGeometry(id);
        // Gone between the search and the question.
        if (!geometry.isEmpty())
            shown << ShownWindow{id, geometry};
    }
    return shown;
}

QList<ShownWindow> TrayHost::shownOutsideTray(qint64 pid)
{
    QList<ShownWindow> shown = shownWindows(pid);
    shown.removeIf([this](const ShownWindow &window) { return m_tray.contains(window.geometry); });
    return shown;
}

QList<ShownWindow> TrayHost::shownInTray(qint64 pid)
{
    QList<ShownWindow> shown = shownWindows(pid);
    shown.removeIf([this](const ShownWindow &window) { return !m_tray.contains(window.geometry); });
    return shown;
}

QList<ShownWindow> TrayHost::shownMainWindows(qint64 pid, const QSize &size)
{
    QList<ShownWindow> shown = shownOutsideTray(pid);
    shown.removeIf([&](const ShownWindow &window) {
        return window.geometry.size() != size ||
               xdotool({QStringLiteral("getwindowname"), window.id}) != MainWindowTitle;
    });
    return shown;
}

bool TrayHost::waitUntil(const std::function<bool()> &condition, int timeoutMs)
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

void TrayHost::click(const QPoint &where, int button, int times)
{
    // No --sync: xdotool would wait for ever for a pointer that is there
    // already. The server handles the move before the click all the same.
    xdotool({QStringLiteral("mousemove"), QString::number(where.x()), QString::number(where.y()),
             QStringLiteral("click"), QStringLiteral("--repeat"), QString::number(times),
             QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button)});
}

bool TrayHost::clickMinLock(qint64 pid, const QRect &mainWindow)
{
    // The toolbar sits under the menu bar, whose height follows the font.
    // Points in the button's column are tried from below the toolbar (for a
    // menu bar up to about 40 pixels high) upwards, in steps smaller than the
    // button, so the button is hit before any click could reach the menu
    // bar; the clicks below it land in the empty document and change nothing.
    const int x = mainWindow.x() + MinLockButtonCentre;
    for (int down = 80; down >= 8; down -= 8) {
        click(QPoint(x, mainWindow.y() + down), 1);
        if (waitUntil([&] { return shownOutsideTray(pid).isEmpty(); }, 300))
            return true;
    }
    return false;
}

void TrayHost::initTestCase()
{
    QStringList missing;
    for (const QString &tool :
         {QStringLiteral("Xvfb"), QStringLiteral("trayer"), QStringLiteral("xdotool")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    if (!missing.isEmpty())
        QSKIP(
            qPrintable("needs " + missing.join(", ") + " (scripts/setup-debian.sh installs them)"));
    QVERIFY(m_dir.isValid());

    QVERIFY2(startDisplay(), "Xvfb did not start");
    QVERIFY2(startTrayHost(),
             qPrintable("trayer did not start: " +
                        vntest::readFile(m_dir.filePath(QStringLiteral("trayer.log")))));
}

void TrayHost::doubleClickReachesTheIcon()
{
    QVERIFY2(startChild(), "the icon's process did not start");

    QCOMPARE(waitForLine(QStringLiteral("available ")), QStringLiteral("available 1"));
    const QString geometryLine = waitForLine(QStringLiteral("geometry "));
    QVERIFY2(!geometryLine.isEmpty(), "the icon never appeared in the notification area");
    const QStringList numbers = geometryLine.split(' ').mid(1);
    const QRect icon(numbers.at(0).toInt(), numbers.at(1).toInt(), numbers.at(2).toInt(),
                     numbers.at(3).toInt());

    // Embedded means inside the tray host's panel on the screen.
    QVERIFY2(m_tray.contains(icon),
             qPrintable(QStringLiteral("icon at %1,%2 %3x%4 is outside the tray at %5,%6 %7x%8")
                            .arg(icon.x())
                            .arg(icon.y())
                            .arg(icon.width())
                            .arg(icon.height())
                            .arg(m_tray.x())
                            .arg(m_tray.y())
                            .arg(m_tray.width())
                            .arg(m_tray.height())));

    const QPoint centre = icon.center();
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(centre.x()),
             QString::number(centre.y())});
    xdotool({QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"),
             QStringLiteral("--delay"), QStringLiteral("80"), QStringLiteral("1")});
    QCOMPARE(waitForLine(QStringLiteral("event OnLeftBtnDblClick")),
             QStringLiteral("event OnLeftBtnDblClick"));
    // A click is reported as the left button going down, then up.
    const qsizetype down = m_lines.indexOf(QStringLiteral("event OnLeftBtnDown"));
    QVERIFY(down >= 0);
    QCOMPARE(m_lines.value(down + 1), QStringLiteral("event OnLeftBtnUp"));

    // The right button opens the icon's menu after its own event.
    xdotool({QStringLiteral("click"), QStringLiteral("3")});
    QCOMPARE(waitForLine(QStringLiteral("event OnRightBtnUp")),
             QStringLiteral("event OnRightBtnUp"));
    QCOMPARE(waitForLine(QStringLiteral("menu shown")), QStringLiteral("menu shown"));
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});

    // Destroying the component removes the icon and leaves a process that
    // ends normally.
    m_child.process->write("quit\n");
    QCOMPARE(waitForLine(QStringLiteral("removed")), QStringLiteral("removed"));
    QVERIFY(m_child.process->waitForFinished(StartTimeoutMs));
    QCOMPARE(m_child.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_child.process->exitCode(), 0);
}

void TrayHost::minLockedProgramComesBackThroughItsIcon()
{
    const QString root = m_dir.filePath(QStringLiteral("program"));
    // Every process the program starts inherits this entry; whatever still
    // carries it at the end was left behind.
    const QByteArray marker =
        "VN_TRAY_TEST_RUN=" + QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    // Whichever way the test leaves, nothing it started stays behind.
    const auto sweep = qScopeGuard([&] {
        m_program.stop();
        for (const pid_t pid : processesMarkedWith(marker))
            ::kill(pid, SIGKILL);
    });
    QVERIFY2(startProgram(root, marker), "the program did not start");
    const qint64 pid = m_program.process->processId();

    // Start-up: the main window on the screen and the icon in the tray.
    ShownWindow main;
    QVERIFY2(waitUntil(
                 [&] {
                     // The largest of its windows, should anything else be up.
                     const QList<ShownWindow> shown = shownOutsideTray(pid);
                     if (shown.isEmpty())
                         return false;
                     main = *std::max_element(shown.begin(), shown.end(),
                                              [](const ShownWindow &a, const ShownWindow &b) {
                                                  return a.geometry.width() * a.geometry.height() <
                                                         b.geometry.width() * b.geometry.height();
                                              });
                     return true;
                 },
                 StartTimeoutMs),
             "the main window never appeared");
    QCOMPARE(xdotool({QStringLiteral("getwindowname"), main.id}), MainWindowTitle);
    QVERIFY2(waitUntil([&] { return !shownInTray(pid).isEmpty(); }, StartTimeoutMs),
             "the program's icon never appeared in the notification area");
    const QRect icon = shownInTray(pid).constFirst().geometry;

    // MinLock: the window goes, the icon stays.
    QVERIFY2(clickMinLock(pid, main.geometry),
             "the window stayed on the screen after clicks down the MinLock button's column");
    QVERIFY2(!waitUntil([&] { return !shownOutsideTray(pid).isEmpty(); }, 300),
             "the window came back by itself");
    QVERIFY2(!shownInTray(pid).isEmpty(), "the icon left the notification area with the window");

    // A double-click on the icon asks for the password; the window stays
    // hidden until it is given.
    click(icon.center(), 1, 2);
    ShownWindow dialog;
    QVERIFY2(waitUntil(
                 [&] {
                     for (const ShownWindow &window : shownOutsideTray(pid)) {
                         if (xdotool({QStringLiteral("getwindowname"), window.id}) ==
                             UnlockDialogTitle) {
                             dialog = window;
                             return true;
                         }
                     }
                     return false;
                 },
                 StartTimeoutMs),
             "the double-click brought no unlock dialog");
    QVERIFY2(shownMainWindows(pid, main.geometry.size()).isEmpty(),
             "the main window came back before the password was given");

    // No password is set: the empty box unlocks, and Return is Unlock.
    xdotool({QStringLiteral("windowfocus"), dialog.id, QStringLiteral("key"),
             QStringLiteral("Return")});
    QVERIFY2(waitUntil([&] { return !shownMainWindows(pid, main.geometry.size()).isEmpty(); },
                       StartTimeoutMs),
             "the main window did not come back after unlocking");
    QCOMPARE(shownMainWindows(pid, main.geometry.size()).constFirst().geometry, main.geometry);
    QVERIFY2(waitUntil(
                 [&] {
                     const QList<ShownWindow> shown = shownOutsideTray(pid);
                     return std::none_of(shown.begin(), shown.end(),
                                         [&](const ShownWindow &w) { return w.id == dialog.id; });
                 },
                 StartTimeoutMs),
             "the unlock dialog stayed open");

    // Exit from the icon's menu, which opens where the icon was clicked.
    const QPoint menuAt = icon.center();
    click(menuAt, 3);
    QVERIFY2(waitUntil(
                 [&] {
                     const QList<ShownWindow> shown = shownOutsideTray(pid);
                     return std::any_of(shown.begin(), shown.end(), [&](const ShownWindow &w) {
                         return w.id != main.id &&
                                w.geometry.adjusted(-2, -2, 2, 2).contains(menuAt);
                     });
                 },
                 StartTimeoutMs),
             "the right button opened no menu at the icon");
    xdotool({QStringLiteral("key"), QStringLiteral("e")});
    QVERIFY2(m_program.process->waitForFinished(StartTimeoutMs),
             "the program did not end after Exit");
    QCOMPARE(m_program.process->exitStatus(), QProcess::NormalExit);
    QCOMPARE(m_program.process->exitCode(), 0);

    // Exit went the whole way: the window's place was saved as it was on the
    // screen.
    const Settings saved(root + QStringLiteral("/config/") + AppInfo::SettingsFileName);
    QCOMPARE(saved.readInteger(SettingsKeys::WindowLeft, -1), main.geometry.x());
    QCOMPARE(saved.readInteger(SettingsKeys::WindowTop, -1), main.geometry.y());
    QCOMPARE(saved.readInteger(SettingsKeys::WindowWidth, -1), main.geometry.width());
    QCOMPARE(saved.readInteger(SettingsKeys::WindowHeight, -1), main.geometry.height());

    QList<pid_t> left;
    waitUntil(
        [&] {
            left = processesMarkedWith(marker);
            return left.isEmpty();
        },
        3000);
    QStringList described;
    for (const pid_t process : std::as_const(left))
        described << QString::number(process) + ' ' +
                         QString::fromUtf8(
                             vntest::readFile(QStringLiteral("/proc/%1/cmdline").arg(process))
                                 .replace('\0', ' ')
                                 .trimmed());
    QVERIFY2(left.isEmpty(), qPrintable("processes the program started are still running: " +
                                        described.join(QStringLiteral("; "))));
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], ChildSwitch) == 0)
        return runTrayChild(argc, argv);
    vntest::environment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::ApplicationTitle);
    TrayHost test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_trayhost.moc"
