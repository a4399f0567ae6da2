/*
 * Builds the key records that go to the encoders and keeps a list of the keys made for each room.
 * The methods that ask for something check their input and return a HotelChange with either a
 * problem text or the records to send, and leave the key lists as they are. Those lists change in
 * keyAnswered, which takes the fields of the request and applies what it asked for. A key
 * therefore counts towards its room's limit from its answer on, not from its request. Locators are
 * kept on the guest and expire by comparison with the time asked about.
 */
#include "hotel/hotel.h"

#include "standard/readers.h"
#include "standard/recordtext.h"
#include "wire/wire.h"

#include <algorithm>

// The hotel's key services and locators: the key records the operator asks
// for, the keys the encoders made, and where the guests can be found.
namespace vantrel::standard {

using namespace Qt::StringLiterals;

namespace {

// The guest's data a key record carries, where the hotel has them; a
// one-shot key carries no reservation, stay or key options.
QStringList guestKeyFields(const Guest &guest, bool oneShot)
{
    QStringList fields;
    if (!oneShot)
        fields.append(u"G#"_s + QString::number(guest.reservation));
    fields.append(u"GN"_s + guest.name);
    // An id missing from the guest's data is skipped, while one stored with an empty value still
    // goes out as the bare id.
    for (const QStringView id : {u"GA", u"GD", u"KO", u"SI"}) {
        if (oneShot && id != u"SI")
            continue;
        if (const auto it = guest.data.constFind(id.toString()); it != guest.data.cend())
            fields.append(id.toString() + *it);
    }
    return fields;
}

// The fields that open a key record. The values go in unchecked, so callers run orderProblem
// first. An empty room leaves out RN, which is how readKey uses it.
QStringList addressed(const KeyOrder &order, const QString &room)
{
    QStringList fields{u"WS"_s + order.station, u"KC"_s + order.encoder};
    if (!room.isEmpty())
        fields.append(u"RN"_s + room);
    return fields;
}

// Whether a text holds what would end its field or its record.
bool breaksField(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c == u'|' || isControl(c.unicode()); });
}

// Why the encoder and workstation cannot be named in a key record, or empty.
QString orderProblem(const KeyOrder &order)
{
    if (order.encoder.isEmpty() || order.station.isEmpty())
        return QStringLiteral("a key record names its encoder and workstation");
    if (breaksField(order.encoder) || breaksField(order.station))
        return QStringLiteral("the encoder or workstation holds \"|\" or a control character");
    return {};
}

// A change with no problem and a single record; the fields made from the time come after the
// caller's.
HotelChange keyRecord(const QString &type, const QStringList &fields, const QDateTime &now)
{
    return {{}, {HotelRecord{recordText(type, fields + stampFieldList(now)), false, {}, {}}}};
}

} // namespace

// The expiry itself is already too late. An expired locator is passed over but stays stored, and
// the pointer leads into this guest, so it must not outlive a change to the locator.
const Locator *Guest::locatorAt(const QDateTime &now) const
{
    return locator && now < locator->until ? &*locator : nullptr;
}

HotelChange Hotel::makeKeys(const QString &room, const KeyOrder &order, const QDateTime &now)
{
    if (const QString problem = guestProblem(room, false); !problem.isEmpty())
        return {problem, {}};
    if (const QString problem = orderProblem(order); !problem.isEmpty())
        return {problem, {}};
    if (order.count < 1)
        return {QStringLiteral("no key asked for"), {}};
    // New keys start from 0 because the first record, KT N, empties the room's list in
    // keyAnswered.
    const qsizetype kept = order.kind == KeyOrder::New ? 0 : keys.value(room).size();
    if (kept + order.count > MaxKeysPerRoom)
        return {QStringLiteral("room %1 has %2 keys, and a room keeps at most %3: a new key (KT N) cancels them")
                    .arg(room)
                    .arg(kept)
                    .arg(MaxKeysPerRoom),
                {}};
    const Guest &guest = guests[guestIn(room, order.sharer)];
    HotelChange change;
    for (qint32 i = 0; i < order.count; ++i) {
        // Three new keys go out as N, D, D: a second N would cancel the key just made. One-shot
        // keys are all O, and the other kinds all D.
        const QString type = order.kind == KeyOrder::OneShot ? u"O"_s
            : order.kind == KeyOrder::New && i == 0          ? u"N"_s
                                                             : u"D"_s;
        change.records.append(keyRecord(u"KR"_s,
                                        addressed(order, room) + QStringList{u"KT"_s + type}
                                            + guestKeyFields(guest, order.kind == KeyOrder::OneShot),
                                        now)
                                  .records);
    }
    return change;
}

