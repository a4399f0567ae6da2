/*
 * Applies changes to the hotel's guests, rooms and wake-ups, and returns the records that tell of
 * them. Most operator commands check their arguments, put the change into a record's text and pass
 * it to take(), which parses it again and does the work, so a typed record and a command follow
 * the same path. The result holds either a problem's text or the records, the main one first and
 * the lamp switches it caused behind it. Refusals come before the hotel is touched, so a refused
 * change leaves no trace. Lamps follow the waiting messages through syncLamp(), which has to run
 * after guests or messages have changed.
 */
#include "hotel/hotel.h"

#include "standard/readers.h"
#include "standard/recordtext.h"

#include <algorithm>

// What the operator's changes do to the hotel, and the records that tell of
// them; and what the interface's wake-up records do to it.
namespace vantrel::standard {

using namespace Qt::StringLiterals;

namespace {

// A record's date, YYMMDD, in this century; invalid for any other text.
QDate readDate(const QString &text)
{
    // Qt reads a two-digit year as 19yy, hence the hundred years: "240229" is read as 29 February
    // 1924 and becomes 2024. The size test comes first so that only six characters are ever
    // parsed.
    const QDate date = text.size() == 6 ? QDate::fromString(text, u"yyMMdd") : QDate();
    return date.isValid() ? date.addYears(100) : date;
}

QString dateText(const QDate &date)
{
    return date.toString(u"yyMMdd");
}

// A guest's virtual number with its status (ES: 1 assign, 2 keep, 3 move, 0
// release) and pool, as GI, GC and GO carry it; on a move, the source room's
// too (EO, ET, EI).
QStringList numberFields(const QString &number, QStringView status, bool moved = false)
{
    const QString pool = VirtualNumberPool.toString();
    QStringList fields{u"EN"_s + number, u"ES"_s + status.toString(), u"EP"_s + pool};
    // The number stays the guest's own across a move, so the source room's fields repeat the same
    // number, status and pool.
    if (moved)
        fields += QStringList{u"EO"_s + number, u"ET"_s + status.toString(), u"EI"_s + pool};
    return fields;
}

} // namespace

// The hotel's side of a record of the operator's: what it changes, and the
// guest's details the interfaces may be told with it.
HotelChange Hotel::take(const QString &record, bool hotelMade)
{
    // hotelMade marks a record built by the hotel's own commands. Only then do X records change
    // messages, and only then does a GC get the guest's other details and the rooms' share flags.
    // A type that no branch below takes, such as NS, changes nothing here and is passed on as it
    // is.
    const RecordFields f = RecordFields::of(record);
    HotelChange change;
    HotelRecord out{record, hotelMade, {}, {}};
    QList<HotelRecord> after; // the lamps the change switches
    if (f.type == u"GI") {
        const bool share = f.text(u"GS") == u"Y";
        if (!share && hasGuestIn(f.text(u"RN")))
            return {QStringLiteral("room %1 has a guest; check in with share to add a sharer").arg(f.text(u"RN")), {}};
        // The guest is built aside and stored by checkIn() only, so a bad date in takeData()
        // refuses the check-in with nothing to undo.
        Guest guest{f.text(u"RN"), f.text(u"GN"), f.text(u"GL"), f.text(u"GS") == u"Y", 0, false, {}, {}, 0, {}};
        if (const QString problem = takeData(guest, f); !problem.isEmpty())
            return {problem, {}};
        // Every guest has a stay: from the business date, one night.
        const QDate arrival = guest.data.contains(u"GA"_s) ? readDate(guest.data.value(u"GA"_s)) : stayStart();
        // Only a missing date is filled in, and only a filled-in one is added to whereDeclared, as
        // the record itself carries the others. With GA240301 and no GD, the guest gets GD240302.
        for (const auto &[id, date] : {std::pair(u"GA"_s, arrival), std::pair(u"GD"_s, arrival.addDays(1))}) {
            if (!guest.data.contains(id)) {
                guest.data.insert(id, dateText(date));
                out.whereDeclared.append(id + dateText(date));
            }
        }
        // A full range does not stop the check-in: the guest goes without a number, and unnumbered
        // says why.
        if (virtualNumbers) {
            guest.virtualNumber = freeVirtualNumber();
            if (guest.virtualNumber.isEmpty())
                change.unnumbered = QStringLiteral("every number of %1 is taken").arg(virtualNumbers->text());
            else
                out.whereDeclared += numberFields(guest.virtualNumber, u"1");
        }
        // Counted up after the last possible refusal, so a refused check-in uses up no reservation
        // number. The guest is moved away on the next line, which is why the text below is made
        // from lastReservation.
        guest.reservation = ++lastReservation;
        checkIn(std::move(guest));
        out.reservation = QString::number(lastReservation);
    } else if (f.type == u"GO" || f.type == u"GC" || (hotelMade && f.type.startsWith(u'X'))) {
        // A room change names the room the guest leaves; a name change and
        // the rest the guest's room.
        const QString room = f.has(u"RO") ? f.text(u"RO") : f.text(u"RN");
        // GS picks between the sharer and the other guest of the room. X records never look for a
        // sharer, whatever GS they carry.
        const qsizetype guest = guestIn(room, f.text(u"GS") == u"Y" && !f.type.startsWith(u'X'));
        if (guest < 0)
            return {QStringLiteral("room %1 has no guest").arg(room), {}};
        Guest &g = guests[guest];
        out.reservation = QString::number(g.reservation);
        const qint64 id = f.text(u"MI").toLongLong();
        // Message numbers are unique within one guest: XL needs a new one, XD an existing one. A
        // record without a readable MI counts as number 0 here.
        const bool known
            = std::any_of(g.messages.begin(), g.messages.end(), [&](const Message &m) { return m.id == id; });
        if (hotelMade && f.type == u"XL" && known)
            return {QStringLiteral("the guest in room %1 has a message %2 already").arg(room).arg(id), {}};
        if (hotelMade && f.type == u"XD" && !known)
            return {QStringLiteral("the guest in room %1 has no message %2").arg(room).arg(id), {}};
        // A room holds one guest who does not share; whoever else is there shares it.
        if (const QString to = f.text(u"RN"); f.type == u"GC" && f.has(u"RO") && to != room && hasGuestIn(to)
            && !(f.has(u"GS") ? f.text(u"GS") == u"Y" : g.share))
            return {QStringLiteral("room %1 has a guest; only a sharer moves in with another guest").arg(to), {}};
        // The order matters: g refers into guests, so its number, its messages and its reservation
        // are read before checkOut() takes the guest out. The lamp is compared afterwards, when
        // only the messages of those who stay count.
        if (f.type == u"GO") {
            if (!g.virtualNumber.isEmpty())
                out.whereDeclared += numberFields(g.virtualNumber, u"0");
            const bool lampedGuest = g.messagesWaiting() > 0;
            keysOfLeavingGuest(after, room, g.reservation);
            checkOut(guest);
            if (lampedGuest)
                syncLamp(after, room);
        } else if (f.type == u"GC") {
            // The only step of a GC that can still refuse, so it runs before name, language, share
            // flag or room are touched.
            if (const QString problem = takeData(g, f); !problem.isEmpty())
                return {problem, {}};
            // Details the record leaves out are told with the values the guest keeps, so an
            // interface can be given the whole guest.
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
            // RN is the new room and RO the old one. Both the rewritten record and withoutMove
            // count the guests of each room, so they are made after the guest has moved.
            if (f.has(u"RO")) {
                const QString to = f.text(u"RN");
                if (!g.virtualNumber.isEmpty() && to != room)
                    out.whereDeclared += numberFields(g.virtualNumber, u"3", true);
                moveGuestWithWakeups(after, guest, to);
                if (hotelMade)
                    out.record = withRoomShares(f, room, to);
                if (to != room)
                    out.withoutMove = asCheckOutAndIn(g, room);
            }
        } else if (hotelMade && f.type == u"XL") {
            g.messages.append(Message{id, f.text(u"MT"), readTimestamp(f).value_or(QDateTime()), false});
            syncLamp(after, g.room);
        } else if (hotelMade && f.type == u"XD") {
            g.messages.removeIf([&](const Message &m) { return m.id == id; });
            syncLamp(after, g.room);
        }
    } else if (f.type == u"WR" || f.type == u"WC") {
        trackWakeups(f);
    } else if (f.type == u"RE") {
        // A field that is absent leaves its setting as it was, and so does a class of service that
        // is no number or is above 3. The room gets an entry here if it had none.
        RoomEquipment &set = equipment[f.text(u"RN")];
        const Reading cos = readDigits(f.text(u"CS"), Sign::Unsigned);
        if (cos.status == Reading::Read && cos.value <= 3)
            set.classOfService = int(cos.value);
        if (f.has(u"DN"))
            set.doNotDisturb = f.text(u"DN") == u"Y";
        if (f.has(u"ML"))
            set.messageLamp = f.text(u"ML") == u"Y";
    }
    // The change itself goes out before the lamps it switched.
    change.records.append(std::move(out));
    change.records.append(std::move(after));
    return change;
}

// A move's GC tells each room's share flag after its room field: GS after
// RN for the room moved to, after RO for the room left; Y where the room
// holds two or more guests now.
QString Hotel::shareFlagOf(const QString &room) const
{
    return yesNo(std::count_if(guests.begin(), guests.end(), [&](const Guest &g) { return g.room == room; }) > 1);
}

// GS appears twice and belongs to the room field before it, so the order is fixed and the record's
// own GS is dropped. When a lone guest of 101 joins one guest in 102, the fields begin RN102, GSY,
// RO101, GSN.
QString Hotel::withRoomShares(const RecordFields &f, const QString &from, const QString &to) const
{
    QStringList fields{u"RN"_s + to, u"GS"_s + shareFlagOf(to), u"RO"_s + from, u"GS"_s + shareFlagOf(from)};
    for (const QString &field : f.list()) {
        if (!field.startsWith(u"RN") && !field.startsWith(u"RO") && !field.startsWith(u"GS"))
            fields.append(field);
    }
    return recordText(u"GC"_s, fields);
}

// Searches onwards from the number after the last one given, wrapping at the end, so a released
// number is not handed out again at once. It only finds a number and does not mark it as used. The
// range must be set, as take() checks.
QString Hotel::freeVirtualNumber()
{
    // A range found full is remembered, which spares the next check-in the whole search; a
    // different range is searched anew.
    if (m_fullRange == virtualNumbers)
        return {};
    const qint64 size = virtualNumbers->size();
    for (qint64 tried = 0; tried < size; ++tried) {
        // With ten numbers and m_nextNumber 8, offsets 8, 9, 0 and so on are tried. If 8 and 9 are
        // taken and 0 is free, tried is 2 and the next search starts at 1.
        const QString number = virtualNumbers->text(virtualNumbers->first + (m_nextNumber + tried) % size);
        if (!m_numbersInUse.contains(number)) {
            m_nextNumber = (m_nextNumber + tried + 1) % size;
            return number;
        }
    }
    m_fullRange = virtualNumbers;
    return {};
}

void Hotel::takeVirtualNumberAnswer(const RecordFields &record)
{
    if (record.text(u"AS") != u"OK" || !record.has(u"GP"))
        return;
    // The PIN is kept only if the guest found still has the very number the answer names; an
    // answer for a number since released or replaced is ignored.
    const qsizetype guest = guestFor(record.text(u"RN"), record.text(u"G#"));
    if (guest >= 0 && !guests[guest].virtualNumber.isEmpty() && guests[guest].virtualNumber == record.text(u"EN"))
        guests[guest].virtualPin = record.text(u"GP");
}

// What a room-based interface is told of a move: the guest leaves the old
// room and checks in to the new one with all it has, its number moving along.
QStringList Hotel::asCheckOutAndIn(const Guest &moved, const QString &from) const
{
    QStringList out{u"RN"_s + from, u"GS"_s + shareFlagOf(from)};
    QStringList in{u"RN"_s + moved.room, u"GN"_s + moved.name, u"GL"_s + moved.language,
                   u"GS"_s + shareFlagOf(moved.room)};
    for (auto it = moved.data.cbegin(); it != moved.data.cend(); ++it)
        in.append(it.key() + it.value());
    if (!moved.virtualNumber.isEmpty()) {
        // Each record names one room only, so the number goes into both with status 3 and without
        // the source room's fields.
        out += numberFields(moved.virtualNumber, u"3");
        in += numberFields(moved.virtualNumber, u"3");
    }
    return {recordText(u"GO"_s, out), recordText(u"GI"_s, in)};
}

QDate Hotel::stayStart() const
{
    // The hotel's own date counts first, as it moves on with the night audit and not at midnight;
    // the computer's date serves until one is set.
    return businessDate.isValid() ? businessDate : QDate::currentDate();
}

QString Hotel::takeData(Guest &guest, const RecordFields &f) const
{
    // Works on a copy that already holds the stored data, so a GC with only a departure is checked
    // against the arrival known before. With GA240310 stored, GD240309 is refused and GD240310
    // accepted. The guest gets the copy only once all checks have passed.
    QMap<QString, QString> data = guest.data;
    for (const QStringView id : GuestDataFields) {
        if (f.has(id))
            data.insert(id.toString(), f.text(id));
    }
    const QString arrival = data.value(u"GA"_s), departure = data.value(u"GD"_s);
    for (const QString &date : {arrival, departure}) {
        if (!date.isEmpty() && !readDate(date).isValid())
            return QStringLiteral("\"%1\" is not a date YYMMDD").arg(date);
    }
    if (!arrival.isEmpty() && !departure.isEmpty() && readDate(departure) < readDate(arrival))
        return QStringLiteral("the departure %1 is before the arrival %2").arg(departure, arrival);
    guest.data = std::move(data);
    if (f.has(u"NP"))
        guest.noPost = f.text(u"NP") == u"Y";
    return {};
}

HotelChange Hotel::guestData(const QString &room, const QList<std::pair<QString, QString>> &data)
{
    if (const QString problem = guestProblem(room, false); !problem.isEmpty())
        return {problem, {}};
    if (data.isEmpty())
        return {QStringLiteral("no guest data given"), {}};
    // Without an RO field, take() sees a change in the same room and no move.
    QString record = QStringLiteral("GC|RN") + room + u'|';
    for (const auto &[id, value] : data)
        record += id + value + u'|';
    return take(record, true);
}

HotelChange Hotel::operatorRecord(const QString &record)
{
    return take(record, false);
}

void Hotel::syncLamp(QList<HotelRecord> &records, const QString &room)
{
    // A room without an equipment entry counts as having its lamp off. A record is made only when
    // the lamp has to change, so calling this again adds nothing.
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
    // The guest moves first, so that hasGuestIn() tells whether anybody else stays in the old room
    // and needs its wake-ups.
    moveGuest(guest, to);
    if (!hasGuestIn(from)) {
        for (Wakeup &wakeup : wakeups) {
            if (wakeup.room == from)
                wakeup.room = to;
        }
        reindexWakeups(); // the moved ones are the new room's now, once each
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
    // share says which of the room's guests moves. It goes into GS, by which take() finds the same
    // guest again and which it then stores as the guest's flag.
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
    // Refused here because take() would skip a class out of range without a word and still pass
    // the record on.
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
    // take() has no branch for NS or NE, so the audit's state is kept here and the record is only
    // passed on.
    auditRunning = true;
    return take(stamped("NS", now), false);
}

HotelChange Hotel::auditEnd(const QDateTime &now)
{
    if (!auditRunning)
        return {QStringLiteral("no night audit is running"), {}};
    auditRunning = false;
    // An unset date stays unset, as adding days to an invalid QDate gives an invalid one.
    businessDate = businessDate.addDays(1);
    return take(stamped("NE", now), false);
}

HotelChange Hotel::remoteCheckOut(qsizetype guest)
{
    const Guest &g = guests[guest];
    // A copy, since the room is still needed for the lamp after checkOut(), when g must not be
    // used any more.
    const QString room = g.room;
    HotelChange change;
    change.records.append(HotelRecord{QStringLiteral("GO|RN") + room + QStringLiteral("|GS") + yesNo(g.share) + u'|',
                                      true,
                                      QString::number(g.reservation),
                                      {}});
    const bool lampedGuest = g.messagesWaiting() > 0;
    checkOut(guest);
    if (lampedGuest)
        syncLamp(change.records, room);
    return change;
}

// The wake-ups the hotel waits for: asked for by either side, until
// cancelled or answered.
void Hotel::trackWakeups(const RecordFields &record)
{
    if (cancelsEveryWakeup(record)) {
        const QString room = record.text(u"RN");
        // The list is changed directly here, past addWakeup() and removeWakeup(), so the index has
        // to be built again.
        wakeups.removeIf([&](const Wakeup &w) { return w.room == room; });
        reindexWakeups();
        return;
    }
    const auto at = readTimestamp(record);
    if (!at)
        return;
    if (!wakeupsIndexed())
        reindexWakeups();
    const QString room = record.text(u"RN");
    if (record.type == u"WR") {
        // Asking twice for the same room and time keeps one wake-up, so a single answer or cancel
        // settles it.
        if (!hasWakeup(room, *at))
            addWakeup(Wakeup{room, *at});
    } else {
        removeWakeup({room, *at});
    }
}

} // namespace vantrel::standard
