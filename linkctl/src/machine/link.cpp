#include "machine/linkmachine.h"

#include "classic/records.h"
#include "standard/cryptogram.h"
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
        sendStart(actions, record.now);
        return;
    }
    if (!authentic(actions))
        return;
    sendLinkConfiguration(actions);
    send(actions, records::linkAlive(record.now));
    linkUp(actions);
}

void LinkMachine::onLinkAlive(Actions &actions, const Inbound &record)
{
    // An LA on an up link is the interface's answer to nothing of ours:
    // answering it again would start a ping-pong.
    if (record.handshake) {
        if (!authentic(actions))
            return;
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
    judgeCryptogram(actions, record);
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

void LinkMachine::sendStart(Actions &actions, const QDateTime &now)
{
    const QString start = stamped("LS", now);
    const RecordFields f = RecordFields::of(start);
    m_lastStart = f.text(u"DA") + f.text(u"TI");
    send(actions, start);
}

// The LD's RT and CG against the key, and the LS we sent last: the verdict
// waits for the end of the handshake, as the interface describes itself whole.
void LinkMachine::judgeCryptogram(Actions &actions, const Inbound &description)
{
    if (m_authKey.isEmpty()) {
        if (description.fields.has(u"CG"))
            notify(actions, Authentication{Authentication::NotChecked, {}});
        return;
    }
    m_authProblem = authenticationProblem(m_authKey, description.fields, m_lastStart);
    m_authRecord = recordText(QStringLiteral("LD"), description.fields.list());
}

// An interface that is not authentic gets neither LC nor LA: the link goes
// off, and the host closes it and every connection after it until the
// operator lets the interface in again.
bool LinkMachine::authentic(Actions &actions)
{
    if (m_authKey.isEmpty())
        return true;
    if (m_authProblem.isEmpty()) {
        notify(actions, Authentication{Authentication::Authentic, {}});
        return true;
    }
    m_rules.found(Rule::AuthenticationFailed, m_authProblem, m_authRecord, m_warnings);
    // Told before the close, after which the host takes no more of this link's actions.
    tellWarnings(actions);
    notify(actions, Authentication{Authentication::NotAuthentic, m_authProblem});
    actions.emplace_back(Close{});
    m_state = State::Closing;
    return false;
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
