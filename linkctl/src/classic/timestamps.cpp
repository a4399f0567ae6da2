#include "classic/timestamps.h"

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

// Six digits as three two-digit numbers; false unless all six are digits.
bool readPairs(QByteArrayView text, int (&pairs)[3])
{
    for (int i = 0; i < 3; ++i) {
        pairs[i] = twoDigits(text, 2 * i);
        if (pairs[i] < 0)
            return false;
    }
    return true;
}

bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

// The date in the first six characters (yymmdd, year 20yy), if they are
// digits naming a real date.
bool readDate(QByteArrayView text, CalendarTime &t)
{
    int ymd[3];
    if (!readPairs(text, ymd))
        return false;
    t.year = 2000 + ymd[0];
    t.month = ymd[1];
    t.day = ymd[2];
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= daysInMonth(t.year, t.month);
}

// The time of day in the first six characters (hhmmss), if they are digits naming one.
bool readTime(QByteArrayView text, CalendarTime &t)
{
    int hms[3];
    if (!readPairs(text, hms))
        return false;
    t.hour = hms[0];
    t.minute = hms[1];
    t.second = hms[2];
    return t.hour < 24 && t.minute < 60 && t.second < 60;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar
// (the year counted from March, so that the leap day comes last).
qint64 daysSinceEpoch(int year, int month, int day)
{
    const int y = month <= 2 ? year - 1 : year;
    const int era = y / 400; // the years here are never negative
    const int yearOfEra = y - era * 400;
    const int dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const int dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return qint64(era) * 146097 + dayOfEra - 719468;
}

// The date of the proleptic Gregorian calendar a number of days after
// 1970-01-01: the inverse of daysSinceEpoch.
void dateOfDays(qint64 days, int &year, int &month, int &day)
{
    days += 719468;
    const qint64 era = days / 146097; // the days here are never before 1970
    const int dayOfEra = int(days - era * 146097);
    const int yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = int(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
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
    CalendarTime t{};
    return readDate(text, t) ? std::optional(QDate(t.year, t.month, t.day)) : std::nullopt;
}

std::optional<QTime> readTimeField(QByteArrayView text)
{
    CalendarTime t{};
    return readTime(text, t) ? std::optional(QTime(t.hour, t.minute, t.second)) : std::nullopt;
}

std::optional<QDateTime> readDateTimeFields(QByteArrayView date, QByteArrayView time)
{
    CalendarTime t{};
    if (!readDate(date, t) || !readTime(time, t))
        return std::nullopt;
    const qint64 seconds = daysSinceEpoch(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    return QDateTime::fromMSecsSinceEpoch(seconds * 1000, Qt::UTC);
}

std::optional<CalendarTime> calendarTimeOf(const QDateTime &value)
{
    // From 1970 on: the records' years are 2000 to 2099, and before year 1
    // Qt's calendar, which has no year 0, would count otherwise.
    if (value.timeSpec() != Qt::UTC || !value.isValid() || value.toMSecsSinceEpoch() < 0)
        return std::nullopt;
    const qint64 msecs = value.toMSecsSinceEpoch();
    constexpr qint64 MsecsPerDay = 86400 * 1000;
    const qint64 days = msecs / MsecsPerDay;
    const int secondOfDay = int((msecs - days * MsecsPerDay) / 1000);
    CalendarTime time;
    dateOfDays(days, time.year, time.month, time.day);
    time.hour = secondOfDay / 3600;
    time.minute = secondOfDay / 60 % 60;
    time.second = secondOfDay % 60;
    return time;
}

} // namespace vantrel::timestamps
