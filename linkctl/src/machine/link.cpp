#include "machine/linkmachine.h"

#include "classic/records.h"
#include "standard/recordtext.h"

#include <utility>

// The link family: LS, LA, LD, LR, LE, the handshake that brings a link up
// and the declaration the interface makes during it.
namespace vantrel::standard {

using namespace inbound;

void LinkMachine::onLinkStart(Actions &actions, const Inbound &record)
{
    // An LS on an up link only checks it: answer, raise nothing.
    if (!record.handshake) {
        send(actions, records::linkAlive(record.now));
        return;
    }
    // The interface started the link itself, its LS crossing ours: answered
    // with LS, after which it describes itself. Once per connection, so that
    // an interface that answers every LS with LS cannot go on for ever: its
    // next LS, or one after its description, ends the opening as an LA does.
    if (!m_described && !std::exchange(m_startAnswered, true)) {
        send(actions, stamped("LS", record.now));
        return;
    }
    sendLinkConfiguration(actions);
    send(actions, records::linkAlive(record.now));
    linkUp(actions);
}

void LinkMachine::onLinkAlive(Actions &actions, const Inbound &record)
{
    // An LA on an up link is the interface's answer to nothing of ours:
    // answering it again would start a ping-pong.
    if (record.handshake) {
        sendLinkConfiguration(actions);
        send(actions, records::linkAlive(record.now));
        linkUp(actions);
    }
}

void LinkMachine::onLinkDescription(Actions &actions, const Inbound &record)
{
    if (!record.handshake) {
        raise(actions, Dropped{QStringLiteral("link description while the link is up")});
        return;
    }
    // An LD starts the description: whatever came before it is forgotten.
    m_described = true;
    m_declaration = Declaration(record.fields.text(u"IF"), record.fields.text(u"V#"));
    m_requestBits = record.fields.value(u"RT");
}

void LinkMachine::onLinkRecord(Actions &actions, const Inbound &record)
{
    if (!record.handshake) {
        raise(actions, Dropped{QStringLiteral("link description while the link is up")});
        return;
    }
    declareRecord(actions, record.fields.text(u"RI"), record.fields.text(u"FL"));
}

void LinkMachine::onLinkEnd(Actions &actions, const Inbound &record)
{
    // The interface's answer to our LE: the link ends as the bench wanted.
    if (m_state == State::Ending) {
        actions.emplace_back(Close{});
        m_state = State::Closing;
        return;
    }
    raise(actions,
          record.handshake ? Event(Dropped{QStringLiteral("link end before the link was up")}) : Event(LinkEnd{}));
    // Each side answers the other's LE before the connection closes.
    send(actions, stamped("LE", record.now));
    actions.emplace_back(Close{});
    m_state = State::Closing;
}

// One LR: the record type and its field identifiers, two characters each.
// What goes beyond the bounds of a link is refused whole; the link goes on
// with what was declared before it.
void LinkMachine::declareRecord(Actions &actions, const QString &type, const QString &fieldList)
{
    if (type.isEmpty()) {
        raise(actions, Dropped{QStringLiteral("link record without a record type (RI)")});
        return;
    }
    if (type.size() != 2) {
        raise(actions, Dropped{QStringLiteral("link record whose record type (RI) is not two characters")});
        return;
    }
    m_described = true;
    const qsizetype ids = fieldList.size() / 2;
    const RecordDeclaration *earlier = m_declaration.find(type);
    QString reason;
    if (!earlier && m_declaration.records().size() >= MaxRecordTypes)
        reason = QStringLiteral("more than %1 record types on one link").arg(MaxRecordTypes);
    else if (ids > MaxFieldsPerType)
        reason
            = QStringLiteral("%1 field identifiers, more than %2 for one record type").arg(ids).arg(MaxFieldsPerType);
    else if (m_declaration.fieldCount() - (earlier ? earlier->fieldIds.size() : 0) + ids > MaxDeclaredFields)
        reason = QStringLiteral("more than %1 field identifiers on one link").arg(MaxDeclaredFields);
    if (!reason.isEmpty()) {
        raise(actions, Dropped{QStringLiteral("declaration of %1 refused: %2").arg(type, reason)});
        notify(actions, DeclarationRefused{type, reason});
        return;
    }
    RecordDeclaration record{type, {}};
    record.fieldIds.reserve(ids);
    for (qsizetype i = 0; i + 1 < fieldList.size(); i += 2)
        record.fieldIds.append(fieldList.mid(i, 2));
    m_declaration.declare(std::move(record));
}

void LinkMachine::linkUp(Actions &actions)
{
    m_state = State::Up;
    if (m_described) {
        QStringList types;
        for (const RecordDeclaration &record : m_declaration.records())
            types.append(record.type);
        notify(actions, LinkDeclared{m_declaration.interfaceName, m_declaration.version, types});
    }
    raise(actions, LinkStart{});
    m_rules.linkUp(m_declaration, m_warnings);
    if (m_held.empty())
        return;
    notify(actions, HeldReleased{heldCount()});
    QList<HotelRecord> held;
    held.swap(m_held);
    for (const HotelRecord &record : held)
        sendOperatorRecord(actions, record);
}

} // namespace vantrel::standard
