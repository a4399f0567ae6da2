#include <vantrel/vantrel2.h>

#include "classic/decoder.h"
#include "classic/records.h"
#include "control/hotelstore.h"
#include "control/linksocket.h"
#include "machine/linkmachine.h"
#include "wire/framer.h"
#include "wire/wire.h"
#include "wire/wirecodec.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

Q_LOGGING_CATEGORY(lcWire, "vantrel.wire", QtWarningMsg)

namespace vantrel {

namespace {

// Records dispatched before the event loop gets a turn: keeps the window
// responsive under a flood without giving up the order of records. Each turn
// costs a repaint of the window, so a batch is a few milliseconds of work.
constexpr int DispatchBatch = 256;

void showMessage(const QString &text)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("vantrelctl2"), text, QMessageBox::Ok);
        box.exec();
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(text));
    std::fflush(stderr);
}

QString classicCodePageProblem(const QString &codePage)
{
    return QStringLiteral("the classic link mode reads records byte by byte, and %1 writes some characters with "
                          "bytes that read as \"|\", STX, ETX or other ASCII characters; use it in the standard "
                          "link mode")
        .arg(codePage);
}

quint16 portNumber(const QString &localport)
{
    bool ok = false;
    const qlonglong port = localport.trimmed().toLongLong(&ok);
    if (!ok)
        throw LinkError(QStringLiteral("\"%1\" is not a port number").arg(localport));
    if (port < 1 || port > 65535)
        throw LinkError(QStringLiteral("port %1 is out of range (1 to 65535)").arg(port));
    return quint16(port);
}

// How often the standard mode's clock moves on: the handshake's limit is
// counted in seconds.
constexpr int TickMs = 1000;
// How long the last words of a link (its LE) may take to leave when the
// control ends it, with or without an event loop.
constexpr int LastWordsMs = 1000;
// How often the hotel's changes go to its file (--hotel).
constexpr int SaveMs = 1000;
// A database resync waits in the control's own queue rather than in the
// socket's, and goes to the socket while less than this waits there: enough
// to keep the connection busy from one report of progress to the next, and
// a resync of any size stays whole however long the peer takes to read it.
constexpr qint64 PaceMark = 256 * 1024;

// The standard links' clock: one timer for every control of the thread that
// listens, rather than one each. A timer started costs the event loop in
// proportion to the timers it has already, and a link starts its batch
// timer for every read: with a clock each, the links' own number would
// slow every one of them down.
class Ticker
{
public:
    using Tick = std::function<void()>;

    static void subscribe(const void *who, Tick tick)
    {
        if (!current)
            current = new Ticker;
        current->add(who, std::move(tick));
    }

    // The clock goes with its last control; during a tick it only stops, and
    // the next control takes it up again.
    static void unsubscribe(const void *who)
    {
        if (!current)
            return;
        current->remove(who);
        if (!current->m_ticking && current->m_subscribers.empty()) {
            delete current;
            current = nullptr;
        }
    }

private:
    Ticker()
    {
        m_timer.setInterval(TickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }

    void add(const void *who, Tick tick)
    {
        const auto found = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                        [who](const Subscriber &s) { return s.who == who; });
        if (found != m_subscribers.end())
            found->tick = std::move(tick);
        else
            m_subscribers.push_back({who, std::move(tick)});
        if (!m_timer.isActive())
            m_timer.start();
    }

    // During a tick only marked: the tick goes on over the list.
    void remove(const void *who)
    {
        const auto found = std::find_if(m_subscribers.begin(), m_subscribers.end(),
                                        [who](const Subscriber &s) { return s.who == who; });
        if (found == m_subscribers.end())
            return;
        if (m_ticking)
            found->who = nullptr;
        else
            m_subscribers.erase(found);
    }

    // A control's tick may start or stop any control, itself included:
    // those that come meanwhile wait for the next tick.
    void tick()
    {
        m_ticking = true;
        const std::size_t count = m_subscribers.size();
        for (std::size_t i = 0; i < count; ++i) {
            if (m_subscribers[i].who) {
                const Tick tick = m_subscribers[i].tick;
                tick();
            }
        }
        m_ticking = false;
        std::erase_if(m_subscribers, [](const Subscriber &s) { return !s.who; });
        if (m_subscribers.empty())
            m_timer.stop();
    }

    struct Subscriber
    {
        const void *who;
        Tick tick;
    };
    QTimer m_timer;
    std::vector<Subscriber> m_subscribers;
    bool m_ticking = false;
    static thread_local Ticker *current;
};

thread_local Ticker *Ticker::current = nullptr;

template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};

