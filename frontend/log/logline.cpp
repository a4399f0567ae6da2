#include "log/logline.h"

namespace pmsbench {

QString LogLine::text(const QLocale &locale) const
{
    QString text;
    LineText out(text, LineForms::of(locale));
    if (format)
        format(out, *this);
    return text;
}

QString linkText(const QString &link, const QString &text)
{
    return link.isEmpty() ? text : QStringLiteral("[%1] %2").arg(link, text);
}

QString heldRecordsLostText(qsizetype count)
{
    return count == 1 ? QStringLiteral("Pmsbench: 1 record held for the link is lost")
                      : QStringLiteral("Pmsbench: %1 records held for the link are lost").arg(count);
}

void LogLine::appendTo(QByteArray &utf8, const LineForms &forms) const
{
    LineText out(utf8, forms);
    if (!link.isEmpty())
        out << "[" << QStringView(link) << "] ";
    if (format)
        format(out, *this);
}

namespace {

// "Interface <IF> <V#>", leaving out what the interface did not say.
void interfaceText(LineText &out, const QString &interfaceName, const QString &version)
{
    out << "Interface";
    if (!interfaceName.isEmpty())
        out << " " << interfaceName;
    if (!version.isEmpty())
        out << " " << version;
}

void recordsText(LineText &out, qint64 count)
{
    if (count == 1)
        out << "1 record";
    else
        out << count << " records";
}

void joined(LineText &out, const QStringList &texts, const char *separator)
{
    for (qsizetype i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out << QLatin1StringView(separator);
        out << texts[i];
    }
}

} // namespace

namespace logline {

LogLine startRequested(const QString &port)
{
    return {QStringLiteral("startRequested"), {{"port", port}}, [](LineText &out, const LogLine &) {
                out << "Request of Emulator start, please wait for success message";
            }};
}

LogLine startHint()
{
    return {QStringLiteral("startHint"), {}, [](LineText &out, const LogLine &) { out << "Please start now Corvane"; }};
}

LogLine linkStarted()
{
    return {QStringLiteral("linkStarted"), {}, [](LineText &out, const LogLine &) {
                out << "Success of Emulator start, please use now desired functions";
            }};
}

LogLine linkEnded()
{
    return {QStringLiteral("linkEnded"), {}, [](LineText &out, const LogLine &) { out << "End of communication"; }};
}

LogLine roomStatus(const QString &room, const QString &status)
{
    return {QStringLiteral("roomStatus"), {{"room", room}, {"status", status}}, [](LineText &out, const LogLine &l) {
                out << "New Roomstatus at room " << l.string(0) << " Status " << l.string(1);
            }};
}

LogLine wakeupRequest(const QString &room, const QDateTime &time)
{
    return {QStringLiteral("wakeupRequest"), {{"room", room}, {"time", time}}, [](LineText &out, const LogLine &l) {
                out << "Wake Up Request from Room " << l.string(0) << " at ";
                out.dateTime(l.dateTime(1));
            }};
}

LogLine wakeupCancel(const QString &room, const QDateTime &time)
{
    return {QStringLiteral("wakeupCancel"), {{"room", room}, {"time", time}}, [](LineText &out, const LogLine &l) {
                // Without a time: all of them (standard mode).
                if (!l.dateTime(1).isValid()) {
                    out << "Cancel of every Wake Up Request of Room " << l.string(0);
                    return;
                }
                out << "Cancel of Wake Up Request from Room " << l.string(0) << " at ";
                out.dateTime(l.dateTime(1));
            }};
}

LogLine wakeupAnswer(const QString &room, const QDateTime &time, const QString &answer)
{
    return {QStringLiteral("wakeupAnswer"),
            {{"room", room}, {"time", time}, {"answer", answer}, {"success", answer == u"OK"}},
            [](LineText &out, const LogLine &l) {
                out << QLatin1StringView(l.flag(3) ? "Success Wake Up Answer from Room "
                                                   : "No Success Wake Up Answer from Room ");
                out << l.string(0) << " at ";
                out.dateTime(l.dateTime(1));
            }};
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
            [](LineText &out, const LogLine &l) {
                out << "New Phone Charge on room " << l.string(0) << " Charge :";
                out.decimal(l.number(1));
                out << " Date: ";
                out.dateTime(l.dateTime(2));
                out << " Dialed Number :" << l.string(3) << " Posting No :" << l.integer(4);
            }};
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
            [](LineText &out, const LogLine &l) {
                out << "New Minibar Charge on room " << l.string(0) << " Article No: " << l.string(1)
                    << " Amount: " << l.integer(2) << " Date:";
                out.dateTime(l.dateTime(3));
                out << " Posting No: " << l.string(4);
            }};
}

