#include "machine/linkmachine.h"

#include "standard/readers.h"
#include "standard/recordtext.h"

#include <algorithm>
#include <type_traits>

// The postings the interface sends (PS), what the hotel books of them and
// how the bench answers them (PA).
namespace vantrel::standard {

using namespace inbound;

namespace {

// The P# of a posting the hotel takes: the reader has found it digits within
// range. The number, not the text: the interface may write it with any
// number of leading zeros.
std::optional<qint32> postingNumberOf(const RecordFields &f)
{
    const auto text = f.view(u"P#");
    if (!text)
        return std::nullopt;
    const Reading number = readDigits(*text, Sign::Unsigned);
    return number.status == Reading::Read ? std::optional<qint32>(qint32(number.value)) : std::nullopt;
}

} // namespace

void LinkMachine::onPosting(Actions &actions, const Inbound &record)
{
    const Posting posting = decodePosting(record.fields);
    raise(actions, posting.event);
    answerPosting(actions, record.fields, posting, record.now);
}

// The hotel's answer to a posting, and what the operator made of it: UR for
// a posting that cannot be read, RY once the hotel cannot keep what it
// books, NA during the night audit, NG without a guest in the room, NP for
// a guest who takes no postings, UR again for one the folio cannot take
// (see Guest::bookingProblem), OK else; an OK goes onto the main guest's
// folio. Without PA declared, or without a P# to carry back, nothing is
// answered, but an OK is booked all the same.
void LinkMachine::answerPosting(Actions &actions, const RecordFields &f, const Posting &posting, const QDateTime &now)
{
    const QString room = f.text(u"RN");
    QString status = QStringLiteral("OK");
    QString reason;
    const qsizetype guest = m_hotel->guestIn(room); // the main guest: the first checked in
    if (std::holds_alternative<Dropped>(posting.event)) {
        status = QStringLiteral("UR");
        reason = posting.shortReason;
    } else if (!m_postingsRefused.isEmpty()) {
        status = QStringLiteral("RY");
        reason = m_postingsRefused;
    } else if (m_hotel->auditRunning) {
        status = QStringLiteral("NA");
        reason = QStringLiteral("night audit running");
    } else if (guest < 0) {
        status = QStringLiteral("NG");
        reason = QStringLiteral("no guest in room");
    } else if (m_hotel->guests[guest].noPost) {
        status = QStringLiteral("NP");
        reason = QStringLiteral("guest takes no postings");
    }

    // What the folio would take of it: the money in hundredths, exactly as
    // its TA wrote it, or the units it counts.
    FolioItem item;
    if (status == u"OK") {
        const auto money = [&]() -> qint64 {
            const auto read = f.has(u"TA") ? amountField(f) : std::variant<qint64, Posting>(qint64(0));
            return std::holds_alternative<qint64>(read) ? std::get<qint64>(read) : 0;
        };
        item.postingNo = postingNumberOf(f);
        // The bill tells what the posting was: its own text, else a call
        // (PT T, or a charge with the digits dialled), else its kind. The
        // text goes into XI as a field, and into the hotel's file, which
        // takes no control character.
        QString text = fieldValue(f.text(u"CT"));
        if (text.isEmpty() && (f.text(u"PT") == u"T" || f.has(u"DD")))
            text = QStringLiteral("telephone");
        std::visit(
            [&](const auto &e) {
                using T = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<T, ChargeByValue>) {
                    item = {QStringLiteral("charge"), money(), 0, item.postingNo, e.calldate, text};
                } else if constexpr (std::is_same_v<T, MinibarPosting>) {
                    item = {QStringLiteral("minibar"), money(), e.amount, item.postingNo, e.calldate, text};
                } else if constexpr (std::is_same_v<T, ChargeByPulses>) {
                    item = {QStringLiteral("pulses"), 0, e.pulses, item.postingNo, e.calldate, text};
                } else if constexpr (std::is_same_v<T, ChargeByDuration>) {
                    item = {QStringLiteral("duration"), 0, e.duration, item.postingNo, e.calldate, text};
                }
            },
            posting.event);
        if (!item.kind.isEmpty())
            reason = m_hotel->guests[guest].bookingProblem(item);
        if (!reason.isEmpty())
            status = QStringLiteral("UR");
    }

    const bool hotelTakesIt = status == u"OK";
    const bool answers = declares(QStringLiteral("PA"), {}) && f.has(u"P#") && !m_answerMode.silent;
    if (answers)
        operatorAnswer(status, reason);

    // Booked when the hotel takes the posting and the interface is told OK,
    // or told nothing because it cannot be: not when the bench stays silent
    // on purpose or answers otherwise, since the interface posts it again.
    if (hotelTakesIt && status == u"OK" && !m_answerMode.silent && !item.kind.isEmpty())
        m_hotel->guests[guest].book(std::move(item));
    if (!answers)
        return;

    QStringList answer{QStringLiteral("AS") + status, QStringLiteral("P#") + f.text(u"P#"),
                       QStringLiteral("RN") + room};
    // What ties the answer to its posting at the interface goes back as it
    // came, where PA declares it.
    for (const QStringView id : {u"WS", u"SO", u"C#", u"ID"}) {
        if (const auto echoed = f.view(id))
            answer.append(id.toString() + echoed->toString());
    }
    if (!reason.isEmpty())
        answer.append(QStringLiteral("CT") + reason);
    answer.append(QStringLiteral("DA") + now.toString(QStringLiteral("yyMMdd")));
    answer.append(QStringLiteral("TI") + now.toString(QStringLiteral("HHmmss")));
    sendAnswer(actions, declaredOnly(QStringLiteral("PA"), answer), now);
}

void LinkMachine::operatorAnswer(QString &status, QString &reason)
{
    if (m_answerMode.postings.isEmpty())
        return;
    if (m_answerMode.postings != status) {
        status = m_answerMode.postings;
        reason = status == u"OK" ? QString() : QStringLiteral("answer set by the operator");
    }
    if (m_answerMode.postingsLeft > 0 && --m_answerMode.postingsLeft == 0)
        m_answerMode.postings.clear();
}

QString LinkMachine::refusedAnswer(const QString &answer) const
{
    QStringList fields = answer.split(u'|', Qt::SkipEmptyParts);
    const QString type = fields.takeFirst();
    const auto status
        = std::find_if(fields.begin(), fields.end(), [](const QString &f) { return f.startsWith(u"AS"); });
    if (status == fields.end())
        return answer;
    *status = QStringLiteral("ASRY");
    // Where answerPosting puts a reason: before the answer's moment.
    const auto moment = std::find_if(fields.begin(), fields.end(),
                                     [](const QString &f) { return f.startsWith(u"DA") || f.startsWith(u"TI"); });
    fields.insert(moment, QStringLiteral("CT") + m_postingsRefused);
    return declaredOnly(type, fields);
}

} // namespace vantrel::standard
