#include "machine/linkmachine.h"

#include "standard/readers.h"
#include "standard/recordtext.h"

#include <limits>

// Point-of-sale, spa and vending systems charge guests in two steps (PR):
// an inquiry asks who may be charged (answered PL with the guests found, or
// PA when none is), and a posting charges one of them (answered PA). A
// posting charged to a room rests on an inquiry that returned its guest;
// one paid otherwise (cash, card) goes to the outlet's own account and
// needs none. The hotel keeps no A/R accounts: no inquiry lists a G#0, so a
// posting to one is a posting no inquiry returned.
namespace vantrel::standard {

using namespace Qt::StringLiterals;

namespace {

// What ties an answer to its request at the terminal, as it came: P# and
// WS always, SO, C# and ID where the request had them.
QStringList echoOf(const RecordFields &f)
{
    QStringList echo{QStringLiteral("P#") + f.text(u"P#"), QStringLiteral("WS") + f.text(u"WS")};
    for (const QStringView id : {u"SO", u"C#", u"ID"}) {
        if (const auto value = f.view(id))
            echo.append(id.toString() + value->toString());
    }
    return echo;
}

// Why a PR cannot be answered as asked, for its CT: the fields its answer
// echoes, or the one that says what it is.
QString unreadableRequest(const RecordFields &f)
{
    if (!f.has(u"P#"))
        return QStringLiteral("P# is missing");
    const Reading number = readDigits(*f.view(u"P#"), Sign::Unsigned);
    if (number.status == Reading::NotDigits)
        return QStringLiteral("invalid posting number");
    if (number.status == Reading::TooLarge || number.value > std::numeric_limits<qint32>::max())
        return QStringLiteral("P# out of range");
    if (!f.has(u"WS"))
        return QStringLiteral("WS is missing");
    if (!f.has(u"PM"))
        return QStringLiteral("PM is missing");
    return {};
}

} // namespace

void LinkMachine::onPostingRequest(Actions &actions, const Inbound &request)
{
    if (isInquiry(request.fields))
        answerInquiry(actions, request);
    else
        answerPostingRequest(actions, request);
}

// The guests the inquiry names (Hotel::guestsMatching), as many as MX asks
// for and one PL holds, each as a block that starts with RN and G#; the
// guest's data follows where the interface declared it for PL.
void LinkMachine::answerInquiry(Actions &actions, const Inbound &request)
{
    const RecordFields &f = request.fields;
    const QString inquiry = f.has(u"PI") ? f.text(u"PI") : f.text(u"$2");
    QString status = QStringLiteral("NG");
    QString reason = unreadableRequest(f);
    qsizetype most = MaxInquiryMatches;
    if (const auto mx = f.view(u"MX"); reason.isEmpty() && mx) {
        const Reading read = readDigits(*mx, Sign::Unsigned);
        if (read.status != Reading::Read || read.value < 1 || read.value > MaxInquiryMatches)
            reason = QStringLiteral("MX is not 1 to %1").arg(MaxInquiryMatches);
        else
            most = qsizetype(read.value);
    }
    if (!reason.isEmpty())
        status = QStringLiteral("UR");

    QStringList answer = echoOf(f);
    qsizetype listed = 0;
    if (reason.isEmpty() && f.text(u"PI").isEmpty()) {
        reason = QStringLiteral("key card not known to the hotel");
    } else if (reason.isEmpty()) {
        const QStringList stamp = stampFieldList(request.now);
        for (const qsizetype index : m_hotel->guestsMatching(inquiry, most)) {
            const Guest &guest = m_hotel->guests[index];
            QStringList block = guestFields(guest);
            block << QStringLiteral("GN") + guest.name << QStringLiteral("GL") + guest.language;
            for (auto data = guest.data.cbegin(); data != guest.data.cend(); ++data) {
                // PL has no room for the rights and the class of service.
                if (!QStringList{u"CS"_s, u"MR"_s, u"TV"_s, u"VR"_s}.contains(data.key()))
                    block.append(data.key() + data.value());
            }
            block.append(QStringLiteral("BA") + QString::number(guest.balance));
            if (listed > 0 && declaredOnly(QStringLiteral("PL"), answer + block + stamp).size() > MaxRecordCharacters)
                break;
            answer.append(block);
            ++listed;
        }
        if (listed == 0)
            reason = QStringLiteral("no guest matches");
        else
            status = QStringLiteral("OK");
    }
    notify(actions, PostingInquiry{f.text(u"WS"), inquiry, listed, status, reason});
    if (listed > 0) {
        sendAnswerRecord(actions, QStringLiteral("PL"), answer + stampFieldList(request.now), request.now);
        return;
    }
    // A failed inquiry's PA names what was looked for as its room (none for a key card).
    answer << QStringLiteral("AS") + status << QStringLiteral("RN") + f.text(u"PI") << QStringLiteral("CT") + reason;
    sendAnswerRecord(actions, QStringLiteral("PA"), answer + stampFieldList(request.now), request.now);
}

// A posting: UR when it cannot be read, none at all for a room charge that
// no inquiry returned (the terminal times out, as at a PMS), RY once the
// hotel cannot keep what it books, NA during the night audit, NG for a
// guest who is not (or no longer) in the room, NP for one who takes no
// postings, DM when the parts do not add up to TA, UR for what the folio
// cannot take; OK else, booked on the guest's folio. A payment to the
// outlet's own account is answered as the hotel decides, and booked on no
// folio.
void LinkMachine::answerPostingRequest(Actions &actions, const Inbound &request)
{
    const RecordFields &f = request.fields;
    QString status = QStringLiteral("OK");
    QString reason = unreadableRequest(f);
    RequestAmounts amounts;
    if (reason.isEmpty()) {
        const auto read = requestAmounts(f);
        if (const auto *refused = std::get_if<Posting>(&read))
            reason = refused->shortReason;
        else
            amounts = std::get<RequestAmounts>(read);
    }
    const bool roomCharge = isRoomCharge(f);
    const QString reservation = f.text(u"G#");
    if (reason.isEmpty() && roomCharge) {
        if (f.text(u"RN").isEmpty())
            reason = QStringLiteral("RN is missing");
        else if (reservation.isEmpty())
            reason = QStringLiteral("G# is missing");
        else if (readDigits(reservation, Sign::Unsigned).status != Reading::Read)
            reason = QStringLiteral("invalid G#");
    }
    const auto at = reason.isEmpty() ? readTimestamp(f) : std::nullopt;
    if (reason.isEmpty() && !at)
        reason = QStringLiteral("invalid date or time");
    const auto told = [&] {
        notify(actions,
               PostingRequest{f.text(u"WS"), f.text(u"RN"), reservation, f.text(u"PM"), amounts.total, status, reason});
    };
    if (!reason.isEmpty())
        status = QStringLiteral("UR");
    else if (roomCharge && m_rules.inquired(f.text(u"RN"), reservation) == Conformance::Inquired::No) {
        status = QStringLiteral("ignored");
        reason = QStringLiteral("no inquiry returned this guest");
        return told();
    }

    qsizetype guest = -1;
    if (status == u"OK") {
        if (!m_postingsRefused.isEmpty()) {
            status = QStringLiteral("RY");
            reason = m_postingsRefused;
        } else if (m_hotel->auditRunning) {
            status = QStringLiteral("NA");
            reason = QStringLiteral("night audit running");
        } else if (roomCharge && (guest = m_hotel->guestFor(f.text(u"RN"), reservation)) < 0) {
            status = QStringLiteral("NG");
            reason = QStringLiteral("guest not found");
        } else if (roomCharge && m_hotel->guests[guest].noPost) {
            status = QStringLiteral("NP");
            reason = QStringLiteral("guest takes no postings");
        } else if (amounts.parts && *amounts.parts != amounts.total) {
            status = QStringLiteral("DM");
            reason = QStringLiteral("the parts add up to %1").arg(*amounts.parts);
        }
    }
    // The bill tells what was bought where: the posting's own text, else the terminal.
    FolioItem item{QStringLiteral("charge"),
                   amounts.total,
                   0,
                   {},
                   at.value_or(QDateTime()),
                   fieldValue(f.has(u"CT") ? f.text(u"CT") : QStringLiteral("point of sale ") + f.text(u"WS"))};
    if (const Reading number = readDigits(f.text(u"P#"), Sign::Unsigned); number.status == Reading::Read)
        item.postingNo = qint32(number.value);
    if (status == u"OK" && guest >= 0) {
        reason = m_hotel->guests[guest].bookingProblem(item);
        if (!reason.isEmpty())
            status = QStringLiteral("UR");
    }

    const bool hotelTakesIt = status == u"OK";
    const bool answers = !m_answerMode.silent && mayCarry(QStringLiteral("PA"));
    if (answers)
        operatorAnswer(status, reason);
    if (m_answerMode.silent) {
        reason += QLatin1StringView(reason.isEmpty() ? "" : "; ");
        reason += QStringLiteral("not answered (answer none)");
    }
    told();
    // Booked as a PS is: when the interface is told OK, or cannot be told at all.
    if (hotelTakesIt && status == u"OK" && !m_answerMode.silent && guest >= 0)
        m_hotel->guests[guest].book(std::move(item));

    QStringList answer = echoOf(f);
    answer << QStringLiteral("AS") + status << QStringLiteral("RN") + f.text(u"RN");
    if (roomCharge && !reservation.isEmpty()) {
        answer << QStringLiteral("G#") + reservation;
        if (const QString name = guest >= 0 ? m_hotel->guests[guest].name : f.text(u"GN"); !name.isEmpty())
            answer << QStringLiteral("GN") + name;
    }
    if (!reason.isEmpty())
        answer.append(QStringLiteral("CT") + reason);
    sendAnswerRecord(actions, QStringLiteral("PA"), answer + stampFieldList(request.now), request.now);
}

} // namespace vantrel::standard
