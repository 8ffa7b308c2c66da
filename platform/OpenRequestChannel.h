#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

class LocalListener;
class QLocalSocket;

// How a second copy reaches the running copy's main window: a local socket
// named "TfrmMain" in the private runtime folder.
//
// A request is one of two forms:
// - a single byte 0x01, carrying nothing: the path waits in the settings
//   file's hand-off slot (older copies, and anything else that only knows the
//   slot, speak this way);
// - the byte 0x02, a length of four bytes (big-endian, at most
//   MaxPathsBytes), then that many bytes: the absolute paths, each as its
//   name's own bytes (NativePath.h) and ended by a NUL byte. The paths travel
//   with the request, so copies started together cannot overwrite each
//   other's paths in the one slot.
// A connection that sends anything else, a length out of range, a path that
// is empty or relative, or that hangs up in the middle of a request, is
// dropped with whatever it sent, without harm to the running copy.
// The socket keeps answering whatever happens to it (platform/LocalListener).
class OpenRequestServer : public QObject
{
    Q_OBJECT

public:
    static constexpr quint32 MaxPathsBytes = 1 << 20;
    // Before its request a copy may send its activation token (Wayland's
    // XDG_ACTIVATION_TOKEN, or the X11 startup id DESKTOP_STARTUP_ID): the
    // byte 0x03, a length of two bytes (big-endian, 1 to MaxTokenBytes), then
    // the token in printable ASCII without blanks. The desktop lets the
    // running copy's window come to the front with it. A token that breaks
    // these rules drops the connection, as a bad request does.
    static constexpr int MaxTokenBytes = 4096;

    explicit OpenRequestServer(QObject *parent = nullptr);
    ~OpenRequestServer() override;

    // Only the holder of the instance lock listens, so a socket left behind by
    // a killed copy can safely be removed first.
    bool listen(const QString &folder);

signals:
    // Comes just before the request that the token was sent with.
    void activationTokenGiven(const QString &token);
    // `paths` is empty for a request of the first form.
    void openRequested(const QStringList &paths);

private:
    void serve(QLocalSocket *socket);
    // Takes every whole request from the front of the connection's bytes;
    // false when the bytes can never become a valid request.
    bool takeRequests(QByteArray &pending);
    LocalListener *m_listener;
};

// The second copy's side: finds the running copy's main window and posts it
// one open request, without waiting for it to be handled.
class OpenRequestClient
{
public:
    OpenRequestClient();
    ~OpenRequestClient();
    OpenRequestClient(const OpenRequestClient &) = delete;
    OpenRequestClient &operator=(const OpenRequestClient &) = delete;

    // The socket path of the running copy's main window in `folder`.
    static QString socketPath(const QString &folder);
    // The bytes of a request that carries `paths` (absolute, non-empty).
    static QByteArray pathsRequest(const QStringList &paths);
    // The bytes that hand over `token`; none when it is empty or not a
    // token the running copy would take.
    static QByteArray tokenMessage(const QString &token);
    // The token this process was started with, if any: XDG_ACTIVATION_TOKEN,
    // else DESKTOP_STARTUP_ID.
    static QString startupActivationToken();

    // Whether a running copy's main window answers in `folder` within
    // `timeoutMs`.
    bool findMainWindow(const QString &folder, int timeoutMs = 3000);
    // Posts a request carrying `paths`; without paths, the request of the
    // first form. An `activationToken` goes with it. False when no main
    // window was found or the request could not be sent whole.
    bool postOpenRequest(const QStringList &paths = {}, const QString &activationToken = {});

private:
    QLocalSocket *m_socket;
};