LogLine wakeupCall(const QString &room, const QDate &date, const QTime &time)
{
    return {QStringLiteral("wakeupCall"),
            {{"room", room}, {"time", QDateTime(date, time, Qt::UTC)}},
            [](LineText &out, const LogLine &l) {
                out << "New wakeup call on room " << l.string(0) << " ";
                out.dayAndMinute(l.dateTime(1).date(), l.dateTime(1).time());
            }};
}

LogLine wakeupCallCancel(const QString &room, const QDate &date, const QTime &time)
{
    return {QStringLiteral("wakeupCallCancel"),
            {{"room", room}, {"time", QDateTime(date, time, Qt::UTC)}},
            [](LineText &out, const LogLine &l) {
                out << "cancel wakeup call on room " << l.string(0) << " ";
                out.dayAndMinute(l.dateTime(1).date(), l.dateTime(1).time());
            }};
}

LogLine phoneBarring(const QString &room, bool bar)
{
    return {QStringLiteral("phoneBarring"), {{"room", room}, {"barred", bar}}, [](LineText &out, const LogLine &l) {
                out << QLatin1StringView(l.flag(1) ? "Phone barring on room " : "Phone unbarring on room ")
                    << l.string(0);
            }};
}

LogLine doNotDisturb(const QString &room, bool on)
{
    return {QStringLiteral("doNotDisturb"), {{"room", room}, {"on", on}}, [](LineText &out, const LogLine &l) {
                out << QLatin1StringView(l.flag(1) ? "Phone DND= True on room " : "Phone DND= False on room ")
                    << l.string(0);
            }};
}

LogLine linkDeclared(const QString &interfaceName, const QString &version, const QStringList &recordTypes)
{
    return {QStringLiteral("linkDeclared"),
            {{"interface", interfaceName}, {"version", version}, {"recordTypes", recordTypes}},
            [](LineText &out, const LogLine &l) {
                interfaceText(out, l.string(0), l.string(1));
                if (l.list(2).isEmpty()) {
                    out << " declared no records; every record type goes out";
                    return;
                }
                out << " declared: ";
                joined(out, l.list(2), ", ");
            }};
}

LogLine recordHeld(const QString &record, qsizetype heldCount)
{
    return {QStringLiteral("recordHeld"),
            {{"record", record}, {"held", qint64(heldCount)}},
            [](LineText &out, const LogLine &l) {
                out << "Waiting for the link: " << l.string(0) << " (" << l.integer(1) << " held)";
            }};
}

LogLine recordRefused(const QString &record, const QString &reason)
{
    return {QStringLiteral("recordRefused"),
            {{"record", record}, {"reason", reason}},
            [](LineText &out, const LogLine &l) { out << "Not sent: " << l.string(0) << " - " << l.string(1); }};
}

LogLine recordDropped(const QString &record, const QString &reason)
{
    return {QStringLiteral("recordDropped"),
            {{"record", record}, {"reason", reason}},
            [](LineText &out, const LogLine &l) {
                out << "Not taken: ";
                if (!l.string(0).isEmpty())
                    out << l.string(0) << " - ";
                out << l.string(1);
            }};
}

LogLine heldReleased(qsizetype count)
{
    return {QStringLiteral("heldReleased"), {{"count", qint64(count)}}, [](LineText &out, const LogLine &l) {
                out << "The link is up: ";
                recordsText(out, l.integer(0));
                out << " held for it leave now";
            }};
}

LogLine interfaceGone(qsizetype heldCount)
{
    return {QStringLiteral("interfaceGone"), {{"held", qint64(heldCount)}}, [](LineText &out, const LogLine &l) {
                out << "The interface has gone; listening again on the same port";
                if (l.integer(0) > 0) {
                    out << " (";
                    recordsText(out, l.integer(0));
                    out << " held)";
                }
            }};
}

LogLine handshakeTimedOut()
{
    return {QStringLiteral("handshakeTimedOut"), {}, [](LineText &out, const LogLine &) {
                out << "The interface did not complete the link start in time; the connection is closed";
            }};
}

LogLine connectionReplaced()
{
    return {QStringLiteral("connectionReplaced"), {}, [](LineText &out, const LogLine &) {
                out << "A new connection takes the place of the one before it, which is closed";
            }};
}

LogLine resyncSent(qsizetype guests)
{
    return {QStringLiteral("resyncSent"), {{"guests", qint64(guests)}}, [](LineText &out, const LogLine &l) {
                out << "Database resync sent: " << l.integer(0)
                    << QLatin1StringView(l.integer(0) == 1 ? " guest" : " guests");
            }};
}

