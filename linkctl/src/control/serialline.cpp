/*
 * Carries frames between a QSerialPort and the link by passing each read, send and clock tick
 * through m_rules and carrying out what it answers. Bytes from the port go through readLine() and
 * carryOut() into m_readable, where read() fetches them; frames to send go through send() and
 * leave when the rules answer with a write. Each of these steps ends in armDeadline(), since the
 * next timeout may have moved. A failure ends in lose(), which closes the device and starts
 * m_reopen; tryOpen() then repeats open() until it succeeds.
 */
#include "control/serialline.h"

#include <vantrel/linkerror.h>

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSerialPort>
#include <QTimer>

Q_DECLARE_LOGGING_CATEGORY(lcWire)

namespace vantrel {

namespace {

// A device that went is tried again this often: never at full speed.
constexpr int ReopenMs = 1000;
// DSR and CTS are read this often while the device is open.
constexpr int ModemPollMs = 1000;
// Records received and not taken by the link yet (a stall, a resync going
// out): past this, the line answers NAK until the link has read them.
constexpr qint64 MostUnread = 1024 * 1024;

QSerialPort::Parity parityOf(char parity)
{
    return parity == 'E' ? QSerialPort::EvenParity : parity == 'O' ? QSerialPort::OddParity : QSerialPort::NoParity;
}

} // namespace

SerialLine::SerialLine(serial::LineSettings settings, QObject *parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_port(new QSerialPort(this))
    , m_deadline(new QTimer(this))
    , m_reopen(new QTimer(this))
    , m_modemPoll(new QTimer(this))
{
    // Started once and not again when the device reopens, so the times handed to m_rules only ever
    // grow.
    m_clock.start();
    m_rules.setLineSpeed(m_settings.baud);
    m_deadline->setSingleShot(true);
    // A coarse Qt timer may be off by 5 percent, 50 ms in a second; the acknowledgement deadlines
    // are kept to the millisecond.
    m_deadline->setTimerType(Qt::PreciseTimer);
    connect(m_deadline, &QTimer::timeout, this, [this] {
        carryOut(m_rules.tick(now()));
        armDeadline();
    });
    // Single shot, so the pause counts from the end of a failed attempt, however long that attempt
    // took.
    m_reopen->setSingleShot(true);
    m_reopen->setInterval(ReopenMs);
    connect(m_reopen, &QTimer::timeout, this, &SerialLine::tryOpen);
    m_modemPoll->setInterval(ModemPollMs);
    connect(m_modemPoll, &QTimer::timeout, this, &SerialLine::pollModemLines);
    m_port->setPortName(m_settings.device);
    connect(m_port, &QSerialPort::readyRead, this, &SerialLine::readLine);
    connect(m_port, &QSerialPort::bytesWritten, this, &SerialLine::bytesSent);
    connect(m_port, &QSerialPort::errorOccurred, this, &SerialLine::onError);
}

SerialLine::~SerialLine()
{
    // Whoever heard it may be gone already.
    blockSignals(true);
    close();
}

void SerialLine::open()
{
    if (!m_port->open(QIODevice::ReadWrite))
        throw LinkError(QStringLiteral("cannot open the serial device %1: %2").arg(m_settings.device,
                                                                                   m_port->errorString()));
    // The chain stops at the first setting refused, so the error text read below belongs to that
    // one.
    if (!m_port->setBaudRate(m_settings.baud) || !m_port->setDataBits(QSerialPort::DataBits(m_settings.dataBits))
        || !m_port->setParity(parityOf(m_settings.parity))
        || !m_port->setStopBits(m_settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop)
        || !m_port->setFlowControl(QSerialPort::NoFlowControl)) {
        // Read before close(), which clears the port's error text.
        const QString reason = m_port->errorString();
        m_port->close();
        throw LinkError(
            QStringLiteral("the serial device %1 does not take %2: %3").arg(m_settings.device, m_settings.lineText(), reason));
    }
    // Presence, not flow control: up while we run. A device without modem
    // lines (a pseudo-terminal) refuses them, which is no failure.
    m_modemLines = m_port->setDataTerminalReady(true) && m_port->setRequestToSend(true);
    m_port->clearError();
    // Set only now: errors raised by the steps above reach onError() while this is still false and
    // are ignored there.
    m_open = true;
    m_reopenFailedTold = false;
    // close() leaves unread frames in place, so they can still be read while the device is away;
    // they end here, when the line starts afresh.
    m_readable.clear();
    m_rules.opened();
    pollModemLines();
    if (m_modemLines)
        m_modemPoll->start();
    qCDebug(lcWire).noquote() << "serial device" << m_settings.device << "open," << m_settings.lineText();
    emit opened();
}

void SerialLine::tryOpen()
{
    // The exception has to end here: this runs from a timer, and Qt does not carry exceptions
    // through its event loop.
    try {
        open();
    } catch (const LinkError &error) {
        // Told once in the trace; tried again every second, quietly.
        if (!std::exchange(m_reopenFailedTold, true))
            qCDebug(lcWire).noquote() << error.message() << "- trying again every second";
        m_reopen->start();
    }
}

void SerialLine::close()
{
    // Stopped first, so that a reopening already planned does not undo the close. restart() relies
    // on this order and starts the timer again afterwards.
    m_reopen->stop();
    m_deadline->stop();
    m_modemPoll->stop();
    for (const QByteArray &frame : m_rules.dropWaiting())
        emit notSent(frame);
    if (m_port->isOpen()) {
        // The lines can only be lowered while the port is open, hence before its close().
        if (m_modemLines) {
            m_port->setDataTerminalReady(false);
            m_port->setRequestToSend(false);
        }
        m_port->close();
    }
    m_port->clearError();
    m_open = false;
}

void SerialLine::restart()
{
    // Asked before close(), which stops this timer. A restart while one is pending begins the full
    // second again but is not logged twice.
    const bool waiting = m_reopen->isActive();
    close();
    m_reopen->start();
    if (!waiting)
        qCDebug(lcWire).noquote() << "serial device" << m_settings.device << "closed; opening it again in 1 s";
}

bool SerialLine::isOpen() const
{
    return m_open;
}

// Cuts by bytes, not by frames: with 10 bytes unread and a maxSize of 4, the caller gets 4 and the
// other 6 stay for the next call, so it must join split frames itself.
QByteArray SerialLine::read(qint64 maxSize)
{
    if (m_readable.size() <= maxSize)
        return std::exchange(m_readable, QByteArray());
    QByteArray bytes = m_readable.first(maxSize);
    m_readable.remove(0, maxSize);
    return bytes;
}

// True means the rules took the frame, not that it was acknowledged. If it fails later, that is
// told by givenUp() or notSent().
bool SerialLine::send(QByteArrayView frame)
{
    if (!m_open)
        return false;
    carryOut(m_rules.send(frame, now()));
    armDeadline();
    return true;
}

qint64 SerialLine::bytesToSend() const
{
    return m_open ? m_rules.waitingBytes() + m_port->bytesToWrite() : 0;
}

void SerialLine::inject(serial::Fault fault, int count)
{
    m_rules.inject(fault, count);
}

void SerialLine::readLine()
{
    const QByteArray bytes = m_port->readAll();
    if (bytes.isEmpty())
        return;
    const qsizetype before = m_readable.size();
    // Judged by what was unread before these bytes: at one byte below MostUnread this read is
    // still accepted, so the buffer can pass the limit by one read.
    m_rules.setBackedUp(before >= MostUnread);
    carryOut(m_rules.received(bytes, now()));
    armDeadline();
    // Told once for the whole read, after all its frames are stored, and not for a read that
    // delivered none, such as a bare ACK.
    if (m_readable.size() > before)
        emit dataArrived();
}

void SerialLine::carryOut(const serial::Outputs &outputs)
{
    for (const serial::Output &output : outputs) {
        // Asked before each output, because a lost line or a handler of one of these signals may
        // have closed the device; the remaining outputs are then dropped.
        if (!m_open)
            return;
        if (const auto *write = std::get_if<serial::Write>(&output)) {
            m_port->write(write->bytes);
        } else if (const auto *deliver = std::get_if<serial::Deliver>(&output)) {
            m_readable += deliver->frame;
        } else if (const auto *gaveUp = std::get_if<serial::GaveUp>(&output)) {
            emit givenUp(gaveUp->frame, gaveUp->transmissions);
        } else if (const auto *lineLost = std::get_if<serial::LineLost>(&output)) {
            // The dropped frames are told before lose(), so notSent() for them comes ahead of
            // lost().
            for (const QByteArray &frame : lineLost->dropped)
                emit notSent(frame);
            lose(QStringLiteral("%1 records given up in a row").arg(lineLost->givenUp));
        } else if (const auto *fault = std::get_if<serial::LineFault>(&output)) {
            // The local variable hides the signal of the same name, hence this->.
            emit this->fault(*fault);
        }
    }
}

void SerialLine::armDeadline()
{
    const std::optional<qint64> due = m_open ? m_rules.nextDeadline() : std::nullopt;
    if (!due) {
        m_deadline->stop();
        return;
    }
    // The deadline is a time on m_clock, the timer wants a span. One due at 5000 when it is 5012
    // gives -12, raised to 0, and fires on the next turn of the event loop.
    m_deadline->start(int(std::max<qint64>(*due - now(), 0)));
}

// A device that fails while open is gone: reading it again would only fail
// again at full speed.
void SerialLine::onError()
{
    const QSerialPort::SerialPortError error = m_port->error();
    // A timeout is an ordinary end of the waits in runOnce(), and an unsupported operation is how
    // a device without modem lines answers.
    if (error == QSerialPort::NoError || error == QSerialPort::TimeoutError
        || error == QSerialPort::UnsupportedOperationError || !m_open)
        return;
    const QString detail = m_port->errorString();
    switch (error) {
    case QSerialPort::ResourceError:
        lose(QStringLiteral("the device went away (unplugged, or its other end closed): %1").arg(detail));
        break;
    case QSerialPort::ReadError:
        lose(QStringLiteral("the device cannot be read any more (unplugged, or its other end closed)"));
        break;
    case QSerialPort::WriteError:
        lose(QStringLiteral("the device cannot be written: %1").arg(detail));
        break;
    default:
        lose(QStringLiteral("the device failed (%1): %2").arg(int(error)).arg(detail));
        break;
    }
}

void SerialLine::lose(const QString &reason)
{
    if (!m_open)
        return;
    qCDebug(lcWire).noquote() << "serial device" << m_settings.device << "lost:" << reason;
    // Restarted before the signal, so a handler of lost() finds the device closed and may call
    // close() to cancel the reopening. A second error from the same failure stops at the check
    // above.
    restart();
    emit lost(reason);
}

void SerialLine::pollModemLines()
{
    if (!m_open || !m_modemLines)
        return;
    const QSerialPort::PinoutSignals pins = m_port->pinoutSignals();
    const bool dsr = pins & QSerialPort::DataSetReadySignal;
    const bool cts = pins & QSerialPort::ClearToSendSignal;
    // The last levels survive a close, so a device that comes back with the same ones causes no
    // signal.
    if (dsr == m_dsr && cts == m_cts)
        return;
    m_dsr = dsr;
    m_cts = cts;
    emit modemLinesChanged();
}

QString SerialLine::stateText() const
{
    const QString where = QStringLiteral("%1 %2").arg(m_settings.device, m_settings.lineText());
    if (!m_open)
        return where + QStringLiteral(", not open");
    if (!m_modemLines)
        return where + QStringLiteral(", modem lines not available");
    const auto level = [](bool high) { return high ? QStringLiteral("high") : QStringLiteral("low"); };
    // One arg() call for all three, so a percent sign in the device name is not taken for a place
    // marker.
    return QStringLiteral("%1, DSR %2, CTS %3").arg(where, level(m_dsr), level(m_cts));
}

// A turn of the line without the event loop: what waits to be written is,
// what came is read, and the clock of the acknowledgements moves on.
void SerialLine::runOnce(int timeoutMs)
{
    if (m_port->bytesToWrite() > 0)
        m_port->waitForBytesWritten(timeoutMs);
    // Incoming bytes reach readLine() from inside this wait. It is capped at 50 ms because
    // m_deadline cannot fire without the event loop, and the tick below stands in for it.
    m_port->waitForReadyRead(std::min(timeoutMs, 50));
    if (m_open) {
        carryOut(m_rules.tick(now()));
        armDeadline();
    }
}

void SerialLine::waitUntilSent(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_open && m_rules.waitingFrames() > 0 && !deadline.hasExpired())
        runOnce(int(deadline.remainingTime()));
    // The rules may hold nothing more while the port still has bytes to write, such as a last ACK.
    // A negative time would make the port wait without limit.
    if (m_open)
        m_port->waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 0)));
}

bool SerialLine::waitUntilReadable(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_readable.isEmpty() && m_open && !deadline.hasExpired())
        runOnce(int(deadline.remainingTime()));
    // The buffer decides, not the clock: a frame that came just as time ran out, or before the
    // device closed, still counts.
    return !m_readable.isEmpty();
}

} // namespace vantrel
