#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpSocket>

// The interface on the other end of the link, for tests: connects over
// loopback, sends raw bytes and collects every frame the bench sends.
class TestPeer : public QObject
{
    Q_OBJECT

public:
    explicit TestPeer(QObject *parent = nullptr);

    // Connects to 127.0.0.1:port; false when the connection is refused.
    bool connectTo(quint16 port, int timeoutMs = 5000);
    // The one way a test opens the link: connects, sends a link start and
    // waits for the bench's answer, so that the bench has certainly taken
    // the peer; then forgets what it received.
    bool openLink(quint16 port);
    void send(const QByteArray &bytes);
    // STX, the record in ISO 8859-1, ETX.
    void sendRecord(const QString &record);
    // Waits until at least count frames have arrived in all.
    bool waitForFrames(int count, int timeoutMs = 5000);
    // Waits until the bench closes the connection.
    bool waitForClosed(int timeoutMs = 5000);
    bool isConnected() const;
    void close();
    // Stops taking what arrives (the system's buffers fill, and then TCP
    // holds the bench back), or takes it again.
    void setReading(bool reading);

    // Everything received so far, and the complete frames among it.
    QByteArray received() const { return m_received; }
    QList<QByteArray> frames() const;
    // The record texts of the frames, without STX and ETX.
    QStringList records() const;
    void clearReceived() { m_received.clear(); }

    QTcpSocket &socket() { return m_socket; }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
    bool m_reading = true;
};

// A loopback port that nothing listens on at the moment.
quint16 freePort();
// As many such ports, each another.
QList<quint16> freePorts(qsizetype count);
