#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

// The activity log's lines as texts, for the tests and the benchmarks that
// compare with them: each is the text of its typed line (log/logline.h), the
// one place where a line is made. Numbers and date-times follow the given
// locale's separators.
namespace pmsbench {

// "yyyy/mm/dd hh:mm:ss" with the locale's date and time separators.
QString dateTimeText(const QDateTime &value, const QLocale &locale = QLocale());
// At most 15 significant digits, no trailing zeros, no grouping, the exponent
// from 1E+15 up as C's "%.15G" writes it; ASCII digits and "-", with only the
// decimal separator taken from the locale (without direction marks).
QString doubleText(double value, const QLocale &locale = QLocale());

QString startRequestedLine();
QString startHintLine();
QString startSucceededLine();

QString roomStatusLine(const QString &roomnumber, const QString &roomstatus);
QString wakeupRequestLine(const QString &roomnumber, const QDateTime &wakeuptime, const QLocale &locale = QLocale());
QString wakeupCancelLine(const QString &roomnumber, const QDateTime &wakeuptime, const QLocale &locale = QLocale());
QString wakeupAnswerLine(const QString &roomnumber, const QDateTime &wakeuptime, const QString &wksuccess,
                         const QLocale &locale = QLocale());
QString phoneChargeLine(const QString &roomnumber, double charge, const QDateTime &calldate,
                        const QString &dialedDigits, qint32 postingNo, const QLocale &locale = QLocale());
QString minibarChargeLine(const QString &roomnumber, const QString &articleno, qint32 amount, const QDateTime &calldate,
                          const QString &postingNo, const QLocale &locale = QLocale());

// The operator's commands that the log shows; a wake-up call as
// "yyyy-mm-dd hh:mm", the hyphens fixed, the time separator the locale's.
QString wakeupCallLine(const QString &room, const QDate &date, const QTime &time, const QLocale &locale = QLocale());
QString wakeupCallCancelLine(const QString &room, const QDate &date, const QTime &time,
                             const QLocale &locale = QLocale());
QString phoneBarringLine(const QString &room, bool bar);
QString doNotDisturbLine(const QString &room, bool on);

// The standard link mode's lines.
QString linkDeclaredLine(const QString &interfaceName, const QString &version, const QStringList &recordTypes);
QString recordHeldLine(const QString &record, qsizetype heldCount);
QString recordRefusedLine(const QString &record, const QString &reason);
QString resyncSentLine(qsizetype guests);

} // namespace pmsbench
