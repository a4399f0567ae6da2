#pragma once

#include <QObject>

class QTcpServer;
class QTcpSocket;

namespace vantrel {

// One listener and at most one peer connection. Listening ends when the first
// peer is accepted, so a second peer is refused and nobody can connect after
// the peer has gone until listen() is called again. Closing from our side
// never looks like the peer closing: peerClosed() is only the peer's doing.
class LinkSocket : public QObject
{
    Q_OBJECT

public:
    explicit LinkSocket(QObject *parent = nullptr);
    ~LinkSocket() override;

    // Closes the listener and the connection; what we queued still goes out.
    void close();
    // Listens on every local address; throws LinkError with a readable reason.
    void listen(quint16 port);

    bool isConnected() const;
    qint64 bytesAvailable() const;
    // True while more than SendBacklogLimit bytes wait to go out to a peer
    // that does not read: reading more from it would only queue more replies.
    bool isSendingBackedUp() const;
    static constexpr qint64 SendBacklogLimit = 1024 * 1024;
    QByteArray read(qint64 maxSize);
    // Queues the bytes in one write; false when no peer is connected.
    bool send(const QByteArray &bytes);

signals:
    void dataArrived();
    void bytesSent();
    void peerClosed();

private:
    void acceptPeer();
    void dropPeer();

    QTcpServer *m_server;
    QTcpSocket *m_peer = nullptr;
};

} // namespace vantrel
