// Reading what the peer sends: a batch of records at a time, in arrival
// order, to the link of the control's mode.

#include "control/vantrel2_p.h"

#include "wire/wire.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QScopeGuard>

#include <optional>

namespace vantrel {

namespace {

// Records dispatched before the event loop gets a turn: keeps the window
// responsive under a flood without giving up the order of records. Each turn
// costs a repaint of the window, so a batch is a few milliseconds of work.
constexpr int DispatchBatch = 256;
// The standard link's local time is read once for a batch of records, not
// once a record: it costs the C library a look at the time zone each time.
// Read again when a batch has run this long (a handler may run an event loop
// of its own). The classic link needs no clock to read a record.
constexpr qint64 ClockReuseMs = 5;

} // namespace

void VANTREL2::onPeerClosed()
{
    d->peerClosed = true;
    scheduleDrain();
}

void VANTREL2::scheduleDrain()
{
    // Restarting a running zero timer could put the batch off again and again.
    if (!d->drainTimer->isActive())
        d->drainTimer->start();
}

// Dispatches what has been received, a batch at a time, in arrival order. A
// host handler may close or restart the link from inside any event; the
// generation tells us to stop touching what belonged to the old link.
void VANTREL2::drain()
{
    // A reply leaves at once and reports so from inside the handler that sent
    // it, and a handler may run an event loop of its own: a drain inside a
    // drain would let later records overtake the one being handled. The outer
    // drain goes on with them when the handler returns.
    if (d->draining || d->readingPaused || d->stalled())
        return;
    d->draining = true;
    const auto drained = qScopeGuard([this] { d->draining = false; });
    d->drainTimer->stop();
    static const QMetaMethod recordReceived = QMetaMethod::fromSignal(&VANTREL2::RecordReceived);
    d->reportReceived = isSignalConnected(recordReceived);
    const quint64 generation = d->generation;
    QDateTime now;
    QElapsedTimer nowRead;
    // The replies to the batch leave in one write, before it is known
    // whether they back up.
    std::optional<LinkSocket::Hold> replies(std::in_place, *d->socket);
    for (int dispatched = 0; dispatched < DispatchBatch && !d->readingPaused;) {
        if (!d->framer.hasFrame()) {
            if (d->socket->bytesAvailable() <= 0 || d->sendingBackedUp())
                break;
            d->framer.feed(d->socket->read(ReadChunkSize));
            continue;
        }
        if (d->isStandard() && (!nowRead.isValid() || nowRead.elapsed() >= ClockReuseMs)) {
            now = QDateTime::currentDateTime();
            nowRead.start();
        }
        dispatch(d->framer.takeFrame(), now);
        if (generation != d->generation)
            return;
        ++dispatched;
    }
    replies.reset();
    if (d->readingPaused)
        return;
    const bool unread = d->socket->bytesAvailable() > 0;
    if (d->framer.hasFrame() || (unread && !d->sendingBackedUp())) {
        scheduleDrain();
        return;
    }
    if (unread)
        return; // goes on when the peer has taken some of our replies
    // Everything the peer sent has been handled: only now report that it left.
    if (d->peerClosed && !d->stoppedRaised) {
        d->stoppedRaised = true;
        qCDebug(lcWire) << "peer closed the connection";
        if (d->isStandard()) {
            d->linkGone();
        } else {
            d->interfaceLeft = true;
            d->stateTouched();
            emit CommunicationStopped();
        }
    }
}

void VANTREL2::dispatch(QByteArrayView frame, const QDateTime &now)
{
    qCDebug(lcWire).noquote() << "received" << showControls(frame);
    const QByteArrayView record = frame.sliced(1, frame.size() - 2);
    if (d->receivedObserver)
        d->receivedObserver(record, d->encodingName);
    if (d->reportReceived)
        emit RecordReceived(d->codec.decode(record));
    if (d->isStandard())
        d->apply(d->machine.received(frame, now), false, frame);
    else
        d->classicReceived(frame);
}

} // namespace vantrel
