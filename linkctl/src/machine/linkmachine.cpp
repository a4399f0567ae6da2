/*
 * Runs one link as a state machine: each input (a connection, a frame, a hotel change, a tick, a
 * close) fills a list of actions that the caller carries out in order. A received frame is
 * stripped, decoded, shown to the conformance rules and then dispatched by its record type through
 * a table of handlers. The hotel's own records are held until the link is up, then cut down to
 * what the interface declared. Lists that may hold a Send go through judged() once before they are
 * returned, which tells the rules what went out and adds the warnings found meanwhile.
 */
#include "machine/linkmachine.h"

#include "classic/records.h"
#include "standard/recordtext.h"
#include "wire/framer.h"

#include <algorithm>
#include <iterator>

namespace vantrel::standard {

using namespace inbound;

// The records the interface may send, by family, each with its handler (in
// the family's own file). A type that is not here is dropped as unknown, and
// before the link is up every record but those of the link itself is
// dropped as early.
const LinkMachine::Route *LinkMachine::routeOf(QStringView type)
{
    // clang-format off
    static constexpr Route Routes[] = {
        {u"LS", &LinkMachine::onLinkStart, true}, // link.cpp
        {u"LA", &LinkMachine::onLinkAlive, true},
        {u"LD", &LinkMachine::onLinkDescription, true},
        {u"LR", &LinkMachine::onLinkRecord, true},
        {u"LE", &LinkMachine::onLinkEnd, true},
        {u"DR", &LinkMachine::onResyncRequest, false}, // swap.cpp
        {u"PS", &LinkMachine::onPosting, false}, // postings.cpp
        {u"RE", &LinkMachine::onRoomStatus, false}, // equipment.cpp
        {u"WR", &LinkMachine::onWakeup, false}, // wakeups.cpp
        {u"WC", &LinkMachine::onWakeup, false},
        {u"WA", &LinkMachine::onWakeup, false},
        {u"XL", &LinkMachine::onMessageLeft, false}, // messages.cpp
        {u"XM", &LinkMachine::onMessageRequest, false},
        {u"XD", &LinkMachine::onMessageRead, false},
        {u"XR", &LinkMachine::onBillRequest, false}, // bill.cpp
        {u"PR", &LinkMachine::onPostingRequest, false}, // postinquiry.cpp
        {u"XC", &LinkMachine::onRemoteCheckout, false}, // checkout.cpp
        {u"KA", &LinkMachine::onKeyAnswer, false}, // keys.cpp
        {u"KZ", &LinkMachine::onKeyRead, false},
        {u"LO", &LinkMachine::onLocator, false}, // locators.cpp
        {u"LF", &LinkMachine::onLocator, false},
        {u"LP", &LinkMachine::onLocator, false},
        {u"VA", &LinkMachine::onVirtualNumberAnswer, false}, // virtualnumbers.cpp
    };
    // clang-format on
    const auto route = std::find_if(std::begin(Routes), std::end(Routes),
                                    [&](const Route &r) { return type == QStringView(r.type); });
    // Points into the static table, so the caller may keep it; null means the type is unknown.
    return route == std::end(Routes) ? nullptr : route;
}

void LinkMachine::notify(Actions &actions, Notice notice)
{
    actions.emplace_back(std::move(notice));
}

void LinkMachine::raise(Actions &actions, Event event)
{
    actions.emplace_back(Raise{std::move(event)});
}

// Nothing leaves here: the record is only queued, and judged() later finds it in the list and
// reports it to the rules.
void LinkMachine::send(Actions &actions, QString record)
{
    actions.emplace_back(Send{std::move(record)});
}

LinkMachine::LinkMachine(WireCodec codec)
    : m_codec(std::move(codec))
{ }

Actions LinkMachine::connected(const QDateTime &now)
{
    Actions actions;
    // The old connection never reaches disconnected(), so its declaration, delayed answers, bills
    // and key requests are cleared here. Held records stay for the new link.
    if (m_state != State::Idle) {
        forgetConnection();
        notify(actions, ConnectionReplaced{});
    }
    m_state = State::Handshake;
    m_connectedAt = now;
    m_lastHeard = now;
    m_silenceWarned = false;
    m_described = false;
    m_startAnswered = false;
    m_declaration = {};
    m_requestBits.reset();
    m_resyncGoingOut = false;
    m_authProblem = QStringLiteral("no LD, so no RT and no CG");
    m_authRecord.clear();
    m_rules.connected();
    sendStart(actions, now);
    return judged(std::move(actions), now);
}

Actions LinkMachine::received(QByteArrayView frame, const QDateTime &now)
{
    Actions actions;
    // Returns before m_lastHeard is touched and before the rules see the frame, so a late frame on
    // a closing connection causes neither a warning nor an answer.
    if (m_state == State::Idle || m_state == State::Closing) {
        raise(actions, Dropped{QStringLiteral("no link: the connection is closing")});
        return actions;
    }
    m_lastHeard = now;
    m_silenceWarned = false;
    if (frame.startsWith(STX))
        frame = frame.sliced(1);
    if (frame.endsWith(ETX))
        frame.chop(1);
    const QString text = m_codec.decode(frame);
    const RecordFields f = RecordFields::of(text);
    // An LE of ours sent during the handshake leaves m_endingUp false, so data records are still
    // refused as before the link was up; one sent on an up link lets them through.
    const bool handshake = m_state == State::Handshake || (m_state == State::Ending && !m_endingUp);
    // Must come before the handler runs: the rules judge the record against the declaration and
    // resync state as they stood when it arrived, and a handler may change both.
    m_rules.received(f, text, {!handshake, m_resyncGoingOut, m_declaration, *m_hotel}, now, m_warnings);

    // While our LE waits for the interface's, the link records have had
    // their say; a data record that crossed our LE is still taken.
    const Route *route = routeOf(f.type);
    if (m_state == State::Ending && route && route->duringHandshake && f.type != u"LE")
        raise(actions, Dropped{QStringLiteral("the link is ending: the interface's LE is awaited")});
    else if (handshake && !(route && route->duringHandshake))
        raise(actions, Dropped{QStringLiteral("the link is not up yet")});
    else if (!route)
        raise(actions, Dropped{QStringLiteral("unknown record type")});
    else
        (this->*route->handler)(actions, {f, now, handshake});
    return judged(std::move(actions), now);
}

// Calling this twice on the same list would count each record twice with the rules and register
// its key request twice. Warnings come last, after the actions that were already in the list.
Actions LinkMachine::judged(Actions actions, const QDateTime &now)
{
    for (const Action &action : actions) {
        if (const auto *sent = std::get_if<Send>(&action)) {
            const RecordFields fields = RecordFields::of(sent->record);
            m_rules.sent(fields, now);
            keyRequestSent(fields, now);
        }
    }
    tellWarnings(actions);
    return actions;
}

void LinkMachine::tellWarnings(Actions &actions)
{
    for (Warning &warning : m_warnings)
        notify(actions, std::move(warning));
    // The entries were moved from; without the clear, the next input would tell them again as
    // empty shells.
    m_warnings.clear();
}

// Before the link is up every type counts as carried, since the declaration may still be
// incomplete; so does every type on an up link whose declaration sets no limits.
bool LinkMachine::mayCarry(const QString &type) const
{
    return m_state != State::Up || !m_declaration.limitsRecords() || m_declaration.find(type);
}

Actions LinkMachine::deliver(const HotelChange &change, bool onlyDeclared)
{
    Actions actions;
    for (const HotelRecord &record : change.records) {
        // The type is the text before the first "|". A room move also counts as carried when the
        // interface takes GO or GI, because it can be sent as those instead.
        const bool carried = mayCarry(record.record.section(u'|', 0, 0))
            || (!record.withoutMove.isEmpty() && (mayCarry(QStringLiteral("GO")) || mayCarry(QStringLiteral("GI"))));
        if (onlyDeclared && !carried)
            continue;
        if (m_state == State::Up) {
            // A refusal in here is told to the operator as a notice; the loop goes on with the
            // next record either way.
            sendOperatorRecord(actions, record);
        } else if (heldCount() >= MaxHeld) {
            notify(actions,
                   RecordRefused{record.record,
                                 QStringLiteral("%1 records are already waiting for the link").arg(MaxHeld)});
        } else {
            m_held.push_back(record);
            notify(actions, RecordHeld{record.record, heldCount()});
        }
    }
    // No time is known here, so an invalid one is passed; a key request sent this way gets its
    // time at the next tick.
    return judged(std::move(actions), {});
}

// One record of the hotel's, as this link's interface declared it.
bool LinkMachine::sendOperatorRecord(Actions &actions, const HotelRecord &outbound)
{
    const QString &record = outbound.record;
    RecordFields f = RecordFields::of(record);
    const auto refuse = [&](const QString &reason) {
        notify(actions, RecordRefused{record, reason});
        return false;
    };
    if (f.type.size() != 2)
        return refuse(QStringLiteral("it has no record type"));
    // A room move goes as GO and GI to an interface that takes no GC with RO.
    if (!outbound.withoutMove.isEmpty() && m_declaration.limitsRecords()
        && !declares(QStringLiteral("GC"), QStringLiteral("RO"))) {
        bool sent = false;
        // The call stands left of the "||" so that every part is tried even after one has gone.
        // The result is true if at least one part left.
        for (const QString &part : outbound.withoutMove)
            sent = sendOperatorRecord(actions, {part, true, outbound.reservation, {}}) || sent;
        return sent;
    }
    if (m_declaration.limitsRecords() && !m_declaration.find(f.type))
        return refuse(QStringLiteral("the interface did not declare %1").arg(f.type));
    // Without a declaration declaredOnly() strips nothing, so a record the hotel made still
    // carries G# there, while one the operator wrote gets none added.
    if (!outbound.reservation.isEmpty() && (outbound.hotelMade || declares(f.type, QStringLiteral("G#"))))
        f.set(u"G#", outbound.reservation);
    for (const QString &detail : outbound.details)
        f.set(QStringView(detail).first(2), detail.sliced(2));
    // Checked here and not left to declaredOnly(), which would let these fields through for a type
    // that has no declaration.
    for (const QString &detail : outbound.whereDeclared) {
        if (declares(f.type, detail.first(2)))
            f.set(QStringView(detail).first(2), detail.sliced(2));
    }

    const QString text = declaredOnly(f.type, f.list());
    const RecordFields sent = RecordFields::of(text);
    const bool hadValues
        = std::any_of(f.begin(), f.end(), [](const RecordFields::Field &field) { return field.id != u"RN"; });
    // Refuses a record stripped to nothing but its room: RN and GN, with only GA declared, leaves
    // RN alone, size 1. A record that held just RN from the start still goes.
    if (hadValues && sent.size() == (f.has(u"RN") ? 1 : 0))
        return refuse(QStringLiteral("the interface declared none of its fields for %1").arg(f.type));
    send(actions, text);
    return true;
}

Actions LinkMachine::tick(const QDateTime &now)
{
    Actions actions;
    if (m_state == State::Handshake && m_connectedAt.secsTo(now) >= HandshakeSeconds) {
        notify(actions, HandshakeTimedOut{});
        actions.emplace_back(Close{});
        m_state = State::Closing;
    }
    if (m_state == State::Ending && now >= m_endDue) {
        // The warning before the close: the host ends the link's actions there.
        m_rules.endUnanswered(QStringLiteral("no LE within %1 s of the bench's LE").arg(EndAnswerSeconds), m_warnings);
        Actions told = judged(std::move(actions), now);
        told.emplace_back(Close{});
        m_state = State::Closing;
        return told;
    }
    // Delayed answers, key requests and the silence limit are looked at on an up link only; while
    // ending, delayed answers stay queued until the connection is forgotten.
    if (m_state != State::Up)
        return judged(std::move(actions), now);
    keyAnswersDue(now);
    while (!m_delayed.empty() && m_delayed.front().due <= now) {
        // The size is taken off before the move below, which leaves the record's text unspecified.
        // The loop stops at the first answer not yet due, so none overtakes another.
        m_delayedCharacters -= m_delayed.front().record.size();
        release(actions, std::move(m_delayed.front()));
        m_delayed.pop_front();
    }
    // With a limit of 120 s and the last record at 12:00:00, the first tick from 12:02:00 on
    // warns. The flag then keeps later ticks quiet until a frame arrives.
    if (m_silenceSeconds > 0 && !m_silenceWarned && m_lastHeard.secsTo(now) >= m_silenceSeconds) {
        m_silenceWarned = true;
        m_rules.silent(m_lastHeard.secsTo(now), m_warnings);
        if (m_closeSilent) {
            // What came so far is judged first, so the silence warning stands before the LE;
            // endLink() judges its own list, and the two are joined without judging again.
            Actions judgedSoFar = judged(std::move(actions), now);
            Actions end = endLink(now);
            std::move(end.begin(), end.end(), std::back_inserter(judgedSoFar));
            return judgedSoFar;
        }
    }
    return judged(std::move(actions), now);
}

Actions LinkMachine::lineFault(Rule rule, const QString &detail, const QString &record)
{
    m_rules.found(rule, detail, record, m_warnings);
    return judged({}, {});
}

Actions LinkMachine::disconnected()
{
    Actions actions;
    // A second call finds Idle and does nothing, so the interface's going is told once.
    if (m_state == State::Idle)
        return actions;
    // Closing means LE came, or the bench itself closed the connection.
    if (m_state == State::Ending)
        m_rules.endUnanswered(QStringLiteral("the connection closed without answering the bench's LE"), m_warnings);
    else
        m_rules.disconnected(m_state == State::Closing, m_warnings);
    m_state = State::Idle;
    forgetConnection();
    notify(actions, InterfaceGone{heldCount()});
    return judged(std::move(actions), {});
}

void LinkMachine::forgetConnection()
{
    m_described = false;
    m_declaration = {};
    m_requestBits.reset();
    m_resyncGoingOut = false;
    // Delayed answers and bills belong to the link they answer.
    m_delayed.clear();
    // Has to be reset together with m_delayed, as it is the running sum of that list's text.
    m_delayedCharacters = 0;
    m_bills.clear();
    m_keyRequests.clear();
}

Actions LinkMachine::endLink(const QDateTime &now)
{
    Actions actions;
    if (m_state != State::Handshake && m_state != State::Up)
        return actions;
    send(actions, stamped("LE", now));
    // Read before m_state changes on the next line; received() needs it to tell whether data
    // records may still be taken.
    m_endingUp = m_state == State::Up;
    m_state = State::Ending;
    m_endDue = now.addSecs(EndAnswerSeconds);
    return judged(std::move(actions), now);
}

Actions LinkMachine::dropLink()
{
    Actions actions;
    if (m_state != State::Handshake && m_state != State::Up && m_state != State::Ending)
        return actions;
    // No record is sent, so there is nothing to judge. Moving to Closing makes disconnected()
    // report the close as one the bench asked for.
    actions.emplace_back(Close{});
    m_state = State::Closing;
    return actions;
}

// With a field identifier: whether the interface declared it for the type;
// without: whether it declared the type.
bool LinkMachine::declares(const QString &type, const QString &fieldId) const
{
    // An undeclared type gives false even on a link whose declaration sets no limits, unlike
    // mayCarry().
    const RecordDeclaration *record = m_declaration.find(type);
    return record && (fieldId.isEmpty() || record->fieldIds.contains(fieldId));
}

// A type without a declaration keeps all its fields. Each field must have at least the two
// characters of its identifier.
QString LinkMachine::declaredOnly(const QString &type, QStringList fields) const
{
    if (const RecordDeclaration *record = m_declaration.find(type)) {
        // RN stays whatever was declared: no record about a room makes sense without it.
        fields.removeIf([&](const QString &field) {
            const QString id = field.first(2);
            return id != u"RN" && !record->fieldIds.contains(id);
        });
    }
    return recordText(type, fields);
}

} // namespace vantrel::standard