// Emits the signal of a received event. A dropped record only goes to the
// wire trace, and what the link records themselves ask of the link (an
// answer, a close) is the caller's: the modes differ there.
void emitEvent(VANTREL2 &control, const inbound::Event &event)
{
    using namespace inbound;
    std::visit(
        [&](const auto &e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, LinkStart>) {
                emit control.CommunicationStarted();
            } else if constexpr (std::is_same_v<T, LinkEnd>) {
                emit control.EndOfCommunication();
            } else if constexpr (std::is_same_v<T, RoomStatus>) {
                emit control.RoomstatusChange(e.roomnumber, e.status);
            } else if constexpr (std::is_same_v<T, inbound::WakeupRequested>) {
                emit control.WakeupRequestFromGuest(e.roomnumber, e.wakeuptime);
            } else if constexpr (std::is_same_v<T, inbound::WakeupCancelled>) {
                emit control.WakeupCancelFromGuest(e.roomnumber, e.wakeuptime);
            } else if constexpr (std::is_same_v<T, inbound::WakeupAnswered>) {
                emit control.WakeupAnswer(e.roomnumber, e.wakeuptime, e.wksuccess);
            } else if constexpr (std::is_same_v<T, ChargeByDuration>) {
                emit control.PhoneChargeByPMS(e.roomnumber, e.calldate, e.dialedDigits, e.duration);
            } else if constexpr (std::is_same_v<T, inbound::ChargeByValue>) {
                emit control.PhoneChargeByValue(e.roomnumber, e.charge, e.calldate, e.dialedDigits, e.postingNo);
            } else if constexpr (std::is_same_v<T, inbound::ChargeByPulses>) {
                emit control.PhoneChargeByPulses(e.roomnumber, e.pulses, e.calldate, e.dialedDigits, e.postingNo);
            } else if constexpr (std::is_same_v<T, inbound::MinibarPosting>) {
                emit control.MinibarCharge(e.roomnumber, e.articleno, e.amount, e.calldate, e.postingNo);
            }
        },
        event);
}

void emitNotice(VANTREL2 &control, const standard::Notice &notice)
{
    using namespace standard;
    std::visit(Overloaded{
                   [&](const LinkDeclared &n) { emit control.LinkDeclared(n.interfaceName, n.version, n.recordTypes); },
                   [&](const RecordHeld &n) { emit control.RecordHeld(n.record, n.heldCount); },
                   [&](const RecordRefused &n) { emit control.RecordRefused(n.record, n.reason); },
                   [&](const HeldReleased &n) { emit control.HeldRecordsReleased(n.count); },
                   [&](const ResyncSent &n) { emit control.ResyncSent(n.guests); },
                   [&](const DeclarationRefused &n) { emit control.DeclarationRefused(n.type, n.reason); },
                   [&](const HandshakeTimedOut &) { emit control.HandshakeTimedOut(); },
                   [&](const InterfaceGone &n) { emit control.InterfaceGone(n.heldCount); },
                   [&](const GuestRequest &n) {
                       emit control.GuestRequestAnswered(n.type, n.room, n.message, n.status, n.reason);
                   },
                   [&](const Warning &n) {
                       emit control.ConformanceWarning(QLatin1StringView(ruleId(n.rule)), n.detail, n.record,
                                                       n.countOnLink);
                   },
               },
               notice);
}

} // namespace

struct VANTREL2::Private
{
    VANTREL2 *q;
    LinkSocket *socket;
    Framer framer;
    MessageHook messageHook = showMessage;
    QHostAddress listenAddress; // null: every address
    QTimer *drainTimer; // the next batch of received records
    quint64 generation = 0; // bumped whenever our side closes the link
    bool draining = false;
    bool peerClosed = false;
    bool stoppedRaised = false;
    bool readingPaused = false;
    bool reportReceived = false; // whether anyone takes RecordReceived, asked once a batch
    LinkMode mode = LinkMode::Classic;
    WireCodec codec; // both modes, at the socket's edge
    standard::LinkMachine machine; // the standard mode's link and hotel, for the run
    bool ticking = false; // the standard mode's clock runs, while it listens (Ticker)
    // Standard mode: where the hotel is kept beyond the run, if anywhere.
    // Changes are written at most once a timer's turn, and at a link's end.
    std::unique_ptr<HotelStore> store;
    QTimer *saveTimer = nullptr; // made with the first hotel file
    bool ending = false; // the control is being destroyed
    quint16 port = 0; // where init listens

    // Standard mode: records that wait for room at the peer, in the order
    // they were sent. A resync goes through here whole, and whatever is sent
    // while it goes out follows it.
    struct Outgoing
    {
        enum Kind { Record, ResyncRecord, ResyncEnd } kind;
        QString record; // Record, ResyncRecord
        qsizetype guests = 0; // ResyncEnd: the guests of the resync
    };
    QList<Outgoing> outgoing; // no memory while empty, as it is on an idle link
    qint64 outgoingBytes = 0; // of the Records in outgoing, which are bounded as the socket's queue is
    qsizetype resyncRecordsSent = 0; // of the resync going out: DS and GI handed over so far
    QTimer *feedTimer = nullptr; // the next records of outgoing, as the peer takes what it has; made when needed
    int resyncPace = 0; // resync records a second; 0: as fast as the peer takes them
    QElapsedTimer lastPaced; // when the last paced resync record went
    bool hotelChangePending = false; // HotelChanged is on its way
    QList<QPointer<VANTREL2>> audience; // the other links that hear of this one's commands
    // Every link on this link's hotel, this one among them, once it shares one.
    std::shared_ptr<QList<QPointer<VANTREL2>>> sharers;