HotelChange Hotel::deleteKeys(const QString &room, const KeyOrder &order, const QDateTime &now)
{
    if (room.isEmpty())
        return {QStringLiteral("no room given"), {}};
    // A room missing from the hotel's rooms may still have keys on record, and those must remain
    // deletable.
    if (!rooms.contains(room) && !keys.contains(room))
        return {QStringLiteral("room %1 is not known to the hotel").arg(room), {}};
    if (const QString problem = orderProblem(order); !problem.isEmpty())
        return {problem, {}};
    QStringList fields = addressed(order, room);
    // With a guest in the room, G# narrows the deletion to that reservation's keys; in a room
    // without one, keyAnswered drops the whole list.
    if (const qsizetype guest = guestIn(room); guest >= 0)
        fields.append(u"G#"_s + QString::number(guests[guest].reservation));
    return keyRecord(u"KD"_s, fields, now);
}

// Covers a move, a new departure or both in one KM record. Moving from 101 to 205 gives RN205 and
// RO101. Without a move RN is the room itself and RO is absent, and keyAnswered then changes no
// list.
HotelChange Hotel::changeKeys(const QString &room, const QString &to, const QString &departure, const KeyOrder &order,
                              const QDateTime &now)
{
    if (room.isEmpty())
        return {QStringLiteral("no room given"), {}};
    if (to.isEmpty() && departure.isEmpty())
        return {QStringLiteral("nothing to change: a room to move to or a departure"), {}};
    if (to == room)
        return {QStringLiteral("the keys are for room %1 already").arg(to), {}};
    if (const QString problem = orderProblem(order); !problem.isEmpty())
        return {problem, {}};
    // The new room is not looked up among the hotel's rooms, so its text is checked here before it
    // becomes a field.
    if (breaksField(to))
        return {QStringLiteral("the room \"%1\" holds \"|\" or a control character").arg(showControls(to)), {}};
    // Six characters are not enough: 260230 has the right length but is no day of the calendar.
    if (!departure.isEmpty() && (departure.size() != 6 || !QDate::fromString(departure, u"yyMMdd").isValid()))
        return {QStringLiteral("\"%1\" is not a date YYMMDD").arg(showControls(departure)), {}};
    // The guest may have moved already: the keys follow it from the room it left.
    qsizetype guest = guestIn(room);
    if (guest < 0 && !to.isEmpty())
        guest = guestIn(to);
    if (guest < 0)
        return {QStringLiteral("room %1 has no guest").arg(room), {}};
    const Guest &g = guests[guest];
    // Without a stored arrival there is nothing to compare with. A departure on the day of arrival
    // passes.
    if (const QString arrival = g.data.value(u"GA"_s); !departure.isEmpty() && !arrival.isEmpty()
        && QDate::fromString(departure, u"yyMMdd") < QDate::fromString(arrival, u"yyMMdd"))
        return {QStringLiteral("the departure %1 is before the arrival %2").arg(departure, arrival), {}};
    QStringList fields = addressed(order, to.isEmpty() ? room : to);
    if (!to.isEmpty())
        fields.append(u"RO"_s + room);
    fields.append(u"G#"_s + QString::number(g.reservation));
    fields.append(u"GN"_s + g.name);
    if (g.data.contains(u"GA"_s))
        fields.append(u"GA"_s + g.data.value(u"GA"_s));
    // A move without a new departure repeats the guest's stored one; if there is none either, GD
    // is left out.
    const QString until = departure.isEmpty() ? g.data.value(u"GD"_s) : departure;
    if (!until.isEmpty())
        fields.append(u"GD"_s + until);
    if (g.data.contains(u"SI"_s))
        fields.append(u"SI"_s + g.data.value(u"SI"_s));
    return keyRecord(u"KM"_s, fields, now);
}

// Needs neither room nor guest, so the encoder and workstation are all there is to check.
// keyAnswered has no case for KZ, and the key lists stay as they are.
HotelChange Hotel::readKey(const KeyOrder &order, const QDateTime &now)
{
    if (const QString problem = orderProblem(order); !problem.isEmpty())
        return {problem, {}};
    return keyRecord(u"KZ"_s, addressed(order, {}), now);
}

