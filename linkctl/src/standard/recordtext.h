#pragma once

#include "standard/recordfields.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

// The pieces of record text that the hotel's records, the bench's answers
// and the readers of the interface's records write alike.
namespace vantrel::standard {

// "XX|field|field|" of a type and its fields, each led by its identifier.
QString recordText(const QString &type, const QStringList &fields);
// The text as one field's value: a "|" or a control character in it would
// end the field or the record, so each becomes a space.
QString fieldValue(QString text);
// "DA...|TI...|" of a local time.
QString stampFields(const QDateTime &at);
// The same as two fields: "DA...", "TI...".
QStringList stampFieldList(const QDateTime &at);
// Our own link records carry the local date and time of sending.
QString stamped(const char *type, const QDateTime &now);
QString yesNo(bool flag);
// The record's DA/TI, or nothing when they do not read.
std::optional<QDateTime> readTimestamp(const RecordFields &fields);

} // namespace vantrel::standard
