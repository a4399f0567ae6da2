#include "control/linksocket.h"

#include "control/serialline.h"

#include <vantrel/linkerror.h>

#include <QAbstractEventDispatcher>
#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include <poll.h>
#include <sys/socket.h>

namespace vantrel {

namespace {
// What Qt may hold unread for us; past it, TCP flow control slows the peer
// down instead of our memory growing.
constexpr qint64 ReadBufferSize = 256 * 1024;
// How long a closed connection may take to hand over what we queued.
constexpr int CloseGraceMs = 5000;
// How long a listener that could not accept waits before it tries again: the
// connection it could not take stays in the system's queue, and trying at
// once would only fail again at full speed.
constexpr int AcceptRetryMs = 1000;
// Of every link of the process, whatever thread it runs in.
std::atomic<qint64> processQueued{0};
} // namespace

qint64 LinkSocket::processBytesToSend()
{
    return processQueued.load(std::memory_order_relaxed);
}

void LinkSocket::recount()
{
    const qint64 now = m_peer ? m_peer->bytesToWrite() : 0;
    processQueued.fetch_add(now - std::exchange(m_counted, now), std::memory_order_relaxed);
}

LinkSocket::LinkSocket(QObject *parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &LinkSocket::acceptPeer);
    connect(m_server, &QTcpServer::acceptError, this, &LinkSocket::onAcceptError);
}

LinkSocket::~LinkSocket()
{
    close();
}

void LinkSocket::close()
{
    if (m_serial) {
        // Not deleted here: we may be inside one of its signals.
        disconnect(m_serial, nullptr, this, nullptr);
        m_serial->close();
        std::exchange(m_serial, nullptr)->deleteLater();
    }
    m_server->close();
    dropPeer();
}

void LinkSocket::closePeer()
{
    if (m_serial)
        m_serial->restart();
    dropPeer();
}

void LinkSocket::openSerial(const serial::LineSettings &settings)
{
    close();
    auto *line = new SerialLine(settings, this);
    try {
        line->open();
    } catch (...) {
        delete line;
        throw;
    }
    m_serial = line;
    connect(m_serial, &SerialLine::opened, this, &LinkSocket::peerConnected);
    connect(m_serial, &SerialLine::dataArrived, this, &LinkSocket::dataArrived);
    connect(m_serial, &SerialLine::bytesSent, this, &LinkSocket::bytesSent);
    connect(m_serial, &SerialLine::lost, this, &LinkSocket::peerClosed);
    // As a connection is told: from the event loop, once the host is ready.
    QTimer::singleShot(0, m_serial, [this] { emit peerConnected(); });
}

void LinkSocket::waitUntilSent(int timeoutMs)
{
    if (m_serial) {
        m_serial->waitUntilSent(timeoutMs);
        return;
    }
    sendHeld();
    QDeadlineTimer deadline(timeoutMs);
    while (isConnected() && m_peer->bytesToWrite() > 0 && !deadline.hasExpired()) {
        if (!m_peer->waitForBytesWritten(int(deadline.remainingTime())))
            return;
    }
}

bool LinkSocket::waitUntilReadable(int timeoutMs)
{
    if (m_serial)
        return m_serial->waitUntilReadable(timeoutMs);
    sendHeld();
    return bytesAvailable() > 0 || (isConnected() && m_peer->waitForReadyRead(timeoutMs));
}

