#include "log/loglines.h"

#include "log/logline.h"

#include <vantrel/vantrel2.h>

#include <algorithm>

namespace pmsbench {

QString dateSeparator(const QLocale &locale)
{
    return LineForms(locale).date;
}

QString timeSeparator(const QLocale &locale)
{
    return LineForms(locale).time;
}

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

QString endOfCommunicationLine()
{
    return logline::linkEnded().text();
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

QString heldReleasedLine(qsizetype count)
{
    return logline::heldReleased(count).text();
}

QString interfaceGoneLine(qsizetype heldCount)
{
    return logline::interfaceGone(heldCount).text();
}

QString handshakeTimedOutLine()
{
    return logline::handshakeTimedOut().text();
}

QString resyncSentLine(qsizetype guests)
{
    return logline::resyncSent(guests).text();
}

QStringList linkDeclarationLines(bool up, const QString &interfaceName, const QString &version,
                                 const QList<DeclaredRecordText> &records)
{
    QStringList texts;
    for (const LogLine &line : logline::linkDeclaration(up, interfaceName, version, records))
        texts.append(line.text());
    return texts;
}

QString standardModeOnlyLine(const QString &command)
{
    return logline::standardModeOnly(command).text();
}

bool isRule(const QString &id)
{
    const auto rules = vantrel::VANTREL2::conformanceRules();
    return std::any_of(rules.begin(), rules.end(), [&](const auto &rule) { return rule.first == id; });
}

QString unknownRuleText(const QString &id)
{
    return QStringLiteral("\"%1\" is no rule (Pmsbench --rules lists them)").arg(id);
}

QString rulesTable()
{
    const auto rules = vantrel::VANTREL2::conformanceRules();
    qsizetype width = 0;
    for (const auto &rule : rules)
        width = std::max(width, rule.first.size());
    QString table;
    for (const auto &rule : rules)
        table += rule.first.leftJustified(width + 2) + rule.second + u'\n';
    return table;
}

QString conformanceSummaryText(const QList<QPair<QString, qsizetype>> &counts)
{
    qsizetype total = 0;
    QStringList parts;
    for (const auto &count : counts) {
        total += count.second;
        parts.append(QStringLiteral("%1 %2").arg(count.first).arg(count.second));
    }
    if (total == 0)
        return QStringLiteral("conformance: no warnings");
    return QStringLiteral("conformance: %1 %2: %3")
        .arg(total)
        .arg(total == 1 ? QStringLiteral("warning") : QStringLiteral("warnings"), parts.join(QStringLiteral(", ")));
}

QString heldRecordsLostText(qsizetype count)
{
    return count == 1 ? QStringLiteral("Pmsbench: 1 record held for the link is lost")
                      : QStringLiteral("Pmsbench: %1 records held for the link are lost").arg(count);
}

} // namespace pmsbench
