/*
 * Cuts the bytes of a serial line into frames, answer bytes and noise, and runs the exchange of
 * ACK, NAK and ENQ that gets records across. AckMachine has one frame in flight and queues the
 * others: an ACK brings on the next, while a NAK or a missed deadline leads to an ENQ or another
 * transmission, and in the end to giving up. It does no writing and reads no clock itself: callers
 * pass the time in and get back the outputs to carry out. They have to call tick() once
 * nextDeadline() is reached, or silence from the other side goes unnoticed.
 */
#include "serial/serialrules.h"

#include "wire/wire.h"

#include <iterator>

namespace vantrel::serial {

// The XOR of the bytes after STX, ETX included: for an A and ETX, 0x41 ^ 0x03 = 0x42.
char checksum(QByteArrayView afterStx)
{
    char sum = 0;
    for (char c : afterStx)
        sum ^= c;
    return sum;
}

QByteArray withChecksum(QByteArrayView frame)
{
    QByteArray bytes;
    bytes.reserve(frame.size() + 1);
    bytes.append(frame);
    // An empty frame has no STX to cut off, so it gets 0 without a call to sliced().
    bytes.append(frame.isEmpty() ? char(0) : checksum(frame.sliced(1)));
    return bytes;
}

void LineReader::reset()
{
    m_state = State::Outside;
    m_frame.clear();
    m_other = 0;
}

void LineReader::flushOther(std::vector<Piece> &pieces)
{
    if (m_other > 0)
        pieces.push_back({Piece::Other, {}, true, 0, std::exchange(m_other, 0)});
}

// The state is kept between calls, so a frame may arrive spread over several reads. Noise is not
// held back: what has gathered is reported at the end of the call.
void LineReader::feed(QByteArrayView bytes, std::vector<Piece> &pieces)
{
    for (char c : bytes) {
        switch (m_state) {
        case State::Outside:
            if (c == STX) {
                flushOther(pieces);
                m_frame = QByteArray(1, STX);
                m_state = State::InFrame;
            } else if (c == ACK || c == NAK || c == ENQ) {
                flushOther(pieces);
                pieces.push_back({c == ACK ? Piece::Ack : c == NAK ? Piece::Nak : Piece::Enq, {}, true, 0, 0});
            } else {
                ++m_other;
            }
            break;
        case State::InFrame:
            if (c == STX) {
                // A frame started again: what came of the first is no record.
                m_other += m_frame.size();
                flushOther(pieces);
                m_frame = QByteArray(1, STX);
            } else if (c == ACK || c == NAK || c == ENQ) {
                // Never data, and never sent inside a frame: the sender gave
                // the frame up (it restarted, say), and this is its answer.
                m_other += m_frame.size();
                m_frame = QByteArray();
                m_state = State::Outside;
                flushOther(pieces);
                pieces.push_back({c == ACK ? Piece::Ack : c == NAK ? Piece::Nak : Piece::Enq, {}, true, 0, 0});
            } else {
                m_frame.append(c);
                // Tested before the size, so a frame whose ETX brings it exactly to MaxFrameSize
                // still counts. One that reaches that size without ETX becomes noise.
                if (c == ETX) {
                    m_state = State::CheckByte;
                } else if (m_frame.size() >= MaxFrameSize) {
                    m_other += m_frame.size();
                    m_frame = QByteArray();
                    m_state = State::Outside;
                }
            }
            break;
        case State::CheckByte:
            // Whatever its value, the byte after ETX is the check byte.
            pieces.push_back({Piece::Frame, std::exchange(m_frame, QByteArray()), true, c, 0});
            pieces.back().checksumRight = checksum(QByteArrayView(pieces.back().frame).sliced(1)) == c;
            m_state = State::Outside;
            break;
        }
    }
    flushOther(pieces);
}

// Frames still held are dropped here without a report; dropWaiting() returns them if called first.
// Injected faults not yet used up stay in force.
void AckMachine::opened()
{
    m_reader.reset();
    m_current.reset();
    m_queue.clear();
    m_queuedBytes = 0;
    m_givenUpInRow = 0;
    m_heard = false;
    m_lastAnswer = NAK;
    m_lastAnswerAt = 0;
    m_lastAcked.clear();
    m_lastAckedAt = 0;
}

// The frame in flight comes first, then the queue, which keeps the order of sending.
std::vector<QByteArray> AckMachine::dropWaiting()
{
    std::vector<QByteArray> frames;
    if (m_current)
        frames.push_back(std::move(m_current->frame));
    std::move(m_queue.begin(), m_queue.end(), std::back_inserter(frames));
    m_current.reset();
    m_queue.clear();
    m_queuedBytes = 0;
    return frames;
}

// Counts add up over calls. A bad checksum is used up by a transmission, the other two by received
// frames.
void AckMachine::inject(Fault fault, int count)
{
    switch (fault) {
    case Fault::Nak:
        m_naks += count;
        break;
    case Fault::NoAck:
        m_silences += count;
        break;
    case Fault::BadChecksum:
        m_badChecksums += count;
        break;
    }
}

std::optional<qint64> AckMachine::nextDeadline() const
{
    if (!m_current)
        return std::nullopt;
    return m_current->deadline;
}

Outputs AckMachine::send(QByteArrayView frame, qint64 nowMs)
{
    Outputs out;
    if (m_current) {
        m_queue.emplace_back(frame.toByteArray());
        m_queuedBytes += frame.size();
        return out;
    }
    m_current = InFlight{frame.toByteArray()};
    transmit(nowMs, out);
    return out;
}

void AckMachine::transmit(qint64 now, Outputs &out)
{
    QByteArray bytes = withChecksum(m_current->frame);
    if (m_badChecksums > 0) {
        --m_badChecksums;
        // Inverting every bit makes the check byte wrong whatever it was. Only this copy is
        // spoilt, so a later repeat can go out right.
        bytes.back() = char(~bytes.back());
    }
    // Taken before bytes is moved away. It is added to the deadline so that a long frame's own
    // time on the line does not eat into the wait for the answer.
    const qint64 onLine = lineMs(bytes.size());
    out.push_back(Write{std::move(bytes)});
    ++m_current->transmissions;
    m_current->enqs = 0;
    m_current->deadline = now + onLine + (m_heard ? AnswerMs : StartRepeatMs);
}

void AckMachine::next(qint64 now, Outputs &out)
{
    m_current.reset();
    if (m_queue.empty())
        return;
    m_current = InFlight{std::move(m_queue.front())};
    m_queue.pop_front();
    m_queuedBytes -= m_current->frame.size();
    transmit(now, out);
}

void AckMachine::resendOrGiveUp(qint64 now, Outputs &out)
{
    if (m_current->transmissions < MaxTransmissions) {
        transmit(now, out);
        return;
    }
    out.push_back(GaveUp{m_current->frame, m_current->transmissions});
    if (++m_givenUpInRow >= GiveUpsForLoss) {
        // This frame has already gone out as GaveUp; the reset keeps dropWaiting() from listing it
        // again in LineLost.
        m_current.reset();
        out.push_back(LineLost{std::exchange(m_givenUpInRow, 0), dropWaiting()});
        return;
    }
    next(now, out);
}

void AckMachine::askAgain(qint64 now, Outputs &out)
{
    // transmit() sets enqs back to 0, so every transmission may be followed by up to MaxEnqs ENQs
    // of its own.
    if (m_current->enqs >= MaxEnqs) {
        resendOrGiveUp(now, out);
        return;
    }
    out.push_back(Write{QByteArray(1, ENQ)});
    ++m_current->enqs;
    m_current->deadline = now + lineMs(1) + AnswerMs;
}

Outputs AckMachine::tick(qint64 nowMs)
{
    Outputs out;
    if (!m_current || nowMs < m_current->deadline)
        return out;
    // Until something has been heard, repeats do not count towards MaxTransmissions, so a silent
    // start never ends in GaveUp.
    if (!m_heard) {
        // The serial start: nobody may be on the line yet.
        m_current->transmissions = 0;
        transmit(nowMs, out);
        return out;
    }
    // Reported once for a frame, however many ENQs and repeats follow.
    if (!std::exchange(m_current->warned, true))
        out.push_back(LineFault{LineFault::NotAcknowledged,
                                QStringLiteral("no ACK or NAK within %1 s").arg(AnswerMs / 1000), m_current->frame});
    askAgain(nowMs, out);
    return out;
}

void AckMachine::answer(char what, qint64 now, Outputs &out)
{
    m_lastAnswer = what;
    m_lastAnswerAt = now;
    out.push_back(Write{QByteArray(1, what)});
}

void AckMachine::frameReceived(const Piece &piece, qint64 now, Outputs &out)
{
    if (m_silences > 0) {
        // Neither answered nor handled: to the sender it was lost on the way.
        --m_silences;
        // An ENQ that follows is thus answered with NAK, not with an ACK left from an earlier
        // frame.
        m_lastAnswer = NAK;
        m_lastAnswerAt = now;
        return;
    }
    if (!piece.checksumRight) {
        answer(NAK, now, out);
        out.push_back(LineFault{LineFault::ChecksumWrong,
                                QStringLiteral("LRC 0x%1 where the frame gives 0x%2")
                                    .arg(uchar(piece.checkByte), 2, 16, QLatin1Char('0'))
                                    .arg(uchar(checksum(QByteArrayView(piece.frame).sliced(1))), 2, 16,
                                         QLatin1Char('0')),
                                piece.frame});
        return;
    }
    // While the bench is backed up, injected NAKs are not used up.
    if (m_backedUp || m_naks > 0) {
        if (!m_backedUp)
            --m_naks;
        answer(NAK, now, out);
        return;
    }
    answer(ACK, now, out);
    // Only the last acknowledged frame is compared, so A, B, A is delivered three times. Each
    // repeat renews the window, and a damaged copy in between does not end it.
    if (piece.frame == m_lastAcked && now - m_lastAckedAt <= RepeatMs) {
        m_lastAckedAt = now;
        out.push_back(LineFault{LineFault::Repeated,
                                QStringLiteral("sent again after the bench's ACK: acknowledged, not handled twice"),
                                piece.frame});
        return;
    }
    m_lastAcked = piece.frame;
    m_lastAckedAt = now;
    out.push_back(Deliver{piece.frame});
}

Outputs AckMachine::received(QByteArrayView bytes, qint64 nowMs)
{
    Outputs out;
    std::vector<Piece> pieces;
    m_reader.feed(bytes, pieces);
    for (const Piece &piece : pieces) {
        // Noise counts as well; transmissions from here on wait AnswerMs in place of
        // StartRepeatMs.
        m_heard = true;
        switch (piece.kind) {
        case Piece::Frame:
            frameReceived(piece, nowMs, out);
            break;
        case Piece::Ack:
            if (m_current) {
                // Only frames given up with no ACK in between add up to LineLost.
                m_givenUpInRow = 0;
                next(nowMs, out);
            }
            break;
        case Piece::Nak:
            if (m_current)
                resendOrGiveUp(nowMs, out);
            break;
        case Piece::Enq:
            // The last answer again, not the record; it stays what it was.
            out.push_back(Write{QByteArray(1, nowMs - m_lastAnswerAt <= LateEnqMs ? m_lastAnswer : NAK)});
            break;
        case Piece::Other:
            // The standard's guard against a charge booked twice: after noise
            // an ENQ cannot confirm an ACK that may not have been ours.
            m_lastAnswer = NAK;
            // With the ENQs used up, noise alone brings no new transmission; the deadline already
            // set decides.
            if (m_current && m_current->enqs < MaxEnqs)
                askAgain(nowMs, out);
            break;
        }
    }
    return out;
}

} // namespace vantrel::serial
