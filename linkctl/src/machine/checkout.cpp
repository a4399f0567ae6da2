#include "machine/linkmachine.h"

#include "standard/recordtext.h"

// Remote check-out (XC), from a TV or a mobile device: the guest accepts the
// balance the bill showed, and the hotel answers XC with whether it has
// started the check-out; when it has, the guest's GO follows.
namespace vantrel::standard {

// UR when the request cannot be read, NF when the hotel does not take
// remote check-outs, NA during the night audit, NG for a guest who is not
// in the room, FX for one whose video rights (VR) stop at viewing the bill,
// CD on a day other than the departure, BM when the balance is not the
// folio's; OK else, and the guest checks out.
void LinkMachine::onRemoteCheckout(Actions &actions, const Inbound &request)
{
    const RecordFields &f = request.fields;
    const Reading balance = readDigits(f.text(u"BA"), Sign::MayBeNegative);
    qsizetype index = -1;
    const auto verdict = [&]() -> std::pair<const char *, QString> {
        if (!f.has(u"BA"))
            return {"UR", QStringLiteral("BA is missing")};
        if (balance.status != Reading::Read)
            return {"UR", QStringLiteral("invalid balance")};
        if (f.text(u"G#").isEmpty())
            return {"UR", QStringLiteral("G# is missing")};
        if (readDigits(f.text(u"G#"), Sign::Unsigned).status != Reading::Read)
            return {"UR", QStringLiteral("invalid G#")};
        if (!m_hotel->remoteCheckout)
            return {"NF", QStringLiteral("remote check-out not enabled")};
        if (m_hotel->auditRunning)
            return {"NA", QStringLiteral("night audit running")};
        index = m_hotel->guestFor(f.text(u"RN"), f.text(u"G#"));
        if (index < 0)
            return {"NG", QStringLiteral("guest not found")};
        const Guest &guest = m_hotel->guests[index];
        if (const QString rights = guest.data.value(QStringLiteral("VR")); rights == u"VB" || rights == u"VN")
            return {"FX", QStringLiteral("guest may only view the bill")};
        const QString today = m_hotel->businessDate.toString(u"yyMMdd");
        if (const QString departure = guest.data.value(QStringLiteral("GD")); departure != today)
            return {"CD", QStringLiteral("departure %1 is not today %2").arg(departure, today)};
        if (balance.value != guest.balance)
            return {"BM", QStringLiteral("balance is %1").arg(moneyText(guest.balance))};
        return {"OK", QStringLiteral("check-out started")};
    };
    const auto [status, why] = verdict();
    QString reason = why;
    const bool starts = qstrcmp(status, "OK") == 0;
    if (starts && m_answerMode.silent)
        reason = QStringLiteral("not answered (answer none): the guest stays");
    notify(actions,
           RemoteCheckout{f.text(u"RN"), f.text(u"G#"), balance.status == Reading::Read ? balance.value : 0,
                          QLatin1StringView(status), reason});
    QStringList answer{QStringLiteral("RN") + f.text(u"RN"), QStringLiteral("G#") + f.text(u"G#"),
                       QStringLiteral("AS") + QLatin1StringView(status), QStringLiteral("CT") + reason};
    sendAnswerRecord(actions, QStringLiteral("XC"), answer + stampFieldList(request.now), request.now);
    if (!starts || m_answerMode.silent)
        return;

    // The GO follows the answer, through the same turn, on this link; the
    // hotel's other links are told at once.
    const HotelChange change = m_hotel->remoteCheckOut(index);
    Actions own;
    for (const HotelRecord &record : change.records)
        sendOperatorRecord(own, record);
    for (Action &action : own) {
        if (auto *sent = std::get_if<Send>(&action))
            sendAnswer(actions, std::move(sent->record), request.now);
        else
            actions.push_back(std::move(action));
    }
    actions.push_back(TellSharers{change.records});
}

} // namespace vantrel::standard
