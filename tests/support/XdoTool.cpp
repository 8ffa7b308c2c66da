/*
 * Checks whether typing through xdotool is possible here, and runs xdotool as a child process with
 * a time limit, reporting failures as warnings and a false result.
 */
#include "XdoTool.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

namespace vntest {

QString keyboardUnavailable()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return QStringLiteral("needs an X server (run through CTest, which starts one)");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return QStringLiteral("xdotool is not installed");
    return {};
}

bool runXdotool(const QStringList &arguments, XdotoolWait wait, QString *output)
{
    constexpr int withinMs = 60000;
    QProcess run;
    QEventLoop loop;
    QObject::connect(&run, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&run, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(withinMs, &loop, &QEventLoop::quit);
    run.start(QStringLiteral("xdotool"), arguments);
    // The event loop is entered only while the process is still alive. If it could not be started,
    // errorOccurred may already have fired, and a quit sent before exec() is lost, so the loop
    // would sit until the one-minute timer.
    if (wait == XdotoolWait::Blocked)
        run.waitForFinished(withinMs);
    else if (run.state() != QProcess::NotRunning)
        loop.exec();
    if (run.state() != QProcess::NotRunning) {
        run.kill();
        // Waits for the killed process to end before QProcess is destroyed.
        run.waitForFinished();
        qWarning("xdotool %s did not finish", qPrintable(arguments.join(' ')));
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(run.readAllStandardOutput()).trimmed();
    if (run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0) {
        qWarning("xdotool %s failed: %s", qPrintable(arguments.join(' ')),
                 run.readAllStandardError().constData());
        return false;
    }
    return true;
}

} // namespace vntest