    // A stall (StallLink): nothing is read and nothing leaves until the
    // timer runs out; what is sent meanwhile waits here, framed, in order.
    struct Stalled
    {
        QString record;
        QByteArray frame;
    };
    QTimer *stallTimer = nullptr; // made with the first stall
    std::vector<Stalled> stalledFrames;
    qint64 stalledBytes = 0;
    bool stalled() const { return stallTimer && stallTimer->isActive(); }
    // The timers that few links ever use are made on their first use: a
    // bench may hold a thousand idle links.
    QTimer &feedTimerMade();
    QTimer &stallTimerMade();
    QTimer &saveTimerMade();
    // Ends a stall: what waited leaves now, or (send false) is told as not sent.
    void unstall(bool send);

    // What linkState() tells: the classic link is up once LS came, and an
    // interface that went leaves the link gone until the next one connects.
    bool classicStarted = false;
    bool interfaceLeft = false;
    LinkState shownState = LinkState::Closed;
    bool stateChangePending = false;
    LinkState state() const;
    // Tells the host, from the event loop and once for a burst, that the
    // link's state may have changed.
    void stateTouched();
    // The classic link's connection ends from our side: as after a peer
    // that went, nothing listens any more.
    void classicGone();

    explicit Private(VANTREL2 *control)
        : q(control)
        , socket(new LinkSocket(control))
        , framer([](const Discard &discard) { qCDebug(lcWire).noquote() << "dropped" << describe(discard); })
        , drainTimer(new QTimer(control))
    { }

    bool isStandard() const { return mode == LinkMode::Standard; }
    // A stalled link's clock waits with it: the interface is not silent
    // while we do not read it.
    void startClock()
    {
        ticking = true;
        Ticker::subscribe(this, [this] {
            if (!stalled())
                apply(machine.tick(QDateTime::currentDateTime()), false);
        });
    }
    void stopClock()
    {
        if (std::exchange(ticking, false))
            Ticker::unsubscribe(this);
    }
    LinkSocket::SendResult transmit(const QString &record);
    LinkSocket::SendResult sendFrame(const QByteArray &frame, const QString &record);
    // frame: as it would have gone, for the wire trace; the record's text when null.
    void notSent(const QString &record, const QString &reason, const QByteArray &frame = {});
    void queue(const standard::Send &send);
    void feed();
    void cutResync(const QString &why);
    void dropOutgoing(const QString &why);
    // Reading waits while replies back up, or while a resync goes out as fast
    // as it can; a paced resync is read through, for what the interface
    // sends meanwhile. Once the peer has gone, what it sent is read to the
    // end all the same.
    bool sendingBackedUp() const
    {
        return socket->isSendingBackedUp() || (!outgoing.empty() && socket->isConnected() && resyncPace == 0);
    }
    // frame: the received record that the actions answer, for the wire trace.
    void apply(const standard::Actions &actions, bool fromMethod, QByteArrayView frame = {});
    // Tells the host, from the event loop and once for a burst, that the
    // hotel may have changed.
    void hotelTouched();
    void linkGone(bool fromMethod = false);
    void listenAgain();
    void endStandardLink();
    void saveHotel();
    standard::Hotel &hotel() { return *machine.sharedHotel(); }
    // Tells what a command of the operator's changed in the hotel on this
    // link and its audience; or why it changed nothing.
    QString tell(const standard::HotelChange &change);
};

QString VANTREL2::Private::tell(const standard::HotelChange &change)
{
    if (!change.refused.isEmpty())
        return change.refused;
    const bool several = !audience.isEmpty();
    apply(machine.deliver(change, several), true);
    for (const QPointer<VANTREL2> &other : std::as_const(audience)) {
        if (other && other != q && other->d->isStandard())
            other->d->apply(other->d->machine.deliver(change, true), true);
    }
    return {};
}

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
    for (const Stalled &waiting : frames) {
        if (send)
            sendFrame(waiting.frame, waiting.record);
        else
            notSent(waiting.record, QStringLiteral("the connection was dropped before it could leave"), waiting.frame);
    }
}

LinkState VANTREL2::Private::state() const
{
    if (socket->isConnected()) {
        const bool up = isStandard() ? machine.isUp() : classicStarted;
        return up ? LinkState::Up : LinkState::Handshake;
    }
    if (interfaceLeft)
        return LinkState::Gone;
    return socket->isListening() ? LinkState::Listening : LinkState::Closed;
}

