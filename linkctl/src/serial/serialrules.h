#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <deque>
#include <optional>
#include <variant>
#include <vector>

// The serial line's own rules, under the records: each frame ends with a
// check byte (LRC) after ETX, every record is answered ACK or NAK, a sender
// that hears nothing asks with ENQ, sends again, and gives up after four
// transmissions. Pure: bytes and the time in milliseconds go in, what to
// write and what to hand up come out; the device is the control's.
namespace vantrel::serial {

inline constexpr char ENQ = 0x05;
inline constexpr char ACK = 0x06;
inline constexpr char NAK = 0x15;

// The check byte of a frame: every byte after STX up to and including ETX,
// XORed together. afterStx holds those bytes.
char checksum(QByteArrayView afterStx);
// STX data ETX as the serial line carries it: with its check byte.
QByteArray withChecksum(QByteArrayView frame);

// Bytes on the line, cut into what they are: a frame (STX ... ETX and its
// check byte), one of the three answers, or bytes that are none of these.
// The check byte is found by its place after ETX, whatever its value.
struct Piece
{
    enum Kind { Frame, Ack, Nak, Enq, Other } kind;
    QByteArray frame; // Frame: STX ... ETX, without the check byte
    bool checksumRight = true; // Frame
    char checkByte = 0; // Frame: as it came
    qsizetype otherBytes = 0; // Other: how many
};

class LineReader
{
public:
    // Bounds what a broken peer can make us hold for one frame, as the
    // framer of the TCP link does.
    static constexpr qsizetype MaxFrameSize = 64 * 1024;
    void feed(QByteArrayView bytes, std::vector<Piece> &pieces);
    void reset();

private:
    enum class State { Outside, InFrame, CheckByte } m_state = State::Outside;
    QByteArray m_frame;
    qsizetype m_other = 0; // bytes outside a frame not told yet
    void flushOther(std::vector<Piece> &pieces);
};

// What the line's rules ask of the control.
struct Write // bytes to the line, in order
{
    QByteArray bytes;
};
struct Deliver // a record received and acknowledged, STX ... ETX, for the link
{
    QByteArray frame;
};
struct GaveUp // a record we sent that was never acknowledged: the link goes on without it
{
    QByteArray frame;
    int transmissions;
};
// Too many records given up in a row: the link counts as gone, and the
// records that waited behind them will not be sent.
struct LineLost
{
    int givenUp;
    std::vector<QByteArray> dropped; // in order
};
// What the interface did wrong on the line.
struct LineFault
{
    enum Kind { NotAcknowledged, ChecksumWrong, Repeated } kind;
    QString detail;
    QByteArray frame; // STX ... ETX
};
using Output = std::variant<Write, Deliver, GaveUp, LineLost, LineFault>;
using Outputs = std::vector<Output>;

// Faults the operator asks for, to see how the interface copes.
enum class Fault { Nak, NoAck, BadChecksum };

class AckMachine
{
public:
    // Timer 1 and timer 2: an answer comes within this, and an ENQ follows
    // silence after this.
    static constexpr qint64 AnswerMs = 3000;
    static constexpr int MaxEnqs = 3;
    static constexpr int MaxTransmissions = 4;
    // Records given up in a row before the link counts as gone.
    static constexpr int GiveUpsForLoss = 3;
    // While nothing has been heard since the line opened, the first record
    // (the LS of the serial start) is sent again this often, and never
    // given up: the interface may not be there yet.
    static constexpr qint64 StartRepeatMs = 10000;
    // An ENQ asks for the answer to a record just sent: one that comes after
    // the sender's three ENQs could have is late, and gets NAK.
    static constexpr qint64 LateEnqMs = AnswerMs * (MaxEnqs + 1);
    // A record that comes again this soon after its ACK, with nothing
    // between, is the sender's repeat for an ACK it missed.
    static constexpr qint64 RepeatMs = AnswerMs * (MaxEnqs + 2);

    // The line's speed: a record's answer is awaited from when its last
    // byte has left (10 bits a byte), which takes seconds for a long record
    // on a slow line. 0: no time on the line.
    void setLineSpeed(qint32 baud) { m_baud = baud; }
    // The line (re)opened: nothing is in flight, nothing has been heard.
    void opened();
    Outputs received(QByteArrayView bytes, qint64 nowMs);
    // A frame (STX ... ETX) to send: now, or after those before it.
    Outputs send(QByteArrayView frame, qint64 nowMs);
    Outputs tick(qint64 nowMs);
    // When tick() has something to do, or nullopt.
    std::optional<qint64> nextDeadline() const;
    void inject(Fault fault, int count);
    // While the link above does not take what was received (too much of it
    // waits), good records are answered NAK: the interface sends them again
    // later, and nothing grows without bound.
    void setBackedUp(bool backedUp) { m_backedUp = backedUp; }

    // The frames not acknowledged yet, in order, which will now never be:
    // the line is closing.
    std::vector<QByteArray> dropWaiting();
    // Frames not yet acknowledged, the one in flight among them.
    qsizetype waitingFrames() const { return qsizetype(m_queue.size()) + (m_current ? 1 : 0); }
    qint64 waitingBytes() const { return m_queuedBytes + (m_current ? m_current->frame.size() : 0); }

private:
    struct InFlight
    {
        QByteArray frame;
        int transmissions = 0;
        int enqs = 0;
        qint64 deadline = 0;
        bool warned = false;
    };
    void transmit(qint64 now, Outputs &out);
    void next(qint64 now, Outputs &out);
    void resendOrGiveUp(qint64 now, Outputs &out);
    void askAgain(qint64 now, Outputs &out);
    void frameReceived(const Piece &piece, qint64 now, Outputs &out);
    void answer(char what, qint64 now, Outputs &out);

    LineReader m_reader;
    std::optional<InFlight> m_current;
    std::deque<QByteArray> m_queue;
    qint64 m_queuedBytes = 0;
    int m_givenUpInRow = 0;
    bool m_heard = false;

    char m_lastAnswer = NAK;
    qint64 m_lastAnswerAt = 0;
    QByteArray m_lastAcked; // the record acknowledged last, until another comes
    qint64 m_lastAckedAt = 0;

    qint64 lineMs(qsizetype bytes) const { return m_baud > 0 ? (bytes * 10 * 1000 + m_baud - 1) / m_baud : 0; }

    qint32 m_baud = 0;
    bool m_backedUp = false;
    int m_naks = 0; // faults still to do
    int m_silences = 0;
    int m_badChecksums = 0;
};

} // namespace vantrel::serial
