/*
 * Keeps a hotel's guests and wake-ups as plain lists in order of arrival, with lookup tables
 * beside them, and books amounts on guests' folios. A guest gets a serial that rises along the
 * list: a room leads to its guests' serials, and a binary search leads from a serial to the
 * guest's present index. Guest lookups by room use this while there are as many serials as guests
 * and mostly scan the list otherwise, so code that fills the lists directly has to call reindex()
 * afterwards. Indexes are positions, and a check-out shifts the later ones down.
 */
#include "hotel/hotel.h"

#include "hotel/rooms.h"
#include "standard/readers.h"

#include <QtNumeric>

#include <algorithm>

namespace vantrel::standard {

namespace {

// A room to look up by, as a QString over the caller's characters: a record's
// room is a view into its text, and the lookup needs no copy of it.
QString roomKey(QStringView room)
{
    // The result owns no characters, so it serves for a lookup while the view's text lives and
    // must not be stored as a key.
    return QString::fromRawData(room.data(), room.size());
}

} // namespace

bool Hotel::hasGuestIn(QStringView room) const
{
    // The presence of the key is enough, since checkOut() and moveGuest() erase a room's entry
    // with its last guest.
    if (indexed())
        return m_rooms.contains(roomKey(room));
    return std::any_of(guests.begin(), guests.end(), [&](const Guest &g) { return g.room == room; });
}

void Hotel::checkIn(Guest guest)
{
    knowRoom(guest.room);
    if (!guest.virtualNumber.isEmpty())
        m_numbersInUse.insert(guest.virtualNumber);
    // Asked before the guest is appended, while both lists still have their old sizes; a list not
    // indexed stays so until reindex().
    if (indexed()) {
        m_rooms[guest.room].append(m_nextGuestSerial);
        m_guestSerials.append(m_nextGuestSerial++);
    }
    guests.append(std::move(guest));
}

void Hotel::checkOut(qsizetype guest)
{
    // A guest without a number was never entered in the set, so only a number really given back
    // clears the mark of a full range.
    if (m_numbersInUse.remove(guests[guest].virtualNumber))
        m_fullRange.reset();
    if (indexed()) {
        const qint64 serial = m_guestSerials[guest];
        if (auto room = m_rooms.find(guests[guest].room); room != m_rooms.end()) {
            room->removeOne(serial);
            if (room->isEmpty())
                m_rooms.erase(room);
        }
        // Both lists lose the same place: serials 0, 1, 2 become 0, 2 when guest 1 leaves, and the
        // guest with serial 2 is then found at index 1.
        m_guestSerials.removeAt(guest);
    }
    guests.removeAt(guest);
}

void Hotel::moveGuest(qsizetype guest, const QString &room)
{
    Guest &moved = guests[guest];
    if (!indexed()) {
        knowRoom(room);
        moved.room = room;
        return;
    }
    knowRoom(room);
    const qint64 serial = m_guestSerials[guest];
    if (auto from = m_rooms.find(moved.room); from != m_rooms.end()) {
        from->removeOne(serial);
        if (from->isEmpty())
            m_rooms.erase(from);
    }
    QList<qint64> &to = m_rooms[room];
    // The guest keeps its serial, so it takes its place by check-in order, not by time of move:
    // serial 5 moved to a room holding 2 and 7 gives 2, 5, 7. guestIn() relies on this to find the
    // main guest first.
    to.insert(std::lower_bound(to.begin(), to.end(), serial), serial);
    moved.room = room;
}

// The serial must be one in the list: for a missing one the search gives the place of the next
// higher.
qsizetype Hotel::placeOfGuest(qint64 serial) const
{
    return std::lower_bound(m_guestSerials.begin(), m_guestSerials.end(), serial) - m_guestSerials.begin();
}

void Hotel::reindex()
{
    m_rooms.clear();
    m_guestSerials.clear();
    m_guestSerials.reserve(guests.size());
    m_numbersInUse.clear();
    m_fullRange.reset();
    for (qsizetype i = 0; i < guests.size(); ++i) {
        if (!guests[i].virtualNumber.isEmpty())
            m_numbersInUse.insert(guests[i].virtualNumber);
        // Serials start again as the indexes, 0 to size - 1, and the next check-in continues from
        // the size.
        m_rooms[guests[i].room].append(i);
        m_guestSerials.append(i);
        knowRoom(guests[i].room);
    }
    m_nextGuestSerial = guests.size();
    reindexWakeups();
}

void Hotel::reindexWakeups()
{
    // A wake-up asked for twice is one.
    const QList<Wakeup> kept = std::exchange(wakeups, {});
    m_wakeupSerial.clear();
    m_wakeupSerials.clear();
    m_nextWakeupSerial = 0;
    for (const Wakeup &wakeup : kept) {
        // The first of two equal wake-ups stays, at its place in the order.
        if (!m_wakeupSerial.contains({wakeup.room, wakeup.at}))
            addWakeup(wakeup);
    }
}

// The caller makes sure the room and time are not there yet: a second insert would replace the
// serial and leave the earlier list entry out of reach by key.
void Hotel::addWakeup(Wakeup wakeup)
{
    m_wakeupSerial.insert({wakeup.room, wakeup.at}, m_nextWakeupSerial);
    m_wakeupSerials.append(m_nextWakeupSerial++);
    wakeups.append(std::move(wakeup));
}

void Hotel::removeWakeup(const WakeupKey &key)
{
    const auto found = m_wakeupSerial.constFind(key);
    if (found == m_wakeupSerial.cend())
        return;
    // The serial is read through the iterator, so the place is worked out before the erase.
    const qsizetype place
        = std::lower_bound(m_wakeupSerials.begin(), m_wakeupSerials.end(), *found) - m_wakeupSerials.begin();
    m_wakeupSerial.erase(found);
    m_wakeupSerials.removeAt(place);
    wakeups.removeAt(place);
}

qsizetype Hotel::guestIn(QStringView room, bool sharer) const
{
    qsizetype found = -1;
    // Returns true to end the search. The main guest is the first one seen; for a sharer the whole
    // room is gone through, the first guest standing in until one who shares replaces it. With
    // guests 3, 5 and 8 of whom only 5 shares the result is 5; if none shares it is 3.
    const auto consider = [&](qsizetype i) {
        if (!sharer)
            return true;
        if (guests[i].share || found < 0)
            found = i;
        return false;
    };
    if (indexed()) {
        const auto it = m_rooms.constFind(roomKey(room));
        if (it == m_rooms.cend())
            return -1;
        for (const qint64 serial : *it) {
            if (const qsizetype i = placeOfGuest(serial); consider(i))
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
    // A reservation that does not read as a number finds nobody; it does not fall back to the
    // room's main guest.
    if (number.status != Reading::Read)
        return -1;
    for (qsizetype i = 0; i < guests.size(); ++i) {
        if (guests[i].reservation == number.value)
            return room.isEmpty() || guests[i].room == room ? i : -1;
    }
    return -1;
}

QList<qsizetype> Hotel::guestsMatching(QStringView text, qsizetype most) const
{
    QList<qsizetype> inRoom;
    QList<qsizetype> byName;
    if (text.isEmpty())
        return inRoom;
    // The first character, folded once, passes over most names at the cost of a comparison.
    const char32_t first = QChar::toCaseFolded(text.front().unicode());
    // Goes on when byName is full, since a room match further down still comes before the names.
    for (qsizetype i = 0; i < guests.size() && inRoom.size() < most; ++i) {
        const Guest &guest = guests[i];
        if (guest.room == text)
            inRoom.append(i);
        else if (byName.size() < most && !guest.name.isEmpty()
                 && QChar::toCaseFolded(guest.name.front().unicode()) == first
                 && guest.name.startsWith(text, Qt::CaseInsensitive))
            byName.append(i);
    }
    inRoom.append(byName);
    // With most at 3, one guest by room and three by name make four, and the last name is cut.
    inRoom.resize(std::min(inRoom.size(), most));
    return inRoom;
}

bool Hotel::messageWaitsIn(const QString &room) const
{
    const auto waits = [&](qsizetype i) { return guests[i].room == room && guests[i].messagesWaiting() > 0; };
    if (indexed()) {
        const QList<qint64> here = m_rooms.value(room);
        return std::any_of(here.begin(), here.end(), [&](qint64 serial) { return waits(placeOfGuest(serial)); });
    }
    for (qsizetype i = 0; i < guests.size(); ++i) {
        if (waits(i))
            return true;
    }
    return false;
}

QString Guest::bookingProblem(const FolioItem &item) const
{
    if (folio.size() >= MaxFolioItems)
        return QStringLiteral("folio full: %1 items").arg(MaxFolioItems);
    if (item.amount < -MaxAmount || item.amount > MaxAmount)
        return QStringLiteral("amount out of range");
    // A balance that fits in 64 bits is one the bill's BA carries exactly.
    qint64 sum = 0;
    // Tries the sum without keeping it; book() can then add the same amount without overflow.
    if (qAddOverflow(balance, item.amount, &sum))
        return QStringLiteral("balance out of range");
    return {};
}

QString Guest::book(FolioItem item)
{
    QString problem = bookingProblem(item);
    if (!problem.isEmpty())
        return problem;
    balance += item.amount;
    folio.append(std::move(item));
    return {};
}

// An item of a file from before the items kept their text tells its kind.
QString billText(const FolioItem &item)
{
    if (!item.text.isEmpty())
        return item.text;
    if (item.kind == u"minibar")
        return QStringLiteral("minibar");
    if (item.kind == u"pulses" || item.kind == u"duration")
        return QStringLiteral("telephone");
    return QStringLiteral("direct charge");
}

QString moneyText(qint64 hundredths)
{
    // The sign is written apart because -50 / 100 is 0 and would lose it: -50 gives "-0.50". The
    // hundredths are padded to two digits, so 605 gives "6.05".
    return QStringLiteral("%1%2.%3")
        .arg(hundredths < 0 ? QStringLiteral("-") : QString())
        .arg(qAbs(hundredths / 100))
        .arg(qAbs(hundredths % 100), 2, 10, QChar(u'0'));
}

// The hotel's departments: telephone 100, minibar 110, every other charge 120.
QString departmentOf(const FolioItem &item)
{
    if (item.kind == u"minibar")
        return QStringLiteral("110");
    // A plain charge whose text is exactly "telephone" counts as telephone too; the kind minibar
    // has been decided before.
    if (item.kind == u"pulses" || item.kind == u"duration" || item.text == u"telephone")
        return QStringLiteral("100");
    return QStringLiteral("120");
}

qsizetype Guest::messagesWaiting() const
{
    return std::count_if(messages.begin(), messages.end(), [](const Message &m) { return !m.read; });
}

qsizetype Hotel::wakeupsOf(const QString &room) const
{
    // Scans the list, as the wake-up index is keyed by room and time together and cannot answer
    // for a room alone.
    return std::count_if(wakeups.begin(), wakeups.end(), [&](const Wakeup &w) { return w.room == room; });
}

bool Hotel::hasWakeup(const QString &room, const QDateTime &at) const
{
    if (wakeupsIndexed())
        return m_wakeupSerial.contains({room, at});
    return std::any_of(wakeups.begin(), wakeups.end(), [&](const Wakeup &w) { return w.room == room && w.at == at; });
}

QString Hotel::setNoPost(const QString &room, bool on)
{
    bool found = false;
    for (Guest &g : guests) {
        // Sharers are set along with the main guest, so the loop does not stop at the first match.
        if (g.room == room) {
            g.noPost = on;
            found = true;
        }
    }
    return found ? QString() : QStringLiteral("room %1 has no guest").arg(room);
}

void Hotel::knowRoom(const QString &room)
{
    if (!rooms.contains(room))
        rooms.insert(room);
}

QString Hotel::addRooms(const QStringList &list)
{
    // A set, so that a room named twice counts once: 101, 101, 102 with 101 known adds one. The
    // list is taken whole or not at all, and reaching MaxKnownRooms exactly is allowed.
    QSet<QString> unknown;
    for (const QString &room : list) {
        if (!rooms.contains(room))
            unknown.insert(room);
    }
    const qsizetype added = unknown.size();
    if (rooms.size() + added > MaxKnownRooms)
        return QStringLiteral("the hotel knows %1 rooms and would know %2, more than %3")
            .arg(rooms.size())
            .arg(rooms.size() + added)
            .arg(MaxKnownRooms);
    if (added > 0)
        rooms.unite(unknown);
    return {};
}

QStringList Hotel::vacantRooms() const
{
    QStringList vacant;
    for (const QString &room : rooms) {
        if (!hasGuestIn(room))
            vacant.append(room);
    }
    // The set gives its rooms in no particular order.
    sortRooms(vacant);
    return vacant;
}

} // namespace vantrel::standard