void VANTREL2::Private::stateTouched()
{
    // Asked after every batch of a flood: nothing to do for a host that does not listen.
    static const QMetaMethod stateChanged = QMetaMethod::fromSignal(&VANTREL2::LinkStateChanged);
    if (stateChangePending || ending || !q->isSignalConnected(stateChanged))
        return;
    stateChangePending = true;
    QMetaObject::invokeMethod(
        q,
        [this] {
            stateChangePending = false;
            const LinkState now = state();
            if (now == shownState)
                return;
            shownState = now;
            emit q->LinkStateChanged();
        },
        Qt::QueuedConnection);
}

void VANTREL2::Private::classicGone()
{
    ++generation;
    socket->closePeer();
    framer.reset();
    peerClosed = false;
    stoppedRaised = false;
    classicStarted = false;
    interfaceLeft = true;
    QMetaObject::invokeMethod(
        q, [control = q] { emit control->CommunicationStopped(); }, Qt::QueuedConnection);
    stateTouched();
}

LinkSocket::SendResult VANTREL2::Private::sendFrame(const QByteArray &frame, const QString &record)
{
    const LinkSocket::SendResult result = socket->send(frame);
    switch (result) {
    case LinkSocket::SendResult::Sent:
        qCDebug(lcWire).noquote() << "sent" << showControls(frame);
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
void VANTREL2::Private::queue(const standard::Send &send)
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
    outgoing.push_back({Outgoing::Record, send.record});
}

// Hands the waiting records to the peer while its socket has room, in order.
// Nothing is raised from here directly: a method may have called it.
void VANTREL2::Private::feed()
{
    if (stalled())
        return; // goes on when the stall is over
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
        if (!socket->isConnected() || socket->bytesToSend() >= PaceMark)
            return; // goes on as the peer takes what waits, or ends with the link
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
        if (record.kind == Outgoing::Record)
            outgoingBytes -= record.record.size();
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
    outgoing.erase(
        std::remove_if(outgoing.begin(), std::next(end), [](const Outgoing &o) { return o.kind != Outgoing::Record; }),
        std::next(end));
    resyncRecordsSent = 0;
    machine.resyncHandedOver();
    qCDebug(lcWire).noquote() << "database resync cut short," << why + u':' << sent << "of" << guests
                              << "guests sent, no DE";
    QMetaObject::invokeMethod(
        q, [control = q, sent, guests] { emit control->ResyncIncomplete(sent, guests); }, Qt::QueuedConnection);
}

// The link is over while records still wait: a resync among them is cut
// short, and each other record is told as not sent.
void VANTREL2::Private::dropOutgoing(const QString &why)
{
    if (feedTimer)
        feedTimer->stop();
    cutResync(why);
    QList<Outgoing> dropped;
    dropped.swap(outgoing);
    outgoingBytes = 0;
    for (const Outgoing &record : dropped)
        notSent(record.record, why);
}

// Carries out the standard link's actions in order. Inside a method of ours
// the events and notices wait for the event loop; a host handler that closes
// or restarts the link ends what belonged to the old one.
void VANTREL2::Private::apply(const standard::Actions &actions, bool fromMethod, QByteArrayView frame)
{
    const quint64 started = generation;
    // A tick that did nothing changed nothing; any other input may have.
    if (fromMethod || !frame.isEmpty() || !actions.empty()) {
        hotelTouched();
        stateTouched();
    }
    const auto report = [&](auto emitter) {
        if (fromMethod)
            QMetaObject::invokeMethod(q, std::move(emitter), Qt::QueuedConnection);
        else
            emitter();
    };
    VANTREL2 *control = q;
    for (const standard::Action &action : actions) {
        if (generation != started)
            return;
        std::visit(Overloaded{
                       [&](const standard::Send &a) {
                           if (a.resync || !outgoing.empty())
                               queue(a);
                           else
                               transmit(a.record);
                       },
                       [&](const standard::Raise &a) {
                           if (const auto *dropped = std::get_if<inbound::Dropped>(&a.event))
                               qCDebug(lcWire).noquote() << "dropped" << showControls(frame) << "-" << dropped->reason;
                           else
                               report([control, event = a.event] { emitEvent(*control, event); });
                       },
                       [&](const standard::Notice &a) {
                           // A resync is told when its DE is the socket's, not before.
                           if (const auto *resync = std::get_if<standard::ResyncSent>(&a))
                               outgoing.push_back({Outgoing::ResyncEnd, {}, resync->guests});
                           else
                               report([control, notice = a] { emitNotice(*control, notice); });
                       },
                       [&](const standard::Close &) { linkGone(fromMethod); },
                       [&](const standard::TellSharers &a) {
                           if (!sharers)
                               return;
                           for (const QPointer<VANTREL2> &other : std::as_const(*sharers)) {
                               if (other && other != q && other->d->isStandard())
                                   other->d->apply(other->d->machine.deliver({{}, a.records}, true), true);
                           }
                       },
                   },
                   action);
    }
    if (generation == started && !outgoing.empty())
        feed();
}

void VANTREL2::Private::hotelTouched()
{
    static const QMetaMethod hotelChanged = QMetaMethod::fromSignal(&VANTREL2::HotelChanged);
    if (hotelChangePending || !q->isSignalConnected(hotelChanged))
        return;
    hotelChangePending = true;
    QMetaObject::invokeMethod(
        q,
        [this] {
            hotelChangePending = false;
            emit q->HotelChanged();
        },
        Qt::QueuedConnection);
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
    saveHotel();
}

// Writes what changed in the hotel since the last save. A write that fails
// ends the store: the hotel goes on in memory, and the host is told once.
void VANTREL2::Private::saveHotel()
{
    if (!store || store->save(machine.hotel()))
        return;
    const QString file = store->path();
    const QString reason = store->problem();
    store.reset();
    if (saveTimer)
        saveTimer->stop();
    // The control's last save has nobody left to tell but standard error.
    if (ending) {
        qCWarning(lcWire).noquote() << "cannot save the hotel to" << file + u':' << reason;
        return;
    }
    qCDebug(lcWire).noquote() << "cannot save the hotel to" << file + u':' << reason;
    QMetaObject::invokeMethod(
        q, [control = q, file, reason] { emit control->HotelNotSaved(file, reason); }, Qt::QueuedConnection);
}

// The standard mode keeps its port for the run; should the listener be gone
// all the same, it is opened again, and a failure to do so is the host's to
// tell: nobody can connect any more.
void VANTREL2::Private::listenAgain()
{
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

// The bench ends a standard link: LE leaves before the connection closes,
// even when no event loop runs any more. The notices are the operator's own
// doing and are not raised.
void VANTREL2::Private::endStandardLink()
{
    // What still waits stays behind: the LE goes now.
    dropOutgoing(QStringLiteral("the link was ended before it could leave"));
    if (!machine.isConnected())
        return;
    for (const standard::Action &action : machine.endLink(QDateTime::currentDateTime())) {
        if (const auto *send = std::get_if<standard::Send>(&action))
            transmit(send->record);
    }
    socket->waitUntilSent(LastWordsMs);
    machine.disconnected();
    saveHotel();
}

VANTREL2::VANTREL2(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Private>(this))
{
    // The next batch waits for a zero timer rather than a posted event: posted
    // events keep coming under a flood and would starve the host's timers.
    d->drainTimer->setSingleShot(true);
    d->drainTimer->setInterval(0);
    connect(d->drainTimer, &QTimer::timeout, this, &VANTREL2::drain);
    // Every batch runs from the timer, whatever woke it: so each turn of the
    // event loop handles at most one batch, and nothing is received or raised
    // inside a method of ours (a record leaves from inside the method that
    // sends it, and the socket reports its progress or its loss right there).
    connect(d->socket, &LinkSocket::dataArrived, this, &VANTREL2::scheduleDrain);
    // Reading waits while replies back up; it goes on as they leave.
    connect(d->socket, &LinkSocket::bytesSent, this, &VANTREL2::scheduleDrain);
    // A resync goes on as the peer takes it; from the event loop, since the
    // socket may report its progress from inside a method of ours.
    connect(d->socket, &LinkSocket::bytesSent, this, [this] {
        if (!d->outgoing.empty() && !(d->feedTimer && d->feedTimer->isActive()))
            d->feedTimerMade().start(0);
    });
    connect(d->socket, &LinkSocket::acceptFailed, this,
            [](const QString &reason) { qCWarning(lcWire).noquote() << "cannot take a connection:" << reason; });
    connect(d->socket, &LinkSocket::peerClosed, this, &VANTREL2::onPeerClosed);
    connect(d->socket, &LinkSocket::peerConnected, this, [this] {
        d->classicStarted = false;
        d->stateTouched();
        if (d->isStandard())
            d->apply(d->machine.connected(QDateTime::currentDateTime()), false);
    });
    // The hotel's business day starts with the run.
    d->machine.setBusinessDate(QDate::currentDate());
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
            emit q->StallEnded(count);
            feed();
            q->scheduleDrain();
        });
    }
    return *stallTimer;
}

