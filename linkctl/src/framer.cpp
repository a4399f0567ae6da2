/*
 * Cuts an incoming byte stream into frames that run from STX to ETX, both included, however the
 * bytes are split over calls to feed(). The state and m_partial carry an unfinished frame from one
 * call to the next; finished frames queue for takeFrame(). Stray bytes, interrupted frames and
 * oversize ones are reported to the discard handler with a size and a sample.
 */
#include "framer.h"

#include <algorithm>

namespace vantrel {

QString describe(const Discard &discard)
{
    QString reason;
    switch (discard.reason) {
    case Discard::OutsideFrame:
        reason = QStringLiteral("bytes outside a frame");
        break;
    case Discard::Restarted:
        reason = QStringLiteral("frame without ETX, restarted by STX");
        break;
    case Discard::Oversize:
        reason = QStringLiteral("frame longer than %1 bytes").arg(Framer::MaxFrameSize);
        break;
    }
    // The sample goes in last, so a %1 among the received bytes is not taken for a placeholder.
    QString text = QStringLiteral("%1 (%2 bytes): %3").arg(reason).arg(discard.size).arg(showControls(discard.sample));
    if (discard.size > discard.sample.size())
        text += QStringLiteral("...");
    return text;
}

Framer::Framer(DiscardHandler onDiscard)
    : m_onDiscard(std::move(onDiscard))
{ }

void Framer::discard(Discard::Reason reason, QByteArrayView bytes, qsizetype size)
{
    if (m_onDiscard)
        m_onDiscard(Discard{reason, size, bytes.first(std::min(bytes.size(), Discard::SampleSize)).toByteArray()});
}

void Framer::flushOutside()
{
    if (m_outsideSize > 0)
        discard(Discard::OutsideFrame, m_outsideSample, m_outsideSize);
    m_outsideSample.clear();
    m_outsideSize = 0;
}

// QByteArray's own growth would round a frame near the limit up to twice the
// limit; growing it ourselves keeps the allocation within MaxFrameSize.
void Framer::appendToFrame(const char *bytes, qsizetype size)
{
    // feed() never needs more than MaxFrameSize in all, so the capped reserve is still enough:
    // with a limit of 150, a capacity of 100 and 101 bytes needed, it takes 150, not 200.
    const qsizetype needed = m_partial.size() + size;
    if (needed > m_partial.capacity())
        m_partial.reserve(std::min(MaxFrameSize, std::max(needed, 2 * m_partial.capacity())));
    m_partial.append(bytes, size);
}

void Framer::feed(QByteArrayView bytes)
{
    const char *p = bytes.data();
    const char *const end = p + bytes.size();
    while (p < end) {
        if (m_state != State::InFrame) {
            // Outside a frame, or in the tail of an oversize one: look for the next STX.
            const char *stx = std::find(p, end, STX);
            if (m_state == State::Outside) {
                const qsizetype run = stx - p;
                if (m_outsideSample.size() < Discard::SampleSize)
                    m_outsideSample.append(p, std::min(run, Discard::SampleSize - m_outsideSample.size()));
                // Counts the whole run though only its start is sampled. The report waits for the
                // next STX, so a run spread over several calls gives one discard.
                m_outsideSize += run;
            } else {
                // An ETX ends the oversize frame; what follows it is outside again.
                const char *etx = std::find(p, stx, ETX);
                if (etx != stx) {
                    m_state = State::Outside;
                    p = etx + 1;
                    continue;
                }
            }
            if (stx == end)
                return;
            flushOutside();
            m_state = State::InFrame;
            m_partial.clear();
            m_partial.append(STX);
            p = stx + 1;
            continue;
        }

        const char *mark = std::find_if(p, end, [](char c) { return c == STX || c == ETX; });
        const qsizetype room = MaxFrameSize - m_partial.size() - 1; // keep one byte for the ETX
        // With a limit of 10 and only the STX held, room is 8: eight bytes and the ETX fit, a
        // ninth makes the frame oversize. The size reported is then 9, what was held, not the
        // length the peer sent.
        if (mark - p > room) {
            appendToFrame(p, room);
            discard(Discard::Oversize, m_partial, m_partial.size());
            m_partial.clear();
            m_partial.squeeze();
            m_state = State::Oversize;
            p += room;
            continue;
        }
        appendToFrame(p, mark - p);
        if (mark == end)
            return;
        if (*mark == STX) {
            discard(Discard::Restarted, m_partial, m_partial.size());
            m_partial.clear();
            m_partial.append(STX);
        } else {
            appendToFrame(&ETX, 1);
            m_frames.push_back(m_partial);
            m_partial.clear();
            m_state = State::Outside;
        }
        p = mark + 1;
    }
}

QByteArray Framer::takeFrame()
{
    // The queue must not be empty: front() and pop_front() do not check.
    QByteArray frame = std::move(m_frames.front());
    m_frames.pop_front();
    return frame;
}

void Framer::reset()
{
    // Whatever is held, queued frames included, goes without a call to the discard handler.
    m_state = State::Outside;
    m_partial.clear();
    m_outsideSample.clear();
    m_outsideSize = 0;
    m_frames.clear();
}

} // namespace vantrel
