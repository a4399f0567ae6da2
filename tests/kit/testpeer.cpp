#include "testpeer.h"

#include <QDeadlineTimer>
#include <QTcpServer>
#include <QTest>

TestPeer::TestPeer(QObject *parent)
    : QObject(parent)
{
    connect(&m_socket, &QTcpSocket::readyRead, this, [this] {
        if (m_reading)
            m_received += m_socket.readAll();
    });
}

bool TestPeer::connectTo(quint16 port, int timeoutMs)
{
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    QDeadlineTimer deadline(timeoutMs);
    while (m_socket.state() != QAbstractSocket::ConnectedState && m_socket.state() != QAbstractSocket::UnconnectedState
           && !deadline.hasExpired())
        QTest::qWait(5);
    if (m_socket.state() != QAbstractSocket::ConnectedState)
        return false;
    // A refused peer may still see the handshake complete in the kernel's
    // backlog; give the bench a moment to accept or drop it.
    return true;
}

bool TestPeer::openLink(quint16 port)
{
    if (!connectTo(port))
        return false;
    const qsizetype before = frames().size();
    sendRecord(QStringLiteral("LS|"));
    const bool answered = waitForFrames(int(before) + 1);
    clearReceived();
    return answered;
}

void TestPeer::send(const QByteArray &bytes)
{
    m_socket.write(bytes);
    m_socket.flush();
}

void TestPeer::sendRecord(const QString &record)
{
    send('\x02' + record.toLatin1() + '\x03');
}

bool TestPeer::waitForFrames(int count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return frames().size() >= count; }, timeoutMs);
}

bool TestPeer::waitForClosed(int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
}

bool TestPeer::isConnected() const
{
    return m_socket.state() == QAbstractSocket::ConnectedState;
}

void TestPeer::close()
{
    m_socket.disconnectFromHost();
    if (m_socket.state() != QAbstractSocket::UnconnectedState)
        m_socket.waitForDisconnected(1000);
}

void TestPeer::setReading(bool reading)
{
    m_reading = reading;
    // While not reading, Qt holds a little and leaves the rest to the system.
    m_socket.setReadBufferSize(reading ? 0 : 4096);
    if (reading)
        m_received += m_socket.readAll();
}

QList<QByteArray> TestPeer::frames() const
{
    QList<QByteArray> result;
    qsizetype start = -1;
    for (qsizetype i = 0; i < m_received.size(); ++i) {
        if (m_received[i] == '\x02')
            start = i;
        else if (m_received[i] == '\x03' && start >= 0) {
            result.append(m_received.mid(start, i - start + 1));
            start = -1;
        }
    }
    return result;
}

QStringList TestPeer::records() const
{
    QStringList result;
    for (const QByteArray &frame : frames())
        result.append(QString::fromLatin1(frame.mid(1, frame.size() - 2)));
    return result;
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::Any, 0);
    return probe.serverPort();
}

QList<quint16> freePorts(qsizetype count)
{
    QList<quint16> ports;
    while (ports.size() < count) {
        if (const quint16 port = freePort(); !ports.contains(port))
            ports.append(port);
    }
    return ports;
}