LogLine resyncIncomplete(qsizetype sent, qsizetype guests)
{
    return {QStringLiteral("resyncIncomplete"),
            {{"sent", qint64(sent)}, {"guests", qint64(guests)}},
            [](LineText &out, const LogLine &l) {
                out << "Database resync cut short: " << l.integer(0) << " of " << l.integer(1)
                    << QLatin1StringView(l.integer(1) == 1 ? " guest" : " guests") << " sent, no DE";
            }};
}

LogLine declarationRefused(const QString &recordType, const QString &reason)
{
    return {QStringLiteral("declarationRefused"),
            {{"recordType", recordType}, {"reason", reason}},
            [](LineText &out, const LogLine &l) {
                out << "Declaration of " << l.string(0) << " refused: " << l.string(1);
            }};
}

LogLine listeningFailed(const QString &reason)
{
    return {QStringLiteral("listeningFailed"), {{"reason", reason}}, [](LineText &out, const LogLine &l) {
                out << "Cannot listen again: " << l.string(0) << "; no interface can connect any more";
            }};
}

LogLine hotelNotSaved(const QString &file, const QString &reason)
{
    return {QStringLiteral("hotelNotSaved"), {{"file", file}, {"reason", reason}}, [](LineText &out, const LogLine &l) {
                out << "Hotel not saved to " << l.string(0) << ": " << l.string(1)
                    << "; it is kept in memory from now on";
            }};
}

LogLine conformanceWarning(const QString &rule, const QString &detail, const QString &record)
{
    return {QStringLiteral("conformance"),
            {{"rule", rule}, {"detail", detail}, {"record", record}},
            [](LineText &out, const LogLine &l) {
                out << "Interface warning " << l.string(0) << ": " << l.string(1);
                if (!l.string(2).isEmpty())
                    out << " (" << l.string(2) << ")";
            }};
}

LogLine furtherWarningsCounted(const QString &rule)
{
    return {QStringLiteral("conformanceCounted"), {{"rule", rule}}, [](LineText &out, const LogLine &l) {
                out << "Interface warning " << l.string(0) << ": further ones on this link are only counted";
            }};
}

QList<LogLine> linkDeclaration(bool up, const QString &interfaceName, const QString &version,
                               const QList<DeclaredRecordText> &records)
{
    if (!up)
        return {{QStringLiteral("linkState"), {{"up", false}}, [](LineText &out, const LogLine &) {
                     out << "The link is not up";
                 }}};
    QList<LogLine> lines{{QStringLiteral("linkState"),
                          {{"up", true}, {"interface", interfaceName}, {"version", version}},
                          [](LineText &out, const LogLine &l) {
                              out << "The link is up: ";
                              interfaceText(out, l.string(1), l.string(2));
                          }}};
    if (records.isEmpty())
        lines.append({QStringLiteral("declaredRecord"), {}, [](LineText &out, const LogLine &) {
                          out << "No records declared; every record type goes out";
                      }});
    for (const DeclaredRecordText &record : records)
        lines.append({QStringLiteral("declaredRecord"),
                      {{"type", record.type}, {"fields", record.fieldIds}},
                      [](LineText &out, const LogLine &l) {
                          out << l.string(0) << ": ";
                          joined(out, l.list(1), " ");
                      }});
    return lines;
}

LogLine commandRefused(const QString &command, const QString &reason)
{
    return {QStringLiteral("commandRefused"),
            {{"command", command}, {"reason", reason}},
            [](LineText &out, const LogLine &l) { out << l.string(0) << " refused: " << l.string(1); }};
}

LogLine noPost(const QString &room, bool on)
{
    return {QStringLiteral("noPost"), {{"room", room}, {"on", on}}, [](LineText &out, const LogLine &l) {
                out << "No-post for room " << l.string(0);
                out << QLatin1StringView(l.flag(1) ? " on: its postings are answered NP" : " off");
            }};
}

LogLine roomsAdded(const QString &list, qsizetype count)
{
    return {
        QStringLiteral("roomsAdded"), {{"list", list}, {"rooms", qint64(count)}}, [](LineText &out, const LogLine &l) {
            out << "Rooms known to the hotel: " << l.string(0) << " (" << l.integer(1)
                << QLatin1StringView(l.integer(1) == 1 ? " room)" : " rooms)");
        }};
}

LogLine postingAnswers(const QString &status, qint64 count)
{
    return {
        QStringLiteral("postingAnswers"), {{"status", status}, {"count", count}}, [](LineText &out, const LogLine &l) {
            if (l.string(0).isEmpty()) {
                out << "Postings are answered as the hotel decides";
            } else if (l.integer(1) > 0) {
                out << "The next " << l.integer(1)
                    << QLatin1StringView(l.integer(1) == 1 ? " posting answer carries " : " posting answers carry ")
                    << l.string(0);
            } else {
                out << "Every posting answer carries " << l.string(0) << " until \"answer postings normal\"";
            }
        }};
}

