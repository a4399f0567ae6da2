#pragma once

#include <QObject>

class QHostAddress;
class QTcpServer;
class QTcpSocket;

namespace vantrel {

class SerialLine;
namespace serial {
struct LineSettings;
}

// One listener and at most one peer connection. By default listening ends
// when the first peer is accepted, so a second peer is refused and nobody can
// connect after the peer has gone until listen() is called again. Kept
// listening, the port stays ours for as long as we listen: a second peer
// takes the place of the first, which is closed without a peerClosed(), and
// peerConnected() tells of the new one. Closing from our side never looks
// like the peer closing: peerClosed() is only the peer's doing.
//
// Or, opened on a serial line in place of listening, the line is the peer:
// connected while its device is open, gone when the device goes, and
// connected again when it opens again (SerialLine).
class LinkSocket : public QObject
{
    Q_OBJECT

public:
    explicit LinkSocket(QObject *parent = nullptr);
    ~LinkSocket() override;

    // Closes the listener and the connection; what we queued still goes out.
    void close();
    // Whether listening goes on while a peer is connected; from the next listen().
    void setKeepListening(bool keep) { m_keepListening = keep; }
    bool isListening() const;
    // Listens on the address (every local address, IPv4 and IPv6, when it is
    // null); throws LinkError with a readable reason.
    void listen(const QHostAddress &address, quint16 port);
    // Holds the serial line in place of a listener until close(); throws
    // LinkError when its device cannot be opened. peerConnected() tells
    // that it is open, from the event loop.
    void openSerial(const serial::LineSettings &settings);
    // The serial line held, if any.
    SerialLine *serialLine() const { return m_serial; }
    // Closes the connection only: what we queued still goes out first.
    void closePeer();
    // Waits, at most timeoutMs, until what we queued has been handed to the
    // system: for the last words of a program whose event loop is over.
    void waitUntilSent(int timeoutMs);
    // Waits, at most timeoutMs, until something can be read: for the
    // answer to those last words.
    bool waitUntilReadable(int timeoutMs);

    bool isConnected() const;
    // Received bytes not read yet, including those of a connection that is gone.
    qint64 bytesAvailable() const;
    // True while more than SendBacklogLimit bytes wait to go out to a peer
    // that does not read: reading more from it would only queue more replies.
    bool isSendingBackedUp() const;
    static constexpr qint64 SendBacklogLimit = 1024 * 1024;
    // What may wait to go out at most. Well above SendBacklogLimit plus the
    // replies to one read, so that replies to what we read are never refused.
    static constexpr qint64 SendQueueLimit = 8 * 1024 * 1024;
    // What may wait to go out over all the links of the process: a thousand
    // hotels whose interfaces read nothing would hold 8 GB by the bound of
    // each; this keeps them to what a bench on a small machine can spare.
    // Past it, a link with something waiting already is refused as past its
    // own bound; one with nothing waiting still sends, so that an interface
    // that reads is never refused for those that do not.
    static constexpr qint64 ProcessQueueLimit = 256 * 1024 * 1024;
    // Bytes waiting to go out over all the links of the process.
    static qint64 processBytesToSend();
    QByteArray read(qint64 maxSize);

    enum class SendResult { Sent, NoPeer, QueueFull, ProcessQueueFull };
    // Queues the bytes in one write, or not at all.
    SendResult send(const QByteArray &bytes);
    // Bytes waiting to go out to the peer, held ones among them.
    qint64 bytesToSend() const;

    // While a Hold lives, what is sent waits, checked and counted as queued,
    // and goes to the system in one write when the last Hold ends: the
    // records one read or one command causes leave together. Held bytes
    // also go before the connection closes, before waitUntilSent() and
    // whenever the event loop is about to wait.
    class Hold
    {
    public:
        explicit Hold(LinkSocket &socket)
            : m_socket(socket)
        {
            ++m_socket.m_holds;
        }
        ~Hold()
        {
            if (--m_socket.m_holds == 0)
                m_socket.sendHeld();
        }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;

    private:
        LinkSocket &m_socket;
    };
    // Hands what is held to the system now.
    void sendHeld();

signals:
    void peerConnected();
    // The system could not hand over a connection (out of descriptors, for
    // example); kept listening, accepting starts again after a pause.
    void acceptFailed(const QString &reason);
    void dataArrived();
    void bytesSent();
    void peerClosed();

private:
    void acceptPeer();
    void takePeer(QTcpSocket *peer);
    void onAcceptError();
    void dropPeer();
    void keepUnread();
    bool peerHasReset() const;
    // Brings this link's part of processBytesToSend() up to date.
    void recount();
    bool writeOut(QByteArrayView bytes);

    QTcpServer *m_server;
    QTcpSocket *m_peer = nullptr;
    SerialLine *m_serial = nullptr;
    QByteArray m_kept; // received bytes saved from a socket that Qt is about to close
    QByteArray m_held; // sent while held (Hold), not handed to the system yet
    int m_holds = 0;
    bool m_keepListening = false;
    bool m_listeningKept = false; // the current listener stays while a peer is connected
    qint64 m_counted = 0; // of the peer's bytes to send, in processBytesToSend()
};

} // namespace vantrel
