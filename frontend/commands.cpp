#include "commands.h"

#include <vantrel/vantrel2.h>

namespace pmsbench {

namespace {

// "yyyy-mm-dd hh:mm", the hyphens fixed, the time separator the locale's.
QString wakeupText(const QDate &date, const QTime &time, const QLocale &locale)
{
    return date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(' ') + time.toString(QStringLiteral("HH"))
           + timeSeparator(locale) + time.toString(QStringLiteral("mm"));
}

QString wakeupDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyMMdd"));
}

QString wakeupTime(const QTime &time)
{
    return time.toString(QStringLiteral("HHmmss"));
}

} // namespace

void startEmulator(vantrel::VANTREL2 &link, const QString &port, const LineWriter &writeLine)
{
    link.init(port);
    writeLine(startRequestedLine());
    writeLine(startHintLine());
}

QString startFailedText(const QString &reason)
{
    return reason + QStringLiteral(". The link is closed and nothing listens now.");
}

QString languageCode(const QString &languageText)
{
    return languageText.left(2);
}

void checkIn(vantrel::VANTREL2 &link, const QString &roomno, const QString &guestname,
             const QString &guestlanguage, bool guestshare)
{
    link.CheckinClient(roomno, guestname, guestlanguage, guestshare);
}

void checkOut(vantrel::VANTREL2 &link, const QString &roomno, bool guestshare)
{
    link.CheckoutClient(roomno, guestshare);
}

void setWakeupCall(vantrel::VANTREL2 &link, const QString &roomno, const QDate &date, const QTime &time,
                   const LineWriter &writeLine, const QLocale &locale)
{
    if (roomno.isEmpty())
        return;
    link.WakeupRequest(roomno, wakeupDate(date), wakeupTime(time));
    writeLine(QStringLiteral("New wakeup call on room ") + roomno + QLatin1Char(' ') + wakeupText(date, time, locale));
}

void cancelWakeupCall(vantrel::VANTREL2 &link, const QString &roomno, const QDate &date, const QTime &time,
                      const LineWriter &writeLine, const QLocale &locale)
{
    if (roomno.isEmpty())
        return;
    link.WakeupCancel(roomno, wakeupDate(date), wakeupTime(time));
    writeLine(QStringLiteral("cancel wakeup call on room ") + roomno + QLatin1Char(' ') + wakeupText(date, time, locale));
}

void setPhoneBarring(vantrel::VANTREL2 &link, const QString &roomno, bool bar, const LineWriter &writeLine)
{
    if (roomno.isEmpty())
        return;
    link.SetPhoneBarring(roomno, bar ? QStringLiteral("0") : QStringLiteral("3"));
    writeLine((bar ? QStringLiteral("Phone barring on room ") : QStringLiteral("Phone unbarring on room ")) + roomno);
}

void setDoNotDisturb(vantrel::VANTREL2 &link, const QString &roomno, bool on, const LineWriter &writeLine)
{
    if (roomno.isEmpty())
        return;
    link.SetDND(roomno, on);
    writeLine((on ? QStringLiteral("Phone DND= True on room ") : QStringLiteral("Phone DND= False on room ")) + roomno);
}

} // namespace pmsbench