LogLine answerDelay(qint64 seconds)
{
    return {QStringLiteral("answerDelay"), {{"seconds", seconds}}, [](LineText &out, const LogLine &l) {
                if (l.integer(0) == 0)
                    out << "Answers leave at once";
                else
                    out << "Answers leave " << l.integer(0) << " s late, in order";
            }};
}

LogLine fault(const QString &what, const QString &link, qint64 seconds, const QString &record)
{
    return {QStringLiteral("fault"),
            {{"fault", what}, {"link", link}, {"seconds", seconds}, {"record", record}},
            [](LineText &out, const LogLine &l) {
                const QString what = l.string(0);
                out << "Link " << l.string(1) << ": ";
                if (what == u"drop")
                    out << "connection dropped without LE";
                else if (what == u"end")
                    out << "LE sent, connection closed";
                else if (what == u"stall")
                    out << "stalled for " << l.integer(2) << " s: nothing is read or sent";
                else
                    out << "sent a frame that is no valid record: " << l.string(3);
            }};
}

LogLine stallEnded(qsizetype count)
{
    return {QStringLiteral("stallEnded"), {{"waited", qint64(count)}}, [](LineText &out, const LogLine &l) {
                out << "The stall is over: " << l.integer(0)
                    << QLatin1StringView(l.integer(0) == 1 ? " record leaves now" : " records leave now");
            }};
}

LogLine answerNone()
{
    return {QStringLiteral("answerNone"), {}, [](LineText &out, const LogLine &) {
                out << "Postings are not answered until \"answer normal\"";
            }};
}

LogLine answerNormal()
{
    return {QStringLiteral("answerNormal"), {}, [](LineText &out, const LogLine &) {
                out << "Answers are normal again: as the hotel decides, at once";
            }};
}

LogLine nightAudit(bool started, const QDate &businessDate)
{
    return {QStringLiteral("nightAudit"),
            {{"running", started}, {"businessDate", businessDate.toString(Qt::ISODate)}},
            [](LineText &out, const LogLine &l) {
                if (l.flag(0))
                    out << "Night audit of business date " << l.string(1) << " started: postings are answered NA";
                else
                    out << "Night audit ended: the business date is " << l.string(1);
            }};
}

LogLine nightAuditRunning(const QDate &businessDate)
{
    return {QStringLiteral("nightAuditRunning"),
            {{"businessDate", businessDate.toString(Qt::ISODate)}},
            [](LineText &out, const LogLine &l) {
                out << "Night audit of business date " << l.string(0)
                    << " still running, as the hotel file kept it: postings are answered NA until \"audit end\"";
            }};
}

LogLine hotelHeader(const QDate &businessDate, bool auditRunning, qint64 guests)
{
    return {QStringLiteral("hotel"),
            {{"businessDate", businessDate.toString(Qt::ISODate)}, {"auditRunning", auditRunning}, {"guests", guests}},
            [](LineText &out, const LogLine &l) {
                out << "Hotel on business date " << l.string(0);
                if (l.flag(1))
                    out << " (night audit running)";
                out << ", " << l.integer(2) << QLatin1StringView(l.integer(2) == 1 ? " guest" : " guests")
                    << ": room | name | language | G# | share | no-post | wake-ups | messages | balance | keys | "
                       "locator | virtual number | data";
            }};
}

LogLine hotelGuest(const GuestRow &guest)
{
    return {QStringLiteral("guest"),
            {{"room", guest.room},
             {"name", guest.name},
             {"language", guest.language},
             {"reservation", guest.reservation},
             {"share", guest.share},
             {"noPost", guest.noPost},
             {"wakeups", guest.wakeups},
             {"messages", guest.messages},
             {"balance", guest.balance},
             {"keys", guest.keys},
             {"locator", guest.locator},
             {"virtualNumber", guest.virtualNumber},
             {"virtualPin", guest.virtualPin},
             {"data", guest.data}},
            [](LineText &out, const LogLine &l) {
                out << l.string(0) << " | " << l.string(1) << " | " << l.string(2) << " | " << l.integer(3) << " | "
                    << QLatin1StringView(l.flag(4) ? "yes" : "no") << " | "
                    << QLatin1StringView(l.flag(5) ? "yes" : "no") << " | " << l.integer(6) << " | " << l.integer(7)
                    << " | ";
                out.decimal(l.number(8));
                // No trailing blank where the guest has no locator.
                out << " | " << l.integer(9) << " | " << (l.string(10).isEmpty() ? QStringLiteral("-") : l.string(10));
                const QString number = virtualNumberShown(l.string(11), l.string(12));
                out << " | " << (number.isEmpty() ? QStringLiteral("none") : number);
                // A guest kept from before the hotel kept guest data has none:
                // its line ends at the virtual number.
                if (!l.string(13).isEmpty())
                    out << " | " << l.string(13);
            }};
}