// Adds one KD for each pair of encoder and workstation that made keys for this reservation, not
// one per key: three keys from two encoders give two records. Keys of other reservations in the
// room are passed over.
void Hotel::keysOfLeavingGuest(QList<HotelRecord> &records, const QString &room, qint64 reservation) const
{
    QList<std::pair<QString, QString>> coders;
    for (const Key &key : keys.value(room)) {
        if (key.reservation == reservation && !coders.contains(std::pair(key.encoder, key.station)))
            coders.append({key.encoder, key.station});
    }
    for (const auto &[encoder, station] : std::as_const(coders))
        records.append(HotelRecord{
            recordText(u"KD"_s,
                       {u"WS"_s + station, u"KC"_s + encoder, u"RN"_s + room, u"G#"_s + QString::number(reservation)}),
            false,
            {},
            {}});
}

void Hotel::keyAnswered(const RecordFields &request, const QDateTime &now)
{
    const QString room = request.text(u"RN");
    const Reading reservation = readDigits(request.text(u"G#"), Sign::Unsigned);
    // Without a readable G# this is 0, which stands for every reservation in the test below. A key
    // made by such a request is also stored with 0, so a later request that has a G# does not
    // match it.
    const qint64 guest = reservation.status == Reading::Read ? reservation.value : 0;
    // A request with a G# is about that reservation's keys alone (on-line systems).
    const auto ours = [&](const Key &key) { return guest == 0 || key.reservation == guest; };
    if (request.type == u"KR") {
        QList<Key> &made = keys[room];
        const QString type = request.text(u"KT");
        if (type == u"N")
            made.clear();
        made.append(Key{type, guest, request.text(u"KC"), request.text(u"WS"), now});
        // makeKeys counts answered keys alone, so requests under way together can pass the limit.
        // The oldest key then gives way; one removal is enough, as one key was added.
        if (made.size() > MaxKeysPerRoom)
            made.removeFirst();
    } else if (request.type == u"KD") {
        if (const auto it = keys.find(room); it != keys.end()) {
            // The encoder is not compared. When a leaving guest has several KD records, the first
            // one answered removes all of the reservation's keys in the room and the others find
            // none left.
            it->removeIf(ours);
            // An empty list must not stay behind, because deleteKeys takes an entry in keys as a
            // sign that the room is known.
            if (it->isEmpty())
                keys.erase(it);
        }
    } else if (request.type == u"KM" && request.has(u"RO")) {
        const QString from = request.text(u"RO");
        // The keys are copied before they are removed from the old room, and added to the new one
        // only once the iterator is done with, since inserting a room may invalidate it.
        QList<Key> moving;
        if (const auto it = keys.find(from); it != keys.end()) {
            for (const Key &key : std::as_const(*it)) {
                if (ours(key))
                    moving.append(key);
            }
            it->removeIf(ours);
            if (it->isEmpty())
                keys.erase(it);
        }
        // Tested first because keys[room] would create an empty list for a room that gets no keys.
        if (!moving.isEmpty()) {
            QList<Key> &there = keys[room];
            there.append(moving);
            // A move can bring several keys at once, hence the loop. Removal is from the front, so
            // the keys the room already had go before the moved ones.
            while (there.size() > MaxKeysPerRoom)
                there.removeFirst();
        }
    }
}

QString Hotel::setLocator(const QString &room, const QString &text, std::optional<QTime> until, const QDateTime &now)
{
    if (const QString problem = guestProblem(room, false); !problem.isEmpty())
        return problem;
    if (text.isEmpty())
        return QStringLiteral("no place given");
    if (breaksField(text))
        return QStringLiteral("the place holds \"|\" or a control character");
    if (text.size() > MaxLocatorText)
        return QStringLiteral("a locator says at most %1 characters, not %2").arg(MaxLocatorText).arg(text.size());
    // A clock time: the next one after now, so that 01:00 set at 23:00 is tomorrow's.
    QDateTime expiry(now.date(), until.value_or(QTime(23, 59)));
    // Without a time the place holds until 23:59. A time equal to now also moves to the next day,
    // as locatorAt would otherwise treat the locator as expired at once.
    if (expiry <= now)
        expiry = expiry.addDays(1);
    guests[guestIn(room)].locator = Locator{text, expiry};
    return {};
}

QString Hotel::clearLocator(const QString &room)
{
    if (const QString problem = guestProblem(room, false); !problem.isEmpty())
        return problem;
    Guest &guest = guests[guestIn(room)];
    // Tests the stored locator and not locatorAt, so one that has expired can still be cleared
    // without a problem.
    if (!guest.locator)
        return QStringLiteral("the guest in room %1 has no locator").arg(room);
    guest.locator.reset();
    return {};
}

} // namespace vantrel::standard