// A flood of postings changes the hotel thousands of times a second; the
// file gets them together, once a second.
QTimer &VANTREL2::Private::saveTimerMade()
{
    if (!saveTimer) {
        saveTimer = new QTimer(q);
        saveTimer->setInterval(SaveMs);
        QObject::connect(saveTimer, &QTimer::timeout, q, [this] { saveHotel(); });
    }
    return *saveTimer;
}

VANTREL2::~VANTREL2()
{
    d->ending = true;
    resetLink(); // saves the hotel as the link ends
    d->saveHotel(); // and without a link
}

void VANTREL2::keepHotelIn(const QString &path)
{
    QString problem;
    std::unique_ptr<HotelStore> store = HotelStore::open(path, &problem);
    if (!store)
        throw LinkError(problem);
    d->saveHotel(); // what the hotel before it had, to the store before it
    d->machine.restoreHotel(store->load());
    // A new file starts with the business day of the run.
    if (!d->machine.hotel().businessDate.isValid())
        d->machine.setBusinessDate(QDate::currentDate());
    d->store = std::move(store);
    d->saveTimerMade().start();
    qCDebug(lcWire).noquote() << "hotel kept in" << path << "with" << d->machine.hotel().guests.size() << "guests";
}

void VANTREL2::shareHotelWith(VANTREL2 &other)
{
    d->machine.shareHotel(other.d->machine.sharedHotel());
    if (!other.d->sharers)
        other.d->sharers = std::make_shared<QList<QPointer<VANTREL2>>>(QList<QPointer<VANTREL2>>{&other});
    d->sharers = other.d->sharers;
    d->sharers->append(this);
}

