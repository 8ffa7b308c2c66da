// The program on Wayland: a headless weston of the test's own. The running
// copy is the main window made by a second process of this executable on the
// Wayland platform, reporting what happens to it; second copies are the
// built program itself. With a StatusNotifierItem host on the session bus
// (the trays Wayland desktops have) the window hides in the tray; without
// one there is no tray at all.

#include "app/Mainform2.h"
#include "platform/InstanceLock.h"
#include "support/DesktopSession.h"
#include "support/FakeUiServices.h"
#include "support/MainWindowFixture.h"
#include "support/TestSupport.h"
#include "tray/TrayCommands.h"
#include "tray/TrayIcon.h"
#include "tray/Unlockform.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QMenu>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

const char ChildSwitch[] = "--wayland-first-copy";
constexpr int TimeoutMs = vntest::DesktopSession::StartTimeoutMs;
const QByteArray Token = "vn-activation-token-1";

void say(const QString &line)
{
    std::fputs(qPrintable(line + '\n'), stdout);
    std::fflush(stdout);
}

// The running copy: holds the instance lock, shows its window and answers
// second copies. Reports "tray <available>", "shown token=<the
// activation token in its environment then>" each time the window is shown,
// "files <paths>" when its tabs change, "menu shown" when the tray menu
// opens, and "ended" when its event loop ends. Takes "close", "minimize"
// (answered "visible 0|1"), "minlock" (answered "locked visible=0|1
// asked=0|1 documents=0|1" a second later: whether the window is shown at
// all, the unlock dialog is up, the documents can be seen) and "quit" on
// stdin.
int runFirstCopy(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::ApplicationTitle);
    QApplication::setQuitOnLastWindowClosed(false);
    vntest::FakeUiServices ui;
    InstanceLock lock(instanceRuntimeFolder());
    if (!lock.tryAcquire())
        return 1;
    TfrmMain window{QString()};
    if (!window.listenForOpenRequests(instanceRuntimeFolder()))
        return 1;

    struct ShowWatch : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Show)
                say(QStringLiteral("shown token=") + qEnvironmentVariable("XDG_ACTIVATION_TOKEN"));
            return false;
        }
    } showWatch;
    window.installEventFilter(&showWatch);
    QObject::connect(vntest::menuNamed(window, "PopupMenuTrayIcon"), &QMenu::aboutToShow,
                     [] { say(QStringLiteral("menu shown")); });
    window.Show();
    if (!QTest::qWaitForWindowExposed(&window, TimeoutMs))
        return 1;
    say(QStringLiteral("tray %1").arg(window.trayCommands().TrayIcon->isSystemTrayAvailable() ? 1
                                                                                              : 0));

    QStringList files = window.FilePaths();
    QTimer tabs;
    QObject::connect(&tabs, &QTimer::timeout, [&] {
        if (window.FilePaths() == files)
            return;
        files = window.FilePaths();
        say(QStringLiteral("files ") + files.join(' '));
    });
    tabs.start(100);

    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        const QByteArray command = QByteArray(buffer, qMax<ssize_t>(got, 0)).trimmed();
        if (command == "minlock") {
            window.btnMinLockClick();
            QTimer::singleShot(1000, [&] {
                say(QStringLiteral("locked visible=%1 asked=%2 documents=%3")
                        .arg(window.isVisible() ? 1 : 0)
                        .arg(window.trayCommands().frmUnlock->isVisible() ? 1 : 0)
                        .arg(window.centralWidget()->isHidden() ? 0 : 1));
            });
        } else if (got <= 0 || command == "quit") {
            input.setEnabled(false);
            QCoreApplication::quit();
        } else if (command == "close" || command == "minimize") {
            if (command == "close")
                window.close();
            else
                window.showMinimized();
            QTimer::singleShot(
                500, [&] { say(QStringLiteral("visible %1").arg(window.isVisible() ? 1 : 0)); });
        }
    });
    app.exec();
    say(QStringLiteral("ended"));
    return 0;
}

} // namespace

class WaylandTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void handOffAndMenuWithStatusNotifierTray();
    void withoutTrayCloseExitsAndMinimiseStays();
    void cleanup();

private:
    bool startFirstCopy(const QProcessEnvironment &environment);
    // Output lines of the running copy so far, waiting up to timeout for one
    // that starts with prefix; the matching line, or an empty string.
    QString waitForLine(const QString &prefix, int timeoutMs = TimeoutMs);
    void command(const char *line) { m_firstCopy.process->write(line); }

    vntest::DesktopSession m_session;
    vntest::Helper m_firstCopy;
    QStringList m_lines;
    int m_consumed = 0;
};

void WaylandTest::initTestCase()
{
    QStringList missing;
    for (const QString &tool :
         {QStringLiteral("weston"), QStringLiteral("Xvfb"), QStringLiteral("dbus-daemon"),
          QStringLiteral("gdbus"), QStringLiteral("gtk-sni-tray-standalone")}) {
        if (QStandardPaths::findExecutable(tool).isEmpty())
            missing << tool;
    }
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/platforms/libqwayland-generic.so")))
        missing << QStringLiteral("qt6-wayland");
    if (!missing.isEmpty())
        QSKIP(
            qPrintable("needs " + missing.join(", ") + " (scripts/setup-debian.sh installs them)"));
    QVERIFY(m_session.dir.isValid());
    if (!m_session.startWayland(vntest::environment().runtimeDir()))
        QSKIP(
            qPrintable("weston cannot start here: " + m_session.log(QStringLiteral("weston.log"))));
    QVERIFY2(m_session.startBus(),
             qPrintable("dbus-daemon did not start: " + m_session.log(QStringLiteral("bus.log"))));
    // The tray host draws its bar on an X server of its own; only its place
    // on the session bus matters here.
    QVERIFY2(m_session.startDisplay(), "Xvfb did not start");
    QVERIFY2(
        m_session.startStatusNotifierHost(),
        qPrintable("the tray host did not register: " + m_session.log(QStringLiteral("host.log"))));
}

void WaylandTest::cleanup()
{
    m_firstCopy.stop();
    m_firstCopy.process = std::make_unique<QProcess>();
    m_lines.clear();
    m_consumed = 0;
}

bool WaylandTest::startFirstCopy(const QProcessEnvironment &environment)
{
    QProcessEnvironment wayland = environment;
    wayland.remove(QStringLiteral("DISPLAY"));
    m_firstCopy.process->setProcessEnvironment(wayland);
    m_firstCopy.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_firstCopy.process->start(QCoreApplication::applicationFilePath(),
                               {QString::fromLatin1(ChildSwitch)});
    return m_firstCopy.process->waitForStarted(TimeoutMs);
}

QString WaylandTest::waitForLine(const QString &prefix, int timeoutMs)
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
        if (m_firstCopy.process->state() == QProcess::NotRunning &&
            m_firstCopy.process->bytesAvailable() == 0)
            return {};
        m_firstCopy.process->waitForReadyRead(100);
        while (m_firstCopy.process->canReadLine())
            m_lines << QString::fromUtf8(m_firstCopy.process->readLine()).trimmed();
    }
}

