#pragma once

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// How a second copy reaches the running copy's main window: a local socket
// named "TfrmMain" in the private runtime folder. A request carries no data
// (the path travels through the settings file); each byte received is one
// request.
class OpenRequestServer : public QObject
{
    Q_OBJECT

public:
    explicit OpenRequestServer(QObject *parent = nullptr);
    ~OpenRequestServer() override;

    // Only the holder of the instance lock listens, so a socket left behind by
    // a killed copy can safely be removed first.
    bool listen(const QString &folder);

signals:
    void openRequested();

private:
    void acceptConnections();
    QLocalServer *m_server;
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

    // Whether a running copy's main window answers in `folder`.
    bool findMainWindow(const QString &folder);
    // False when no main window was found or the request could not be sent.
    bool postOpenRequest();

private:
    QLocalSocket *m_socket;
};
