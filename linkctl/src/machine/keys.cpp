#include "machine/linkmachine.h"

#include "standard/recordtext.h"

#include <algorithm>

// Key services: the hotel's KR, KD and KM each wait for the encoder's KA,
// which names the encoder (KC) and the workstation (WS) it answers; a KA
// of OK changes the keys the hotel keeps, any other is shown and never
// retried, the operator decides. The encoder's KZ tells of a key it read,
// for showing only.
namespace vantrel::standard {

using namespace Qt::StringLiterals;

namespace {

bool isKeyRequest(const QString &type)
{
    return type == u"KR" || type == u"KD" || type == u"KM";
}

// The answer statuses the standard knows.
bool isAnswerStatus(QStringView status)
{
    static constexpr QStringView Known[] = {u"AA", u"AN", u"BM", u"BY", u"CD", u"CO", u"DE", u"DM", u"DN", u"FX",
                                            u"IA", u"NA", u"NF", u"NG", u"NM", u"NP", u"NR", u"OK", u"RY", u"UR"};
    return std::find(std::begin(Known), std::end(Known), status) != std::end(Known);
}

// What else an encoder's record tells of the card, as sent.
QStringList cardFields(const RecordFields &f, std::initializer_list<QStringView> ids)
{
    QStringList card;
    for (const QStringView id : ids) {
        if (f.has(id))
            card.append(id.toString() + f.text(id));
    }
    return card;
}

} // namespace

void LinkMachine::keyRequestSent(const RecordFields &request, const QDateTime &now)
{
    if (!isKeyRequest(request.type))
        return;
    if (m_keyRequests.size() >= MaxKeyRequests) {
        const KeyRequest oldest = m_keyRequests.takeFirst();
        if (!oldest.late)
            m_rules.found(Rule::KeyAnswerMissing,
                          QStringLiteral("no KA before %1 later key requests; %2 is no longer awaited")
                              .arg(MaxKeyRequests)
                              .arg(oldest.record.left(2)),
                          oldest.record, m_warnings);
    }
    m_keyRequests.append(KeyRequest{recordText(request.type, request.list()), now, false});
}

void LinkMachine::keyAnswersDue(const QDateTime &now)
{
    for (KeyRequest &request : m_keyRequests) {
        if (!request.sent.isValid())
            request.sent = now;
        else if (!request.late && request.sent.secsTo(now) >= KeyAnswerSeconds) {
            request.late = true;
            m_rules.found(Rule::KeyAnswerMissing,
                          QStringLiteral("no KA within %1 s of %2").arg(KeyAnswerSeconds).arg(request.record.left(2)),
                          request.record, m_warnings);
        }
    }
}

bool LinkMachine::readsWhole(const RecordFields &record, std::initializer_list<QStringView> mandatory,
                             QStringList &problems)
{
    QStringList missing;
    for (const QStringView id : mandatory) {
        if (!record.has(id))
            missing.append(id.toString());
    }
    if (!missing.isEmpty())
        problems.prepend(QStringLiteral("%1 without %2").arg(record.type, missing.join(u", ")));
    if (const auto status = record.view(u"AS"); status && !isAnswerStatus(*status))
        problems.append(QStringLiteral("AS \"%1\" is not an answer status").arg(*status));
    if (!problems.isEmpty())
        m_rules.found(Rule::FieldFormat, problems.join(u"; "), recordText(record.type, record.list()), m_warnings);
    return problems.isEmpty();
}

void LinkMachine::onKeyAnswer(Actions &actions, const Inbound &answer)
{
    const RecordFields &f = answer.fields;
    QStringList problems;
    readsWhole(f, {u"KC", u"WS", u"AS", u"CT"}, problems);
    const QString encoder = f.text(u"KC"), station = f.text(u"WS");
    // The oldest request of that encoder and workstation; a KA without WS
    // (a fault of its own) answers that encoder's oldest.
    const auto waiting = std::find_if(m_keyRequests.begin(), m_keyRequests.end(), [&](const KeyRequest &r) {
        const RecordFields request = RecordFields::of(r.record);
        return request.text(u"KC") == encoder && (!f.has(u"WS") || request.text(u"WS") == station);
    });
    KeyAnswer told{
        f.type, {}, {}, f.text(u"G#"), encoder, station, f.text(u"AS"), f.text(u"CT"), cardFields(f, {u"$2", u"$3"})};
    if (waiting == m_keyRequests.end()) {
        m_rules.found(
            Rule::KeyAnswerUnasked,
            QStringLiteral("no KR, KD or KM waits for a KA from encoder %1, workstation %2").arg(encoder, station),
            recordText(f.type, f.list()), m_warnings);
        notify(actions, std::move(told));
        return;
    }
    const RecordFields request = RecordFields::of(waiting->record);
    m_keyRequests.erase(waiting);
    told.request = request.type + (request.has(u"KT") ? u' ' + request.text(u"KT") : QString());
    told.room = request.text(u"RN");
    if (told.reservation.isEmpty())
        told.reservation = request.text(u"G#");
    // Only OK made (or deleted, or moved) keys; the rest the operator sees, and decides.
    if (told.status == u"OK")
        m_hotel->keyAnswered(request, answer.now);
    notify(actions, std::move(told));
}

void LinkMachine::onKeyRead(Actions &actions, const Inbound &read)
{
    const RecordFields &f = read.fields;
    QStringList problems;
    readsWhole(f, {u"KC", u"WS", u"RN", u"AS", u"CT"}, problems);
    notify(actions,
           KeyAnswer{f.type,
                     {},
                     f.text(u"RN"),
                     f.text(u"G#"),
                     f.text(u"KC"),
                     f.text(u"WS"),
                     f.text(u"AS"),
                     f.text(u"CT"),
                     cardFields(f, {u"GN", u"GA", u"GD", u"DT", u"KO", u"SI", u"$2"})});
}

} // namespace vantrel::standard
