#pragma once

#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace vntest {

// A started helper that is ended politely and, failing that, killed,
// whichever way the test leaves.
struct Helper
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    ~Helper() { stop(); }
    void stop();
};

// Polls condition until it holds or timeout passes; whether it held.
bool waitUntil(const std::function<bool()> &condition, int timeoutMs);

// Parts of a desktop that a test starts for itself, each as it is installed:
// a session bus (dbus-daemon), an X server (Xvfb), a StatusNotifierItem tray
// host with its watcher (gtk-sni-tray-standalone), a Wayland compositor
// (weston, headless). Each start says whether it worked.
class DesktopSession
{
public:
    static constexpr int StartTimeoutMs = 15000;

    // A D-Bus address takes no blanks unescaped: a folder name without them.
    QTemporaryDir dir{QDir::tempPath() + QStringLiteral("/vn-desktop-XXXXXX")};
    QString bus;
    QString display;
    QString waylandSocket;

    bool startBus();
    bool startDisplay();
    // Needs the bus and the X server.
    bool startStatusNotifierHost();
    // In `runtimeFolder`, the XDG_RUNTIME_DIR of its clients.
    bool startWayland(const QString &runtimeFolder);

    // The environment of a program in this session: its bus, its X server,
    // and its Wayland display when there is one.
    QProcessEnvironment environment() const;
    // Runs a tool in the session; its output, empty when it failed.
    QString run(const QString &program, const QStringList &arguments) const;
    QString gdbus(const QStringList &arguments) const
    {
        return run(QStringLiteral("gdbus"), arguments);
    }
    // The bus name of the StatusNotifierItem of process `pid`, once the
    // watcher has it; empty before.
    QString itemOf(qint64 pid) const;
    // Calls `method` of `path` at `service` on the session bus, as a tray
    // host does.
    QString call(const QString &service, const QString &path, const QString &method,
                 const QStringList &arguments = {}) const;
    QString log(const QString &name) const;

private:
    Helper m_busDaemon;
    Helper m_xvfb;
    Helper m_host;
    Helper m_weston;
};

} // namespace vntest
