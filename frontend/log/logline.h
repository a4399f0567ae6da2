#pragma once

#include "log/linetext.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

#include <functional>
#include <optional>
#include <variant>

// A line of the activity log in its typed form: which event it tells of, its
// values, and how its text is made of them. The window shows the text, the
// text output writes it as UTF-8 straight into its batch, the JSON output
// shows all three.
namespace pmsbench {

// A value of a line: text as it came, a whole number, a number, a yes or no,
// a date-time without zone, or a list of texts.
using LogValue = std::variant<QString, qint64, double, bool, QDateTime, QStringList>;

struct LogField
{
    const char *name;
    LogValue value;
};

struct LogLine;
// Writes a line's text from its values.
using LineFormat = void (*)(LineText &out, const LogLine &line);

struct LogLine
{
    QString event; // names the kind of line, e.g. "roomStatus"
    // Held inline: a flood makes a line per record, most of which are only
    // ever written as text.
    QVarLengthArray<LogField, 5> values;
    LineFormat format = nullptr;
    // The link the line is about where the host holds several, or empty.
    // Written before the line's text ("[pbx] ") and as "link" in JSON; the
    // text itself stays as it is.
    QString link = {};

    // The line as the window shows it, numbers and dates in the locale's forms.
    // Without the link's name: see linkText.
    QString text(const QLocale &locale = QLocale()) const;
    // Appends the line as the text output writes it: UTF-8, with control
    // characters spelled out, numbers and dates in the given forms.
    void appendTo(QByteArray &utf8, const LineForms &forms) const;

