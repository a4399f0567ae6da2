#pragma once

#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

// The activity log's lines as texts: each is the text of its typed line
// (logline.h), the one place where a line is made. Numbers and date-times
// follow the given locale's separators.
namespace pmsbench {

// "yyyy/mm/dd hh:mm:ss" with the locale's date and time separators.
QString dateTimeText(const QDateTime &value, const QLocale &locale = QLocale());
// At most 15 significant digits, no trailing zeros, no grouping, the exponent
// from 1E+15 up as C's "%.15G" writes it; ASCII digits and "-", with only the
// decimal separator taken from the locale (without direction marks).
QString doubleText(double value, const QLocale &locale = QLocale());
// The separator between the fields of a short date, and of a short time, in the locale.
QString dateSeparator(const QLocale &locale);
QString timeSeparator(const QLocale &locale);

QString startRequestedLine();
QString startHintLine();
QString startSucceededLine();
QString endOfCommunicationLine();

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

// The standard link mode's lines; the classic mode writes none of them.
QString linkDeclaredLine(const QString &interfaceName, const QString &version, const QStringList &recordTypes);
QString recordHeldLine(const QString &record, qsizetype heldCount);
QString recordRefusedLine(const QString &record, const QString &reason);
QString heldReleasedLine(qsizetype count);
QString interfaceGoneLine(qsizetype heldCount);
QString handshakeTimedOutLine();
QString resyncSentLine(qsizetype guests);
// What the headless `link` command prints: whether the link is up, the
// interface, and each declared record type with its field identifiers.
struct DeclaredRecordText
{
    QString type;
    QStringList fieldIds;
};
QStringList linkDeclarationLines(bool up, const QString &interfaceName, const QString &version,
                                 const QList<DeclaredRecordText> &records);
// A command of the standard mode given in the classic mode.
QString standardModeOnlyLine(const QString &command);
// Said on leaving while operator records still wait for the link.
QString heldRecordsLostText(qsizetype count);

// The conformance rules of the standard link mode: whether an id names one,
// what a name that does not is told, the table that --rules prints (id and
// meaning, a line each), and the run's summary from the control's counts:
// "conformance: no warnings", or "conformance: 4 warnings: clock-skew 1,
// posting-without-sequence 3".
bool isRule(const QString &id);
QString unknownRuleText(const QString &id);
QString rulesTable();
QString conformanceSummaryText(const QList<QPair<QString, qsizetype>> &counts);

} // namespace pmsbench