void LinkSocket::dropPeer()
{
    if (!m_peer)
        return;
    sendHeld();
    QTcpSocket *peer = std::exchange(m_peer, nullptr);
    // What it still hands over in its grace period is no link's any more.
    recount();
    m_kept.clear();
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

bool LinkSocket::isListening() const
{
    return m_serial || m_server->isListening();
}

void LinkSocket::listen(const QHostAddress &address, quint16 port)
{
    close();
    m_listeningKept = m_keepListening;
    if (m_server->listen(address.isNull() ? QHostAddress(QHostAddress::Any) : address, port))
        return;
    const QString where = address.isNull() ? QStringLiteral("port %1").arg(port)
                                           : QStringLiteral("%1 port %2").arg(address.toString()).arg(port);
    const QString reason = m_server->serverError() == QAbstractSocket::AddressInUseError
        ? QStringLiteral("%1 is already in use").arg(where)
        : QStringLiteral("cannot listen on %1: %2").arg(where, m_server->errorString());
    throw LinkError(reason);
}

void LinkSocket::acceptPeer()
{
    if (m_listeningKept) {
        // One peer at a time: whoever comes while one is connected takes its
        // place, which is closed, so that an interface can rebuild a link
        // that has half died; the port stays ours. (Taking a peer lets the
        // host run: it may close the listener from there.)
        while (m_server->isListening() && m_server->hasPendingConnections()) {
            QTcpSocket *peer = m_server->nextPendingConnection();
            dropPeer();
            takePeer(peer);
        }
        return;
    }
    QTcpSocket *peer = m_server->nextPendingConnection();
    // One peer at a time: a closed listener makes the next connect fail at once.
    m_server->close();
    while (m_server->hasPendingConnections())
        delete m_server->nextPendingConnection();
    if (!peer)
        return;
    dropPeer();
    takePeer(peer);
}

void LinkSocket::takePeer(QTcpSocket *peer)
{
    m_peer = peer;
    m_peer->setParent(this);
    m_peer->setReadBufferSize(ReadBufferSize);
    // An answer of several records leaves at once, not after the peer's
    // delayed acknowledgement of the first: records are written whole.
    m_peer->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    connect(m_peer, &QTcpSocket::readyRead, this, &LinkSocket::dataArrived);
    connect(m_peer, &QTcpSocket::bytesWritten, this, [this] {
        recount();
        emit bytesSent();
    });
    connect(m_peer, &QTcpSocket::disconnected, this, [this] {
        recount();
        emit peerClosed();
    });
    connect(m_peer, &QTcpSocket::errorOccurred, this, &LinkSocket::keepUnread);
    emit peerConnected();
}

// Qt stops accepting after an error it does not count as passing (out of
// descriptors is one): a listener kept for the run starts again after a
// pause, so that the bench does not stop taking interfaces for good.
void LinkSocket::onAcceptError()
{
    const QString reason = m_server->errorString();
    if (m_listeningKept) {
        QTimer::singleShot(AcceptRetryMs, m_server, [server = m_server] {
            if (server->isListening())
                server->resumeAccepting();
        });
    }
    emit acceptFailed(reason);
}

// A write to a peer that has reset the connection makes Qt close the
// descriptor and drop what it had read for us. Both reached us before the
// reset: send() does not write once the system knows of the reset, so the
// system's bytes stay readable; should the reset come in between, at least
// Qt's bytes are kept. (Bounded by Qt's read buffer.)
void LinkSocket::keepUnread()
{
    m_kept += m_peer->readAll();
}

// The system reports a reset (or a connection closed both ways) on the
// descriptor before anyone writes to it.
bool LinkSocket::peerHasReset() const
{
    pollfd descriptor{int(m_peer->socketDescriptor()), 0, 0};
    return descriptor.fd < 0 || (::poll(&descriptor, 1, 0) > 0 && (descriptor.revents & (POLLERR | POLLHUP)));
}

bool LinkSocket::isConnected() const
{
    if (m_serial)
        return m_serial->isOpen();
    return m_peer && m_peer->state() == QAbstractSocket::ConnectedState;
}

qint64 LinkSocket::bytesAvailable() const
{
    if (m_serial)
        return m_serial->bytesAvailable();
    return m_kept.size() + (m_peer ? m_peer->bytesAvailable() : 0);
}

bool LinkSocket::isSendingBackedUp() const
{
    return isConnected() && bytesToSend() > SendBacklogLimit;
}

QByteArray LinkSocket::read(qint64 maxSize)
{
    if (m_serial)
        return m_serial->read(maxSize);
    if (!m_kept.isEmpty()) {
        if (m_kept.size() <= maxSize)
            return std::exchange(m_kept, QByteArray());
        QByteArray bytes = m_kept.first(maxSize);
        m_kept.remove(0, maxSize);
        return bytes;
    }
    if (!m_peer)
        return {};
    // Asked for as much as waits, not for maxSize: the framer keeps the last
    // read while the link is idle, and a read's buffer keeps the size it was
    // asked for.
    return m_peer->read(std::min(maxSize, m_peer->bytesAvailable()));
}

qint64 LinkSocket::bytesToSend() const
{
    if (m_serial)
        return m_serial->bytesToSend();
    return m_peer ? m_peer->bytesToWrite() + m_held.size() : 0;
}

LinkSocket::SendResult LinkSocket::send(const QByteArray &bytes)
{
    // A serial line sends a record at a time as each is acknowledged: it
    // holds what waits itself.
    if (m_serial) {
        if (!m_serial->isOpen())
            return SendResult::NoPeer;
        if (m_serial->bytesToSend() + bytes.size() > SendQueueLimit)
            return SendResult::QueueFull;
        return m_serial->send(bytes) ? SendResult::Sent : SendResult::NoPeer;
    }
    if (!isConnected() || peerHasReset())
        return SendResult::NoPeer;
    if (bytesToSend() + bytes.size() > SendQueueLimit)
        return SendResult::QueueFull;
    if (m_peer->bytesToWrite() > 0 && processBytesToSend() + bytes.size() > ProcessQueueLimit)
        return SendResult::ProcessQueueFull;
    if (m_holds > 0) {
        // A loop that waits for events while we hold (a dialog, say) gets
        // the held bytes out first. Watched only while bytes are held: a
        // process may have a thousand idle links.
        if (m_held.isEmpty()) {
            if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
                connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &LinkSocket::sendHeld,
                        Qt::UniqueConnection);
        }
        m_held += bytes;
        return SendResult::Sent;
    }
    return writeOut(bytes) ? SendResult::Sent : SendResult::NoPeer;
}

void LinkSocket::sendHeld()
{
    if (m_held.isEmpty())
        return;
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        disconnect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &LinkSocket::sendHeld);
    const QByteArray bytes = std::exchange(m_held, QByteArray());
    // Each part was checked for a peer as it was sent; one that has gone or
    // reset since then takes nothing, as a send to it would have (see
    // keepUnread).
    if (isConnected() && !peerHasReset())
        writeOut(bytes);
}

bool LinkSocket::writeOut(QByteArrayView bytes)
{
    // With nothing queued, the bytes go to the system at once. Handing them
    // to the socket would have it watch for room to write and stop watching
    // again for every record, and Qt's event dispatcher pays for each such
    // change in proportion to all the sockets of the process: with many
    // links a flood would slow down with their number. What the system does
    // not take (or an error) goes through the socket as before, after what
    // was sent.
    qsizetype sent = 0;
    if (m_peer->bytesToWrite() == 0) {
        ssize_t n;
        do
            n = ::send(int(m_peer->socketDescriptor()), bytes.constData(), size_t(bytes.size()),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
        while (n < 0 && errno == EINTR);
        if (n == bytes.size())
            return true;
        sent = std::max<qsizetype>(n, 0);
    }
    const QByteArrayView rest = bytes.sliced(sent);
    const bool written = m_peer->write(rest.data(), rest.size()) == rest.size();
    // An answer leaves now rather than at the next turn of the event loop.
    if (written)
        m_peer->flush();
    recount();
    return written;
}

} // namespace vantrel
