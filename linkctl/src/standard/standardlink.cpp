#include "standard/standardlink.h"

#include "classic/fields.h"
#include "classic/records.h"
#include "classic/timestamps.h"
#include "standard/recordfields.h"
#include "wire/framer.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <limits>

namespace vantrel::standard {

using namespace inbound;

// What a received posting means, and why it could not be taken, in a few
// words for the interface's CT.
struct Posting
{
    Event event;
    QString shortReason;
};

namespace {

QString recordText(const QString &type, const QStringList &fields)
{
    QString text = type;
    for (const QString &field : fields)
        text += u'|' + field;
    return text + u'|';
}

// "DA...|TI...|" of a local time.
QString stampFields(const QDateTime &at)
{
    return QStringLiteral("DA") + at.toString(QStringLiteral("yyMMdd")) + QStringLiteral("|TI")
        + at.toString(QStringLiteral("HHmmss")) + u'|';
}

// Our own link records carry the local date and time of sending.
QString stamped(const char *type, const QDateTime &now)
{
    return QLatin1StringView(type) + u'|' + stampFields(now);
}

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("Y") : QStringLiteral("N");
}

QString quoted(QStringView id, const RecordFields &fields)
{
    return QStringLiteral("%1 \"%2\"").arg(id, fields.text(id));
}

Posting unreadable(const QString &reason, const QString &shortReason)
{
    return {Dropped{reason}, shortReason};
}

std::optional<QDateTime> timestampOf(const RecordFields &fields)
{
    return timestamps::readDateTimeFields(fields.bytes(u"DA"), fields.bytes(u"TI"));
}

Posting noTimestamp(const RecordFields &fields)
{
    return unreadable(QStringLiteral("no valid timestamp in %1 %2").arg(quoted(u"DA", fields), quoted(u"TI", fields)),
                      QStringLiteral("invalid date or time"));
}

Posting outOfRange(QStringView id, const RecordFields &fields)
{
    return unreadable(QStringLiteral("%1 is outside the 32-bit range").arg(quoted(id, fields)),
                      id.toString() + QStringLiteral(" out of range"));
}

QString digitsRule(Sign sign)
{
    return sign == Sign::MayBeNegative ? QStringLiteral("digits with an optional leading minus")
                                       : QStringLiteral("digits");
}

// A whole number of a posting in the 32-bit range, or why it cannot be taken.
std::variant<qint32, Posting> int32Field(const RecordFields &f, QStringView id, const QString &shortReason)
{
    const Sign sign = *postingNumberSign(id);
    const Reading reading = readDigits(f.text(id), sign);
    if (reading.status == Reading::NotDigits)
        return unreadable(QStringLiteral("%1 is not %2").arg(quoted(id, f), digitsRule(sign)), shortReason);
    if (reading.status == Reading::TooLarge || reading.value < std::numeric_limits<qint32>::min()
        || reading.value > std::numeric_limits<qint32>::max())
        return outOfRange(id, f);
    return qint32(reading.value);
}

// The amount of money in TA: a whole number of hundredths ("150" is 1.50,
// "-150" is -1.50). Up to 15 significant digits, which a double holds exactly.
constexpr qsizetype MaxAmountDigits = 15;

std::variant<double, Posting> amountField(const RecordFields &f)
{
    const QString text = f.text(u"TA");
    const Reading reading = readDigits(text, Sign::MayBeNegative);
    if (reading.status == Reading::NotDigits)
        return unreadable(QStringLiteral("%1 is not an amount in hundredths (%2)")
                              .arg(quoted(u"TA", f), digitsRule(Sign::MayBeNegative)),
                          QStringLiteral("invalid amount"));
    if (reading.status == Reading::TooLarge || std::abs(reading.value) >= qint64(1'000'000'000'000'000))
        return unreadable(QStringLiteral("%1 has more than %2 digits").arg(quoted(u"TA", f)).arg(MaxAmountDigits),
                          QStringLiteral("TA out of range"));
    return double(reading.value) / 100;
}

// Each posting of the standard mode: the numbers read strictly, in the order
// the classic mode reads them; a P# that is there must be digits, whatever
// the kind, since the answer carries it back.
Posting decodePosting(const RecordFields &f)
{
    const auto postingNumber = [&]() -> std::variant<qint32, Posting> {
        if (!f.has(u"P#"))
            return 0;
        return int32Field(f, u"P#", QStringLiteral("invalid posting number"));
    };
    if (f.text(u"PT") == u"M") {
        const auto amount = int32Field(f, u"M#", QStringLiteral("invalid amount"));
        if (const auto *refused = std::get_if<Posting>(&amount))
            return *refused;
        const auto time = timestampOf(f);
        if (!time)
            return noTimestamp(f);
        if (const auto number = postingNumber(); std::holds_alternative<Posting>(number))
            return std::get<Posting>(number);
        return {MinibarPosting{f.text(u"RN"), f.text(u"MA"), std::get<qint32>(amount), *time, f.text(u"P#")}, {}};
    }
    if (f.has(u"TA")) {
        const auto charge = amountField(f);
        if (const auto *refused = std::get_if<Posting>(&charge))
            return *refused;
        const auto time = timestampOf(f);
        if (!time)
            return noTimestamp(f);
        const auto number = postingNumber();
        if (const auto *refused = std::get_if<Posting>(&number))
            return *refused;
        return {ChargeByValue{f.text(u"RN"), std::get<double>(charge), *time, f.text(u"DD"), std::get<qint32>(number)},
                {}};
    }
    if (f.has(u"MP")) {
        const auto pulses = int32Field(f, u"MP", QStringLiteral("invalid pulses"));
        if (const auto *refused = std::get_if<Posting>(&pulses))
            return *refused;
        const auto time = timestampOf(f);
        if (!time)
            return noTimestamp(f);
        const auto number = postingNumber();
        if (const auto *refused = std::get_if<Posting>(&number))
            return *refused;
        return {ChargeByPulses{f.text(u"RN"), std::get<qint32>(pulses), *time, f.text(u"DD"), std::get<qint32>(number)},
                {}};
    }
    if (f.has(u"DU")) {
        const auto time = timestampOf(f);
        if (!time)
            return noTimestamp(f);
        const auto duration = int32Field(f, u"DU", QStringLiteral("invalid duration"));
        if (const auto *refused = std::get_if<Posting>(&duration))
            return *refused;
        if (const auto number = postingNumber(); std::holds_alternative<Posting>(number))
            return std::get<Posting>(number);
        return {ChargeByDuration{f.text(u"RN"), *time, f.text(u"DD"), std::get<qint32>(duration)}, {}};
    }
    return unreadable(QStringLiteral("posting of no known kind: no PT M, TA, MP or DU"),
                      QStringLiteral("unknown posting kind"));
}

template <typename Wakeup>
Event decodeWakeup(const RecordFields &f)
{
    const auto time = timestampOf(f);
    if (!time)
        return std::get<Dropped>(noTimestamp(f).event);
    if constexpr (std::is_same_v<Wakeup, WakeupAnswered>)
        return WakeupAnswered{f.text(u"RN"), *time, f.text(u"AS")};
    else
        return Wakeup{f.text(u"RN"), *time};
}

Event decodeRoomStatus(const RecordFields &f)
{
    if (!f.has(u"RS"))
        return Dropped{QStringLiteral("room record without a room status (RS)")};
    return RoomStatus{f.text(u"RN"), f.text(u"RS")};
}

void notify(Actions &actions, Notice notice)
{
    actions.emplace_back(std::move(notice));
}

void raise(Actions &actions, Event event)
{
    actions.emplace_back(Raise{std::move(event)});
}

void send(Actions &actions, QString record)
{
    actions.emplace_back(Send{std::move(record)});
}

} // namespace

const RecordDeclaration *Declaration::find(const QString &type) const
{
    const auto it = m_index.constFind(type);
    return it == m_index.cend() ? nullptr : &m_records[*it];
}

void Declaration::declare(RecordDeclaration record)
{
    m_fieldCount += record.fieldIds.size();
    if (const auto it = m_index.constFind(record.type); it != m_index.cend()) {
        m_fieldCount -= m_records[*it].fieldIds.size();
        m_records[*it] = std::move(record);
        return;
    }
    m_index.insert(record.type, m_records.size());
    m_records.append(std::move(record));
}

bool Hotel::hasGuestIn(const QString &room) const
{
    if (indexed())
        return m_rooms.contains(room);
    return std::any_of(guests.begin(), guests.end(), [&](const Guest &g) { return g.room == room; });
}

void Hotel::checkIn(Guest guest)
{
    if (indexed()) {
        m_rooms[guest.room].append(guests.size());
        ++m_indexed;
    }
    guests.append(std::move(guest));
}

void Hotel::checkOut(qsizetype guest)
{
    guests.removeAt(guest);
    reindex(); // the later guests' places move up
}

void Hotel::moveGuest(qsizetype guest, const QString &room)
{
    Guest &moved = guests[guest];
    if (!indexed()) {
        moved.room = room;
        return;
    }
    if (auto from = m_rooms.find(moved.room); from != m_rooms.end()) {
        from->removeOne(guest);
        if (from->isEmpty())
            m_rooms.erase(from);
    }
    QList<qsizetype> &to = m_rooms[room];
    to.insert(std::lower_bound(to.begin(), to.end(), guest), guest);
    moved.room = room;
}

void Hotel::reindex()
{
    m_rooms.clear();
    for (qsizetype i = 0; i < guests.size(); ++i)
        m_rooms[guests[i].room].append(i);
    m_indexed = guests.size();
}

qsizetype Hotel::guestIn(const QString &room, bool sharer) const
{
    qsizetype found = -1;
    const auto consider = [&](qsizetype i) {
        if (!sharer)
            return true;
        if (guests[i].share || found < 0)
            found = i;
        return false;
    };
    if (indexed()) {
        const auto it = m_rooms.constFind(room);
        if (it == m_rooms.cend())
            return -1;
        for (const qsizetype i : *it) {
            if (consider(i))
                return i;
        }
        return found;
    }
    for (qsizetype i = 0; i < guests.size(); ++i) {
        if (guests[i].room == room && consider(i))
            return i;
    }
    return found;
}

qsizetype Hotel::guestFor(const QString &room, QStringView reservation) const
{
    if (reservation.isEmpty())
        return guestIn(room);
    const Reading number = readDigits(reservation, Sign::Unsigned);
    if (number.status != Reading::Read)
        return -1;
    for (qsizetype i = 0; i < guests.size(); ++i) {
        if (guests[i].reservation == number.value)
            return room.isEmpty() || guests[i].room == room ? i : -1;
    }
    return -1;
}

bool Hotel::messageWaitsIn(const QString &room) const
{
    const auto waits = [&](qsizetype i) { return guests[i].room == room && guests[i].messagesWaiting() > 0; };
    if (indexed()) {
        const QList<qsizetype> here = m_rooms.value(room);
        return std::any_of(here.begin(), here.end(), waits);
    }
    for (qsizetype i = 0; i < guests.size(); ++i) {
        if (waits(i))
            return true;
    }
    return false;
}

double Guest::balance() const
{
    double sum = 0;
    for (const FolioItem &item : folio)
        sum += item.amount;
    return sum;
}

qsizetype Guest::messagesWaiting() const
{
    return std::count_if(messages.begin(), messages.end(), [](const Message &m) { return !m.read; });
}

qsizetype Hotel::wakeupsOf(const QString &room) const
{
    return std::count_if(wakeups.begin(), wakeups.end(), [&](const Wakeup &w) { return w.room == room; });
}

bool Hotel::hasWakeup(const QString &room, const QDateTime &at) const
{
    return std::any_of(wakeups.begin(), wakeups.end(), [&](const Wakeup &w) { return w.room == room && w.at == at; });
}

// The hotel's side of a record of the operator's: what it changes, and the
// guest's details the interfaces may be told with it.
HotelChange Hotel::take(const QString &record, bool hotelMade)
{
    const RecordFields f = RecordFields::of(record);
    HotelChange change;
    HotelRecord out{record, hotelMade, {}, {}};
    QList<HotelRecord> after; // the lamps the change switches
    if (f.type == u"GI") {
        checkIn(Guest{
            f.text(u"RN"), f.text(u"GN"), f.text(u"GL"), f.text(u"GS") == u"Y", ++lastReservation, false, {}, {}});
        out.reservation = QString::number(lastReservation);
    } else if (f.type == u"GO" || f.type == u"GC" || (hotelMade && f.type.startsWith(u'X'))) {
        // A room change names the room the guest leaves; a name change and
        // the rest the guest's room.
        const QString room = f.has(u"RO") ? f.text(u"RO") : f.text(u"RN");
        const qsizetype guest = guestIn(room, f.text(u"GS") == u"Y" && !f.type.startsWith(u'X'));
        if (guest < 0)
            return {QStringLiteral("room %1 has no guest").arg(room), {}};
        Guest &g = guests[guest];
        out.reservation = QString::number(g.reservation);
        const qint64 id = f.text(u"MI").toLongLong();
        const bool known
            = std::any_of(g.messages.begin(), g.messages.end(), [&](const Message &m) { return m.id == id; });
        if (hotelMade && f.type == u"XL" && known)
            return {QStringLiteral("the guest in room %1 has a message %2 already").arg(room).arg(id), {}};
        if (hotelMade && f.type == u"XD" && !known)
            return {QStringLiteral("the guest in room %1 has no message %2").arg(room).arg(id), {}};
        if (f.type == u"GO") {
            const bool lampedGuest = g.messagesWaiting() > 0;
            checkOut(guest);
            if (lampedGuest)
                syncLamp(after, room);
        } else if (f.type == u"GC") {
            if (hotelMade) {
                if (!f.has(u"GN"))
                    out.details.append(QStringLiteral("GN") + g.name);
                if (!f.has(u"GL"))
                    out.details.append(QStringLiteral("GL") + g.language);
                if (!f.has(u"GS"))
                    out.details.append(QStringLiteral("GS") + yesNo(g.share));
            }
            if (f.has(u"GN"))
                g.name = f.text(u"GN");
            if (f.has(u"GL"))
                g.language = f.text(u"GL");
            if (f.has(u"GS"))
                g.share = f.text(u"GS") == u"Y";
            if (f.has(u"RO"))
                moveGuestWithWakeups(after, guest, f.text(u"RN"));
        } else if (hotelMade && f.type == u"XL") {
            g.messages.append(Message{id, f.text(u"MT"), timestampOf(f).value_or(QDateTime()), false});
            syncLamp(after, g.room);
        } else if (hotelMade && f.type == u"XD") {
            g.messages.removeIf([&](const Message &m) { return m.id == id; });
            syncLamp(after, g.room);
        }
    } else if (f.type == u"WR" || f.type == u"WC") {
        trackWakeups(f);
    } else if (f.type == u"RE") {
        RoomEquipment &set = equipment[f.text(u"RN")];
        const Reading cos = readDigits(f.text(u"CS"), Sign::Unsigned);
        if (cos.status == Reading::Read && cos.value <= 3)
            set.classOfService = int(cos.value);
        if (f.has(u"DN"))
            set.doNotDisturb = f.text(u"DN") == u"Y";
        if (f.has(u"ML"))
            set.messageLamp = f.text(u"ML") == u"Y";
    }
    change.records.append(std::move(out));
    change.records.append(std::move(after));
    return change;
}

HotelChange Hotel::operatorRecord(const QString &record)
{
    return take(record, false);
}

void Hotel::syncLamp(QList<HotelRecord> &records, const QString &room)
{
    const bool waiting = messageWaitsIn(room);
    const auto it = equipment.constFind(room);
    if (waiting == (it != equipment.cend() && it->messageLamp))
        return;
    equipment[room].messageLamp = waiting;
    records.append(
        HotelRecord{QStringLiteral("RE|RN") + room + QStringLiteral("|ML") + yesNo(waiting) + u'|', false, {}, {}});
}

// A guest changes rooms with its folio and messages; the room's wake-ups
// go along when nobody stays behind, and both rooms' lamps follow.
void Hotel::moveGuestWithWakeups(QList<HotelRecord> &records, qsizetype guest, const QString &to)
{
    const QString from = guests[guest].room;
    if (from == to)
        return;
    moveGuest(guest, to);
    if (!hasGuestIn(from)) {
        for (Wakeup &wakeup : wakeups) {
            if (wakeup.room == from)
                wakeup.room = to;
        }
    }
    syncLamp(records, from);
    syncLamp(records, to);
}

QString Hotel::guestProblem(const QString &room, bool sharer) const
{
    if (room.isEmpty())
        return QStringLiteral("no room given");
    if (guestIn(room, sharer) < 0)
        return QStringLiteral("room %1 has no guest").arg(room);
    return {};
}

HotelChange Hotel::roomChange(const QString &from, const QString &to, bool share)
{
    if (const QString problem = guestProblem(from, share); !problem.isEmpty())
        return {problem, {}};
    if (to.isEmpty())
        return {QStringLiteral("no room to move to"), {}};
    if (to == from)
        return {QStringLiteral("the guest is in room %1 already").arg(to), {}};
    return take(QStringLiteral("GC|RN") + to + QStringLiteral("|RO") + from + QStringLiteral("|GS") + yesNo(share)
                    + u'|',
                true);
}

HotelChange Hotel::nameChange(const QString &room, const QString &name, const std::optional<QString> &language)
{
    if (const QString problem = guestProblem(room, false); !problem.isEmpty())
        return {problem, {}};
    if (name.isEmpty())
        return {QStringLiteral("no name given"), {}};
    QString record = QStringLiteral("GC|RN") + room + QStringLiteral("|GN") + name + u'|';
    if (language)
        record += QStringLiteral("GL") + *language + u'|';
    return take(record, true);
}

HotelChange Hotel::setEquipment(const QString &room, const EquipmentChange &change)
{
    if (room.isEmpty())
        return {QStringLiteral("no room given"), {}};
    if (!change.classOfService && !change.doNotDisturb && !change.messageLamp)
        return {QStringLiteral("nothing to set"), {}};
    if (change.classOfService && (*change.classOfService < 0 || *change.classOfService > 3))
        return {QStringLiteral("class of service %1 is not 0 to 3").arg(*change.classOfService), {}};
    QString record = QStringLiteral("RE|RN") + room + u'|';
    if (change.classOfService)
        record += QStringLiteral("CS%1|").arg(*change.classOfService);
    if (change.doNotDisturb)
        record += QStringLiteral("DN") + yesNo(*change.doNotDisturb) + u'|';
    if (change.messageLamp)
        record += QStringLiteral("ML") + yesNo(*change.messageLamp) + u'|';
    return take(record, false);
}

HotelChange Hotel::leaveMessage(const QString &room, qint64 id, const QString &text, const QDateTime &now)
{
    if (const QString problem = guestProblem(room, false); !problem.isEmpty())
        return {problem, {}};
    if (id < 0)
        return {QStringLiteral("message number %1 is negative").arg(id), {}};
    return take(QStringLiteral("XL|RN") + room + QStringLiteral("|MI") + QString::number(id) + QStringLiteral("|MT")
                    + text + u'|' + stampFields(now),
                true);
}

HotelChange Hotel::deleteMessage(const QString &room, qint64 id, const QDateTime &now)
{
    if (const QString problem = guestProblem(room, false); !problem.isEmpty())
        return {problem, {}};
    return take(QStringLiteral("XD|RN") + room + QStringLiteral("|MI") + QString::number(id) + u'|' + stampFields(now),
                true);
}

// NS and NE go as the operator's records do: held until the link is up,
// and refused when the interface did not declare them; the audit itself
// runs whatever the interfaces are told.
HotelChange Hotel::auditStart(const QDateTime &now)
{
    if (auditRunning)
        return {QStringLiteral("the night audit is already running"), {}};
    auditRunning = true;
    return take(stamped("NS", now), false);
}

HotelChange Hotel::auditEnd(const QDateTime &now)
{
    if (!auditRunning)
        return {QStringLiteral("no night audit is running"), {}};
    auditRunning = false;
    businessDate = businessDate.addDays(1);
    return take(stamped("NE", now), false);
}

QString Hotel::setNoPost(const QString &room, bool on)
{
    bool found = false;
    for (Guest &g : guests) {
        if (g.room == room) {
            g.noPost = on;
            found = true;
        }
    }
    return found ? QString() : QStringLiteral("room %1 has no guest").arg(room);
}

// The wake-ups the hotel waits for: asked for by either side, until
// cancelled or answered.
void Hotel::trackWakeups(const RecordFields &record)
{
    const auto at = timestamps::readDateTimeFields(record.bytes(u"DA"), record.bytes(u"TI"));
    if (!at)
        return;
    const QString room = record.text(u"RN");
    if (record.type == u"WR") {
        if (!hasWakeup(room, *at))
            wakeups.append(Wakeup{room, *at});
    } else {
        wakeups.removeIf([&](const Wakeup &w) { return w.room == room && w.at == *at; });
    }
}

LinkMachine::LinkMachine(WireCodec codec)
    : m_codec(std::move(codec))
{ }

Actions LinkMachine::connected(const QDateTime &now)
{
    m_state = State::Handshake;
    m_connectedAt = now;
    m_lastHeard = now;
    m_silenceWarned = false;
    m_described = false;
    m_declaration = {};
    m_resyncGoingOut = false;
    m_rules.connected();
    return judged({Send{stamped("LS", now)}}, now);
}

Actions LinkMachine::received(QByteArrayView frame, const QDateTime &now)
{
    Actions actions;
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
    const bool handshake = m_state == State::Handshake;
    m_rules.received(f, text, {!handshake, m_resyncGoingOut, m_declaration, *m_hotel}, now, m_warnings);

    if (f.type == u"LS") {
        // An LS on an up link only checks it: answer, raise nothing.
        send(actions, records::linkAlive(now));
        if (handshake)
            linkUp(actions);
    } else if (f.type == u"LA") {
        // An LA on an up link is the interface's answer to nothing of ours:
        // answering it again would start a ping-pong.
        if (handshake) {
            send(actions, records::linkAlive(now));
            linkUp(actions);
        }
    } else if (f.type == u"LD" && handshake) {
        // An LD starts the description: whatever came before it is forgotten.
        m_described = true;
        m_declaration = Declaration(f.text(u"IF"), f.text(u"V#"));
    } else if (f.type == u"LR" && handshake) {
        declareRecord(actions, f.text(u"RI"), f.text(u"FL"));
    } else if (f.type == u"LE") {
        raise(actions,
              handshake ? Event(Dropped{QStringLiteral("link end before the link was up")}) : Event(LinkEnd{}));
        actions.emplace_back(Close{});
        m_state = State::Closing;
    } else if (f.type == u"LD" || f.type == u"LR") {
        raise(actions, Dropped{QStringLiteral("link description while the link is up")});
    } else if (handshake) {
        raise(actions, Dropped{QStringLiteral("the link is not up yet")});
    } else if (f.type == u"PS") {
        const Posting posting = decodePosting(f);
        raise(actions, posting.event);
        answerPosting(actions, f, posting, now);
    } else if (f.type == u"RE") {
        raise(actions, decodeRoomStatus(f));
    } else if (f.type == u"WR") {
        raise(actions, decodeWakeup<WakeupRequested>(f));
        m_hotel->trackWakeups(f);
    } else if (f.type == u"WC") {
        raise(actions, decodeWakeup<WakeupCancelled>(f));
        m_hotel->trackWakeups(f);
    } else if (f.type == u"WA") {
        raise(actions, decodeWakeup<WakeupAnswered>(f));
        m_hotel->trackWakeups(f);
    } else if (f.type == u"XM" || f.type == u"XR" || f.type == u"XD") {
        guestRequest(actions, f, now);
    } else if (f.type == u"DR") {
        if (m_resyncGoingOut)
            raise(actions, Dropped{QStringLiteral("a database resync is still going out")});
        else
            sendResync(actions, now);
    } else {
        raise(actions, Dropped{QStringLiteral("unknown record type")});
    }
    return judged(std::move(actions), now);
}

// The hotel's answer to a posting, and what the operator made of it: UR for
// a posting that cannot be read, NA during the night audit, NG without a
// guest in the room, NP for a guest who takes no postings, OK else; an OK
// goes onto the main guest's folio. Without PA declared, or without a P# to
// carry back, nothing is answered, but an OK is booked all the same.
void LinkMachine::answerPosting(Actions &actions, const RecordFields &f, const Posting &posting, const QDateTime &now)
{
    const QString room = f.text(u"RN");
    QString status = QStringLiteral("OK");
    QString reason;
    const qsizetype guest = m_hotel->guestIn(room); // the main guest: the first checked in
    if (std::holds_alternative<Dropped>(posting.event)) {
        status = QStringLiteral("UR");
        reason = posting.shortReason;
    } else if (m_hotel->auditRunning) {
        status = QStringLiteral("NA");
        reason = QStringLiteral("night audit running");
    } else if (guest < 0) {
        status = QStringLiteral("NG");
        reason = QStringLiteral("no guest in room");
    } else if (m_hotel->guests[guest].noPost) {
        status = QStringLiteral("NP");
        reason = QStringLiteral("guest takes no postings");
    }

    const bool hotelTakesIt = status == u"OK";
    const bool answers = declares(QStringLiteral("PA"), {}) && f.has(u"P#") && !m_answerMode.silent;
    if (answers && !m_answerMode.postings.isEmpty()) {
        if (m_answerMode.postings != status) {
            status = m_answerMode.postings;
            reason = status == u"OK" ? QString() : QStringLiteral("answer set by the operator");
        }
        if (m_answerMode.postingsLeft > 0 && --m_answerMode.postingsLeft == 0)
            m_answerMode.postings.clear();
    }

    // Booked when the hotel takes the posting and the interface is told OK,
    // or told nothing because it cannot be: not when the bench stays silent
    // on purpose or answers otherwise, since the interface posts it again.
    if (hotelTakesIt && status == u"OK" && !m_answerMode.silent) {
        FolioItem item;
        item.postingNo = f.text(u"P#");
        std::visit(
            [&](const auto &e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, ChargeByValue>) {
                    item = {QStringLiteral("charge"), e.charge, 0, item.postingNo, e.calldate};
                } else if constexpr (std::is_same_v<T, MinibarPosting>) {
                    const auto money = f.has(u"TA") ? amountField(f) : std::variant<double, Posting>(0.0);
                    item = {QStringLiteral("minibar"),
                            std::holds_alternative<double>(money) ? std::get<double>(money) : 0, e.amount,
                            item.postingNo, e.calldate};
                } else if constexpr (std::is_same_v<T, ChargeByPulses>) {
                    item = {QStringLiteral("pulses"), 0, e.pulses, item.postingNo, e.calldate};
                } else if constexpr (std::is_same_v<T, ChargeByDuration>) {
                    item = {QStringLiteral("duration"), 0, e.duration, item.postingNo, e.calldate};
                }
            },
            posting.event);
        if (!item.kind.isEmpty())
            m_hotel->guests[guest].folio.append(std::move(item));
    }
    if (!answers)
        return;

    QStringList answer{QStringLiteral("AS") + status, QStringLiteral("P#") + f.text(u"P#"),
                       QStringLiteral("RN") + room};
    if (!reason.isEmpty())
        answer.append(QStringLiteral("CT") + reason);
    answer.append(QStringLiteral("DA") + now.toString(QStringLiteral("yyMMdd")));
    answer.append(QStringLiteral("TI") + now.toString(QStringLiteral("HHmmss")));
    sendAnswer(actions, declaredOnly(QStringLiteral("PA"), answer), now);
}

// An answer leaves now, or when its delay is over; behind the ones that
// wait in any case, so that answers keep their order.
void LinkMachine::sendAnswer(Actions &actions, QString record, const QDateTime &now)
{
    if (m_answerMode.delaySeconds == 0 && m_delayed.empty()) {
        send(actions, std::move(record));
        return;
    }
    if (delayedCount() >= MaxDelayed) {
        notify(actions,
               RecordRefused{record, QStringLiteral("%1 answers already wait for their delay").arg(MaxDelayed)});
        return;
    }
    QDateTime due = now.addSecs(m_answerMode.delaySeconds);
    if (!m_delayed.empty() && m_delayed.back().due > due)
        due = m_delayed.back().due;
    m_delayed.push_back({due, std::move(record)});
}

// An answer to a request of the interface: after any that wait for their
// delay, in order; none while the operator keeps the bench silent. A type
// the interface did not declare is refused aloud, never dropped unseen.
void LinkMachine::sendAnswerRecord(Actions &actions, const QString &type, const QStringList &fields,
                                   const QDateTime &now)
{
    if (m_answerMode.silent)
        return;
    if (m_declaration.limitsRecords() && !m_declaration.find(type)) {
        notify(actions,
               RecordRefused{recordText(type, fields), QStringLiteral("the interface did not declare %1").arg(type)});
        return;
    }
    sendAnswer(actions, declaredOnly(type, fields), now);
}

// The interface asks the hotel about a guest: a message's text (XM), the
// bill (XR), or tells that the guest has read a message (XD). A request
// about a guest or a message the hotel does not have is answered in the
// record that would have carried the answer (XT for XM, XB for XR) with the
// status and its reason; an XD has no answer record, so its line tells.
void LinkMachine::guestRequest(Actions &actions, const RecordFields &f, const QDateTime &now)
{
    const QString room = f.text(u"RN");
    const QString reservation = f.text(u"G#");
    const auto told = [&](const QString &status, const QString &reason) {
        notify(actions, GuestRequest{f.type, room, f.text(u"MI"), status, reason});
    };
    const auto fail = [&](const char *status, const QString &reason) {
        told(QLatin1StringView(status), reason);
        if (f.type == u"XD")
            return;
        QStringList fields{QStringLiteral("AS") + QLatin1StringView(status), QStringLiteral("RN") + room};
        if (!reservation.isEmpty())
            fields.append(QStringLiteral("G#") + reservation);
        if (f.has(u"MI"))
            fields.append(QStringLiteral("MI") + f.text(u"MI"));
        fields.append(QStringLiteral("CT") + reason);
        fields.append(stampFields(now).chopped(1).split(u'|'));
        sendAnswerRecord(actions, f.type == u"XR" ? QStringLiteral("XB") : QStringLiteral("XT"), fields, now);
    };
    const qsizetype index = m_hotel->guestFor(room, reservation);
    if (index < 0) {
        fail("NG", QStringLiteral("guest not found"));
        return;
    }
    Guest &guest = m_hotel->guests[index];
    const QStringList about{QStringLiteral("RN") + guest.room,
                            QStringLiteral("G#") + QString::number(guest.reservation)};
    const auto stamp = [](const QDateTime &at) { return stampFields(at).chopped(1).split(u'|'); };

    if (f.type == u"XR") {
        told(QStringLiteral("OK"), {});
        qint64 balance = 0; // in hundredths, as the items show them
        for (qsizetype i = 0; i < guest.folio.size(); ++i) {
            const FolioItem &item = guest.folio[i];
            const qint64 amount = qRound64(item.amount * 100);
            balance += amount;
            QStringList fields = about;
            fields << QStringLiteral("BI") + QString::number(i + 1) << QStringLiteral("BD") + item.kind
                   << QStringLiteral("TA") + QString::number(amount);
            if (!item.postingNo.isEmpty())
                fields << QStringLiteral("P#") + item.postingNo;
            sendAnswerRecord(actions, QStringLiteral("XI"), fields + stamp(item.at), now);
        }
        sendAnswerRecord(actions, QStringLiteral("XB"),
                         about + QStringList{QStringLiteral("BA") + QString::number(balance)} + stamp(now), now);
        return;
    }

    const auto text = [&](const Message &m) {
        sendAnswerRecord(actions, QStringLiteral("XT"),
                         about
                             + QStringList{QStringLiteral("MI") + QString::number(m.id), QStringLiteral("MT") + m.text}
                             + stamp(m.at),
                         now);
    };
    if (f.type == u"XM" && !f.has(u"MI")) {
        // Without MI: every message that waits.
        if (guest.messagesWaiting() == 0) {
            fail("NM", QStringLiteral("no message waiting"));
            return;
        }
        told(QStringLiteral("OK"), {});
        for (const Message &m : std::as_const(guest.messages)) {
            if (!m.read)
                text(m);
        }
        return;
    }
    const Reading id = readDigits(f.text(u"MI"), Sign::Unsigned);
    const auto message = std::find_if(guest.messages.begin(), guest.messages.end(),
                                      [&](const Message &m) { return id.status == Reading::Read && m.id == id.value; });
    if (message == guest.messages.end()) {
        fail("NM", QStringLiteral("message not found"));
        return;
    }
    told(QStringLiteral("OK"), {});
    if (f.type == u"XM") {
        text(*message);
        return;
    }
    message->read = true;
    QList<HotelRecord> lamp;
    m_hotel->syncLamp(lamp, guest.room);
    for (const HotelRecord &record : std::as_const(lamp))
        sendOperatorRecord(actions, record);
    if (!lamp.isEmpty())
        actions.push_back(TellSharers{std::move(lamp)});
}

Actions LinkMachine::judged(Actions actions, const QDateTime &now)
{
    for (const Action &action : actions) {
        if (const auto *sent = std::get_if<Send>(&action))
            m_rules.sent(RecordFields::of(sent->record), now);
    }
    for (Warning &warning : m_warnings)
        notify(actions, std::move(warning));
    m_warnings.clear();
    return actions;
}

// One LR: the record type and its field identifiers, two characters each.
// What goes beyond the bounds of a link is refused whole; the link goes on
// with what was declared before it.
void LinkMachine::declareRecord(Actions &actions, const QString &type, const QString &fieldList)
{
    if (type.isEmpty()) {
        raise(actions, Dropped{QStringLiteral("link record without a record type (RI)")});
        return;
    }
    if (type.size() != 2) {
        raise(actions, Dropped{QStringLiteral("link record whose record type (RI) is not two characters")});
        return;
    }
    m_described = true;
    const qsizetype ids = fieldList.size() / 2;
    const RecordDeclaration *earlier = m_declaration.find(type);
    QString reason;
    if (!earlier && m_declaration.records().size() >= MaxRecordTypes)
        reason = QStringLiteral("more than %1 record types on one link").arg(MaxRecordTypes);
    else if (ids > MaxFieldsPerType)
        reason
            = QStringLiteral("%1 field identifiers, more than %2 for one record type").arg(ids).arg(MaxFieldsPerType);
    else if (m_declaration.fieldCount() - (earlier ? earlier->fieldIds.size() : 0) + ids > MaxDeclaredFields)
        reason = QStringLiteral("more than %1 field identifiers on one link").arg(MaxDeclaredFields);
    if (!reason.isEmpty()) {
        raise(actions, Dropped{QStringLiteral("declaration of %1 refused: %2").arg(type, reason)});
        notify(actions, DeclarationRefused{type, reason});
        return;
    }
    RecordDeclaration record{type, {}};
    record.fieldIds.reserve(ids);
    for (qsizetype i = 0; i + 1 < fieldList.size(); i += 2)
        record.fieldIds.append(fieldList.mid(i, 2));
    m_declaration.declare(std::move(record));
}

void LinkMachine::linkUp(Actions &actions)
{
    m_state = State::Up;
    if (m_described) {
        QStringList types;
        for (const RecordDeclaration &record : m_declaration.records())
            types.append(record.type);
        notify(actions, LinkDeclared{m_declaration.interfaceName, m_declaration.version, types});
    }
    raise(actions, LinkStart{});
    m_rules.linkUp(m_declaration, m_warnings);
    if (m_held.empty())
        return;
    notify(actions, HeldReleased{heldCount()});
    QList<HotelRecord> held;
    held.swap(m_held);
    for (const HotelRecord &record : held)
        sendOperatorRecord(actions, record);
}

Actions LinkMachine::operatorRecord(const QString &record)
{
    const HotelChange change = m_hotel->operatorRecord(record);
    if (!change.refused.isEmpty()) {
        Actions actions;
        notify(actions, RecordRefused{record, change.refused});
        return judged(std::move(actions), {});
    }
    return deliver(change);
}

bool LinkMachine::mayCarry(const QString &type) const
{
    return m_state != State::Up || !m_declaration.limitsRecords() || m_declaration.find(type);
}

Actions LinkMachine::deliver(const HotelChange &change, bool onlyDeclared)
{
    Actions actions;
    for (const HotelRecord &record : change.records) {
        if (onlyDeclared && !mayCarry(record.record.section(u'|', 0, 0)))
            continue;
        if (m_state == State::Up) {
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
    return judged(std::move(actions), {});
}

QString LinkMachine::delivered(const HotelChange &change, Actions &actions)
{
    if (!change.refused.isEmpty())
        return change.refused;
    Actions sent = deliver(change);
    std::move(sent.begin(), sent.end(), std::back_inserter(actions));
    return {};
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
    if (m_declaration.limitsRecords() && !m_declaration.find(f.type))
        return refuse(QStringLiteral("the interface did not declare %1").arg(f.type));
    if (!outbound.reservation.isEmpty() && (outbound.hotelMade || declares(f.type, QStringLiteral("G#"))))
        f.set(u"G#", outbound.reservation);
    for (const QString &detail : outbound.details)
        f.set(QStringView(detail).first(2), detail.sliced(2));

    const QString text = declaredOnly(f.type, f.list);
    const RecordFields sent = RecordFields::of(text);
    const bool hadValues
        = std::any_of(f.list.begin(), f.list.end(), [](const QString &field) { return !field.startsWith(u"RN"); });
    if (hadValues && sent.list.size() == (f.has(u"RN") ? 1 : 0))
        return refuse(QStringLiteral("the interface declared none of its fields for %1").arg(f.type));
    send(actions, text);
    return true;
}

QString LinkMachine::roomChange(const QString &from, const QString &to, bool share, Actions &actions)
{
    return delivered(m_hotel->roomChange(from, to, share), actions);
}

QString LinkMachine::nameChange(const QString &room, const QString &name, const std::optional<QString> &language,
                                Actions &actions)
{
    return delivered(m_hotel->nameChange(room, name, language), actions);
}

QString LinkMachine::setEquipment(const QString &room, const EquipmentChange &change, Actions &actions)
{
    return delivered(m_hotel->setEquipment(room, change), actions);
}

QString LinkMachine::leaveMessage(const QString &room, qint64 id, const QString &text, const QDateTime &now,
                                  Actions &actions)
{
    return delivered(m_hotel->leaveMessage(room, id, text, now), actions);
}

QString LinkMachine::deleteMessage(const QString &room, qint64 id, const QDateTime &now, Actions &actions)
{
    return delivered(m_hotel->deleteMessage(room, id, now), actions);
}

QString LinkMachine::auditStart(const QDateTime &now, Actions &actions)
{
    return delivered(m_hotel->auditStart(now), actions);
}

QString LinkMachine::auditEnd(const QDateTime &now, Actions &actions)
{
    return delivered(m_hotel->auditEnd(now), actions);
}

Actions LinkMachine::resync(const QDateTime &now)
{
    Actions actions;
    if (m_state != State::Up)
        notify(actions, RecordRefused{QStringLiteral("DR"), QStringLiteral("the link is not up")});
    else if (m_resyncGoingOut)
        notify(actions, RecordRefused{QStringLiteral("DR"), QStringLiteral("a database resync is still going out")});
    else
        sendResync(actions, now);
    return judged(std::move(actions), now);
}

void LinkMachine::sendResync(Actions &actions, const QDateTime &now)
{
    m_resyncGoingOut = true;
    const auto send = [&](QString record) { actions.emplace_back(Send{std::move(record), true}); };
    send(stamped("DS", now));
    qsizetype sent = 0;
    if (!m_declaration.limitsRecords() || m_declaration.find(QStringLiteral("GI"))) {
        const bool withReservation = declares(QStringLiteral("GI"), QStringLiteral("G#"));
        for (const Guest &g : std::as_const(m_hotel->guests)) {
            QStringList fields{QStringLiteral("RN") + g.room, QStringLiteral("GN") + g.name,
                               QStringLiteral("GL") + g.language, QStringLiteral("GS") + yesNo(g.share)};
            if (withReservation)
                fields.append(QStringLiteral("G#") + QString::number(g.reservation));
            // The sync flag tells a record of the resync from a check-in of
            // the day; every record between DS and DE carries it, declared or
            // not, since without it the interface cannot tell them apart.
            send(declaredOnly(QStringLiteral("GI"), fields) + QStringLiteral("SF|"));
            ++sent;
        }
    }
    send(stamped("DE", now));
    notify(actions, ResyncSent{sent});
}

Actions LinkMachine::tick(const QDateTime &now)
{
    Actions actions;
    if (m_state == State::Handshake && m_connectedAt.secsTo(now) >= HandshakeSeconds) {
        notify(actions, HandshakeTimedOut{});
        actions.emplace_back(Close{});
        m_state = State::Closing;
    }
    if (m_state != State::Up)
        return actions;
    while (!m_delayed.empty() && m_delayed.front().due <= now) {
        send(actions, std::move(m_delayed.front().record));
        m_delayed.pop_front();
    }
    if (m_silenceSeconds > 0 && !m_silenceWarned && m_lastHeard.secsTo(now) >= m_silenceSeconds) {
        m_silenceWarned = true;
        m_rules.silent(m_lastHeard.secsTo(now), m_warnings);
        if (m_closeSilent) {
            Actions judgedSoFar = judged(std::move(actions), now);
            Actions end = endLink(now);
            std::move(end.begin(), end.end(), std::back_inserter(judgedSoFar));
            return judgedSoFar;
        }
    }
    return judged(std::move(actions), now);
}

Actions LinkMachine::disconnected()
{
    Actions actions;
    if (m_state == State::Idle)
        return actions;
    // Closing means LE came, or the bench itself closed the connection.
    m_rules.disconnected(m_state == State::Closing, m_warnings);
    m_state = State::Idle;
    m_described = false;
    m_declaration = {};
    m_resyncGoingOut = false;
    // Delayed answers belong to the link they answer.
    m_delayed.clear();
    notify(actions, InterfaceGone{heldCount()});
    return judged(std::move(actions), {});
}

Actions LinkMachine::endLink(const QDateTime &now)
{
    Actions actions;
    if (m_state != State::Handshake && m_state != State::Up)
        return actions;
    send(actions, stamped("LE", now));
    actions.emplace_back(Close{});
    m_state = State::Closing;
    return judged(std::move(actions), now);
}

Actions LinkMachine::dropLink()
{
    Actions actions;
    if (m_state != State::Handshake && m_state != State::Up)
        return actions;
    actions.emplace_back(Close{});
    m_state = State::Closing;
    return actions;
}

// With a field identifier: whether the interface declared it for the type;
// without: whether it declared the type.
bool LinkMachine::declares(const QString &type, const QString &fieldId) const
{
    const RecordDeclaration *record = m_declaration.find(type);
    return record && (fieldId.isEmpty() || record->fieldIds.contains(fieldId));
}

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
