#include "linksocket.h"

#include <vantrel/linkerror.h>

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace vantrel {

namespace {
// What Qt may hold unread for us; past it, TCP flow control slows the peer
// down instead of our memory growing.
constexpr qint64 ReadBufferSize = 256 * 1024;
// How long a closed connection may take to hand over what we queued.
constexpr int CloseGraceMs = 5000;
} // namespace

LinkSocket::LinkSocket(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LinkSocket::acceptPeer);
}

LinkSocket::~LinkSocket()
{
    close();
}

void LinkSocket::close()
{
    m_server->close();
    dropPeer();
}

void LinkSocket::dropPeer()
{
    if (!m_peer)
        return;
    QTcpSocket *peer = std::exchange(m_peer, nullptr);
    disconnect(peer, nullptr, this, nullptr);
    // Leaves the socket to finish sending what was queued; it goes away when
    // the connection is down, or after a grace period if the peer reads
    // nothing. Never deleted here: we may be inside one of its signals.
    connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
    peer->disconnectFromHost();
    if (peer->state() == QAbstractSocket::UnconnectedState) {
        peer->deleteLater();
        return;
    }
    QTimer::singleShot(CloseGraceMs, peer, [peer] {
        peer->abort();
        peer->deleteLater();
    });
}

void LinkSocket::listen(quint16 port)
{
    close();
    if (m_server->listen(QHostAddress::Any, port))
        return;
    const QString reason = m_server->serverError() == QAbstractSocket::AddressInUseError
                               ? QStringLiteral("port %1 is already in use").arg(port)
                               : QStringLiteral("cannot listen on port %1: %2").arg(port).arg(m_server->errorString());
    throw LinkError(reason);
}

void LinkSocket::acceptPeer()
{
    QTcpSocket *peer = m_server->nextPendingConnection();
    // One peer at a time: a closed listener makes the next connect fail at once.
    m_server->close();
    while (m_server->hasPendingConnections())
        delete m_server->nextPendingConnection();
    if (!peer)
        return;
    dropPeer();
    m_peer = peer;
    m_peer->setParent(this);
    m_peer->setReadBufferSize(ReadBufferSize);
    connect(m_peer, &QTcpSocket::readyRead, this, &LinkSocket::dataArrived);
    connect(m_peer, &QTcpSocket::bytesWritten, this, &LinkSocket::bytesSent);
    connect(m_peer, &QTcpSocket::disconnected, this, &LinkSocket::peerClosed);
}

bool LinkSocket::isConnected() const
{
    return m_peer && m_peer->state() == QAbstractSocket::ConnectedState;
}

qint64 LinkSocket::bytesAvailable() const
{
    return m_peer ? m_peer->bytesAvailable() : 0;
}

bool LinkSocket::isSendingBackedUp() const
{
    return isConnected() && m_peer->bytesToWrite() > SendBacklogLimit;
}

QByteArray LinkSocket::read(qint64 maxSize)
{
    return m_peer ? m_peer->read(maxSize) : QByteArray();
}

bool LinkSocket::send(const QByteArray &bytes)
{
    if (!isConnected())
        return false;
    if (m_peer->write(bytes) != bytes.size())
        return false;
    // An answer leaves now rather than at the next turn of the event loop.
    m_peer->flush();
    return true;
}

} // namespace vantrel
