#pragma once

#include "serial/linesettings.h"
#include "serial/serialrules.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>

class QSerialPort;
class QTimer;

namespace vantrel {

// A serial device as the link's transport: the line's own rules (check
// bytes, ACK and NAK, ENQ, giving up) are kept here, so that what the link
// reads are the records it was sent, once each, and what it writes leaves a
// record at a time as the interface acknowledges each. DTR and RTS are up
// while the device is open. A device that goes (the other end of a
// pseudo-terminal closed, a cable pulled, too many records given up) is
// closed and opened again a second later, and again, until it opens.
class SerialLine : public QObject
{
    Q_OBJECT

public:
    explicit SerialLine(serial::LineSettings settings, QObject *parent = nullptr);
    ~SerialLine() override;

    // Opens the device; throws LinkError with a readable reason.
    void open();
    // DTR and RTS go down and the device closes, for good.
    void close();
    // Closes the device now and opens it again a second later.
    void restart();
    bool isOpen() const;
    const serial::LineSettings &settings() const { return m_settings; }

    // The records received and acknowledged, STX ... ETX each, not read yet.
    qint64 bytesAvailable() const { return m_readable.size(); }
    QByteArray read(qint64 maxSize);
    // One frame STX ... ETX to send once those before it are acknowledged;
    // false when the device is not open.
    bool send(QByteArrayView frame);
    // What waits to go out, the frame awaiting its answer among it.
    qint64 bytesToSend() const;
    // Runs the line without the event loop, for a link's last words: until
    // what waits has been acknowledged (or given up), or something was
    // received, at most timeoutMs.
    void waitUntilSent(int timeoutMs);
    bool waitUntilReadable(int timeoutMs);

    // The device, its settings and its modem lines, for a state line.
    QString stateText() const;
    void inject(serial::Fault fault, int count);

signals:
    void opened();
    void dataArrived();
    void bytesSent();
    // The line is gone (why); it opens again by itself.
    void lost(const QString &reason);
    void givenUp(const QByteArray &frame, int transmissions);
    // A frame sent that was not acknowledged when the device closed.
    void notSent(const QByteArray &frame);
    void fault(const serial::LineFault &fault);
    void modemLinesChanged();

private:
    void tryOpen();
    void readLine();
    void carryOut(const serial::Outputs &outputs);
    void armDeadline();
    void onError();
    void lose(const QString &reason);
    void pollModemLines();
    void runOnce(int timeoutMs);
    qint64 now() const { return m_clock.elapsed(); }

    serial::LineSettings m_settings;
    QSerialPort *m_port;
    serial::AckMachine m_rules;
    QTimer *m_deadline;
    QTimer *m_reopen;
    QTimer *m_modemPoll;
    QElapsedTimer m_clock;
    QByteArray m_readable;
    bool m_open = false;
    bool m_modemLines = false; // the device has them (a pseudo-terminal has none)
    bool m_dsr = false;
    bool m_cts = false;
    bool m_reopenFailedTold = false;
};

} // namespace vantrel
