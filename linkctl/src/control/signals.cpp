// What the control tells its host: the link's events and the standard
// link's notices as signals, and the state and the hotel changes, once for
// a burst.

#include "control/vantrel2_p.h"

#include <QMetaMethod>

namespace vantrel {

// Raises the host signal that belongs to one event of the link. The signal is emitted directly, so
// the host's handlers connected that way run before this returns and may close or restart the
// link; a caller must not assume the link is unchanged afterwards. The chain has no closing else:
// an event type without a branch compiles and raises nothing.
void emitEvent(VANTREL2 &control, const inbound::Event &event)
{
    using namespace inbound;
    std::visit(
        [&](const auto &e) {
            using T = std::decay_t<decltype(e)>;
            // Decided at compile time, so each branch is built only for its own type. With a plain
            // if, the room number would be asked of LinkStart too and would not compile.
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

// Does for the standard link's notices what emitEvent() does for events, with the same warning
// about handlers. Here each type has its own lambda and there is no catch-all, so a new notice
// type does not compile until it is given one.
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
                   [&](const ConnectionReplaced &) { emit control.ConnectionReplaced(); },
                   [&](const GuestRequest &n) {
                       emit control.GuestRequestAnswered(n.type, n.room, n.message, n.status, n.reason);
                   },
                   [&](const GuestService &n) { emit control.GuestServiceChange(n.room, n.service, n.user); },
                   [&](const RoomReport &n) {
                       emit control.RoomReported(n.room, n.persons, n.user, n.printer, n.printText, n.voiceMail,
                                                 n.fields);
                   },
                   [&](const PostingInquiry &n) {
                       emit control.PostingInquiryAnswered(n.workstation, n.inquiry, n.matches, n.status, n.reason);
                   },
                   [&](const PostingRequest &n) {
                       emit control.PostingRequestAnswered(n.workstation, n.room, n.reservation, n.payment, n.amount,
                                                           n.status, n.reason);
                   },
                   [&](const RemoteCheckout &n) {
                       emit control.RemoteCheckoutAnswered(n.room, n.reservation, n.balance, n.status, n.reason);
                   },
                   [&](const KeyAnswer &n) {
                       emit control.KeyAnswered(n.type, n.request, n.room, n.reservation, n.encoder, n.station,
                                                n.status, n.text, n.card);
                   },
                   [&](const LocatorRequest &n) {
                       emit control.LocatorRequested(n.type, n.room, n.reservation, n.status, n.text, n.until);
                   },
                   [&](const VirtualNumberAnswer &n) {
                       emit control.VirtualNumberAnswered(n.room, n.number, n.status, n.text, n.pin);
                   },
                   [&](const VirtualNumberNotGiven &n) { emit control.VirtualNumberNotGiven(n.room, n.reason); },
                   [&](const LinkConfigured &n) { emit control.LinkConfigurationSent(n.record); },
                   [&](const Warning &n) {
                       emit control.ConformanceWarning(QLatin1StringView(ruleId(n.rule)), n.detail, n.record,
                                                       n.countOnLink);
                   },
                   [&](const Authentication &n) {
                       // One notice type stands for three signals, picked by its outcome; the
                       // reason is passed on only for NotAuthentic.
                       switch (n.outcome) {
                       case Authentication::Authentic:
                           emit control.InterfaceAuthenticated();
                           break;
                       case Authentication::NotAuthentic:
                           emit control.InterfaceNotAuthentic(n.reason);
                           break;
                       case Authentication::NotChecked:
                           emit control.CryptogramNotChecked();
                           break;
                       }
                   },
               },
               notice);
}

// Works the state out afresh from the socket and the flags on each call. The order of the checks
// is the ranking: a live connection outweighs both flags, and linkOff outweighs interfaceLeft.
LinkState VANTREL2::Private::state() const
{
    if (socket->isConnected()) {
        // The standard link asks its machine whether it is up, the classic link its own flag. A
        // connection that is not up yet counts as a handshake in both modes.
        const bool up = isStandard() ? machine.isUp() : classicStarted;
        return up ? LinkState::Up : LinkState::Handshake;
    }
    if (linkOff)
        return LinkState::Off;
    // Comes before the listening check: after a classic peer has left, a socket that listens again
    // still shows Gone, not Listening.
    if (interfaceLeft)
        return LinkState::Gone;
    return socket->isListening() ? LinkState::Listening : LinkState::Closed;
}

// Called wherever the state may have changed, without the caller having to know whether it did.
// The comparison and the signal are left to a queued call, so a burst of touches costs one look at
// the state.
void VANTREL2::Private::stateTouched()
{
    // Asked after every batch of a flood: nothing to do for a host that does not listen.
    static const QMetaMethod stateChanged = QMetaMethod::fromSignal(&VANTREL2::LinkStateChanged);
    if (stateChangePending || ending || !q->isSignalConnected(stateChanged))
        return;
    stateChangePending = true;
    // Queued on q, so Qt drops the call if the control is destroyed before it runs, and the host
    // is told outside the code that touched the state.
    QMetaObject::invokeMethod(
        q,
        [this] {
            // Cleared before anything else, so that a touch made by a handler of the signal below
            // queues a new look instead of being swallowed.
            stateChangePending = false;
            // Read now, not when touched: a link that went from Up to Handshake and back to Up
            // within one burst equals shownState and is not told.
            const LinkState now = state();
            if (now == shownState)
                return;
            // Stored before the signal, so that a handler running an event loop of its own has
            // later looks compared with the state it is just being told.
            shownState = now;
            emit q->LinkStateChanged();
        },
        Qt::QueuedConnection);
}

// Gathers changes as stateTouched() does, but compares nothing: 200 touches before the event loop
// turns give one HotelChanged, and a single touch gives one as well, even if the data ended up as
// it was.
void VANTREL2::Private::hotelTouched()
{
    static const QMetaMethod hotelChanged = QMetaMethod::fromSignal(&VANTREL2::HotelChanged);
    // The listener is looked for at the time of the touch, so a host that connects afterwards
    // first hears of the next change.
    if (hotelChangePending || !q->isSignalConnected(hotelChanged))
        return;
    hotelChangePending = true;
    QMetaObject::invokeMethod(
        q,
        [this] {
            // Cleared before the signal: a handler that changes the hotel again gets another
            // signal on a later turn, not a nested one.
            hotelChangePending = false;
            emit q->HotelChanged();
        },
        Qt::QueuedConnection);
}

} // namespace vantrel