LogLine guestRequest(const QString &type, const QString &room, const QString &message, const QString &status,
                     const QString &reason)
{
    return {QStringLiteral("guestRequest"),
            {{"request", type}, {"room", room}, {"message", message}, {"status", status}, {"reason", reason}},
            [](LineText &out, const LogLine &l) {
                const QString &type = l.string(0);
                out << QLatin1StringView(type == u"XR"       ? "Bill request"
                                             : type == u"XD" ? "Message read"
                                             : type == u"XL" ? "Message left"
                                                             : "Message request")
                    << " for room " << l.string(1);
                if (!l.string(2).isEmpty())
                    out << ", message " << l.string(2);
                out << ": " << l.string(3);
                if (!l.string(4).isEmpty())
                    out << " " << l.string(4);
            }};
}

LogLine guestService(const QString &room, const QString &service, const QString &user)
{
    return {QStringLiteral("guestService"),
            {{"room", room}, {"service", service}, {"user", user}},
            [](LineText &out, const LogLine &l) {
                const QString &service = l.string(1);
                out << "Guest service in room " << l.string(0) << ": "
                    << QLatin1StringView(service == u"doNotDisturb"     ? "do not disturb on"
                                             : service == u"makeUpRoom" ? "make-up room on"
                                                                        : "all off");
                if (!l.string(2).isEmpty())
                    out << ", by " << l.string(2);
            }};
}

LogLine roomReport(const QString &room, const QString &persons, const QString &user, const QString &printer,
                   const QString &printText, const QString &voiceMail, const QStringList &fields)
{
    return {QStringLiteral("roomReport"),
            {{"room", room},
             {"persons", persons},
             {"user", user},
             {"printer", printer},
             {"printText", printText},
             {"voiceMail", voiceMail},
             {"fields", fields}},
            [](LineText &out, const LogLine &l) {
                out << "Room " << l.string(0) << " reports";
                const char *separator = ": ";
                const auto part = [&](const char *text) {
                    out << QLatin1StringView(separator) << QLatin1StringView(text);
                    separator = ", ";
                };
                if (!l.string(1).isEmpty()) {
                    part("");
                    out << l.string(1) << QLatin1StringView(l.string(1) == u"1" ? " person" : " persons");
                }
                const QString &mail = l.string(5);
                if (mail.size() == 4) {
                    part("voice mail ");
                    out << QStringView(mail).first(2) << " unread, " << QStringView(mail).sliced(2) << " read";
                } else if (!mail.isEmpty()) {
                    part(mail == u"Y" ? "voice mail waiting" : mail == u"N" ? "no voice mail" : "voice mail ");
                    if (mail != u"Y" && mail != u"N")
                        out << mail;
                }
                if (!l.string(4).isEmpty() || !l.string(3).isEmpty()) {
                    part("print \"");
                    out << l.string(4) << "\"";
                    if (!l.string(3).isEmpty())
                        out << " at printer " << l.string(3);
                }
                const QStringList &rest = std::get<QStringList>(l.values[6].value);
                if (!rest.isEmpty()) {
                    part("");
                    joined(out, rest, " ");
                }
                if (!l.string(2).isEmpty()) {
                    part("by ");
                    out << l.string(2);
                }
                if (*separator == ':')
                    out << ": nothing";
            }};
}

LogLine equipment(const QString &room, std::optional<int> classOfService, std::optional<bool> doNotDisturb,
                  std::optional<bool> messageLamp)
{
    const auto onOff
        = [](std::optional<bool> flag) { return flag ? QString::fromLatin1(*flag ? "on" : "off") : QString(); };
    return {QStringLiteral("equipment"),
            {{"room", room},
             {"classOfService", classOfService ? QString::number(*classOfService) : QString()},
             {"doNotDisturb", onOff(doNotDisturb)},
             {"messageLamp", onOff(messageLamp)}},
            [](LineText &out, const LogLine &l) {
                out << "Telephone of room " << l.string(0) << " set:";
                const char *separator = " ";
                const auto part = [&](const char *what, const QString &value) {
                    if (value.isEmpty())
                        return;
                    out << QLatin1StringView(separator) << QLatin1StringView(what) << " " << value;
                    separator = ", ";
                };
                part("class of service", l.string(1));
                part("do-not-disturb", l.string(2));
                part("message lamp", l.string(3));
            }};
}

