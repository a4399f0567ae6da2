/*
 * Converts dates and times to and from six-digit fields; the readers split a field into pairs with
 * twoDigits, then leave it to Qt to refuse impossible values, so bad input ends as nullopt.
 */
#include "timestamps.h"

namespace vantrel::timestamps {

namespace {

// The two digits at index of text as a number, or -1.
int twoDigits(QByteArrayView text, qsizetype index)
{
    if (text.size() < index + 2)
        return -1;
    const char tens = text[index];
    const char ones = text[index + 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9')
        return -1;
    return (tens - '0') * 10 + (ones - '0');
}

} // namespace

QString dateField(const QDate &date)
{
    return date.toString(QStringLiteral("yyMMdd"));
}

QString timeField(const QTime &time)
{
    return time.toString(QStringLiteral("HHmmss"));
}

std::optional<QDate> readDateField(QByteArrayView text)
{
    const int year = twoDigits(text, 0), month = twoDigits(text, 2), day = twoDigits(text, 4);
    // Bytes after the sixth are ignored, so "2402291530" reads as 29 February 2024.
    if (year < 0 || month < 0 || day < 0)
        return std::nullopt;
    // The field holds no century, so the year lands in 2000 to 2099: 99 becomes 2099.
    const QDate date(2000 + year, month, day);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

std::optional<QTime> readTimeField(QByteArrayView text)
{
    const int hour = twoDigits(text, 0), minute = twoDigits(text, 2), second = twoDigits(text, 4);
    if (hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QTime time(hour, minute, second);
    return time.isValid() ? std::optional(time) : std::nullopt;
}

} // namespace vantrel::timestamps
