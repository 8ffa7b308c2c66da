#include "OpenRequestChannel.h"
#include "NativePath.h"
#include "LocalListener.h"

#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

#include <memory>
#include <optional>

namespace {

constexpr int WriteTimeoutMs = 5000;
constexpr char SlotRequest = '\x01';
constexpr char PathsRequest = '\x02';
constexpr int PathsHeaderBytes = 5;

// The paths of a request's body, or nothing when any of them is unusable. Each
// path is its name's bytes, ended by a NUL (which no name holds), so a name
// that is not UTF-8 arrives whole.
std::optional<QStringList> pathsOf(QByteArrayView body)
{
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
        if (pending.front() != PathsRequest)
            return false;
        if (pending.size() < PathsHeaderBytes)
            return true;
        const quint32 length = qFromBigEndian<quint32>(pending.constData() + 1);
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
    QPointer<QLocalSocket> guarded(socket);
    const auto drain = [this, guarded, pending] {
        // One given up by the listener is closed already.
        if (!guarded || !guarded->isOpen())
            return;
        *pending += guarded->readAll();
        if (!takeRequests(*pending)) {
            pending->clear();
            guarded->abort();
        }
    };
    connect(socket, &QLocalSocket::readyRead, this, drain);
    connect(socket, &QLocalSocket::disconnected, this, [socket, drain] {
        drain();
        socket->deleteLater();
    });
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

bool OpenRequestClient::findMainWindow(const QString &folder, int timeoutMs)
{
    if (folder.isEmpty())
        return false;
    m_socket->connectToServer(socketPath(folder));
    return m_socket->waitForConnected(timeoutMs);
}

bool OpenRequestClient::postOpenRequest(const QStringList &paths)
{
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    const QByteArray request = paths.isEmpty() ? QByteArray(1, SlotRequest) : pathsRequest(paths);
    if (request.size() > PathsHeaderBytes + qsizetype(OpenRequestServer::MaxPathsBytes))
        return false;
    m_socket->write(request);
    // Once written the bytes sit in the kernel's buffer; the running copy
    // reads them whenever it gets to it, also after this copy has ended.
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(WriteTimeoutMs))
            return false;
    }
    m_socket->disconnectFromServer();
    return true;
}
