#pragma once

#include <QDateTime>
#include <QJsonObject>

namespace vantrel::standard {
struct Hotel;
}

namespace pmsbench::api {

// The hotel as data, from the hotel's own values: the business date, the
// night audit, every guest with its data, folio and messages, the wake-ups,
// the rooms' equipment, the rooms known, the keys made, the locators that
// hold at now and the virtual numbers. A family of records that keeps
// something in the hotel shows it here.
QJsonObject hotelDocument(const vantrel::standard::Hotel &hotel, const QDateTime &now);

} // namespace pmsbench::api
