#include "wire/framer.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

namespace {
// Frames of one read that the framer keeps room for between reads.
constexpr std::size_t IdleFrameCapacity = 32;
} // namespace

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
    const qsizetype needed = m_partial.size() + size;
    if (needed > m_partial.capacity())
        m_partial.reserve(std::min(MaxFrameSize, std::max(needed, 2 * m_partial.capacity())));
    m_partial.append(bytes, size);
}

QByteArray Framer::openFrameSample(const char *from, const char *to) const
{
    if (m_openAt)
        return QByteArray(m_openAt, std::min<qsizetype>(to - m_openAt, Discard::SampleSize));
    QByteArray sample = m_partial.first(std::min(m_partial.size(), Discard::SampleSize));
    sample.append(from, std::min<qsizetype>(to - from, Discard::SampleSize - sample.size()));
    return sample;
}

void Framer::feed(QByteArray bytes)
{
    // Nothing points into what was kept once every frame is taken. The list
    // of a flood's frames is let go of, not kept for an idle link.
    if (!hasFrame()) {
        m_kept.clear();
        if (m_frames.capacity() > IdleFrameCapacity)
            std::vector<QByteArrayView>().swap(m_frames);
        m_frames.clear();
        m_nextFrame = 0;
    }
    const char *p = bytes.constData();
    const char *const end = p + bytes.size();
    bool framesInBytes = false;
    while (p < end) {
        if (m_state != State::InFrame) {
            // Outside a frame, or in the tail of an oversize one: look for the next STX.
            const char *stx = static_cast<const char *>(std::memchr(p, STX, size_t(end - p)));
            if (!stx)
                stx = end;
            if (m_state == State::Outside) {
                const qsizetype run = stx - p;
                if (m_outsideSample.size() < Discard::SampleSize)
                    m_outsideSample.append(p, std::min(run, Discard::SampleSize - m_outsideSample.size()));
                m_outsideSize += run;
            } else if (const void *etx = std::memchr(p, ETX, size_t(stx - p))) {
                // An ETX ends the oversize frame; what follows it is outside again.
                m_state = State::Outside;
                p = static_cast<const char *>(etx) + 1;
                continue;
            }
            if (stx == end)
                break;
            flushOutside();
            m_state = State::InFrame;
            m_openAt = stx;
            p = stx + 1;
            continue;
        }

        const char *mark = static_cast<const char *>(std::memchr(p, ETX, size_t(end - p)));
        if (const void *stx = std::memchr(p, STX, size_t((mark ? mark : end) - p)))
            mark = static_cast<const char *>(stx);
        const char *const stop = mark ? mark : end;
        const qsizetype held = m_openAt ? p - m_openAt : m_partial.size();
        const qsizetype room = MaxFrameSize - held - 1; // keep one byte for the ETX
        if (stop - p > room) {
            discard(Discard::Oversize, openFrameSample(p, p + room), MaxFrameSize - 1);
            m_openAt = nullptr;
            m_partial.clear();
            m_partial.squeeze();
            m_state = State::Oversize;
            p += room;
            continue;
        }
        if (!mark) {
            if (!m_openAt)
                appendToFrame(p, end - p);
            break;
        }
        if (*mark == STX) {
            discard(Discard::Restarted, openFrameSample(p, mark), held + (mark - p));
            m_partial.clear();
            m_openAt = mark;
        } else if (m_openAt) {
            m_frames.emplace_back(m_openAt, mark + 1 - m_openAt);
            framesInBytes = true;
            m_openAt = nullptr;
            m_state = State::Outside;
        } else {
            appendToFrame(p, mark + 1 - p);
            m_kept.push_back(std::exchange(m_partial, QByteArray()));
            m_frames.emplace_back(m_kept.back());
            m_state = State::Outside;
        }
        p = mark + 1;
    }
    // A frame still open is copied: the read it began in is not kept for it.
    if (m_openAt) {
        appendToFrame(m_openAt, end - m_openAt);
        m_openAt = nullptr;
    }
    if (framesInBytes)
        m_kept.push_back(std::move(bytes));
}

QByteArrayView Framer::takeFrame()
{
    return m_frames[m_nextFrame++];
}

void Framer::reset()
{
    m_state = State::Outside;
    m_openAt = nullptr;
    m_partial.clear();
    m_outsideSample.clear();
    m_outsideSize = 0;
    m_frames.clear();
    m_nextFrame = 0;
}

} // namespace vantrel
