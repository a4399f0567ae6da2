#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>

// A line of the activity log in its typed form: which event it tells of, its
// values, and its text. The window and the text output show the text, the
// JSON output shows all three; the texts themselves come from loglines.h.
namespace pmsbench {

struct LogLine
{
    QString event; // names the kind of line, e.g. "roomStatus"
    QJsonObject values; // typed: numbers as numbers, date-times as ISO 8601 without zone
    QString text;
};

using LineWriter = std::function<void(const LogLine &line)>;

// "2024-03-15T06:30:00": the calendar value as it is, with no zone.
QString isoDateTime(const QDateTime &value);

namespace logline {

// The link and the operator's start.
LogLine startRequested(const QString &port);
LogLine startHint();
LogLine linkStarted();
LogLine linkEnded();

// What the interface reports.
LogLine roomStatus(const QString &room, const QString &status);
LogLine wakeupRequest(const QString &room, const QDateTime &time);
LogLine wakeupCancel(const QString &room, const QDateTime &time);
LogLine wakeupAnswer(const QString &room, const QDateTime &time, const QString &answer);
LogLine phoneCharge(const QString &room, double charge, const QDateTime &callTime, const QString &dialedNumber,
                    qint32 postingNo);
LogLine minibarCharge(const QString &room, const QString &article, qint32 amount, const QDateTime &callTime,
                      const QString &postingNo);

// The operator's commands that the log shows.
LogLine wakeupCall(const QString &room, const QDate &date, const QTime &time);
LogLine wakeupCallCancel(const QString &room, const QDate &date, const QTime &time);
LogLine phoneBarring(const QString &room, bool bar);
LogLine doNotDisturb(const QString &room, bool on);

// The records on the wire, shown while the trace is on.
LogLine recordSent(const QString &record);
LogLine recordReceived(const QString &record);

// The closing line of a scenario script.
LogLine summary(int passed, int failed);

} // namespace logline

} // namespace pmsbench
