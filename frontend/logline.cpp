#include "logline.h"

#include "loglines.h"

namespace pmsbench {

namespace logline {

LogLine startRequested(const QString &port)
{
    return {QStringLiteral("startRequested"), {{"port", port}}, startRequestedLine()};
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
    return {QStringLiteral("roomStatus"), {{"room", room}, {"status", status}}, roomStatusLine(room, status)};
}

LogLine wakeupRequest(const QString &room, const QDateTime &time)
{
    return {QStringLiteral("wakeupRequest"), {{"room", room}, {"time", time}}, wakeupRequestLine(room, time)};
}

LogLine wakeupCancel(const QString &room, const QDateTime &time)
{
    return {QStringLiteral("wakeupCancel"), {{"room", room}, {"time", time}}, wakeupCancelLine(room, time)};
}

LogLine wakeupAnswer(const QString &room, const QDateTime &time, const QString &answer)
{
    return {QStringLiteral("wakeupAnswer"),
            {{"room", room}, {"time", time}, {"answer", answer}, {"success", answer == u"OK"}},
            wakeupAnswerLine(room, time, answer)};
}

LogLine phoneCharge(const QString &room, double charge, const QDateTime &callTime, const QString &dialedNumber,
                    qint32 postingNo)
{
    return {QStringLiteral("phoneCharge"),
            {{"room", room},
             {"charge", charge},
             {"callTime", callTime},
             {"dialedNumber", dialedNumber},
             {"postingNo", qint64(postingNo)}},
            phoneChargeLine(room, charge, callTime, dialedNumber, postingNo)};
}

LogLine minibarCharge(const QString &room, const QString &article, qint32 amount, const QDateTime &callTime,
                      const QString &postingNo)
{
    return {QStringLiteral("minibarCharge"),
            {{"room", room},
             {"article", article},
             {"amount", qint64(amount)},
             {"callTime", callTime},
             {"postingNo", postingNo}},
            minibarChargeLine(room, article, amount, callTime, postingNo)};
}

LogLine wakeupCall(const QString &room, const QDate &date, const QTime &time)
{
    return {QStringLiteral("wakeupCall"),
            {{"room", room}, {"time", QDateTime(date, time, Qt::UTC)}},
            wakeupCallLine(room, date, time)};
}

LogLine wakeupCallCancel(const QString &room, const QDate &date, const QTime &time)
{
    return {QStringLiteral("wakeupCallCancel"),
            {{"room", room}, {"time", QDateTime(date, time, Qt::UTC)}},
            wakeupCallCancelLine(room, date, time)};
}

LogLine phoneBarring(const QString &room, bool bar)
{
    return {QStringLiteral("phoneBarring"), {{"room", room}, {"barred", bar}}, phoneBarringLine(room, bar)};
}

LogLine doNotDisturb(const QString &room, bool on)
{
    return {QStringLiteral("doNotDisturb"), {{"room", room}, {"on", on}}, doNotDisturbLine(room, on)};
}

LogLine recordSent(const QString &record)
{
    return {QStringLiteral("recordSent"), {{"record", record}}, QStringLiteral("sent ") + record};
}

LogLine recordReceived(const QString &record)
{
    return {QStringLiteral("recordReceived"), {{"record", record}}, QStringLiteral("received ") + record};
}

LogLine summary(int passed, int failed)
{
    return {QStringLiteral("summary"),
            {{"passed", qint64(passed)}, {"failed", qint64(failed)}},
            QStringLiteral("%1 passed, %2 failed").arg(passed).arg(failed)};
}

} // namespace logline

} // namespace pmsbench