    // The value at a place, of the type the line put there.
    const QString &string(qsizetype i) const { return std::get<QString>(values[i].value); }
    qint64 integer(qsizetype i) const { return std::get<qint64>(values[i].value); }
    double number(qsizetype i) const { return std::get<double>(values[i].value); }
    bool flag(qsizetype i) const { return std::get<bool>(values[i].value); }
    const QDateTime &dateTime(qsizetype i) const { return std::get<QDateTime>(values[i].value); }
    const QStringList &list(qsizetype i) const { return std::get<QStringList>(values[i].value); }
};

// A text of one of several links, as lines and reports name it: "[pbx] text";
// with no link named, the text alone.
QString linkText(const QString &link, const QString &text);
// Said on leaving while operator records still wait for the link.
QString heldRecordsLostText(qsizetype count);

using LineWriter = std::function<void(const LogLine &line)>;

// A record type the interface declared, with its field identifiers.
struct DeclaredRecordText
{
    QString type;
    QStringList fieldIds;
};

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

// The standard link mode's reports.
LogLine linkDeclared(const QString &interfaceName, const QString &version, const QStringList &recordTypes);
LogLine recordHeld(const QString &record, qsizetype heldCount);
LogLine recordRefused(const QString &record, const QString &reason);
LogLine heldReleased(qsizetype count);
LogLine interfaceGone(qsizetype heldCount);
LogLine handshakeTimedOut();
LogLine connectionReplaced();
LogLine recordDropped(const QString &record, const QString &reason);
LogLine resyncSent(qsizetype guests);
// A conformance warning about the interface, with the record it is about
// when there is one; and the line that ends the shown ones of a flood.
LogLine conformanceWarning(const QString &rule, const QString &detail, const QString &record);
LogLine furtherWarningsCounted(const QString &rule);
LogLine resyncIncomplete(qsizetype sent, qsizetype guests);
LogLine declarationRefused(const QString &recordType, const QString &reason);
LogLine listeningFailed(const QString &reason);
// The interface's request about a guest (XM, XR, XD) and how the hotel took it.
LogLine guestRequest(const QString &type, const QString &room, const QString &message, const QString &status,
                     const QString &reason);
// The guest service the interface set for a room, and what else an RE of
// the interface told of it (standard mode).
LogLine guestService(const QString &room, const QString &service, const QString &user);
LogLine roomReport(const QString &room, const QString &persons, const QString &user, const QString &printer,
                   const QString &printText, const QString &voiceMail, const QStringList &fields);
// The hotel's file could not be written: the bench goes on in memory.
LogLine hotelNotSaved(const QString &file, const QString &reason);
// What the `link` command shows: the link's state, then one line per
// declared record type with its field identifiers.
QList<LogLine> linkDeclaration(bool up, const QString &interfaceName, const QString &version,
                               const QList<DeclaredRecordText> &records);
// The hotel of the standard mode and the operator's hold on its answers.
LogLine commandRefused(const QString &command, const QString &reason);
LogLine noPost(const QString &room, bool on);
// The rooms of list are known to the hotel: count rooms, some perhaps known before.
LogLine roomsAdded(const QString &list, qsizetype count);
// status empty: as the hotel decides; count 0: until set back.
LogLine postingAnswers(const QString &status, qint64 count);
LogLine answerDelay(qint64 seconds);
// A fault the operator caused on the named link: "drop", "end", "stall"
// (for seconds) or "garble" (record: the frame's text).
LogLine fault(const QString &what, const QString &link, qint64 seconds, const QString &record);
LogLine stallEnded(qsizetype count);
LogLine answerNone();
LogLine answerNormal();
// started: the audit of businessDate began; else it ended and businessDate is the new day.
LogLine nightAudit(bool started, const QDate &businessDate);
// At the start: the hotel, as its file kept it, is in the night audit of businessDate.
LogLine nightAuditRunning(const QDate &businessDate);
// What the `guests` command shows: a header with the business date, then a
// line per guest.
struct GuestRow
{
    QString room;
    QString name;
    QString language;
    qint64 reservation = 0;
    bool share = false;
    bool noPost = false;
    qint64 wakeups = 0;
    double balance = 0;
    qint64 messages = 0; // waiting, not yet read
    qint64 keys = 0; // key cards made for the room
    QString locator = {}; // where the guest can be found, with until when, or empty
    QString virtualNumber = {}; // EN, or empty: none
    QString virtualPin = {}; // GP the interface gave for it, or empty
    QString data = {}; // the guest's data fields as the records carry them, by blanks ("GA270103 GV2"); may be empty
};
// What the operator set of a room's telephone; what is not given stays.
LogLine equipment(const QString &room, std::optional<int> classOfService, std::optional<bool> doNotDisturb,
                  std::optional<bool> messageLamp);
LogLine hotelHeader(const QDate &businessDate, bool auditRunning, qint64 guests);
LogLine hotelGuest(const GuestRow &guest);
// A command of the standard mode given in the classic mode.
LogLine standardModeOnly(const QString &command);
// A line of the command language that is no command, with why.
LogLine commandError(const QString &line, const QString &error);

// A point-of-sale's inquiry (PR) and posting (PR with TA, amount in money),
// a remote check-out (XC) and how the hotel answered each (standard mode).
LogLine postingInquiry(const QString &workstation, const QString &inquiry, qsizetype matches, const QString &status,
                       const QString &reason);
LogLine postingRequest(const QString &workstation, const QString &room, const QString &reservation,
                       const QString &payment, double amount, const QString &status, const QString &reason);
LogLine remoteCheckout(const QString &room, const QString &reservation, double balance, const QString &status,
                       const QString &reason);
// The operator's remote-checkout on|off.
LogLine remoteCheckoutSetting(bool on);

// The records on the wire, shown while the trace is on.
LogLine recordSent(const QString &record);
LogLine recordReceived(const QString &record);

// The closing line of a scenario script.
LogLine summary(int passed, int failed);
// The closing line of a replay: the recorded records the interface sent
// again alike, changed or not at all, and those it sent beyond them.
LogLine replaySummary(qint64 matched, qint64 changed, qint64 missing, qint64 extra);

// Connection authentication (standard mode): what the bench made of the
// interface's CG; a connection closed while the link is off; the operator's
// "link enable" on the named link.
LogLine interfaceAuthenticated();
LogLine interfaceNotAuthentic(const QString &reason);
LogLine cryptogramNotChecked();
LogLine connectionClosedLinkOff();
LogLine linkEnabled(const QString &link);
// Key services (standard mode). What the operator asked of the encoder:
// request KR (count keys of keyType new, duplicate or oneshot), KD, KM (to
// a room, until a departure) or KZ.
LogLine keyRequest(const QString &request, const QString &room, qint64 count, const QString &keyType,
                   const QString &encoder, const QString &station, const QString &to, const QString &departure);
// The encoder's KA to request (empty: to none), or its KZ.
LogLine keyAnswer(const QString &type, const QString &request, const QString &room, const QString &reservation,
                  const QString &encoder, const QString &station, const QString &status, const QString &text,
                  const QStringList &card);
// A locator the interface set, cleared or asked for (LO, LF, LP), or the
// operator set or cleared ("set", "clear"); until HHMM.
// A guest's locator as the hotel shows it: "Pool bar until 16:00", or empty.
QString locatorShown(const QString &text, const QTime &until);
// A guest's virtual number as the hotel shows it: "4500 PIN 3861", or empty.
QString virtualNumberShown(const QString &number, const QString &pin);
LogLine locator(const QString &request, const QString &room, const QString &reservation, const QString &status,
                const QString &text, const QString &until);
// Virtual numbers and the link configuration (standard mode): the
// interface's VA as sent, a guest checked in without a number, the LC sent.
LogLine virtualNumberAnswer(const QString &room, const QString &number, const QString &status, const QString &text,
                            const QString &pin);
LogLine virtualNumberNotGiven(const QString &room, const QString &reason);
LogLine linkConfigurationSent(const QString &record);
// A serial link's fault on demand: "nak", "no-ack" or "bad-lrc", for the
// next count records (received, or sent for bad-lrc).
LogLine serialFault(const QString &what, const QString &link, qint64 count);
// A record sent on a serial line that was never acknowledged.
LogLine recordGivenUp(const QString &record, qint64 transmissions);
// The serial line is gone; its device is opened again every second.
LogLine serialLineLost(const QString &device, const QString &reason);

} // namespace logline

} // namespace pmsbench
