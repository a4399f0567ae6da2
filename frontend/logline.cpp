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

LogLine linkDeclared(const QString &interfaceName, const QString &version, const QStringList &recordTypes)
{
    return {QStringLiteral("linkDeclared"),
            {{"interface", interfaceName}, {"version", version}, {"recordTypes", recordTypes}},
            linkDeclaredLine(interfaceName, version, recordTypes)};
}

LogLine recordHeld(const QString &record, qsizetype heldCount)
{
    return {QStringLiteral("recordHeld"),
            {{"record", record}, {"held", qint64(heldCount)}},
            recordHeldLine(record, heldCount)};
}

LogLine recordRefused(const QString &record, const QString &reason)
{
    return {
        QStringLiteral("recordRefused"), {{"record", record}, {"reason", reason}}, recordRefusedLine(record, reason)};
}

LogLine heldReleased(qsizetype count)
{
    return {QStringLiteral("heldReleased"), {{"count", qint64(count)}}, heldReleasedLine(count)};
}

LogLine interfaceGone(qsizetype heldCount)
{
    return {QStringLiteral("interfaceGone"), {{"held", qint64(heldCount)}}, interfaceGoneLine(heldCount)};
}

LogLine handshakeTimedOut()
{
    return {QStringLiteral("handshakeTimedOut"), {}, handshakeTimedOutLine()};
}

LogLine resyncSent(qsizetype guests)
{
    return {QStringLiteral("resyncSent"), {{"guests", qint64(guests)}}, resyncSentLine(guests)};
}

QList<LogLine> linkDeclaration(bool up, const QString &interfaceName, const QString &version,
                               const QList<DeclaredRecordText> &records)
{
    const QStringList texts = linkDeclarationLines(up, interfaceName, version, records);
    QList<LogLine> lines;
    if (!up) {
        lines.append({QStringLiteral("linkState"), {{"up", false}}, texts.value(0)});
        return lines;
    }
    lines.append({QStringLiteral("linkState"),
                  {{"up", true}, {"interface", interfaceName}, {"version", version}},
                  texts.value(0)});
    if (records.isEmpty())
        lines.append({QStringLiteral("declaredRecord"), {}, texts.value(1)});
    for (qsizetype i = 0; i < records.size(); ++i)
        lines.append({QStringLiteral("declaredRecord"),
                      {{"type", records[i].type}, {"fields", records[i].fieldIds}},
                      texts.value(i + 1)});
    return lines;
}

LogLine standardModeOnly(const QString &command)
{
    return {QStringLiteral("standardModeOnly"), {{"command", command}}, standardModeOnlyLine(command)};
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
