#include "logline.h"

#include "loglines.h"

namespace pmsbench {

namespace {

QString isoDateTime(const QDate &date, const QTime &time)
{
    return date.toString(Qt::ISODate) + u'T' + time.toString(Qt::ISODate);
}

} // namespace

QString isoDateTime(const QDateTime &value)
{
    return isoDateTime(value.date(), value.time());
}

namespace logline {

LogLine startRequested(const QString &port)
{
    return {QStringLiteral("startRequested"), {{QStringLiteral("port"), port}}, startRequestedLine()};
}

LogLine startHint()
{
    return {QStringLiteral("startHint"), {}, startHintLine()};
}

LogLine linkStarted()
{
    return {QStringLiteral("linkStarted"), {}, startSucceededLine()};
}

LogLine linkEnded()
{
    return {QStringLiteral("linkEnded"), {}, endOfCommunicationLine()};
}

LogLine roomStatus(const QString &room, const QString &status)
{
    return {QStringLiteral("roomStatus"),
            {{QStringLiteral("room"), room}, {QStringLiteral("status"), status}},
            roomStatusLine(room, status)};
}

LogLine wakeupRequest(const QString &room, const QDateTime &time)
{
    return {QStringLiteral("wakeupRequest"),
            {{QStringLiteral("room"), room}, {QStringLiteral("time"), isoDateTime(time)}},
            wakeupRequestLine(room, time)};
}

LogLine wakeupCancel(const QString &room, const QDateTime &time)
{
    return {QStringLiteral("wakeupCancel"),
            {{QStringLiteral("room"), room}, {QStringLiteral("time"), isoDateTime(time)}},
            wakeupCancelLine(room, time)};
}

LogLine wakeupAnswer(const QString &room, const QDateTime &time, const QString &answer)
{
    return {QStringLiteral("wakeupAnswer"),
            {{QStringLiteral("room"), room},
             {QStringLiteral("time"), isoDateTime(time)},
             {QStringLiteral("answer"), answer},
             {QStringLiteral("success"), answer == u"OK"}},
            wakeupAnswerLine(room, time, answer)};
}

LogLine phoneCharge(const QString &room, double charge, const QDateTime &callTime, const QString &dialedNumber,
                    qint32 postingNo)
{
    return {QStringLiteral("phoneCharge"),
            {{QStringLiteral("room"), room},
             {QStringLiteral("charge"), charge},
             {QStringLiteral("callTime"), isoDateTime(callTime)},
             {QStringLiteral("dialedNumber"), dialedNumber},
             {QStringLiteral("postingNo"), postingNo}},
            phoneChargeLine(room, charge, callTime, dialedNumber, postingNo)};
}

LogLine minibarCharge(const QString &room, const QString &article, qint32 amount, const QDateTime &callTime,
                      const QString &postingNo)
{
    return {QStringLiteral("minibarCharge"),
            {{QStringLiteral("room"), room},
             {QStringLiteral("article"), article},
             {QStringLiteral("amount"), amount},
             {QStringLiteral("callTime"), isoDateTime(callTime)},
             {QStringLiteral("postingNo"), postingNo}},
            minibarChargeLine(room, article, amount, callTime, postingNo)};
}

LogLine wakeupCall(const QString &room, const QDate &date, const QTime &time)
{
    return {QStringLiteral("wakeupCall"),
            {{QStringLiteral("room"), room}, {QStringLiteral("time"), isoDateTime(date, time)}},
            wakeupCallLine(room, date, time)};
}

LogLine wakeupCallCancel(const QString &room, const QDate &date, const QTime &time)
{
    return {QStringLiteral("wakeupCallCancel"),
            {{QStringLiteral("room"), room}, {QStringLiteral("time"), isoDateTime(date, time)}},
            wakeupCallCancelLine(room, date, time)};
}

LogLine phoneBarring(const QString &room, bool bar)
{
    return {QStringLiteral("phoneBarring"),
            {{QStringLiteral("room"), room}, {QStringLiteral("barred"), bar}},
            phoneBarringLine(room, bar)};
}

LogLine doNotDisturb(const QString &room, bool on)
{
    return {QStringLiteral("doNotDisturb"),
            {{QStringLiteral("room"), room}, {QStringLiteral("on"), on}},
            doNotDisturbLine(room, on)};
}

LogLine recordSent(const QString &record)
{
    return {QStringLiteral("recordSent"), {{QStringLiteral("record"), record}}, QStringLiteral("sent ") + record};
}

LogLine recordReceived(const QString &record)
{
    return {
        QStringLiteral("recordReceived"), {{QStringLiteral("record"), record}}, QStringLiteral("received ") + record};
}

LogLine summary(int passed, int failed)
{
    return {QStringLiteral("summary"),
            {{QStringLiteral("passed"), passed}, {QStringLiteral("failed"), failed}},
            QStringLiteral("%1 passed, %2 failed").arg(passed).arg(failed)};
}

} // namespace logline

} // namespace pmsbench