LogLine standardModeOnly(const QString &command)
{
    return {QStringLiteral("standardModeOnly"), {{"command", command}}, [](LineText &out, const LogLine &l) {
                out << l.string(0) << " belongs to the standard link mode (--link-mode standard)";
            }};
}

LogLine commandError(const QString &line, const QString &error)
{
    return {QStringLiteral("commandError"), {{"line", line}, {"error", error}}, [](LineText &out, const LogLine &l) {
                out << l.string(1);
            }};
}

LogLine postingInquiry(const QString &workstation, const QString &inquiry, qsizetype matches, const QString &status,
                       const QString &reason)
{
    return {QStringLiteral("postingInquiry"),
            {{"workstation", workstation},
             {"inquiry", inquiry},
             {"matches", qint64(matches)},
             {"status", status},
             {"reason", reason}},
            [](LineText &out, const LogLine &l) {
                out << "Posting inquiry from " << l.string(0) << " for \"" << l.string(1) << "\": ";
                if (l.integer(2) > 0)
                    out << l.integer(2) << QLatin1StringView(l.integer(2) == 1 ? " guest listed" : " guests listed");
                else
                    out << l.string(3) << " " << l.string(4);
            }};
}

LogLine postingRequest(const QString &workstation, const QString &room, const QString &reservation,
                       const QString &payment, double amount, const QString &status, const QString &reason)
{
    return {QStringLiteral("postingRequest"),
            {{"workstation", workstation},
             {"room", room},
             {"reservation", reservation},
             {"payment", payment},
             {"amount", amount},
             {"status", status},
             {"reason", reason}},
            [](LineText &out, const LogLine &l) {
                out << "Posting request from " << l.string(0) << " for room " << l.string(1);
                if (!l.string(2).isEmpty())
                    out << ", G# " << l.string(2);
                out << ", " << l.string(3) << " ";
                out.decimal(l.number(4));
                out << ": " << l.string(5);
                if (!l.string(6).isEmpty())
                    out << " " << l.string(6);
            }};
}

LogLine remoteCheckout(const QString &room, const QString &reservation, double balance, const QString &status,
                       const QString &reason)
{
    return {
        QStringLiteral("remoteCheckout"),
        {{"room", room}, {"reservation", reservation}, {"balance", balance}, {"status", status}, {"reason", reason}},
        [](LineText &out, const LogLine &l) {
            out << "Remote check-out of room " << l.string(0) << ", G# " << l.string(1) << ", balance ";
            out.decimal(l.number(2));
            out << ": " << l.string(3);
            if (!l.string(4).isEmpty())
                out << " " << l.string(4);
        }};
}

LogLine remoteCheckoutSetting(bool on)
{
    return {QStringLiteral("remoteCheckoutSetting"), {{"on", on}}, [](LineText &out, const LogLine &l) {
                out << QLatin1StringView(l.flag(0) ? "Remote check-out on: guests may check out from their room"
                                                   : "Remote check-out off: XC is answered NF");
            }};
}

LogLine recordSent(const QString &record)
{
    return {QStringLiteral("recordSent"), {{"record", record}}, [](LineText &out, const LogLine &l) {
                out << "sent " << l.string(0);
            }};
}

LogLine recordReceived(const QString &record)
{
    return {QStringLiteral("recordReceived"), {{"record", record}}, [](LineText &out, const LogLine &l) {
                out << "received " << l.string(0);
            }};
}

LogLine summary(int passed, int failed)
{
    return {QStringLiteral("summary"),
            {{"passed", qint64(passed)}, {"failed", qint64(failed)}},
            [](LineText &out, const LogLine &l) { out << l.integer(0) << " passed, " << l.integer(1) << " failed"; }};
}

LogLine replaySummary(qint64 matched, qint64 changed, qint64 missing, qint64 extra)
{
    return {QStringLiteral("replaySummary"),
            {{"matched", matched}, {"changed", changed}, {"missing", missing}, {"extra", extra}},
            [](LineText &out, const LogLine &l) {
                out << l.integer(0) << " matched, " << l.integer(1) << " changed, " << l.integer(2) << " missing, "
                    << l.integer(3) << " extra";
            }};
}

LogLine interfaceAuthenticated()
{
    return {QStringLiteral("interfaceAuthenticated"), {}, [](LineText &out, const LogLine &) {
                out << "The interface is authentic: its CG holds the date and time of the bench's LS";
            }};
}

LogLine interfaceNotAuthentic(const QString &reason)
{
    return {QStringLiteral("interfaceNotAuthentic"), {{"reason", reason}}, [](LineText &out, const LogLine &l) {
                out << "The interface is not authentic: " << l.string(0)
                    << "; no LC or LA sent, the link is off until \"link enable\"";
            }};
}

