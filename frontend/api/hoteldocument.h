#pragma once

#include <QJsonObject>

namespace vantrel::standard {
struct Hotel;
}

namespace pmsbench::api {

// The hotel as data, from the hotel's own values: the business date, the
// night audit, every guest with its data, folio and messages, the wake-ups,
// the rooms' equipment and the rooms known. A family of records that keeps
// something in the hotel shows it here.
QJsonObject hotelDocument(const vantrel::standard::Hotel &hotel);

} // namespace pmsbench::api
