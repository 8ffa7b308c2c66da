/*
 * Runs the parts of a desktop as child processes and talks to them with command-line tools. Each
 * start waits until its part is ready for use, not merely until its process exists, and leaves the
 * address in bus, display or waylandSocket. environment() turns those fields into variables and
 * run() applies them, so a start affects programs launched after it and none already running. The
 * helpers are declared after the temporary folder and so are stopped before it is removed with its
 * sockets and logs.
 */
#include "DesktopSession.h"

#include "TestSupport.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace vntest {

// Returns at once for a process that never started or has already ended, so the retry loop of
// startStatusNotifierHost() can call it before the first start. Otherwise it blocks for up to 5
// seconds after the polite request and up to 5 more after the kill.
void Helper::stop()
{
    if (process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(5000)) {
        process->kill();
        process->waitForFinished(5000);
    }
}

bool waitUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        // Tested before the deadline, so the condition gets one try even with a timeout of 0 and a
        // last one after the final pause. A slow condition is not cut short: one that uses call()
        // can run past the deadline.
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        // Keeps the event loop running, which a plain sleep would not.
        QTest::qWait(100);
    }
}

bool DesktopSession::startBus()
{
    // Set before the daemon runs, because the polling below reaches the bus through environment(),
    // which reads this field.
    bus = QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("bus"));
    m_busDaemon.process->setStandardOutputFile(QProcess::nullDevice());
    m_busDaemon.process->setStandardErrorFile(dir.filePath(QStringLiteral("bus.log")));
    // Without --nofork the daemon would detach, and stop() would hold a process that has already
    // ended.
    m_busDaemon.process->start(QStringLiteral("dbus-daemon"),
                               {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                QStringLiteral("--nopidfile"), QStringLiteral("--address=") + bus});
    if (!m_busDaemon.process->waitForStarted(StartTimeoutMs))
        return false;
    // A started daemon may not be listening yet. An answer to GetId shows that it is; a failed
    // gdbus gives an empty string and is tried again.
    return waitUntil(
        [&] {
            return !call(QStringLiteral("org.freedesktop.DBus"),
                         QStringLiteral("/org/freedesktop/DBus"),
                         QStringLiteral("org.freedesktop.DBus.GetId"))
                        .isEmpty();
        },
        StartTimeoutMs);
}

bool DesktopSession::startDisplay()
{
    // Xvfb picks a free display number itself and writes it to descriptor 3
    // once it accepts connections.
    const QString numberFile = dir.filePath(QStringLiteral("display"));
    // The shell is there to open descriptor 3 on the file. exec then replaces it with Xvfb, so
    // that stop() ends the server and not just a shell. The file name arrives as $0, which spares
    // quoting it inside the script.
    m_xvfb.process->setProgram(QStringLiteral("/bin/sh"));
    m_xvfb.process->setArguments(
        {QStringLiteral("-c"),
         QStringLiteral("exec Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>\"$0\""),
         numberFile});
    m_xvfb.process->setStandardErrorFile(QProcess::nullDevice());
    m_xvfb.process->start();
    if (!m_xvfb.process->waitForStarted(StartTimeoutMs))
        return false;
    return waitUntil(
        [&] {
            const QByteArray number = readFile(numberFile);
            // The line break comes last, so a number still being written is not taken for a
            // shorter one. A file holding "99" is read again later; "99\n" gives the display
            // ":99".
            if (!number.endsWith('\n'))
                return false;
            display = ':' + QString::fromLatin1(number.trimmed());
            return true;
        },
        StartTimeoutMs);
}

bool DesktopSession::startStatusNotifierHost()
{
    QProcessEnvironment hostEnvironment = environment();
    // environment() names the Wayland socket once there is one; the host is to appear on the X
    // server regardless.
    hostEnvironment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    // gdbus prints a boolean property as a variant inside a tuple, hence the odd text. A failed
    // call gives an empty string and counts as not registered.
    const auto registered = [&] {
        return call(watcher, QStringLiteral("/StatusNotifierWatcher"),
                    QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                    {watcher, QStringLiteral("IsStatusNotifierHostRegistered")}) ==
               QLatin1String("(<true>,)");
    };
    // The host starts its own watcher and then asks it for the items; on a
    // busy machine it sometimes asks too soon and ends. It is started again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        m_host.stop();
        m_host.process = std::make_unique<QProcess>();
        m_host.process->setProcessEnvironment(hostEnvironment);
        // Appended, so the output of an attempt that ended early survives the next one.
        m_host.process->setStandardOutputFile(dir.filePath(QStringLiteral("host.log")),
                                              QIODevice::Append);
        m_host.process->setStandardErrorFile(dir.filePath(QStringLiteral("host.log")),
                                             QIODevice::Append);
        m_host.process->start(QStringLiteral("gtk-sni-tray-standalone"), {QStringLiteral("-w")});
        if (!m_host.process->waitForStarted(StartTimeoutMs))
            return false;
        // Also stops waiting when the host ends, so a failed attempt does not use up the full 15
        // seconds.
        waitUntil([&] { return registered() || m_host.process->state() != QProcess::Running; },
                  StartTimeoutMs);
        // Only a host that has ended gets another attempt. One still running has either registered
        // or used up the time, and asking once more tells which.
        if (m_host.process->state() == QProcess::Running)
            return registered();
    }
    return false;
}

