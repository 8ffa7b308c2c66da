// The tray icon in a real notification area: a private X server (Xvfb), a
// real tray host (trayer) and a second process of this executable that shows
// the icon through the Qt service; xdotool clicks it like a user would.

#include "support/TestSupport.h"
#include "tray/ImageList.h"
#include "tray/ProgramPictures.h"
#include "tray/QtTrayShell.h"
#include "tray/TrayIcon.h"

#include <QDeadlineTimer>
#include <QMenu>
#include <QProcess>
#include <QRect>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <cstdio>
#include <memory>
#include <unistd.h>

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

    QtTrayShell shell;
    // The tray host may still be starting: wait for it a while.
    QDeadlineTimer trayWait(StartTimeoutMs);
    while (!shell.isNotificationAreaAvailable() && !trayWait.hasExpired())
        QTest::qWait(50);
    say(QStringLiteral("available %1").arg(shell.isNotificationAreaAvailable() ? 1 : 0));

    TImageList pictures;
    ProgramPictures::AddTo(pictures);
    QMenu menu;
    menu.addAction(QStringLiteral("&Open Vellumnote"));
    menu.addAction(QStringLiteral("&Exit"));
    QObject::connect(&menu, &QMenu::aboutToShow, [] { say(QStringLiteral("menu shown")); });

    auto *icon = new TTrayIcon(nullptr, shell);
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
        const QRect where = icon ? shell.IconGeometry(icon->Handle(), TTrayIcon::IconId) : QRect();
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

// A started helper that is ended politely (so Xvfb removes its lock and
// socket) and, failing that, killed, whatever way the test leaves.
struct Helper
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    ~Helper()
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

} // namespace

class TrayHost : public QObject
{
    Q_OBJECT

private slots:
    void doubleClickReachesTheIcon();

private:
    bool startDisplay();
    bool startTrayHost();
    bool startChild();
    // Output lines of the icon's process so far, waiting up to timeout for
    // one that starts with prefix; the matching line, or an empty string.
    QString waitForLine(const QString &prefix, int timeoutMs = StartTimeoutMs);
    QString xdotool(const QStringList &arguments);
    // A window's place on the screen, as xdotool reports it.
    QRect windowGeometry(const QString &window);
    QProcessEnvironment displayEnvironment() const;

    QTemporaryDir m_dir;
    QString m_display;
    Helper m_xvfb;
    Helper m_trayer;
    Helper m_child;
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
    // once it accepts connections.
    const QString numberFile = m_dir.filePath(QStringLiteral("display"));
    m_xvfb.process->setProgram(QStringLiteral("/bin/sh"));
    m_xvfb.process->setArguments(
        {QStringLiteral("-c"),
         QStringLiteral("exec Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>\"$0\""),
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
    m_trayer.process->setProcessEnvironment(displayEnvironment());
    m_trayer.process->setStandardErrorFile(QProcess::nullDevice());
    m_trayer.process->start(QStringLiteral("trayer"),
                            {QStringLiteral("--edge"), QStringLiteral("top"),
                             QStringLiteral("--align"), QStringLiteral("left"),
                             QStringLiteral("--widthtype"), QStringLiteral("pixel"),
                             QStringLiteral("--width"), QStringLiteral("200"),
                             QStringLiteral("--height"), QStringLiteral("32")});
    if (!m_trayer.process->waitForStarted(StartTimeoutMs))
        return false;
    QDeadlineTimer deadline(StartTimeoutMs);
    while (!deadline.hasExpired() && m_trayer.process->state() == QProcess::Running) {
        if (!xdotool({QStringLiteral("search"), QStringLiteral("--classname"),
                      QStringLiteral("^panel$")})
                 .isEmpty())
            return true;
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

void TrayHost::doubleClickReachesTheIcon()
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
    QVERIFY2(startTrayHost(), "trayer did not start");
    QVERIFY2(startChild(), "the icon's process did not start");

    QCOMPARE(waitForLine(QStringLiteral("available ")), QStringLiteral("available 1"));
    const QString geometryLine = waitForLine(QStringLiteral("geometry "));
    QVERIFY2(!geometryLine.isEmpty(), "the icon never appeared in the notification area");
    const QStringList numbers = geometryLine.split(' ').mid(1);
    const QRect icon(numbers.at(0).toInt(), numbers.at(1).toInt(), numbers.at(2).toInt(),
                     numbers.at(3).toInt());

    // Embedded means inside the tray host's panel on the screen.
    const QString panel = xdotool({QStringLiteral("search"), QStringLiteral("--classname"),
                                   QStringLiteral("^panel$")})
                              .section('\n', 0, 0);
    QVERIFY2(!panel.isEmpty(), "trayer shows no panel");
    const QRect tray = windowGeometry(panel);
    QVERIFY2(tray.contains(icon),
             qPrintable(QStringLiteral("icon at %1,%2 %3x%4 is outside the tray at %5,%6 %7x%8")
                            .arg(icon.x())
                            .arg(icon.y())
                            .arg(icon.width())
                            .arg(icon.height())
                            .arg(tray.x())
                            .arg(tray.y())
                            .arg(tray.width())
                            .arg(tray.height())));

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
