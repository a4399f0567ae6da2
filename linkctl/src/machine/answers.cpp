#include "machine/linkmachine.h"

#include "standard/recordtext.h"

// How the bench answers the interface: in order, after the operator's delay,
// never while it keeps the bench silent; and what it answers a request about
// a guest or a message the hotel does not have.
namespace vantrel::standard {

// An answer leaves now, or when its delay is over; behind the ones that
// wait in any case, so that answers keep their order.
void LinkMachine::sendAnswer(Actions &actions, QString record, const QDateTime &now)
{
    if (!answerFits()) {
        notify(actions,
               RecordRefused{record, QStringLiteral("%1 answers already wait for their delay").arg(MaxDelayed)});
        return;
    }
    const bool waits = m_answerMode.delaySeconds != 0 || !m_delayed.empty();
    if (waits && m_delayedCharacters + record.size() > MaxDelayedCharacters) {
        notify(actions,
               RecordRefused{record,
                             QStringLiteral("answers of %1 characters already wait for their delay, "
                                            "at most %2")
                                 .arg(m_delayedCharacters)
                                 .arg(MaxDelayedCharacters)});
        return;
    }
    answerInTurn(actions, {{}, std::move(record)}, now);
}

bool LinkMachine::answerFits() const
{
    return (m_answerMode.delaySeconds == 0 && m_delayed.empty()) || delayedCount() < MaxDelayed;
}

// An answer that fits (answerFits), now or after the delay.
void LinkMachine::answerInTurn(Actions &actions, Delayed answer, const QDateTime &now)
{
    if (m_answerMode.delaySeconds == 0 && m_delayed.empty()) {
        release(actions, std::move(answer));
        return;
    }
    answer.due = now.addSecs(m_answerMode.delaySeconds);
    if (!m_delayed.empty() && m_delayed.back().due > answer.due)
        answer.due = m_delayed.back().due;
    m_delayedCharacters += answer.record.size();
    m_delayed.push_back(std::move(answer));
}

void LinkMachine::release(Actions &actions, Delayed answer)
{
    if (answer.bill)
        actions.emplace_back(BillWaits{});
    else
        send(actions, std::move(answer.record));
}

// An answer to a request of the interface: after any that wait for their
// delay, in order; none while the operator keeps the bench silent. A type
// the interface did not declare is refused aloud, never dropped unseen.
void LinkMachine::sendAnswerRecord(Actions &actions, const QString &type, const QStringList &fields,
                                   const QDateTime &now)
{
    if (m_answerMode.silent)
        return;
    if (m_declaration.limitsRecords() && !m_declaration.find(type)) {
        notify(actions,
               RecordRefused{recordText(type, fields), QStringLiteral("the interface did not declare %1").arg(type)});
        return;
    }
    sendAnswer(actions, declaredOnly(type, fields), now);
}

// The interface asks the hotel about a guest: a message's text (XM), the
// bill (XR), or tells that the guest has read a message (XD). A request
// about a guest or a message the hotel does not have is answered in the
// record that would have carried the answer (XT for XM, XB for XR) with the
// status and its reason; an XD has no answer record, so its line tells.
Guest *LinkMachine::requestedGuest(Actions &actions, const Inbound &request, const char *answerType)
{
    const qsizetype index = m_hotel->guestFor(request.fields.text(u"RN"), request.fields.text(u"G#"));
    if (index < 0) {
        requestFailed(actions, request, answerType, "NG", QStringLiteral("guest not found"));
        return nullptr;
    }
    return &m_hotel->guests[index];
}

void LinkMachine::requestTold(Actions &actions, const RecordFields &request, const QString &status,
                              const QString &reason)
{
    notify(actions, GuestRequest{request.type, request.text(u"RN"), request.text(u"MI"), status, reason});
}

void LinkMachine::requestFailed(Actions &actions, const Inbound &request, const char *answerType, const char *status,
                                const QString &reason)
{
    const RecordFields &f = request.fields;
    requestTold(actions, f, QLatin1StringView(status), reason);
    if (!answerType)
        return;
    QStringList fields{QStringLiteral("AS") + QLatin1StringView(status), QStringLiteral("RN") + f.text(u"RN")};
    if (const QString reservation = f.text(u"G#"); !reservation.isEmpty())
        fields.append(QStringLiteral("G#") + reservation);
    if (f.has(u"MI"))
        fields.append(QStringLiteral("MI") + f.text(u"MI"));
    // A bill refused carries no balance: BA0, without any XI.
    if (qstrcmp(answerType, "XB") == 0)
        fields.append(QStringLiteral("BA0"));
    fields.append(QStringLiteral("CT") + reason);
    fields.append(stampFieldList(request.now));
    sendAnswerRecord(actions, QLatin1StringView(answerType), fields, request.now);
}

// What an answer about a guest names it by.
QStringList LinkMachine::guestFields(const Guest &guest)
{
    return {QStringLiteral("RN") + guest.room, QStringLiteral("G#") + QString::number(guest.reservation)};
}

} // namespace vantrel::standard
