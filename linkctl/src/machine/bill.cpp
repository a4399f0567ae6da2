#include "machine/linkmachine.h"

#include "standard/recordtext.h"

// The bill: the interface asks for a guest's folio (XR); the bench answers
// one XI per item and the balance in XB.
namespace vantrel::standard {

void LinkMachine::onBillRequest(Actions &actions, const Inbound &request)
{
    const Guest *guest = requestedGuest(actions, request, "XB");
    if (!guest)
        return;
    const QStringList about = guestFields(*guest);
    requestTold(actions, request.fields, QStringLiteral("OK"), {});
    qint64 balance = 0; // in hundredths, as the items show them
    for (qsizetype i = 0; i < guest->folio.size(); ++i) {
        const FolioItem &item = guest->folio[i];
        const qint64 amount = qRound64(item.amount * 100);
        balance += amount;
        QStringList fields = about;
        fields << QStringLiteral("BI") + QString::number(i + 1) << QStringLiteral("BD") + item.kind
               << QStringLiteral("TA") + QString::number(amount);
        if (item.postingNo)
            fields << QStringLiteral("P#") + QString::number(*item.postingNo);
        sendAnswerRecord(actions, QStringLiteral("XI"), fields + stampFieldList(item.at), request.now);
    }
    sendAnswerRecord(actions, QStringLiteral("XB"),
                     about + QStringList{QStringLiteral("BA") + QString::number(balance)} + stampFieldList(request.now),
                     request.now);
}

} // namespace vantrel::standard
