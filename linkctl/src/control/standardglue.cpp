// The standard mode's glue: the link machine's actions carried out on this
// control, the clock that drives it, the hotel's changes told on this link
// and the others of its hotel, and the hotel's file.

#include "control/vantrel2_p.h"

#include "control/serialline.h"
#include "control/ticker.h"
#include "wire/wire.h"

#include <QDeadlineTimer>

namespace vantrel {

namespace {

// How long the last words of a link (its LE) may take to leave when the
// control ends it, with or without an event loop.
constexpr int LastWordsMs = 1000;

// A PA that tells the interface the hotel took its posting: the interface
// forgets the posting once it has it.
bool confirmsBooking(const QString &record)
{
    return record.startsWith(u"PA|") && record.contains(u"|ASOK|");
}

} // namespace

void VANTREL2::Private::startClock()
{
    ticking = true;
    Ticker::subscribe(this, [this](const QDateTime &now) {
        if (stalled())
            return;
        if (readingPaused)
            machine.readingResumed(now); // nothing is read, so nothing goes unheard
        apply(machine.tick(now), false);
    });
}

void VANTREL2::Private::stopClock()
{
    if (std::exchange(ticking, false))
        Ticker::unsubscribe(this);
}

// Carries out the standard link's actions in order. Inside a method of ours
// the events and notices wait for the event loop; a host handler that closes
// or restarts the link ends what belonged to the old one.
void VANTREL2::Private::apply(const standard::Actions &actions, bool fromMethod, QByteArrayView frame)
{
    const quint64 started = generation;
    // A tick that did nothing changed nothing; any other input may have.
    quint64 save = 0; // the save of the hotel's file that holds this input's changes
    if (fromMethod || !frame.isEmpty() || !actions.empty()) {
        hotelTouched();
        stateTouched();
        save = hotelChanged();
    }
    const auto report = [&](auto emitter) {
        if (fromMethod)
            QMetaObject::invokeMethod(q, std::move(emitter), Qt::QueuedConnection);
        else
            emitter();
    };
    VANTREL2 *control = q;
    // What one input causes leaves in one write.
    const LinkSocket::Hold together(*socket);
    for (const standard::Action &action : actions) {
        if (generation != started)
            return;
        std::visit(Overloaded{
                       [&](const standard::Send &a) {
                           // With the hotel in a file, OK means booked there.
                           if (save != 0 && confirmsBooking(a.record))
                               queue(a, save);
                           else if (a.resync || !outgoing.empty())
                               queue(a);
                           else
                               transmit(a.record);
                       },
                       [&](const standard::Raise &a) {
                           if (const auto *dropped = std::get_if<inbound::Dropped>(&a.event)) {
                               qCDebug(lcWire).noquote() << "dropped" << showControls(frame) << "-" << dropped->reason;
                               const QString record =
                                   frame.size() >= 2 ? codec.decode(frame.sliced(1, frame.size() - 2)) : QString();
                               report([control, record, reason = dropped->reason] {
                                   emit control->RecordDropped(record, reason);
                               });
                           } else
                               report([control, event = a.event] { emitEvent(*control, event); });
                       },
                       [&](const standard::Notice &a) {
                           // A resync is told when its DE is the socket's, not before.
                           if (const auto *resync = std::get_if<standard::ResyncSent>(&a)) {
                               outgoing.push_back({Outgoing::ResyncEnd, {}, resync->guests});
                               return;
                           }
                           // Off before the close that follows, so that no connection slips in.
                           if (const auto *auth = std::get_if<standard::Authentication>(&a);
                               auth && auth->outcome == standard::Authentication::NotAuthentic)
                               linkOff = true;
                           report([control, notice = a] { emitNotice(*control, notice); });
                       },
                       [&](const standard::Close &) { linkGone(fromMethod); },
                       [&](const standard::TellSharers &a) {
                           if (sharers)
                               tellOthers(*sharers, {{}, a.records});
                       },
                       [&](const standard::BillWaits &) {
                           outgoing.push_back({Outgoing::Bill, {}});
                       },
                   },
                   action);
    }
    if (generation == started && !outgoing.empty())
        feed();
    if (generation == started)
        watchEnding();
}

void VANTREL2::Private::linkConnected()
{
    if (linkOff) {
        qCDebug(lcWire).noquote() << "the link is off: the connection is closed without LS";
        socket->closePeer();
        listenAgain();
        emit q->ConnectionClosedLinkOff();
        return;
    }
    if (machine.isConnected()) {
        // What the connection before it had going stays behind with it.
        ++generation;
        unstall(false);
        dropOutgoing(QStringLiteral("a new connection took the link's place"));
        framer.reset();
        peerClosed = false;
        stoppedRaised = false;
    }
    apply(machine.connected(QDateTime::currentDateTime()), false);
}

// The clock ticks once a second; our LE waits exactly its time.
void VANTREL2::Private::watchEnding()
{
    if (!machine.isEnding() || (endTimer && endTimer->isActive()))
        return;
    if (!endTimer) {
        endTimer = new QTimer(q);
        endTimer->setSingleShot(true);
        endTimer->setTimerType(Qt::PreciseTimer);
        endTimer->setInterval(int(standard::LinkMachine::EndAnswerSeconds * 1000));
        QObject::connect(endTimer, &QTimer::timeout, q, [this] {
            if (!stalled())
                apply(machine.tick(QDateTime::currentDateTime()), false);
        });
    }
    endTimer->start();
}

QString VANTREL2::Private::tell(const standard::HotelChange &change)
{
    if (!change.refused.isEmpty())
        return change.refused;
    const bool several = !audience.isEmpty();
    apply(machine.deliver(change, several), true);
    tellOthers(audience, change);
    // Told once, on the link the command came to.
    if (!change.unnumbered.isEmpty())
        apply({standard::Notice{standard::VirtualNumberNotGiven{
                  standard::RecordFields::of(change.records.constFirst().record).text(u"RN"), change.unnumbered}}},
              true);
    return {};
}

void VANTREL2::Private::tellOthers(const QList<QPointer<VANTREL2>> &links, const standard::HotelChange &change)
{
    for (const QPointer<VANTREL2> &other : links) {
        if (other && other != q)
            other->d->relay(change);
    }
}

// A link that holds no standard link (its mode changed since) has nothing
// to tell; one that does passes over what its interface did not declare.
void VANTREL2::Private::relay(const standard::HotelChange &change)
{
    if (isStandard())
        apply(machine.deliver(change, true), true);
}

// The connection is over, whoever ended it: what we queued still leaves, and
// the next interface finds the bench listening on the same port.
void VANTREL2::Private::linkGone(bool fromMethod)
{
    ++generation;
    unstall(false);
    interfaceLeft = true;
    stateTouched();
    dropOutgoing(QStringLiteral("the connection ended before it could leave"));
    socket->closePeer();
    framer.reset();
    peerClosed = false;
    stoppedRaised = false;
    listenAgain();
    apply(machine.disconnected(), fromMethod);
    hotelChanged();
}

HotelSaver *VANTREL2::Private::hotelSaver() const
{
    if (saver)
        return saver.get();
    return hotelOwner ? hotelOwner->d->saver.get() : nullptr;
}

quint64 VANTREL2::Private::hotelChanged()
{
    HotelSaver *file = hotelSaver();
    return file && file->problem().isEmpty() ? file->changed() : 0;
}

void VANTREL2::Private::saveHotel()
{
    if (!saver || saver->saveNow())
        return;
    // The control's last save has nobody left to tell but standard error;
    // any other failure is told with the save's report (hotelSaved).
    if (ending && !std::exchange(notSavedTold, true))
        qCWarning(lcWire).noquote() << "cannot save the hotel to" << saver->path() + u':' << saver->problem();
}

// A save that fails ends the file: the hotel goes on in memory, answers
// RY to postings from then on (it could not keep them), and the host is
// told once. Answers of OK that wait for the file go as they were, or as RY.
void VANTREL2::Private::hotelSaved()
{
    noticeNotSaved();
    if (!outgoing.empty())
        feed();
}

void VANTREL2::Private::noticeNotSaved()
{
    const HotelSaver *file = hotelSaver();
    if (file && !file->problem().isEmpty() && !std::exchange(notSavedTold, true)) {
        machine.refusePostings(QStringLiteral("hotel file not saved"));
        if (saver) {
            const QString path = file->path();
            const QString reason = file->problem();
            qCDebug(lcWire).noquote() << "cannot save the hotel to" << path + u':' << reason;
            QMetaObject::invokeMethod(
                q, [control = q, path, reason] { emit control->HotelNotSaved(path, reason); }, Qt::QueuedConnection);
        }
    }
}

// The standard mode keeps its port for the run; should the listener be gone
// all the same, it is opened again, and a failure to do so is the host's to
// tell: nobody can connect any more.
void VANTREL2::Private::listenAgain()
{
    if (socket->serialLine())
        return; // the line opens its device again by itself
    if (socket->isListening()) {
        qCDebug(lcWire).noquote() << "still listening on port" << port;
        return;
    }
    try {
        socket->listen(listenAddress, port);
        qCDebug(lcWire).noquote() << "listening again on port" << port;
    } catch (const LinkError &error) {
        const QString reason = error.message();
        qCWarning(lcWire).noquote() << "cannot listen again:" << reason;
        QMetaObject::invokeMethod(
            q, [control = q, reason] { emit control->ListeningFailed(reason); }, Qt::QueuedConnection);
    }
}

// Answers of OK that wait for the hotel's file go before the link ends,
// once it holds their postings: else the interface would post again what
// is booked.
void VANTREL2::Private::sendBookedAnswers()
{
    HotelSaver *file = hotelSaver();
    if (!file || outgoing.empty())
        return;
    file->saveNow();
    noticeNotSaved();
    const bool kept = file->problem().isEmpty();
    while (!outgoing.empty()
           && (outgoing.front().kind == Outgoing::Booked || outgoing.front().kind == Outgoing::Record)) {
        Outgoing answer = outgoing.takeFirst();
        outgoingBytes -= answer.record.size();
        transmit(answer.kind == Outgoing::Booked && !kept ? machine.refusedAnswer(answer.record) : answer.record);
    }
}

// The bench ends a standard link: LE leaves before the connection closes,
// and the interface's LE is awaited for its time, even when no event loop
// runs any more. The notices are the operator's own doing and are not
// raised; what the interface sends meanwhile, but its LE, is only traced:
// it was told the link ends.
void VANTREL2::Private::endStandardLink()
{
    sendBookedAnswers();
    // What still waits stays behind: the LE goes now.
    dropOutgoing(QStringLiteral("the link was ended before it could leave"));
    if (!machine.isConnected())
        return;
    for (const standard::Action &action : machine.endLink(QDateTime::currentDateTime())) {
        if (const auto *send = std::get_if<standard::Send>(&action))
            transmit(send->record);
    }
    socket->waitUntilSent(LastWordsMs);
    if (machine.isEnding())
        awaitLinkEnd();
    machine.disconnected();
    saveHotel();
}

void VANTREL2::Private::awaitLinkEnd()
{
    QDeadlineTimer deadline(standard::LinkMachine::EndAnswerSeconds * 1000);
    while (!deadline.hasExpired()) {
        while (framer.hasFrame()) {
            const QByteArrayView frame = framer.takeFrame();
            const QByteArrayView record = frame.sliced(1, frame.size() - 2);
            if (record == "LE" || record.startsWith("LE|")) {
                qCDebug(lcWire).noquote() << "received" << showControls(frame) << "- the answer to our LE";
                return;
            }
            qCDebug(lcWire).noquote() << "dropped" << showControls(frame) << "- the link is ending";
        }
        if (!socket->waitUntilReadable(int(deadline.remainingTime())) && !socket->isConnected())
            return;
        framer.feed(socket->read(ReadChunkSize));
    }
}

void VANTREL2::Private::keepHotelIn(const QString &path, const HotelSaver::Progress &progress)
{
    QString problem;
    std::unique_ptr<HotelSaver> opened = HotelSaver::open(path, &problem, progress);
    if (!opened)
        throw LinkError(problem);
    saveHotel(); // what the hotel before it had, to the file before it
    machine.restoreHotel(opened->takeLoaded());
    // A new file starts with the business day of the run.
    if (!machine.hotel().businessDate.isValid())
        machine.setBusinessDate(QDate::currentDate());
    saver = std::move(opened);
    notSavedTold = false;
    saver->setSource([this] { return machine.hotel(); });
    saver->listen(q, [this] { hotelSaved(); });
    qCDebug(lcWire).noquote() << "hotel kept in" << path << "with" << machine.hotel().guests.size() << "guests";
}

// The first link of a hotel starts its list of sharers; each that joins it
// takes the same list.
void VANTREL2::Private::shareHotelWith(Private &owner)
{
    machine.shareHotel(owner.machine.sharedHotel());
    hotelOwner = owner.q;
    if (owner.saver)
        owner.saver->listen(q, [this] { hotelSaved(); });
    if (!owner.sharers)
        owner.sharers = std::make_shared<QList<QPointer<VANTREL2>>>(QList<QPointer<VANTREL2>>{owner.q});
    sharers = owner.sharers;
    sharers->append(q);
}

} // namespace vantrel