void WaylandTest::handOffAndMenuWithStatusNotifierTray()
{
    QVERIFY2(startFirstCopy(m_session.environment()), "the running copy did not start");
    QCOMPARE(waitForLine(QStringLiteral("shown ")), QStringLiteral("shown token="));
    QCOMPARE(waitForLine(QStringLiteral("tray ")), QStringLiteral("tray 1"));
    command("close\n");
    QCOMPARE(waitForLine(QStringLiteral("visible ")), QStringLiteral("visible 0"));

    // A second copy started with a file and an activation token hands both
    // over and ends; the running copy comes back with the token at hand.
    const QString file = vntest::environment().root() + QStringLiteral("/handed over.txt");
    vntest::writeFile(file, "text\n");
    QProcess second;
    QProcessEnvironment secondEnvironment = m_session.environment();
    secondEnvironment.remove(QStringLiteral("DISPLAY"));
    secondEnvironment.insert(QStringLiteral("XDG_ACTIVATION_TOKEN"), QString::fromLatin1(Token));
    second.setProcessEnvironment(secondEnvironment);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(VN_PROGRAM_PATH), {file});
    QVERIFY(second.waitForFinished(TimeoutMs));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QCOMPARE(waitForLine(QStringLiteral("shown ")),
             QStringLiteral("shown token=") + QString::fromLatin1(Token));
    QCOMPARE(waitForLine(QStringLiteral("files ")), QStringLiteral("files  ") + file);

    // The host's request for the item's menu opens no window: the menu is
    // the one the item exports.
    const QString item = m_session.itemOf(m_firstCopy.process->processId());
    QVERIFY2(!item.isEmpty(), "the running copy's icon never registered with the watcher");
    QCOMPARE(m_session.call(item, QStringLiteral("/StatusNotifierItem"),
                            QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                            {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")}),
             QStringLiteral("(<objectpath '/MenuBar'>,)"));
    QVERIFY(!m_session
                 .call(item, QStringLiteral("/StatusNotifierItem"),
                       QStringLiteral("org.kde.StatusNotifierItem.ContextMenu"),
                       {QStringLiteral("0"), QStringLiteral("0")})
                 .isEmpty());
    QCOMPARE(waitForLine(QStringLiteral("menu shown"), 1500), QString());

    // A click on the item brings the window back from the tray.
    command("close\n");
    QCOMPARE(waitForLine(QStringLiteral("visible ")), QStringLiteral("visible 0"));
    QVERIFY(!m_session
                 .call(item, QStringLiteral("/StatusNotifierItem"),
                       QStringLiteral("org.kde.StatusNotifierItem.Activate"),
                       {QStringLiteral("0"), QStringLiteral("0")})
                 .isEmpty());
    QCOMPARE(waitForLine(QStringLiteral("shown ")), QStringLiteral("shown token="));
    command("quit\n");
    QCOMPARE(waitForLine(QStringLiteral("ended")), QStringLiteral("ended"));
}

void WaylandTest::withoutTrayCloseExitsAndMinimiseStays()
{
    // No session bus, so no tray: nowhere to hide the window in.
    QProcessEnvironment environment = m_session.environment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                       QStringLiteral("unix:path=") +
                           m_session.dir.filePath(QStringLiteral("no-bus")));
    QVERIFY2(startFirstCopy(environment), "the running copy did not start");
    QCOMPARE(waitForLine(QStringLiteral("tray ")), QStringLiteral("tray 0"));

    // Minimised, the window stays the compositor's to show again.
    command("minimize\n");
    QCOMPARE(waitForLine(QStringLiteral("visible ")), QStringLiteral("visible 1"));
    // MinLock leaves it there too, locked: the compositor's word that the
    // window is no longer minimised (Qt's at once, on Wayland) does not
    // bring up the password box on its own.
    command("minlock\n");
    QCOMPARE(waitForLine(QStringLiteral("locked ")),
             QStringLiteral("locked visible=1 asked=0 documents=0"));
    // Closing it is the Exit command: nothing is modified, so it ends.
    command("close\n");
    QCOMPARE(waitForLine(QStringLiteral("ended")), QStringLiteral("ended"));
    QVERIFY(m_firstCopy.process->waitForFinished(TimeoutMs));
    QCOMPARE(m_firstCopy.process->exitCode(), 0);
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], ChildSwitch) == 0)
        return runFirstCopy(argc, argv);
    vntest::environment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(AppInfo::ApplicationTitle);
    WaylandTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_wayland.moc"