void VANTREL2::setHotelAudience(const QList<VANTREL2 *> &others)
{
    d->audience.clear();
    for (VANTREL2 *other : others)
        d->audience.append(other);
}

void VANTREL2::saveHotel()
{
    d->saveHotel();
}

void VANTREL2::setMessageHook(MessageHook hook)
{
    d->messageHook = hook ? std::move(hook) : MessageHook(showMessage);
}

void VANTREL2::setReadingPaused(bool paused)
{
    d->readingPaused = paused;
    if (!paused)
        scheduleDrain();
}

void VANTREL2::setListenAddress(const QString &address)
{
    const QString text = address.trimmed();
    QHostAddress parsed;
    if (!text.isEmpty() && !parsed.setAddress(text))
        throw LinkError(QStringLiteral("\"%1\" is not an IPv4 or IPv6 address").arg(address));
    d->listenAddress = parsed;
}

void VANTREL2::setLinkMode(LinkMode mode)
{
    if (mode == d->mode)
        return;
    // A link runs in one mode from start to end.
    resetLink();
    d->mode = mode;
}

LinkMode VANTREL2::linkMode() const
{
    return d->mode;
}

void VANTREL2::setEncoding(const QString &name)
{
    auto codec = WireCodec::forName(name);
    if (!codec)
        throw LinkError(QStringLiteral("unknown encoding \"%1\"").arg(name));
    d->codec = *codec;
    d->machine.setCodec(*codec);
}

QString VANTREL2::encoding() const
{
    return d->codec.name();
}

void VANTREL2::Resync()
{
    if (d->isStandard())
        d->apply(d->machine.resync(QDateTime::currentDateTime()), true);
}

LinkDeclaration VANTREL2::linkDeclaration() const
{
    const standard::Declaration &declaration = d->machine.declaration();
    LinkDeclaration result{d->machine.isUp(), declaration.interfaceName, declaration.version, {}};
    for (const standard::RecordDeclaration &record : declaration.records())
        result.records.append(DeclaredRecord{record.type, record.fieldIds});
    return result;
}

qsizetype VANTREL2::heldRecords() const
{
    return d->machine.heldCount();
}

HotelState VANTREL2::hotel() const
{
    const standard::Hotel &hotel = d->machine.hotel();
    HotelState result{hotel.businessDate, hotel.auditRunning, {}};
    // Counted in one pass: a view of the hotel asks for it often, and a
    // count per guest over every wake-up would grow with the square of them.
    QHash<QString, qsizetype> wakeups;
    for (const standard::Wakeup &w : hotel.wakeups)
        ++wakeups[w.room];
    result.guests.reserve(hotel.guests.size());
    for (const standard::Guest &g : hotel.guests)
        result.guests.append(HotelGuest{g.room, g.name, g.language, g.reservation, g.share, g.noPost,
                                        wakeups.value(g.room), g.messagesWaiting(), g.balance(), g.folio.size()});
    return result;
}

QString VANTREL2::SetNoPost(const QString &roomno, bool noPost)
{
    const QString refused = d->machine.setNoPost(roomno, noPost);
    d->hotelTouched();
    return refused;
}

QString VANTREL2::StartNightAudit()
{
    return d->tell(d->hotel().auditStart(QDateTime::currentDateTime()));
}

QString VANTREL2::EndNightAudit()
{
    return d->tell(d->hotel().auditEnd(QDateTime::currentDateTime()));
}

namespace {

const QString ClassicHasNoHotel = QStringLiteral("the classic link mode keeps no hotel");

} // namespace

QString VANTREL2::ChangeRoom(const QString &fromroom, const QString &toroom, bool guestshare)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().roomChange(fromroom, toroom, guestshare));
}

