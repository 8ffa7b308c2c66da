/*
 * Redirects a test process into a temporary folder tree and gives tests small file helpers beneath
 * it. The environment object is built once, creates the folders and then exports their paths,
 * which later path lookups and child processes pick up. It has to exist before QApplication,
 * because the platform plugin is chosen from QT_QPA_PLATFORM at that point; VN_TEST_MAIN keeps
 * this order.
 */
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

namespace vntest {

IsolatedEnvironment::IsolatedEnvironment()
{
    if (!m_dir.isValid())
        qFatal("cannot create a temporary folder for the test");
    for (const QString &folder : {configHome(), dataHome(), runtimeDir(), home(), stateHome()})
        QDir().mkpath(folder);
    // mkpath leaves the mode to the umask, while Qt and the XDG rules expect a runtime folder that
    // only its owner can enter, so the mode is set afterwards.
    QFile::setPermissions(runtimeDir(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(stateHome()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

IsolatedEnvironment &environment()
{
    // Built on the first call and destroyed at process exit, when QTemporaryDir removes the whole
    // tree.
    static IsolatedEnvironment env;
    return env;
}

QString privateFolder(const QString &name)
{
    const QString folder = environment().root() + '/' + name;
    QDir().mkpath(folder);
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        QFAIL(qPrintable("cannot write " + path));
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened and an empty file both give an empty result.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QString xdgMimeTextDefault(const QString &dataHome, const QString &configHome)
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return {};
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_DATA_HOME"), dataHome);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    for (const char *variable :
         {"XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION", "KDE_FULL_SESSION",
          "KDE_SESSION_VERSION", "GNOME_DESKTOP_SESSION_ID", "MATE_DESKTOP_SESSION_ID"})
        environment.remove(QString::fromLatin1(variable));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(xdgMime, {QStringLiteral("query"), QStringLiteral("default"),
                            QStringLiteral("text/plain")});
    // The marker text keeps a timeout apart from the empty answer that stands for a missing
    // xdg-mime or no default.
    if (!process.waitForFinished(60000))
        return QStringLiteral("<xdg-mime did not finish>");
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace vntest
