#include "machine/linkmachine.h"

#include "standard/recordtext.h"

// The database swap: the interface asks for it (DR), or the operator does;
// the bench sends the hotel whole between DS and DE.
namespace vantrel::standard {

using namespace inbound;

void LinkMachine::onResyncRequest(Actions &actions, const Inbound &record)
{
    if (m_resyncGoingOut)
        raise(actions, Dropped{QStringLiteral("a database resync is still going out")});
    else
        sendResync(actions, record.now);
}

Actions LinkMachine::resync(const QDateTime &now)
{
    Actions actions;
    if (m_state != State::Up)
        notify(actions, RecordRefused{QStringLiteral("DR"), QStringLiteral("the link is not up")});
    else if (m_resyncGoingOut)
        notify(actions, RecordRefused{QStringLiteral("DR"), QStringLiteral("a database resync is still going out")});
    else
        sendResync(actions, now);
    return judged(std::move(actions), now);
}

void LinkMachine::sendResync(Actions &actions, const QDateTime &now)
{
    m_resyncGoingOut = true;
    const auto send = [&](QString record) { actions.emplace_back(Send{std::move(record), true}); };
    send(stamped("DS", now));
    qsizetype sent = 0;
    if (!m_declaration.limitsRecords() || m_declaration.find(QStringLiteral("GI"))) {
        const bool withReservation = declares(QStringLiteral("GI"), QStringLiteral("G#"));
        for (const Guest &g : std::as_const(m_hotel->guests)) {
            QStringList fields{QStringLiteral("RN") + g.room, QStringLiteral("GN") + g.name,
                               QStringLiteral("GL") + g.language, QStringLiteral("GS") + yesNo(g.share)};
            if (withReservation)
                fields.append(QStringLiteral("G#") + QString::number(g.reservation));
            for (auto it = g.data.cbegin(); it != g.data.cend(); ++it) {
                if (declares(QStringLiteral("GI"), it.key()))
                    fields.append(it.key() + it.value());
            }
            // The guest keeps its number (ES2).
            if (!g.virtualNumber.isEmpty()) {
                for (const QString &field : {QStringLiteral("EN") + g.virtualNumber, QStringLiteral("ES2"),
                                             QStringLiteral("EP") + VirtualNumberPool.toString()}) {
                    if (declares(QStringLiteral("GI"), field.first(2)))
                        fields.append(field);
                }
            }
            // The sync flag tells a record of the resync from a check-in of
            // the day; every record between DS and DE carries it, declared or
            // not, since without it the interface cannot tell them apart.
            send(declaredOnly(QStringLiteral("GI"), fields) + QStringLiteral("SF|"));
            ++sent;
        }
    }
    sendVacantRooms(actions);
    send(stamped("DE", now));
    notify(actions, ResyncSent{sent});
}

// A room the hotel knows with nobody in it: a GO of its RN and SF alone, so
// that an interface that lost its data learns the room is free.
void LinkMachine::sendVacantRooms(Actions &actions)
{
    if (m_declaration.limitsRecords() && !m_declaration.find(QStringLiteral("GO")))
        return;
    for (const QString &room : m_hotel->vacantRooms())
        actions.emplace_back(
            Send{recordText(QStringLiteral("GO"), {QStringLiteral("RN") + room}) + QStringLiteral("SF|"), true});
}

} // namespace vantrel::standard
