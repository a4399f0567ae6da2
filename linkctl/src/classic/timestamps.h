#pragma once

#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

// The two ways a record carries a point in time: DA as yymmdd (the year
// 20yy) and TI as hhmmss. Written and read here only.
namespace vantrel::timestamps {

QString dateField(const QDate &date);
QString timeField(const QTime &time);

// The date or time in the first six characters; they must be digits naming
// a real date or time of day. What follows them is not looked at.
std::optional<QDate> readDateField(QByteArrayView text);
std::optional<QTime> readTimeField(QByteArrayView text);
// Both at once, as a date-time without zone (kept as UTC); worked out in
// whole numbers, without a QDate or QTime on the way, as every received
// record with a timestamp asks for it.
std::optional<QDateTime> readDateTimeFields(QByteArrayView date, QByteArrayView time);

// A date and time of day in whole numbers.
struct CalendarTime
{
    int year, month, day, hour, minute, second;
};
// The calendar time of a date-time without zone (UTC) from 1970 on, such as
// the decoder makes, worked out the same way; nothing for any other.
std::optional<CalendarTime> calendarTimeOf(const QDateTime &value);

} // namespace vantrel::timestamps
