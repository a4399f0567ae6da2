#include "machine/linkmachine.h"

#include "standard/recordtext.h"

// The bill: the interface asks for a guest's folio (XR); the bench answers
// one XI per item and the balance in XB. A folio may hold many thousands of
// items, so the bill goes out a record at a time as the interface takes it,
// and every other link goes on meanwhile.
namespace vantrel::standard {

// The bill shows the folio as it stood at the XR: a guest who posts or
// checks out while it goes out changes the next bill, not this one. A bill
// that the interface could not take whole is refused before its first XI.
void LinkMachine::onBillRequest(Actions &actions, const Inbound &request)
{
    const Guest *guest = requestedGuest(actions, request, "XB");
    if (!guest)
        return;
    if (m_answerMode.silent) {
        requestTold(actions, request.fields, QStringLiteral("OK"), {});
        return;
    }
    const auto refuse = [&](const QString &reason) { requestFailed(actions, request, "XB", "UR", reason); };
    if (m_declaration.limitsRecords() && !m_declaration.find(QStringLiteral("XB")))
        return refuse(QStringLiteral("the interface did not declare XB"));
    if (!guest->folio.isEmpty() && m_declaration.limitsRecords() && !m_declaration.find(QStringLiteral("XI")))
        return refuse(QStringLiteral("the interface did not declare XI"));
    if (m_bills.size() >= MaxBills)
        return refuse(QStringLiteral("%1 bills are already going out").arg(MaxBills));
    if (!answerFits())
        return refuse(QStringLiteral("%1 answers already wait for their delay").arg(MaxDelayed));
    m_bills.append({guestFields(*guest), request.fields.text(u"RN"), guest->folio, guest->balance, request.now, 0});
    answerInTurn(actions, {{}, {}, true}, request.now);
}

BillRecord LinkMachine::nextBillRecord(const QDateTime &now)
{
    if (m_bills.isEmpty())
        return {};
    Bill &bill = m_bills.first();
    BillRecord next;
    if (bill.sent < bill.items.size()) {
        // at(): the items stay shared with the hotel, never copied.
        const FolioItem &item = bill.items.at(bill.sent);
        ++bill.sent;
        // BI is the item's amount; the bench keeps one folio window, shown to the guest.
        QStringList fields = bill.about;
        fields << QStringLiteral("F#1") << QStringLiteral("DC") + departmentOf(item)
               << QStringLiteral("BI") + QString::number(item.amount)
               << QStringLiteral("BD") + fieldValue(billText(item)) << QStringLiteral("FDY");
        if (item.postingNo)
            fields << QStringLiteral("P#") + QString::number(*item.postingNo);
        next.record = declaredOnly(QStringLiteral("XI"), fields + stampFieldList(item.at));
    } else {
        next.record = declaredOnly(QStringLiteral("XB"),
                                   bill.about + QStringList{QStringLiteral("BA") + QString::number(bill.balance)}
                                       + stampFieldList(bill.asked));
        next.done
            = GuestRequest{QStringLiteral("XR"),
                           bill.room,
                           {},
                           QStringLiteral("OK"),
                           QStringLiteral("with %1 items, balance %2").arg(bill.sent).arg(moneyText(bill.balance))};
    }
    m_rules.sent(RecordFields::of(next.record), now);
    return next;
}

GuestRequest LinkMachine::billCut(const QString &why, bool lastLeft)
{
    if (m_bills.isEmpty())
        return {};
    const Bill bill = m_bills.takeFirst();
    const qsizetype sent = lastLeft ? bill.sent : bill.sent - 1;
    return {QStringLiteral("XR"),
            bill.room,
            {},
            QStringLiteral("cut short"),
            QStringLiteral("after %1 of %2 items, no XB: %3").arg(sent).arg(bill.items.size()).arg(why)};
}

} // namespace vantrel::standard