bool DesktopSession::startWayland(const QString &runtimeFolder)
{
    const QString name = QStringLiteral("wayland-vn");
    QProcessEnvironment westonEnvironment = QProcessEnvironment::systemEnvironment();
    westonEnvironment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
    westonEnvironment.remove(QStringLiteral("DISPLAY"));
    westonEnvironment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    m_weston.process->setProcessEnvironment(westonEnvironment);
    m_weston.process->setStandardOutputFile(dir.filePath(QStringLiteral("weston.log")));
    m_weston.process->setStandardErrorFile(dir.filePath(QStringLiteral("weston.log")));
    m_weston.process->start(QStringLiteral("weston"),
                            {QStringLiteral("--backend=headless-backend.so"),
                             QStringLiteral("--socket=") + name, QStringLiteral("--idle-time=0")});
    if (!m_weston.process->waitForStarted(StartTimeoutMs))
        return false;
    // The shell is up once it has launched its own clients; the socket is
    // there before.
    const bool up = waitUntil(
        [&] {
            return m_weston.process->state() == QProcess::Running &&
                   QFile::exists(runtimeFolder + '/' + name) &&
                   log(QStringLiteral("weston.log"))
                       .contains(QLatin1String("weston-desktop-shell"));
        },
        StartTimeoutMs);
    // Stored only on success: as soon as this is set, environment() sends Qt programs to Wayland
    // instead of X.
    if (up)
        waylandSocket = name;
    return up;
}

QProcessEnvironment DesktopSession::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With no bus started, the address names a socket that does not exist. Were the variable left
    // alone, programs could reach the session bus of whoever runs the tests.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       bus.isEmpty()
                           ? QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus"))
                           : bus);
    environment.remove(QStringLiteral("XAUTHORITY"));
    if (display.isEmpty())
        environment.remove(QStringLiteral("DISPLAY"));
    else
        environment.insert(QStringLiteral("DISPLAY"), display);
    // Wayland wins when both displays are up. DISPLAY stays set beside it, so the platform is
    // named outright for Qt.
    if (waylandSocket.isEmpty()) {
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    } else {
        environment.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandSocket);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        // Qt draws the title bar itself through a plugin that it unloads at
        // exit, after which the leak checker cannot tell whose its memory was;
        // nothing these tests look at depends on the title bar.
        environment.insert(QStringLiteral("QT_WAYLAND_DISABLE_WINDOWDECORATION"),
                           QStringLiteral("1"));
    }
    return environment;
}

// Blocks until the tool ends or 15 seconds pass. A tool that cannot start, times out, crashes or
// exits with a code other than 0 gives an empty string, and so does a successful one that prints
// nothing.
QString DesktopSession::run(const QString &program, const QStringList &arguments) const
{
    QProcess tool;
    tool.setProcessEnvironment(environment());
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

QString DesktopSession::call(const QString &service, const QString &path, const QString &method,
                             const QStringList &arguments) const
{
    // The "--" ends the options, so an argument such as "-1" is passed to the method as a value.
    return gdbus(QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                             QStringLiteral("-d"), service, QStringLiteral("-o"), path,
                             QStringLiteral("-m"), method, QStringLiteral("--")} +
                 arguments);
}

// Takes the items the watcher lists and asks the bus for the process behind each connection, until
// one matches pid.
QString DesktopSession::itemOf(qint64 pid) const
{
    const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
    const QString items = call(watcher, QStringLiteral("/StatusNotifierWatcher"),
                               QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                               {watcher, QStringLiteral("RegisteredStatusNotifierItems")});
    // Picks the unique connection name out of each quoted entry and drops the object path:
    // ':1.42/StatusNotifierItem' gives :1.42. Entries that do not begin with a colon are passed
    // over.
    QRegularExpressionMatchIterator names =
        QRegularExpression(QStringLiteral("'(:[0-9.]+)[^']*'")).globalMatch(items);
    while (names.hasNext()) {
        const QString name = names.next().captured(1);
        const QString owner =
            call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                 QStringLiteral("org.freedesktop.DBus.GetConnectionUnixProcessID"), {name});
        // gdbus prints process 4711 as "(uint32 4711,)". If the connection has gone meanwhile, the
        // call gives an empty string and the search moves on.
        if (owner == QStringLiteral("(uint32 %1,)").arg(pid))
            return name;
    }
    return {};
}

QString DesktopSession::log(const QString &name) const
{
    return QString::fromUtf8(readFile(dir.filePath(name)));
}

} // namespace vntest
