#pragma once

#include "wire/wire.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>
#include <vector>

namespace vantrel {

// Bytes that the framer threw away, and why; for the wire trace.
struct Discard
{
    enum Reason { OutsideFrame, Restarted, Oversize };
    Reason reason;
    qsizetype size; // how many bytes were thrown away
    QByteArray sample; // the first of them, at most SampleSize
    static constexpr qsizetype SampleSize = 64;
};

QString describe(const Discard &discard);

// Cuts a TCP byte stream into frames STX ... ETX. Every complete frame comes
// out whole, STX and ETX included, in arrival order; a frame split over
// several reads is joined, bytes outside a frame are discarded, an STX inside
// an open frame starts the frame again, and a frame that grows past
// MaxFrameSize is discarded without holding more than MaxFrameSize bytes.
//
// A frame that lies within one read is handed out as a view into that read,
// which the framer keeps while frames point into it; only a frame spanning
// reads is copied, once.
class Framer
{
public:
    // No record of the protocol comes near this; the limit only bounds what a
    // broken or hostile peer can make us hold for one frame.
    static constexpr qsizetype MaxFrameSize = 64 * 1024;

    using DiscardHandler = std::function<void(const Discard &)>;
    explicit Framer(DiscardHandler onDiscard = {});

    // Takes the bytes of one read; they are shared, not copied.
    void feed(QByteArray bytes);
    bool hasFrame() const { return m_nextFrame < m_frames.size(); }
    qsizetype pendingFrames() const { return qsizetype(m_frames.size() - m_nextFrame); }
    // The next frame; valid until the next feed().
    QByteArrayView takeFrame();
    // Forgets the open frame and the frames not taken; the frame taken last
    // stays valid until the next feed(), as a handler may reset the link
    // while it still reads that frame.
    void reset();
    // Memory held for the open frame; never more than MaxFrameSize.
    qsizetype heldBytes() const { return m_partial.capacity(); }

private:
    enum class State { Outside, InFrame, Oversize };
    void discard(Discard::Reason reason, QByteArrayView bytes, qsizetype size);
    void appendToFrame(const char *bytes, qsizetype size);
    void flushOutside();
    // The first bytes of the open frame up to `to`, the scan having taken
    // this read's part from `from`: a discard's sample.
    QByteArray openFrameSample(const char *from, const char *to) const;

    DiscardHandler m_onDiscard;
    State m_state = State::Outside;
    // The open frame begins either at m_openAt in the read being fed, or
    // (carried over from an earlier read) in m_partial, from its STX.
    const char *m_openAt = nullptr;
    QByteArray m_partial;
    QByteArray m_outsideSample; // start of the current run of bytes outside a frame
    qsizetype m_outsideSize = 0;
    // Plain arrays, emptied once every frame is taken: a link holds no
    // memory for them while it is idle.
    std::vector<QByteArray> m_kept; // the reads and joined frames that m_frames point into
    std::vector<QByteArrayView> m_frames; // those from m_nextFrame on are not taken yet
    std::size_t m_nextFrame = 0;
};

} // namespace vantrel
