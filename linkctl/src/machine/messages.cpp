#include "machine/linkmachine.h"

#include "standard/recordtext.h"

#include <algorithm>

// The messages the hotel keeps for its guests: the interface asks for their
// text (XM, answered in XT) and tells that a guest has read one (XD, which
// has no answer: the message lamp follows). The hotel's own XL and XD go out
// as its records.
namespace vantrel::standard {

namespace {

// The guest's message the request names by its MI, or the end.
QList<Message>::iterator namedMessage(Guest &guest, const RecordFields &request)
{
    const Reading id = readDigits(request.text(u"MI"), Sign::Unsigned);
    return std::find_if(guest.messages.begin(), guest.messages.end(),
                        [&](const Message &m) { return id.status == Reading::Read && m.id == id.value; });
}

} // namespace

// A message the interface creates for a guest: with its own ID ($J), for
// the reservation (G#) in its room. The hotel gives it an MI of its own and
// keeps it as any other; the lamp follows. Nothing is answered, but what is
// not taken says why on its line.
void LinkMachine::onMessageLeft(Actions &actions, const Inbound &request)
{
    const RecordFields &f = request.fields;
    const auto refuse = [&](const char *status, const QString &reason) {
        requestTold(actions, f, QLatin1StringView(status), reason);
    };
    if (!f.has(u"$J"))
        return refuse("UR", QStringLiteral("no $J: only a message with the interface's own ID is created"));
    // An interface that creates messages says so with $J in XL's LR.
    if (m_declaration.limitsRecords() && !declares(QStringLiteral("XL"), QStringLiteral("$J")))
        return refuse("UR", QStringLiteral("$J not declared for XL: the interface did not say it creates messages"));
    if (f.text(u"G#").isEmpty())
        return refuse("UR", QStringLiteral("no G#: a message is for a reservation"));
    if (!f.has(u"MT"))
        return refuse("UR", QStringLiteral("no MT"));
    const qsizetype index = m_hotel->guestFor(f.text(u"RN"), f.text(u"G#"));
    if (index < 0)
        return refuse("NG", QStringLiteral("guest not found"));
    Guest &guest = m_hotel->guests[index];
    qint64 id = m_hotel->lastMessage;
    for (const Message &m : std::as_const(guest.messages))
        id = std::max(id, m.id);
    m_hotel->lastMessage = ++id;
    guest.messages.append(Message{id, f.text(u"MT"), readTimestamp(f).value_or(request.now), false});
    notify(actions,
           GuestRequest{f.type, f.text(u"RN"), QString::number(id), QStringLiteral("OK"),
                        QStringLiteral("from $J ") + f.text(u"$J")});
    lampFollows(actions, guest.room);
}

void LinkMachine::onMessageRequest(Actions &actions, const Inbound &request)
{
    Guest *guest = requestedGuest(actions, request, "XT");
    if (!guest)
        return;
    // RT0 leaves them waiting; else the guest has them now, as an XD would tell.
    // Unanswered on purpose (answer none), the guest has nothing.
    const bool received = request.fields.text(u"RT") != u"0" && !m_answerMode.silent;
    const auto text = [&](const Message &m) {
        sendAnswerRecord(actions, QStringLiteral("XT"),
                         guestFields(*guest)
                             + QStringList{QStringLiteral("MI") + QString::number(m.id), QStringLiteral("MT") + m.text}
                             + stampFieldList(m.at),
                         request.now);
    };
    if (!request.fields.has(u"MI")) {
        // Without MI: every message that waits.
        if (guest->messagesWaiting() == 0) {
            requestFailed(actions, request, "XT", "NM", QStringLiteral("no message waiting"));
            return;
        }
        requestTold(actions, request.fields, QStringLiteral("OK"), {});
        for (Message &m : guest->messages) {
            if (!m.read) {
                text(m);
                m.read = received;
            }
        }
        lampFollows(actions, guest->room);
        return;
    }
    const auto message = namedMessage(*guest, request.fields);
    if (message == guest->messages.end()) {
        requestFailed(actions, request, "XT", "NM", QStringLiteral("message not found"));
        return;
    }
    requestTold(actions, request.fields, QStringLiteral("OK"), {});
    text(*message);
    message->read = message->read || received;
    lampFollows(actions, guest->room);
}

void LinkMachine::onMessageRead(Actions &actions, const Inbound &request)
{
    Guest *guest = requestedGuest(actions, request, nullptr);
    if (!guest)
        return;
    const auto message = namedMessage(*guest, request.fields);
    if (message == guest->messages.end()) {
        requestFailed(actions, request, nullptr, "NM", QStringLiteral("message not found"));
        return;
    }
    requestTold(actions, request.fields, QStringLiteral("OK"), {});
    message->read = true;
    sendAnswerRecord(actions, QStringLiteral("XD"),
                     guestFields(*guest) + QStringList{QStringLiteral("MI") + QString::number(message->id)}
                         + stampFieldList(request.now),
                     request.now);
    lampFollows(actions, guest->room);
}

// The room's message lamp follows what waits there, on every link of the hotel.
void LinkMachine::lampFollows(Actions &actions, const QString &room)
{
    QList<HotelRecord> lamp;
    m_hotel->syncLamp(lamp, room);
    for (const HotelRecord &record : std::as_const(lamp))
        sendOperatorRecord(actions, record);
    if (!lamp.isEmpty())
        actions.push_back(TellSharers{std::move(lamp)});
}

} // namespace vantrel::standard