LogLine cryptogramNotChecked()
{
    return {QStringLiteral("cryptogramNotChecked"), {}, [](LineText &out, const LogLine &) {
                out << "The interface sent a cryptogram (CG), not checked: no key is set (--auth-key-file)";
            }};
}

LogLine connectionClosedLinkOff()
{
    return {QStringLiteral("connectionClosedLinkOff"), {}, [](LineText &out, const LogLine &) {
                out << "The link is off: a connection was closed at once, without LS; \"link enable\" lets the "
                       "interface in again";
            }};
}

LogLine linkEnabled(const QString &link)
{
    return {QStringLiteral("linkEnabled"), {{"link", link}}, [](LineText &out, const LogLine &l) {
                out << "Link " << l.string(0) << " enabled: the next connection is taken";
            }};
}

namespace {

// What an encoder's answer status means, for its line.
QLatin1StringView keyStatusMeaning(QStringView status)
{
    static constexpr std::pair<QStringView, const char *> Meanings[] = {
        {u"OK", "done"},
        {u"BY", "encoder busy"},
        {u"DE", "deleted"},
        {u"DN", "request denied"},
        {u"UR", "cannot be done"},
        {u"RY", "retry"},
        {u"NA", "night audit"},
        {u"FX", "not for this guest"},
        {u"IA", "invalid account"},
        {u"NG", "guest not found"},
    };
    for (const auto &[code, meaning] : Meanings) {
        if (status == code)
            return QLatin1StringView(meaning);
    }
    return QLatin1StringView("unknown status");
}

// "HHMM" as a clock time.
QString clockText(const QString &hhmm)
{
    return hhmm.size() == 4 ? hhmm.first(2) + u':' + hhmm.sliced(2) : hhmm;
}

} // namespace

LogLine keyRequest(const QString &request, const QString &room, qint64 count, const QString &keyType,
                   const QString &encoder, const QString &station, const QString &to, const QString &departure)
{
    return {QStringLiteral("keyRequest"),
            {{"request", request},
             {"room", room},
             {"count", count},
             {"keyType", keyType},
             {"encoder", encoder},
             {"station", station},
             {"to", to},
             {"departure", departure}},
            [](LineText &out, const LogLine &l) {
                const QString &request = l.string(0);
                if (request == u"KR") {
                    const qint64 count = l.integer(2);
                    const QString &type = l.string(3);
                    out << "Keys asked for room " << l.string(1) << ": " << count << " "
                        << QLatin1StringView(type == u"oneshot"         ? "one-shot"
                                                 : type == u"duplicate" ? "duplicate"
                                                                        : "new")
                        << QLatin1StringView(count == 1 ? " key" : " keys");
                    if (type == u"new")
                        out << QLatin1StringView(count == 1 ? " (KT N)" : " (KT N, then D)");
                } else if (request == u"KD") {
                    out << "Key deletion asked for room " << l.string(1);
                } else if (request == u"KM") {
                    out << "Key change asked for room " << l.string(1) << ":";
                    if (!l.string(6).isEmpty())
                        out << " to room " << l.string(6);
                    if (!l.string(7).isEmpty())
                        out << " until " << l.string(7);
                } else {
                    out << "Key read asked";
                }
                out << " at encoder " << l.string(4) << ", station " << l.string(5);
            }};
}

LogLine keyAnswer(const QString &type, const QString &request, const QString &room, const QString &reservation,
                  const QString &encoder, const QString &station, const QString &status, const QString &text,
                  const QStringList &card)
{
    return {QStringLiteral("keyAnswer"),
            {{"type", type},
             {"request", request},
             {"room", room},
             {"reservation", reservation},
             {"encoder", encoder},
             {"station", station},
             {"status", status},
             {"answerText", text},
             {"card", card}},
            [](LineText &out, const LogLine &l) {
                const bool read = l.string(0) == u"KZ";
                const QString &status = l.string(6);
                out << QLatin1StringView(read ? "Key read at encoder " : "Key answer from encoder ") << l.string(4)
                    << ", station " << l.string(5);
                if (!read)
                    out << ", to " << (l.string(1).isEmpty() ? QStringLiteral("no request") : l.string(1));
                if (!l.string(2).isEmpty())
                    out << QLatin1StringView(read ? ": room " : " for room ") << l.string(2);
                if (!l.string(3).isEmpty())
                    out << ", G# " << l.string(3);
                out << ": ";
                if (status.isEmpty())
                    out << "no AS";
                else
                    out << status << " (" << keyStatusMeaning(status) << ")";
                if (!l.string(7).isEmpty())
                    out << " " << l.string(7);
                if (!l.list(8).isEmpty())
                    out << " [" << l.list(8).join(u' ') << "]";
                if (!read && !status.isEmpty() && status != u"OK" && !l.string(1).isEmpty())
                    out << "; not retried, the operator decides";
            }};
}

