#include "linetexts.h"

#include "log/logline.h"

namespace pmsbench {

QString dateTimeText(const QDateTime &value, const QLocale &locale)
{
    QString text;
    LineText(text, LineForms::of(locale)).dateTime(value);
    return text;
}

QString doubleText(double value, const QLocale &locale)
{
    QString text;
    LineText(text, LineForms::of(locale)).decimal(value);
    return text;
}

QString startRequestedLine()
{
    return logline::startRequested({}).text();
}

QString startHintLine()
{
    return logline::startHint().text();
}

QString startSucceededLine()
{
    return logline::linkStarted().text();
}

QString roomStatusLine(const QString &roomnumber, const QString &roomstatus)
{
    return logline::roomStatus(roomnumber, roomstatus).text();
}

QString wakeupRequestLine(const QString &roomnumber, const QDateTime &wakeuptime, const QLocale &locale)
{
    return logline::wakeupRequest(roomnumber, wakeuptime).text(locale);
}

QString wakeupCancelLine(const QString &roomnumber, const QDateTime &wakeuptime, const QLocale &locale)
{
    return logline::wakeupCancel(roomnumber, wakeuptime).text(locale);
}

QString wakeupAnswerLine(const QString &roomnumber, const QDateTime &wakeuptime, const QString &wksuccess,
                         const QLocale &locale)
{
    return logline::wakeupAnswer(roomnumber, wakeuptime, wksuccess).text(locale);
}

QString phoneChargeLine(const QString &roomnumber, double charge, const QDateTime &calldate,
                        const QString &dialedDigits, qint32 postingNo, const QLocale &locale)
{
    return logline::phoneCharge(roomnumber, charge, calldate, dialedDigits, postingNo).text(locale);
}

QString minibarChargeLine(const QString &roomnumber, const QString &articleno, qint32 amount, const QDateTime &calldate,
                          const QString &postingNo, const QLocale &locale)
{
    return logline::minibarCharge(roomnumber, articleno, amount, calldate, postingNo).text(locale);
}

QString wakeupCallLine(const QString &room, const QDate &date, const QTime &time, const QLocale &locale)
{
    return logline::wakeupCall(room, date, time).text(locale);
}

QString wakeupCallCancelLine(const QString &room, const QDate &date, const QTime &time, const QLocale &locale)
{
    return logline::wakeupCallCancel(room, date, time).text(locale);
}

QString phoneBarringLine(const QString &room, bool bar)
{
    return logline::phoneBarring(room, bar).text();
}

QString doNotDisturbLine(const QString &room, bool on)
{
    return logline::doNotDisturb(room, on).text();
}

QString linkDeclaredLine(const QString &interfaceName, const QString &version, const QStringList &recordTypes)
{
    return logline::linkDeclared(interfaceName, version, recordTypes).text();
}

QString recordHeldLine(const QString &record, qsizetype heldCount)
{
    return logline::recordHeld(record, heldCount).text();
}

QString recordRefusedLine(const QString &record, const QString &reason)
{
    return logline::recordRefused(record, reason).text();
}

QString resyncSentLine(qsizetype guests)
{
    return logline::resyncSent(guests).text();
}

} // namespace pmsbench