QString VANTREL2::ChangeName(const QString &roomno, const QString &guestname, const QString &guestlanguage)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().nameChange(roomno, guestname,
                                         guestlanguage.isEmpty() ? std::nullopt : std::optional(guestlanguage)));
}

QString VANTREL2::SetRoomEquipment(const QString &roomno, const RoomEquipmentChange &change)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().setEquipment(roomno, {change.classOfService, change.doNotDisturb, change.messageLamp}));
}

QString VANTREL2::LeaveMessage(const QString &roomno, qint64 messageno, const QString &message)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().leaveMessage(roomno, messageno, message, QDateTime::currentDateTime()));
}

QString VANTREL2::DeleteMessage(const QString &roomno, qint64 messageno)
{
    if (!d->isStandard())
        return ClassicHasNoHotel;
    return d->tell(d->hotel().deleteMessage(roomno, messageno, QDateTime::currentDateTime()));
}

void VANTREL2::setPostingAnswers(const PostingAnswers &answers)
{
    d->machine.setAnswerMode({answers.status, answers.count, answers.delaySeconds, answers.silent});
}

PostingAnswers VANTREL2::postingAnswers() const
{
    const standard::AnswerMode &mode = d->machine.answerMode();
    return {mode.postings, mode.postingsLeft, mode.delaySeconds, mode.silent};
}

static_assert(VANTREL2::ShownWarningsPerRule == standard::Conformance::ShownPerRule);

void VANTREL2::setResyncPace(int recordsPerSecond)
{
    d->resyncPace = std::max(recordsPerSecond, 0);
}

QList<QPair<QString, QString>> VANTREL2::conformanceRules()
{
    QList<QPair<QString, QString>> result;
    for (const standard::RuleInfo &rule : standard::rules())
        result.append({QLatin1StringView(rule.id), QLatin1StringView(rule.meaning)});
    return result;
}

void VANTREL2::setClockTolerance(int minutes)
{
    d->machine.setClockTolerance(minutes);
}

QList<QPair<QString, qsizetype>> VANTREL2::conformanceCounts() const
{
    QList<QPair<QString, qsizetype>> result;
    const auto &counts = d->machine.warningCounts();
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] > 0)
            result.append({QLatin1StringView(standard::rules()[i].id), counts[i]});
    }
    return result;
}

void VANTREL2::setSilenceLimit(int seconds, bool closeSilent)
{
    d->machine.setSilenceLimit(seconds, closeSilent);
}

LinkState VANTREL2::linkState() const
{
    return d->state();
}

namespace {

const QString NoInterface = QStringLiteral("no interface is connected");

} // namespace

QString VANTREL2::DropLink()
{
    if (!d->socket->isConnected())
        return NoInterface;
    d->unstall(false);
    qCDebug(lcWire) << "dropping the connection without LE";
    if (!d->isStandard()) {
        d->classicGone();
        return {};
    }
    standard::Actions actions = d->machine.dropLink();
    if (actions.empty())
        actions.emplace_back(standard::Close{});
    d->apply(actions, true);
    return {};
}

QString VANTREL2::EndLink()
{
    if (!d->socket->isConnected())
        return NoInterface;
    d->unstall(true);
    const QDateTime now = QDateTime::currentDateTime();
    if (!d->isStandard()) {
        d->transmit(records::linkEnd(now));
        d->classicGone();
        return {};
    }
    // The LE goes now, ahead of whatever waits for the interface to read.
    d->dropOutgoing(QStringLiteral("the link was ended before it could leave"));
    standard::Actions actions = d->machine.endLink(now);
    if (actions.empty())
        actions.emplace_back(standard::Close{});
    d->apply(actions, true);
    return {};
}

QString VANTREL2::StallLink(int seconds)
{
    if (seconds < 0 || seconds > MaxStallSeconds)
        return QStringLiteral("a stall lasts 0 to %1 s, not %2").arg(MaxStallSeconds).arg(seconds);
    if (!d->socket->isConnected())
        return NoInterface;
    qCDebug(lcWire) << "stalling the link for" << seconds << "s";
    d->stallTimerMade().start(seconds * 1000);
    return {};
}

QString VANTREL2::garbledRecord()
{
    return QStringLiteral("ZZ|RN101|");
}

QString VANTREL2::SendGarbled()
{
    if (!d->socket->isConnected())
        return NoInterface;
    if (d->isStandard() && !d->outgoing.empty())
        d->queue(standard::Send{garbledRecord()});
    else
        d->transmit(garbledRecord());
    return {};
}

void VANTREL2::init(const QString &localport)
{
    if (localport.isEmpty()) {
        d->messageHook(QStringLiteral("Failed to init: no remote port or ip address"));
        return;
    }
    resetLink();
    const quint16 port = portNumber(localport);
    if (!d->isStandard() && !d->codec.keepsAsciiApart())
        throw LinkError(classicCodePageProblem(d->codec.name()));
    d->socket->setKeepListening(d->isStandard());
    d->socket->listen(d->listenAddress, port);
    d->port = port;
    d->stateTouched();
    if (d->isStandard())
        d->startClock();
    if (d->listenAddress.isNull())
        qCDebug(lcWire).noquote() << "listening on port" << port;
    else
        qCDebug(lcWire).noquote() << "listening on" << d->listenAddress.toString() << "port" << port;
}

