#include "control/hoteldamage.h"

#include "wire/wire.h"

#include <QSet>

#include <algorithm>

namespace vantrel {

using namespace standard;

namespace {

// A text that goes into records as a field: a "|" or a control character
// in it would make fields of its own.
bool fieldText(const QString &text)
{
    return std::none_of(text.begin(), text.end(), [](QChar c) { return c == u'|' || isControl(c.unicode()); });
}

} // namespace

QString damageIn(const Hotel &hotel)
{
    const auto number = [](qint64 n) { return n >= 1 && n <= MostStoredNumber; };
    if (hotel.lastReservation < 0 || hotel.lastReservation > MostStoredNumber)
        return QStringLiteral("last_reservation %1 is not from 0 to %2")
            .arg(hotel.lastReservation)
            .arg(MostStoredNumber);
    if (hotel.lastMessage < 0 || hotel.lastMessage > MostStoredNumber)
        return QStringLiteral("last_message %1 is not from 0 to %2").arg(hotel.lastMessage).arg(MostStoredNumber);
    QSet<qint64> messageIds;
    for (const Guest &g : hotel.guests) {
        if (!number(g.reservation))
            return QStringLiteral("the G# %1 is not from 1 to %2").arg(g.reservation).arg(MostStoredNumber);
        if (g.reservation > hotel.lastReservation)
            return QStringLiteral("the G# %1 is above last_reservation %2, which the next G# would repeat")
                .arg(g.reservation)
                .arg(hotel.lastReservation);
        for (const auto &[column, text] : {std::pair{"room", &g.room},
                                           {"name", &g.name},
                                           {"language", &g.language},
                                           {"virtual number", &g.virtualNumber},
                                           {"virtual number's PIN", &g.virtualPin}}) {
            if (!fieldText(*text))
                return QStringLiteral("the %1 of G# %2 holds a \"|\" or a control character")
                    .arg(QLatin1StringView(column))
                    .arg(g.reservation);
        }
        if (g.room.isEmpty())
            return QStringLiteral("the guest G# %1 has no room").arg(g.reservation);
        for (auto it = g.data.cbegin(); it != g.data.cend(); ++it) {
            if (std::find(std::begin(GuestDataFields), std::end(GuestDataFields), it.key())
                == std::end(GuestDataFields))
                return QStringLiteral("the guest data of G# %1 has the field \"%2\", which no guest has")
                    .arg(g.reservation)
                    .arg(showControls(it.key()));
            if (!fieldText(it.value()))
                return QStringLiteral("the %1 of G# %2 holds a \"|\" or a control character")
                    .arg(it.key())
                    .arg(g.reservation);
        }
        if (g.locator && (!fieldText(g.locator->text) || g.locator->text.size() > Hotel::MaxLocatorText))
            return QStringLiteral("the locator of G# %1 holds a \"|\" or a control character, or more than %2 "
                                  "characters")
                .arg(g.reservation)
                .arg(Hotel::MaxLocatorText);
        for (const FolioItem &item : g.folio) {
            if (!fieldText(item.kind))
                return QStringLiteral("a folio item of G# %1 has a kind holding a \"|\" or a control character")
                    .arg(g.reservation);
            if (!fieldText(item.text))
                return QStringLiteral("a folio item of G# %1 has a text holding a \"|\" or a control character")
                    .arg(g.reservation);
            // Amounts were checked as they were read: the folio holds exact
            // hundredths that a posting could carry.
            if (item.units < 0 || item.units > MostStoredNumber)
                return QStringLiteral("a folio item of G# %1 has %2 units, not from 0 to %3")
                    .arg(g.reservation)
                    .arg(item.units)
                    .arg(MostStoredNumber);
        }
        for (const Message &m : g.messages) {
            if (!number(m.id) || m.id > hotel.lastMessage)
                return QStringLiteral("the message %1 of G# %2 is not from 1 to last_message %3")
                    .arg(m.id)
                    .arg(g.reservation)
                    .arg(hotel.lastMessage);
            if (messageIds.contains(m.id))
                return QStringLiteral("the message id %1 is there twice").arg(m.id);
            messageIds.insert(m.id);
            if (!fieldText(m.text))
                return QStringLiteral("the message %1 of G# %2 holds a \"|\" or a control character")
                    .arg(m.id)
                    .arg(g.reservation);
        }
    }
    for (const Wakeup &w : hotel.wakeups) {
        if (!fieldText(w.room) || w.room.isEmpty())
            return QStringLiteral("a wake-up's room \"%1\" is empty or holds a \"|\" or a control character")
                .arg(showControls(w.room));
    }
    for (const QString &room : hotel.rooms) {
        if (!fieldText(room) || room.isEmpty())
            return QStringLiteral("a room the hotel knows, \"%1\", is empty or holds a \"|\" or a control character")
                .arg(showControls(room));
    }
    for (auto it = hotel.equipment.cbegin(); it != hotel.equipment.cend(); ++it) {
        if (!fieldText(it.key()) || it.key().isEmpty())
            return QStringLiteral("a room of the equipment, \"%1\", is empty or holds a \"|\" or a control character")
                .arg(showControls(it.key()));
        if (it->classOfService < 0 || it->classOfService > 3)
            return QStringLiteral("the room %1 has the class of service %2, not from 0 to 3")
                .arg(it.key())
                .arg(it->classOfService);
    }
    for (auto it = hotel.keys.cbegin(); it != hotel.keys.cend(); ++it) {
        if (!fieldText(it.key()) || it.key().isEmpty())
            return QStringLiteral("a room of the keys, \"%1\", is empty or holds a \"|\" or a control character")
                .arg(showControls(it.key()));
        if (it->size() > Hotel::MaxKeysPerRoom)
            return QStringLiteral("the room %1 has %2 keys, more than %3")
                .arg(it.key())
                .arg(it->size())
                .arg(Hotel::MaxKeysPerRoom);
        for (const Key &key : *it) {
            if (key.type != u"N" && key.type != u"D" && key.type != u"O")
                return QStringLiteral("a key of room %1 has the type \"%2\", not N, D or O")
                    .arg(it.key(), showControls(key.type));
            if (key.reservation < 0 || key.reservation > MostStoredNumber)
                return QStringLiteral("a key of room %1 has the G# %2").arg(it.key()).arg(key.reservation);
            if (!fieldText(key.encoder) || !fieldText(key.station))
                return QStringLiteral("a key of room %1 names an encoder or workstation holding a \"|\" or a "
                                      "control character")
                    .arg(it.key());
        }
    }
    return {};
}

} // namespace vantrel