QString locatorShown(const QString &text, const QTime &until)
{
    return text.isEmpty() ? QString() : text + QStringLiteral(" until ") + until.toString(u"HH:mm");
}

QString virtualNumberShown(const QString &number, const QString &pin)
{
    return pin.isEmpty() ? number : number + QStringLiteral(" PIN ") + pin;
}

LogLine locator(const QString &request, const QString &room, const QString &reservation, const QString &status,
                const QString &text, const QString &until)
{
    return {QStringLiteral("locator"),
            {{"request", request},
             {"room", room},
             {"reservation", reservation},
             {"status", status},
             {"place", text},
             {"until", until}},
            [](LineText &out, const LogLine &l) {
                const QString &request = l.string(0);
                const bool done = l.string(3) == u"OK";
                out << QLatin1StringView(request == u"LO"        ? (done ? "Locator set" : "Locator not set")
                                             : request == u"LF"  ? (done ? "Locator cleared" : "Locator not cleared")
                                             : request == u"LP"  ? "Locator asked"
                                             : request == u"set" ? "Locator set by the operator"
                                                                 : "Locator cleared by the operator");
                if (!l.string(1).isEmpty())
                    out << " for room " << l.string(1);
                if (!l.string(2).isEmpty())
                    out << ", G# " << l.string(2);
                out << ":";
                // A locator set or cleared says what it was; the rest their status.
                if (!done || request == u"LP")
                    out << " " << l.string(3);
                if (!l.string(4).isEmpty())
                    out << " " << l.string(4);
                if (!l.string(5).isEmpty())
                    out << " until " << clockText(l.string(5));
            }};
}

LogLine virtualNumberAnswer(const QString &room, const QString &number, const QString &status, const QString &text,
                            const QString &pin)
{
    return {QStringLiteral("virtualNumberAnswer"),
            {{"room", room}, {"number", number}, {"status", status}, {"answerText", text}, {"pin", pin}},
            [](LineText &out, const LogLine &l) {
                out << "Virtual number " << l.string(1) << " of room " << l.string(0) << " answered: " << l.string(2);
                if (!l.string(3).isEmpty())
                    out << " " << l.string(3);
                if (!l.string(4).isEmpty())
                    out << ", PIN " << l.string(4);
            }};
}

LogLine virtualNumberNotGiven(const QString &room, const QString &reason)
{
    return {QStringLiteral("virtualNumberNotGiven"), {{"room", room}, {"reason", reason}},
            [](LineText &out, const LogLine &l) {
                out << "The guest in room " << l.string(0) << " is checked in without a virtual number: "
                    << l.string(1);
            }};
}

LogLine linkConfigurationSent(const QString &record)
{
    return {QStringLiteral("linkConfigurationSent"), {{"record", record}}, [](LineText &out, const LogLine &l) {
                out << "Link configuration sent: " << l.string(0);
            }};
}

LogLine serialFault(const QString &what, const QString &link, qint64 count)
{
    return {QStringLiteral("serialFault"),
            {{"fault", what}, {"link", link}, {"count", count}},
            [](LineText &out, const LogLine &l) {
                const QString what = l.string(0);
                const bool one = l.integer(2) == 1;
                out << "Link " << l.string(1) << ": ";
                if (what == u"bad-lrc") {
                    out << "the next " << l.integer(2)
                        << QLatin1StringView(one ? " transmission leaves" : " transmissions leave")
                        << " with a wrong LRC";
                    return;
                }
                out << "the next " << l.integer(2) << QLatin1StringView(one ? " record" : " records") << " received ";
                if (what == u"nak")
                    out << QLatin1StringView(one ? "is answered NAK" : "are answered NAK");
                else
                    out << QLatin1StringView(one ? "gets no answer and is not handled"
                                                 : "get no answer and are not handled");
            }};
}

LogLine recordGivenUp(const QString &record, qint64 transmissions)
{
    return {QStringLiteral("recordGivenUp"),
            {{"record", record}, {"transmissions", transmissions}},
            [](LineText &out, const LogLine &l) {
                out << "Given up after " << l.integer(1) << " transmissions without ACK: " << l.string(0);
            }};
}

LogLine serialLineLost(const QString &device, const QString &reason)
{
    return {QStringLiteral("serialLineLost"), {{"device", device}, {"reason", reason}}, [](LineText &out, const LogLine &l) {
                out << "Serial line " << l.string(0) << " gone: " << l.string(1)
                    << "; it is opened again every second, and the link starts again with LS";
            }};
}

} // namespace logline

} // namespace pmsbench
