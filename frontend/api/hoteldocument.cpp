#include "api/hoteldocument.h"

#include "headless/jsonlines.h"
#include "hotel/hotel.h"

#include <QJsonArray>

#include <algorithm>

namespace pmsbench::api {

namespace {

using namespace vantrel::standard;

// Money is kept in hundredths: shown as the amount it is.
double money(qint64 hundredths)
{
    return double(hundredths) / 100;
}

QJsonValue timeOf(const QDateTime &at)
{
    return at.isValid() ? QJsonValue(isoDateTime(at)) : QJsonValue();
}

QJsonObject folioItem(const FolioItem &item)
{
    QJsonObject o{{"kind", item.kind},       {"amount", money(item.amount)}, {"units", item.units},
                  {"time", timeOf(item.at)}, {"text", billText(item)},       {"department", departmentOf(item)}};
    o.insert(QStringLiteral("postingNo"), item.postingNo ? QJsonValue(*item.postingNo) : QJsonValue());
    return o;
}

QJsonObject message(const Message &m)
{
    return {{"id", m.id}, {"text", m.text}, {"time", timeOf(m.at)}, {"read", m.read}};
}

// What the hotel does not have shows as null, as a business date not set.
QJsonValue orNull(const QString &text)
{
    return text.isEmpty() ? QJsonValue() : QJsonValue(text);
}

QJsonObject key(const Key &k)
{
    return {{"type", k.type},
            {"reservation", k.reservation ? QJsonValue(k.reservation) : QJsonValue()},
            {"encoder", k.encoder},
            {"station", k.station},
            {"made", timeOf(k.made)}};
}

QJsonObject guest(const Guest &g, const QDateTime &now)
{
    QJsonArray folio;
    for (const FolioItem &item : g.folio)
        folio.append(folioItem(item));
    QJsonArray messages;
    for (const Message &m : g.messages)
        messages.append(message(m));
    QJsonObject data;
    for (auto it = g.data.begin(); it != g.data.end(); ++it)
        data.insert(it.key(), it.value());
    // A locator past its until is gone, as an interface asking for it hears.
    const Locator *locator = g.locatorAt(now);
    const QJsonValue whereabouts
        = locator ? QJsonObject{{"text", locator->text}, {"until", timeOf(locator->until)}} : QJsonValue();
    return {{"room", g.room},
            {"name", g.name},
            {"language", g.language},
            {"share", g.share},
            {"reservation", g.reservation},
            {"noPost", g.noPost},
            {"data", data},
            {"balance", money(g.balance)},
            {"folio", folio},
            {"messages", messages},
            {"locator", whereabouts},
            {"virtualNumber", orNull(g.virtualNumber)},
            {"virtualPin", orNull(g.virtualPin)}};
}

} // namespace

QJsonObject hotelDocument(const Hotel &hotel, const QDateTime &now)
{
    QJsonArray guests;
    for (const Guest &g : hotel.guests)
        guests.append(guest(g, now));
    QJsonArray wakeups;
    for (const Wakeup &w : hotel.wakeups)
        wakeups.append(QJsonObject{{"room", w.room}, {"time", timeOf(w.at)}});
    QJsonObject equipment;
    for (auto it = hotel.equipment.begin(); it != hotel.equipment.end(); ++it)
        equipment.insert(it.key(),
                         QJsonObject{{"classOfService", it->classOfService},
                                     {"doNotDisturb", it->doNotDisturb},
                                     {"messageLamp", it->messageLamp}});
    QJsonObject keys;
    for (auto it = hotel.keys.begin(); it != hotel.keys.end(); ++it) {
        if (it->isEmpty())
            continue;
        QJsonArray made;
        for (const Key &k : *it)
            made.append(key(k));
        keys.insert(it.key(), made);
    }
    QStringList rooms(hotel.rooms.begin(), hotel.rooms.end());
    std::sort(rooms.begin(), rooms.end());
    return {{"businessDate",
             hotel.businessDate.isValid() ? QJsonValue(hotel.businessDate.toString(Qt::ISODate)) : QJsonValue()},
            {"auditRunning", hotel.auditRunning},
            {"guests", guests},
            {"wakeups", wakeups},
            {"equipment", equipment},
            {"rooms", QJsonArray::fromStringList(rooms)},
            {"keys", keys},
            {"remoteCheckout", hotel.remoteCheckout},
            {"virtualNumbers", hotel.virtualNumbers ? QJsonValue(hotel.virtualNumbers->text()) : QJsonValue()}};
}

} // namespace pmsbench::api
