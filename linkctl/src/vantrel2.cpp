#include <vantrel/vantrel2.h>

#include "decoder.h"
#include "framer.h"
#include "linksocket.h"
#include "records.h"

#include <QApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QMetaMethod>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>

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

} // namespace

struct VANTREL2::Private
{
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

    explicit Private(VANTREL2 *control)
        : socket(new LinkSocket(control))
        , framer([](const Discard &discard) { qCDebug(lcWire).noquote() << "dropped" << describe(discard); })
        , drainTimer(new QTimer(control))
    {
    }
};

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
    connect(d->socket, &LinkSocket::peerClosed, this, &VANTREL2::onPeerClosed);
}

VANTREL2::~VANTREL2()
{
    resetLink();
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

void VANTREL2::init(const QString &localport)
{
    if (localport.isEmpty()) {
        d->messageHook(QStringLiteral("Failed to init: no remote port or ip address"));
        return;
    }
    resetLink();
    const quint16 port = portNumber(localport);
    d->socket->listen(d->listenAddress, port);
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

void VANTREL2::CheckinClient(const QString &roomno, const QString &guestname,
                             const QString &guestlanguage, bool guestshare)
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
    if (auto record = records::messageToPhone(roomno, messageno, message))
        sendRecord(*record);
}

void VANTREL2::sendRecord(const QString &record)
{
    const QByteArray frame = frameRecord(record);
    switch (d->socket->send(frame)) {
    case LinkSocket::SendResult::Sent:
        qCDebug(lcWire).noquote() << "sent" << showControls(frame);
        if (isSignalConnected(QMetaMethod::fromSignal(&VANTREL2::RecordSent))) {
            // As it went out: a character outside the code page is a "?" now.
            const QString sent = QString::fromLatin1(frame.sliced(1, frame.size() - 2));
            QMetaObject::invokeMethod(
                this, [this, sent] { emit RecordSent(sent); }, Qt::QueuedConnection);
        }
        return;
    case LinkSocket::SendResult::NoPeer:
        qCDebug(lcWire).noquote() << "not sent, no peer connected:" << showControls(frame);
        return;
    case LinkSocket::SendResult::QueueFull: {
        const QString reason = QStringLiteral("the peer is not reading: %1 bytes wait to go out, at most %2")
                                   .arg(d->socket->bytesToSend())
                                   .arg(LinkSocket::SendQueueLimit);
        qCDebug(lcWire).noquote() << "not sent," << reason + u':' << showControls(frame);
        // Told from the event loop: a method raises nothing itself.
        QMetaObject::invokeMethod(
            this, [this, record, reason] { emit RecordNotSent(record, reason); }, Qt::QueuedConnection);
        return;
    }
    }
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
    if (d->draining || d->readingPaused)
        return;
    d->draining = true;
    const auto drained = qScopeGuard([this] { d->draining = false; });
    d->drainTimer->stop();
    const quint64 generation = d->generation;
    for (int dispatched = 0; dispatched < DispatchBatch && !d->readingPaused;) {
        if (!d->framer.hasFrame()) {
            if (d->socket->bytesAvailable() <= 0 || d->socket->isSendingBackedUp())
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
    if (d->framer.hasFrame() || (unread && !d->socket->isSendingBackedUp())) {
        scheduleDrain();
        return;
    }
    if (unread)
        return; // goes on when the peer has taken some of our replies
    // Everything the peer sent has been handled: only now report that it left.
    if (d->peerClosed && !d->stoppedRaised) {
        d->stoppedRaised = true;
        qCDebug(lcWire) << "peer closed the connection";
        emit CommunicationStopped();
    }
}

void VANTREL2::dispatch(const QByteArray &frame)
{
    qCDebug(lcWire).noquote() << "received" << showControls(frame);
    if (isSignalConnected(QMetaMethod::fromSignal(&VANTREL2::RecordReceived)))
        emit RecordReceived(QString::fromLatin1(frame.sliced(1, frame.size() - 2)));
    using namespace inbound;
    const Event event = decodeRecord(frame);
    std::visit(
        [&](const auto &e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, Dropped>) {
                qCDebug(lcWire).noquote() << "dropped" << showControls(frame) << "-" << e.reason;
            } else if constexpr (std::is_same_v<T, LinkStart>) {
                sendRecord(records::linkAlive(QDateTime::currentDateTime()));
                emit CommunicationStarted();
            } else if constexpr (std::is_same_v<T, LinkEnd>) {
                const quint64 generation = d->generation;
                emit EndOfCommunication();
                // A host that restarted the link from its handler keeps its new listener.
                if (generation == d->generation)
                    resetLink();
            } else if constexpr (std::is_same_v<T, RoomStatus>) {
                emit RoomstatusChange(e.roomnumber, e.status);
            } else if constexpr (std::is_same_v<T, inbound::WakeupRequested>) {
                emit WakeupRequestFromGuest(e.roomnumber, e.wakeuptime);
            } else if constexpr (std::is_same_v<T, inbound::WakeupCancelled>) {
                emit WakeupCancelFromGuest(e.roomnumber, e.wakeuptime);
            } else if constexpr (std::is_same_v<T, inbound::WakeupAnswered>) {
                emit WakeupAnswer(e.roomnumber, e.wakeuptime, e.wksuccess);
            } else if constexpr (std::is_same_v<T, ChargeByDuration>) {
                emit PhoneChargeByPMS(e.roomnumber, e.calldate, e.dialedDigits, e.duration);
            } else if constexpr (std::is_same_v<T, inbound::ChargeByValue>) {
                emit PhoneChargeByValue(e.roomnumber, e.charge, e.calldate, e.dialedDigits, e.postingNo);
            } else if constexpr (std::is_same_v<T, inbound::ChargeByPulses>) {
                emit PhoneChargeByPulses(e.roomnumber, e.pulses, e.calldate, e.dialedDigits, e.postingNo);
            } else if constexpr (std::is_same_v<T, inbound::MinibarPosting>) {
                emit MinibarCharge(e.roomnumber, e.articleno, e.amount, e.calldate, e.postingNo);
            }
        },
        event);
}

} // namespace vantrel
