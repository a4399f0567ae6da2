#include "serialpeer.h"

#include <QSocketNotifier>
#include <QTest>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr char STX = 0x02;
constexpr char ETX = 0x03;
constexpr char ENQ = 0x05;
constexpr char ACK = 0x06;
constexpr char NAK = 0x15;

// Every byte after STX up to and including ETX, XORed.
char lrcOf(const QByteArray &afterStx)
{
    char sum = 0;
    for (char c : afterStx)
        sum = char(sum ^ c);
    return sum;
}

} // namespace

SerialPeer::SerialPeer(QObject *parent)
    : QObject(parent)
{
    char name[256] = {};
    termios raw{};
    cfmakeraw(&raw);
    if (openpty(&m_master, &m_slave, name, &raw, nullptr) != 0) {
        m_master = m_slave = -1;
        return;
    }
    m_deviceName = QString::fromLocal8Bit(name);
    ::fcntl(m_master, F_SETFL, ::fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // A bench started as a process must not hold our end open.
    for (int fd : {m_master, m_slave})
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    m_notifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &SerialPeer::readLine);
}

SerialPeer::~SerialPeer()
{
    closeLine();
}

QString SerialPeer::port(const QString &settings) const
{
    return QStringLiteral("serial:") + m_deviceName + (settings.isEmpty() ? QString() : u',' + settings);
}

void SerialPeer::closeLine()
{
    delete m_notifier;
    m_notifier = nullptr;
    if (m_master >= 0)
        ::close(m_master);
    if (m_slave >= 0)
        ::close(m_slave);
    m_master = m_slave = -1;
}

void SerialPeer::send(const QByteArray &bytes)
{
    qsizetype done = 0;
    while (m_master >= 0 && done < bytes.size()) {
        const ssize_t n = ::write(m_master, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0)
            done += n;
        else
            QTest::qWait(1);
    }
}

void SerialPeer::sendRecord(const QString &record, bool rightChecksum)
{
    const QByteArray body = record.toLatin1() + ETX;
    const char lrc = lrcOf(body);
    send(STX + body + char(rightChecksum ? lrc : lrc ^ 0x40));
}

void SerialPeer::clear()
{
    m_records.clear();
    m_checksumsRight.clear();
    m_answers.clear();
}

void SerialPeer::readLine()
{
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(m_master, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < n; ++i) {
            const char c = buffer[i];
            switch (m_state) {
            case State::Outside:
                if (c == STX) {
                    m_frame.clear();
                    m_state = State::InFrame;
                } else if (c == ACK || c == NAK || c == ENQ) {
                    m_answers << (c == ACK ? QStringLiteral("ACK") : c == NAK ? QStringLiteral("NAK") : QStringLiteral("ENQ"));
                }
                break;
            case State::InFrame:
                m_frame += c;
                if (c == ETX)
                    m_state = State::CheckByte;
                break;
            case State::CheckByte:
                m_records << QString::fromLatin1(m_frame.chopped(1));
                m_checksumsRight << (lrcOf(m_frame) == c);
                m_state = State::Outside;
                if (m_acknowledging) {
                    sendControl(ACK);
                    // The link's end is answered as an interface answers it.
                    if (m_records.last().startsWith(u"LE|"))
                        sendRecord(QStringLiteral("LE|"));
                }
                break;
            }
        }
    }
}

bool SerialPeer::waitForRecords(qsizetype count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_records.size() >= count; }, timeoutMs);
}

bool SerialPeer::waitForAnswers(qsizetype count, int timeoutMs)
{
    return QTest::qWaitFor([&] { return m_answers.size() >= count; }, timeoutMs);
}
