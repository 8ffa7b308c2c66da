#include "OpenRequestChannel.h"

#include <QLocalServer>
#include <QLocalSocket>

namespace {

constexpr int ConnectTimeoutMs = 3000;
constexpr char RequestByte = '\x01';

} // namespace

OpenRequestServer::OpenRequestServer(QObject *parent)
    : QObject(parent), m_server(new QLocalServer(this))
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &OpenRequestServer::acceptConnections);
}

OpenRequestServer::~OpenRequestServer() = default;

bool OpenRequestServer::listen(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    const QString path = OpenRequestClient::socketPath(folder);
    QLocalServer::removeServer(path);
    return m_server->listen(path);
}

void OpenRequestServer::acceptConnections()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        // A client writes its request and hangs up at once, so what is left
        // unread at the hang-up still counts.
        const auto drain = [this, socket] {
            const QByteArray data = socket->readAll();
            for (char byte : data) {
                if (byte == RequestByte)
                    emit openRequested();
            }
        };
        connect(socket, &QLocalSocket::readyRead, this, drain);
        connect(socket, &QLocalSocket::disconnected, this, [socket, drain] {
            drain();
            socket->deleteLater();
        });
        if (socket->bytesAvailable() > 0)
            drain();
        if (socket->state() == QLocalSocket::UnconnectedState)
            socket->deleteLater();
    }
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

bool OpenRequestClient::findMainWindow(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    m_socket->connectToServer(socketPath(folder));
    return m_socket->waitForConnected(ConnectTimeoutMs);
}

bool OpenRequestClient::postOpenRequest()
{
    if (m_socket->state() != QLocalSocket::ConnectedState)
        return false;
    m_socket->write(&RequestByte, 1);
    // Once written the byte sits in the kernel's buffer; the running copy
    // reads it whenever it gets to it.
    const bool sent = m_socket->waitForBytesWritten(ConnectTimeoutMs);
    m_socket->disconnectFromServer();
    return sent;
}