void VANTREL2::StopCom()
{
    resetLink();
}

void VANTREL2::resetLink()
{
    // What waits for a stall's end leaves before the link's last words.
    d->unstall(true);
    d->classicStarted = false;
    d->interfaceLeft = false;
    d->stateTouched();
    d->endStandardLink();
    d->stopClock();
    ++d->generation;
    d->socket->close();
    d->framer.reset();
    d->peerClosed = false;
    d->stoppedRaised = false;
}

void VANTREL2::WakeupRequest(const QString &roomnumber, const QString &wkdate, const QString &wktime)
{
    sendRecord(records::wakeupRequest(roomnumber, wkdate, wktime));
}

void VANTREL2::WakeupCancel(const QString &roomnumber, const QString &wkdate, const QString &wktime)
{
    sendRecord(records::wakeupCancel(roomnumber, wkdate, wktime));
}

void VANTREL2::CheckinClient(const QString &roomno, const QString &guestname, const QString &guestlanguage,
                             bool guestshare)
{
    if (auto record = records::checkin(roomno, guestname, guestlanguage, guestshare))
        sendRecord(*record);
}

void VANTREL2::guestchange()
{
    sendRecord(records::guestChange());
}

void VANTREL2::CheckoutClient(const QString &roomno, bool guestshare)
{
    if (auto record = records::checkout(roomno, guestshare))
        sendRecord(*record);
}

void VANTREL2::SetDND(const QString &roomno, bool dnd)
{
    if (auto record = records::doNotDisturb(roomno, dnd))
        sendRecord(*record);
}

void VANTREL2::SetPhoneBarring(const QString &roomno, const QString &barstatus)
{
    if (auto record = records::phoneBarring(roomno, barstatus))
        sendRecord(*record);
}

void VANTREL2::SendMessageToPhone(const QString &roomno, const qint32 &messageno, const QString &message)
{
    const auto record = records::messageToPhone(roomno, messageno, message);
    if (!record)
        return;
    if (!d->isStandard()) {
        sendRecord(*record);
        return;
    }
    // The hotel keeps the message; a refusal is told as the control tells
    // every record it does not send: from the event loop.
    if (const QString refused = LeaveMessage(roomno, messageno, message); !refused.isEmpty())
        QMetaObject::invokeMethod(
            this, [this, record = *record, refused] { emit RecordRefused(record, refused); }, Qt::QueuedConnection);
}

void VANTREL2::sendRecord(const QString &record)
{
    if (!d->isStandard()) {
        d->transmit(record);
        return;
    }
    const standard::HotelChange change = d->hotel().operatorRecord(record);
    if (change.refused.isEmpty())
        d->tell(change);
    else
        d->apply({standard::Notice{standard::RecordRefused{record, change.refused}}}, true);
}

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
    for (int dispatched = 0; dispatched < DispatchBatch && !d->readingPaused;) {
        if (!d->framer.hasFrame()) {
            if (d->socket->bytesAvailable() <= 0 || d->sendingBackedUp())
                break;
            d->framer.feed(d->socket->read(ReadChunkSize));
            continue;
        }
        dispatch(d->framer.takeFrame());
        if (generation != d->generation)
            return;
        ++dispatched;
    }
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

void VANTREL2::dispatch(QByteArrayView frame)
{
    qCDebug(lcWire).noquote() << "received" << showControls(frame);
    if (d->reportReceived)
        emit RecordReceived(d->codec.decode(frame.sliced(1, frame.size() - 2)));
    if (d->isStandard()) {
        d->apply(d->machine.received(frame, QDateTime::currentDateTime()), false, frame);
        return;
    }
    const inbound::Event event = inbound::decodeRecord(frame, d->codec);
    if (const auto *dropped = std::get_if<inbound::Dropped>(&event)) {
        qCDebug(lcWire).noquote() << "dropped" << showControls(frame) << "-" << dropped->reason;
    } else if (std::holds_alternative<inbound::LinkStart>(event)) {
        d->classicStarted = true;
        d->stateTouched();
        d->transmit(records::linkAlive(QDateTime::currentDateTime()));
        emit CommunicationStarted();
    } else if (std::holds_alternative<inbound::LinkEnd>(event)) {
        const quint64 generation = d->generation;
        emit EndOfCommunication();
        // A host that restarted the link from its handler keeps its new listener.
        if (generation == d->generation) {
            resetLink();
            d->interfaceLeft = true;
        }
    } else {
        emitEvent(*this, event);
    }
}

} // namespace vantrel
