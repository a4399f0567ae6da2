// The standard link's outgoing queue and its resync pacing, and the stalls
// of either mode: what leaves the control, in order, as the peer takes it.

#include "control/vantrel2_p.h"

#include "wire/wire.h"

#include <QMetaMethod>

#include <algorithm>
#include <optional>

namespace vantrel {

namespace {

// A database resync waits in the control's own queue rather than in the
// socket's, and goes to the socket while less than this waits there: enough
// to keep the connection busy from one report of progress to the next, and
// a resync of any size stays whole however long the peer takes to read it.
constexpr qint64 PaceMark = 256 * 1024;
// What one turn of the event loop hands over of a long queue (a bill, a
// resync) to a peer that reads as fast as we write: the other links and the
// window get their turn between, a few milliseconds apart.
constexpr qint64 TurnMark = 16 * 1024;

} // namespace

// Sends one record as it stands, in the wire's code page; during a stall it
// waits for the stall's end, bounded as the socket's queue is.
LinkSocket::SendResult VANTREL2::Private::transmit(const QString &record)
{
    QByteArray frame = frameRecord(record, codec);
    if (!stalled() || !socket->isConnected())
        return sendFrame(frame, record);
    if (stalledBytes + frame.size() > LinkSocket::SendQueueLimit) {
        notSent(record,
                QStringLiteral("the link is stalled: %1 bytes wait to go out, at most %2")
                    .arg(stalledBytes)
                    .arg(LinkSocket::SendQueueLimit),
                frame);
        return LinkSocket::SendResult::QueueFull;
    }
    stalledBytes += frame.size();
    stalledFrames.push_back({record, std::move(frame)});
    return LinkSocket::SendResult::Sent;
}

void VANTREL2::Private::unstall(bool send)
{
    if (stallTimer)
        stallTimer->stop();
    std::vector<Stalled> frames;
    frames.swap(stalledFrames);
    stalledBytes = 0;
    const LinkSocket::Hold together(*socket); // what waited leaves in one write
    for (const Stalled &waiting : frames) {
        if (send)
            sendFrame(waiting.frame, waiting.record);
        else
            notSent(waiting.record, QStringLiteral("the connection was dropped before it could leave"), waiting.frame);
    }
}

LinkSocket::SendResult VANTREL2::Private::sendFrame(const QByteArray &frame, const QString &record)
{
    const LinkSocket::SendResult result = socket->send(frame);
    switch (result) {
    case LinkSocket::SendResult::Sent:
        qCDebug(lcWire).noquote() << "sent" << showControls(frame);
        if (sentObserver)
            sentObserver(QByteArrayView(frame).sliced(1, frame.size() - 2), encodingName);
        if (q->isSignalConnected(QMetaMethod::fromSignal(&VANTREL2::RecordSent))) {
            // As it went out: a character outside the code page is a "?" now.
            const QString sent = codec.decode(QByteArrayView(frame).sliced(1, frame.size() - 2));
            QMetaObject::invokeMethod(
                q, [control = q, sent] { emit control->RecordSent(sent); }, Qt::QueuedConnection);
        }
        break;
    case LinkSocket::SendResult::NoPeer:
        qCDebug(lcWire).noquote() << "not sent, no peer connected:" << showControls(frame);
        break;
    case LinkSocket::SendResult::QueueFull:
        notSent(record,
                QStringLiteral("the peer is not reading: %1 bytes wait to go out, at most %2")
                    .arg(socket->bytesToSend())
                    .arg(LinkSocket::SendQueueLimit),
                frame);
        break;
    case LinkSocket::SendResult::ProcessQueueFull:
        notSent(record,
                QStringLiteral("the peers are not reading: %1 bytes wait to go out over all links, at most %2")
                    .arg(LinkSocket::processBytesToSend())
                    .arg(LinkSocket::ProcessQueueLimit),
                frame);
        break;
    }
    return result;
}

void VANTREL2::Private::notSent(const QString &record, const QString &reason, const QByteArray &frame)
{
    qCDebug(lcWire).noquote() << "not sent," << reason + u':'
                              << (frame.isNull() ? showControls(record) : showControls(frame));
    // Told from the event loop: a method raises nothing itself.
    QMetaObject::invokeMethod(
        q, [control = q, record, reason] { emit control->RecordNotSent(record, reason); }, Qt::QueuedConnection);
}

// A record of the standard link: a resync's records always wait their turn
// in outgoing, and so does everything sent while one waits there.
void VANTREL2::Private::queue(const standard::Send &send, quint64 save)
{
    if (send.resync) {
        outgoing.push_back({Outgoing::ResyncRecord, send.record});
        return;
    }
    if (outgoingBytes + send.record.size() > LinkSocket::SendQueueLimit) {
        notSent(send.record,
                QStringLiteral("the peer is not reading: %1 characters wait behind a database resync, "
                               "at most %2")
                    .arg(outgoingBytes)
                    .arg(LinkSocket::SendQueueLimit));
        return;
    }
    outgoingBytes += send.record.size();
    outgoing.push_back({save ? Outgoing::Booked : Outgoing::Record, send.record, 0, save});
}

// Hands the waiting records to the peer while its socket has room, in order.
// Nothing is raised from here directly: a method may have called it.
void VANTREL2::Private::feed()
{
    if (stalled())
        return; // goes on when the stall is over
    qint64 handed = 0; // this turn
    std::optional<QDateTime> now; // read once, when a bill needs it: answers that wait read no clock
    // The records go in writes of up to PaceMark bytes.
    const LinkSocket::Hold together(*socket);
    while (!outgoing.empty()) {
        Outgoing &next = outgoing.front();
        if (next.kind == Outgoing::ResyncEnd) {
            // The DE is the socket's: the resync is whole on its way.
            const qsizetype guests = next.guests;
            outgoing.pop_front();
            resyncRecordsSent = 0;
            machine.resyncHandedOver();
            QMetaObject::invokeMethod(
                q, [control = q, guests] { emit control->ResyncSent(guests); }, Qt::QueuedConnection);
            continue;
        }
        if (next.kind == Outgoing::Booked) {
            // Goes once its save is committed (hotelSaved); a file that can
            // no longer be saved did not keep the booking. The owner of a
            // shared hotel that went saved it as it went.
            const HotelSaver *file = hotelSaver();
            const bool kept = !file || file->problem().isEmpty();
            if (file && kept && file->committed() < next.save) {
                if (!sendingBackedUp())
                    q->scheduleDrain(); // what comes meanwhile goes into the next save
                return;
            }
            if (!kept) {
                const qsizetype before = next.record.size();
                next.record = machine.refusedAnswer(next.record);
                outgoingBytes += next.record.size() - before;
            }
        }
        if (socket->bytesToSend() >= PaceMark)
            socket->sendHeld();
        if (!socket->isConnected() || socket->bytesToSend() >= PaceMark)
            return; // goes on as the peer takes what waits, or ends with the link
        if (handed >= TurnMark) {
            feedTimerMade().start(0);
            return;
        }
        if (next.kind == Outgoing::Bill) {
            // The bill's next record, built now: a bill of any size costs
            // the socket's room, not a whole folio of records at once.
            if (!now)
                now = QDateTime::currentDateTime();
            const standard::BillRecord piece = machine.nextBillRecord(*now);
            handed += piece.record.size();
            if (transmit(piece.record) != LinkSocket::SendResult::Sent) {
                cutBills(QStringLiteral("a record of it could not be sent"), piece.done.has_value());
                continue;
            }
            if (piece.done) {
                outgoing.pop_front();
                machine.billHandedOver();
                QMetaObject::invokeMethod(
                    q, [control = q, told = standard::Notice(*piece.done)] { emitNotice(*control, told); },
                    Qt::QueuedConnection);
            }
            continue;
        }
        if (resyncPace > 0 && next.kind == Outgoing::ResyncRecord) {
            const qint64 due = 1000 / resyncPace - (lastPaced.isValid() ? lastPaced.elapsed() : 1000);
            if (due > 0) {
                feedTimerMade().start(int(due));
                return;
            }
            lastPaced.start();
        }
        const Outgoing record = std::move(next);
        outgoing.pop_front();
        if (record.kind == Outgoing::Record || record.kind == Outgoing::Booked)
            outgoingBytes -= record.record.size();
        handed += record.record.size();
        const bool sent = transmit(record.record) == LinkSocket::SendResult::Sent;
        if (record.kind != Outgoing::ResyncRecord)
            continue;
        if (!sent) {
            cutResync(QStringLiteral("a record of it could not be sent"));
            continue;
        }
        ++resyncRecordsSent;
    }
    // Everything has gone: reading goes on.
    q->scheduleDrain();
}

// A resync that cannot go out whole stops where it is: no DE follows a
// record that did not leave, and the host is told how far it got.
void VANTREL2::Private::cutResync(const QString &why)
{
    const auto end = std::find_if(outgoing.begin(), outgoing.end(),
                                  [](const Outgoing &o) { return o.kind == Outgoing::ResyncEnd; });
    if (end == outgoing.end())
        return;
    const qsizetype guests = end->guests;
    const qsizetype sent = std::min(std::max<qsizetype>(resyncRecordsSent - 1, 0), guests); // DS came first
    outgoing.erase(std::remove_if(outgoing.begin(), std::next(end),
                                  [](const Outgoing &o) {
                                      return o.kind == Outgoing::ResyncRecord || o.kind == Outgoing::ResyncEnd;
                                  }),
                   std::next(end));
    resyncRecordsSent = 0;
    machine.resyncHandedOver();
    qCDebug(lcWire).noquote() << "database resync cut short," << why + u':' << sent << "of" << guests
                              << "guests sent, no DE";
    QMetaObject::invokeMethod(
        q, [control = q, sent, guests] { emit control->ResyncIncomplete(sent, guests); }, Qt::QueuedConnection);
}

// The bills that wait in outgoing end here, each told with how far it got;
// no XB follows an XI that did not leave.
void VANTREL2::Private::cutBills(const QString &why, bool lastLeft)
{
    outgoing.removeIf([&](const Outgoing &o) {
        if (o.kind != Outgoing::Bill)
            return false;
        const standard::Notice told = machine.billCut(why, std::exchange(lastLeft, true));
        qCDebug(lcWire).noquote() << "bill cut short," << why;
        QMetaObject::invokeMethod(
            q, [control = q, told] { emitNotice(*control, told); }, Qt::QueuedConnection);
        return true;
    });
}

// The link is over while records still wait: a resync or a bill among them
// is cut short, and each other record is told as not sent.
void VANTREL2::Private::dropOutgoing(const QString &why)
{
    if (feedTimer)
        feedTimer->stop();
    cutResync(why);
    cutBills(why);
    QList<Outgoing> dropped;
    dropped.swap(outgoing);
    outgoingBytes = 0;
    for (const Outgoing &record : dropped)
        notSent(record.record, why);
}

QTimer &VANTREL2::Private::feedTimerMade()
{
    if (!feedTimer) {
        feedTimer = new QTimer(q);
        feedTimer->setSingleShot(true);
        feedTimer->setInterval(0);
        QObject::connect(feedTimer, &QTimer::timeout, q, [this] { feed(); });
    }
    return *feedTimer;
}

QTimer &VANTREL2::Private::stallTimerMade()
{
    if (!stallTimer) {
        stallTimer = new QTimer(q);
        stallTimer->setSingleShot(true);
        QObject::connect(stallTimer, &QTimer::timeout, q, [this] {
            const qsizetype count = qsizetype(stalledFrames.size());
            unstall(true);
            if (isStandard())
                machine.readingResumed(QDateTime::currentDateTime());
            emit q->StallEnded(count);
            feed();
            q->scheduleDrain();
        });
    }
    return *stallTimer;
}

} // namespace vantrel
