/*
 * Carries open requests from a second copy to the running one over a local socket. The client
 * connects with findMainWindow(), then postOpenRequest() writes an optional token message and one
 * request and hangs up. On the server each connection gets its own byte buffer; arriving bytes are
 * appended to it and takeRequests() cuts whole messages off the front, emitting a signal for each.
 * Both sides share the message constants and isTokenText(), so a change of format must suit both.
 */
#include "OpenRequestChannel.h"
#include "LocalListener.h"
#include "NativePath.h"

#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

constexpr int WriteTimeoutMs = 5000;
constexpr char SlotRequest = '\x01';
constexpr char PathsRequest = '\x02';
constexpr int PathsHeaderBytes = 5;
constexpr char TokenMessage = '\x03';
constexpr int TokenHeaderBytes = 3;

// The range also shuts out bytes from 0x80 up, whether char is signed (they are negative) or not
// (they exceed 0x7F).
bool isTokenText(QByteArrayView token)
{
    if (token.isEmpty() || token.size() > OpenRequestServer::MaxTokenBytes)
        return false;
    return std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

// The paths of a request's body, or nothing when any of them is unusable. Each
// path is its name's bytes, ended by a NUL (which no name holds), so a name
// that is not UTF-8 arrives whole.
std::optional<QStringList> pathsOf(QByteArrayView body)
{
    // The final NUL guarantees that indexOf() below finds an end for every path. In the six bytes
    // "/a", NUL, "/b", NUL, the ends are at 2 and 5, then start reaches 6 and the loop stops.
    if (body.isEmpty() || !body.endsWith('\0'))
        return std::nullopt;
    QStringList paths;
    qsizetype start = 0;
    while (start < body.size()) {
        const qsizetype end = body.indexOf('\0', start);
        const QString path = pathFromNative(body.sliced(start, end - start));
        if (path.isEmpty() || !path.startsWith(QLatin1Char('/')))
            return std::nullopt;
        paths << path;
        start = end + 1;
    }
    return paths;
}

} // namespace

OpenRequestServer::OpenRequestServer(QObject *parent)
    : QObject(parent), m_listener(new LocalListener(this))
{
    connect(m_listener, &LocalListener::connected, this, &OpenRequestServer::serve);
}

OpenRequestServer::~OpenRequestServer() = default;

bool OpenRequestServer::listen(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    return m_listener->listen(OpenRequestClient::socketPath(folder));
}

bool OpenRequestServer::takeRequests(QByteArray &pending)
{
    while (!pending.isEmpty()) {
        if (pending.front() == SlotRequest) {
            pending.remove(0, 1);
            emit openRequested({});
            continue;
        }
        if (pending.front() == TokenMessage) {
            // Too few bytes yet: they stay in pending, and the next drain in serve() parses the
            // message again from its first byte.
            if (pending.size() < TokenHeaderBytes)
                return true;
            const quint16 length = qFromBigEndian<quint16>(pending.constData() + 1);
            if (pending.size() < TokenHeaderBytes + qsizetype(length))
                return true;
            const QByteArrayView token = QByteArrayView(pending).sliced(TokenHeaderBytes, length);
            if (!isTokenText(token))
                return false;
            // Copied before remove(), which would shift the bytes under the view.
            const QString text = QString::fromLatin1(token);
            pending.remove(0, TokenHeaderBytes + length);
            emit activationTokenGiven(text);
            continue;
        }
        if (pending.front() != PathsRequest)
            return false;
        if (pending.size() < PathsHeaderBytes)
            return true;
        const quint32 length = qFromBigEndian<quint32>(pending.constData() + 1);
        // Judged from the header alone, so an impossible length is refused without waiting for a
        // body.
        if (length == 0 || length > MaxPathsBytes)
            return false;
        if (pending.size() < PathsHeaderBytes + qsizetype(length))
            return true;
        const std::optional<QStringList> paths =
            pathsOf(QByteArrayView(pending).sliced(PathsHeaderBytes, length));
        if (!paths)
            return false;
        pending.remove(0, PathsHeaderBytes + length);
        emit openRequested(*paths);
    }
    return true;
}

void OpenRequestServer::serve(QLocalSocket *socket)
{
    // A client writes its request and hangs up at once, so what is left
    // unread at the hang-up still counts; a request cut short does not.
    auto pending = std::make_shared<QByteArray>();
    // Turns null when the socket is deleted, so a later drain returns at once.
    QPointer<QLocalSocket> guarded(socket);
    const auto drain = [this, guarded, pending] {
        // One given up by the listener is closed already.
        if (!guarded || !guarded->isOpen())
            return;
        *pending += guarded->readAll();
        if (!takeRequests(*pending)) {
            // abort() can emit disconnected, which runs drain again; with the buffer emptied
            // first, the refused bytes are not parsed twice.
            pending->clear();
            guarded->abort();
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, drain);
    connect(socket, &QLocalSocket::disconnected, this, [socket, drain] {
        drain();
        socket->deleteLater();
    });
    // The client may have written and hung up before the signals were connected. Bytes already
    // here are read now, and a socket already disconnected is deleted here, as its signal will not
    // come again.
    drain();
    if (socket->state() == QLocalSocket::UnconnectedState)
        socket->deleteLater();
}

OpenRequestClient::OpenRequestClient() : m_socket(new QLocalSocket) {}

OpenRequestClient::~OpenRequestClient()
{
    m_socket->abort();
    delete m_socket;
}

QString OpenRequestClient::socketPath(const QString &folder)
{
    return folder + QStringLiteral("/TfrmMain");
}

QByteArray OpenRequestClient::pathsRequest(const QStringList &paths)
{
    QByteArray body;
    for (const QString &path : paths)
        body += nativePath(path) + '\0';
    QByteArray request(PathsHeaderBytes, '\0');
    request[0] = PathsRequest;
    qToBigEndian<quint32>(quint32(body.size()), request.data() + 1);
    return request + body;
}

QByteArray OpenRequestClient::tokenMessage(const QString &token)
{
    const QByteArray text = token.toLatin1();
    // An unusable token gives no bytes, so postOpenRequest() sends the request without it rather
    // than having the server drop both.
    if (token.size() != text.size() || !isTokenText(text))
        return {};
    QByteArray message(TokenHeaderBytes, '\0');
    message[0] = TokenMessage;
    qToBigEndian<quint16>(quint16(text.size()), message.data() + 1);
    return message + text;
}

QString OpenRequestClient::startupActivationToken()
{
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
}

bool OpenRequestClient::findMainWindow(const QString &folder, int timeoutMs)
{
    if (folder.isEmpty())
        return false;
    m_socket->connectToServer(socketPath(folder));
    return m_socket->waitForConnected(timeoutMs);
}

bool OpenRequestClient::postOpenRequest(const QStringList &paths, const QString &activationToken)
{
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    const QByteArray request = paths.isEmpty() ? QByteArray(1, SlotRequest) : pathsRequest(paths);
    // The server refuses a body above 1048576 bytes, so the limit is applied here, where the
    // caller can still learn of it.
    if (request.size() > PathsHeaderBytes + qsizetype(OpenRequestServer::MaxPathsBytes))
        return false;
    m_socket->write(tokenMessage(activationToken) + request);
    // Once written the bytes sit in the kernel's buffer; the running copy
    // reads them whenever it gets to it, also after this copy has ended.
    while (m_socket->bytesToWrite() > 0) {
        // The time limit holds for each wait, not for the whole write: a slow but moving transfer
        // may take longer.
        if (!m_socket->waitForBytesWritten(WriteTimeoutMs))
            return false;
    }
    m_socket->disconnectFromServer();
    return true;
}
