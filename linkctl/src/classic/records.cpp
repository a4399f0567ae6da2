#include "classic/records.h"

#include "classic/timestamps.h"

namespace vantrel::records {

namespace {

QString yesNo(bool flag)
{
    return flag ? QStringLiteral("Y") : QStringLiteral("N");
}

QString wakeup(const QString &type, const QString &roomnumber, const QString &wkdate, const QString &wktime)
{
    return type + QStringLiteral("|RN") + roomnumber + QStringLiteral("|DA") + wkdate + QStringLiteral("|TI") + wktime
        + QLatin1Char('|');
}

} // namespace

QString wakeupRequest(const QString &roomnumber, const QString &wkdate, const QString &wktime)
{
    return wakeup(QStringLiteral("WR"), roomnumber, wkdate, wktime);
}

QString wakeupCancel(const QString &roomnumber, const QString &wkdate, const QString &wktime)
{
    return wakeup(QStringLiteral("WC"), roomnumber, wkdate, wktime);
}

std::optional<QString> checkin(const QString &roomno, const QString &guestname, const QString &guestlanguage,
                               bool guestshare)
{
    if (roomno.isEmpty())
        return std::nullopt;
    return QStringLiteral("GI|RN") + roomno + QStringLiteral("|GN") + guestname + QStringLiteral("|GL") + guestlanguage
        + QStringLiteral("|GS") + yesNo(guestshare) + QLatin1Char('|');
}

QString guestChange()
{
    return QStringLiteral("GC|RN102|GNDr. Quendal|RO101|GSN|G#12345|");
}

std::optional<QString> checkout(const QString &roomno, bool guestshare)
{
    if (roomno.isEmpty())
        return std::nullopt;
    return QStringLiteral("GO|RN") + roomno + QStringLiteral("|GS") + yesNo(guestshare) + QLatin1Char('|');
}

std::optional<QString> doNotDisturb(const QString &roomno, bool dnd)
{
    if (roomno.isEmpty())
        return std::nullopt;
    return QStringLiteral("RE|RN") + roomno + QStringLiteral("|DN") + yesNo(dnd) + QLatin1Char('|');
}

std::optional<QString> phoneBarring(const QString &roomno, const QString &barstatus)
{
    if (roomno.isEmpty())
        return std::nullopt;
    return QStringLiteral("RE|RN") + roomno + QStringLiteral("|CS") + barstatus + QLatin1Char('|');
}

std::optional<QString> messageToPhone(const QString &roomno, qint32 messageno, const QString &message)
{
    if (roomno.isEmpty())
        return std::nullopt;
    return QStringLiteral("XL|RN") + roomno + QStringLiteral("|MI") + QString::number(messageno) + QStringLiteral("|MT")
        + message + QLatin1Char('|');
}

QString linkAlive(const QDateTime &now)
{
    return QStringLiteral("LA|DA") + timestamps::dateField(now.date()) + QStringLiteral("|TI")
        + timestamps::timeField(now.time()) + QLatin1Char('|');
}

QString linkEnd(const QDateTime &now)
{
    return QStringLiteral("LE|DA") + timestamps::dateField(now.date()) + QStringLiteral("|TI")
        + timestamps::timeField(now.time()) + QLatin1Char('|');
}

} // namespace vantrel::records
