/*
 * Turns the fields of postings, posting requests and wake-ups into typed values, or into a refusal
 * that says why. The number readers return either a value or a finished Posting holding a Dropped
 * event, which callers pass on unchanged, so the first field that fails decides both the long and
 * the short reason. int32Field reads article amounts, pulses, durations and posting numbers;
 * amountField reads money, with its wider range. decodePosting picks the kind by the fields
 * present, decodeWakeup by the record type.
 */
#include "standard/readers.h"

#include "standard/recordtext.h"

#include <cstdlib>
#include <limits>

namespace vantrel::standard {

using namespace inbound;

namespace {

QString quoted(QStringView id, const RecordFields &fields)
{
    return QStringLiteral("%1 \"%2\"").arg(id, fields.text(id));
}

Posting unreadable(const QString &reason, const QString &shortReason)
{
    return {Dropped{reason}, shortReason};
}

Posting noTimestamp(const RecordFields &fields)
{
    // Both texts go into one arg() call, so a "%2" inside the received DA is not taken for the
    // second place.
    return unreadable(QStringLiteral("no valid timestamp in %1 %2").arg(quoted(u"DA", fields), quoted(u"TI", fields)),
                      QStringLiteral("invalid date or time"));
}

Posting outOfRange(QStringView id, const RecordFields &fields)
{
    return unreadable(QStringLiteral("%1 is outside the 32-bit range").arg(quoted(id, fields)),
                      id.toString() + QStringLiteral(" out of range"));
}

QString digitsRule(Sign sign)
{
    return sign == Sign::MayBeNegative ? QStringLiteral("digits with an optional leading minus")
                                       : QStringLiteral("digits");
}

// A whole number of a posting in the 32-bit range, or why it cannot be taken.
std::variant<qint32, Posting> int32Field(const RecordFields &f, QStringView id, const QString &shortReason)
{
    // id must be one that postingNumberSign knows, as the optional is dereferenced unchecked. P#,
    // M#, MP and DU all are.
    const Sign sign = *postingNumberSign(id);
    // A missing field reads as empty text and is refused as not digits, so callers with an
    // optional field test has() first.
    const Reading reading = readDigits(f.view(id).value_or(QStringView()), sign);
    if (reading.status == Reading::NotDigits)
        return unreadable(QStringLiteral("%1 is not %2").arg(quoted(id, f), digitsRule(sign)), shortReason);
    // The status is tested as well as the value, because a TooLarge reading carries 0, which would
    // pass the range check.
    if (reading.status == Reading::TooLarge || reading.value < std::numeric_limits<qint32>::min()
        || reading.value > std::numeric_limits<qint32>::max())
        return outOfRange(id, f);
    return qint32(reading.value);
}

} // namespace

std::variant<qint64, Posting> amountField(const RecordFields &f, FieldId id)
{
    const QString name = QString(QChar(id.first)) + QChar(id.second);
    const Reading reading = readDigits(f.view(id).value_or(QStringView()), Sign::MayBeNegative);
    if (reading.status == Reading::NotDigits)
        return unreadable(QStringLiteral("%1 is not an amount in hundredths (%2)")
                              .arg(quoted(name, f), digitsRule(Sign::MayBeNegative)),
                          QStringLiteral("invalid amount"));
    // Leading zeros do not count: "000150" is 150, while sixteen nines fit a qint64 but exceed
    // MaxAmount.
    if (reading.status == Reading::TooLarge || reading.value < -MaxAmount || reading.value > MaxAmount)
        return unreadable(
            QStringLiteral("%1 has more than %2 digits").arg(quoted(name, f)).arg(QString::number(MaxAmount).size()),
            name + QStringLiteral(" out of range"));
    return reading.value;
}

bool isInquiry(const RecordFields &f)
{
    // An empty G# counts as none, but an empty TA is still a TA and makes the record a posting.
    return f.text(u"G#").isEmpty() && !f.has(u"TA") && (!f.text(u"PI").isEmpty() || !f.text(u"$2").isEmpty());
}

bool isRoomCharge(const RecordFields &f)
{
    return f.view(u"PM").value_or(QStringView()).compare(u"ROOM", Qt::CaseInsensitive) == 0;
}

std::variant<RequestAmounts, Posting> requestAmounts(const RecordFields &f)
{
    // Tested ahead of amountField, which would report a missing TA as an invalid amount.
    if (!f.has(u"TA"))
        return unreadable(QStringLiteral("a posting request without TA"), QStringLiteral("TA is missing"));
    const auto total = amountField(f);
    if (const auto *refused = std::get_if<Posting>(&total))
        return *refused;
    // parts stays empty until a part is found, so "no parts" differs from parts that cancel out:
    // S1 of 100 and D1 of -100 give 0.
    RequestAmounts amounts{std::get<qint64>(total), std::nullopt};
    for (const RecordFields::Field &field : f) {
        const FieldId id(field.id);
        // M# may be negative too, but it counts articles, not money, and stays out of the sum.
        if (id == u"TA" || !postingNumberSign(id) || *postingNumberSign(id) != Sign::MayBeNegative || id == u"M#")
            continue;
        const auto part = amountField(f, id);
        if (const auto *refused = std::get_if<Posting>(&part))
            return *refused;
        // At most 29 parts of 15 digits each: the sum stays far inside 64 bits.
        amounts.parts = amounts.parts.value_or(0) + std::get<qint64>(part);
    }
    return amounts;
}

Posting decodePosting(const RecordFields &f)
{
    // Without P# the number is 0; a P# that is present but empty, or "-5", refuses the posting.
    const auto postingNumber = [&]() -> std::variant<qint32, Posting> {
        if (!f.has(u"P#"))
            return 0;
        return int32Field(f, u"P#", QStringLiteral("invalid posting number"));
    };
    // The order of these tests settles records that fit several kinds: PT M wins over TA, TA over
    // MP, and MP over DU.
    if (f.view(u"PT") == u"M") {
        const auto amount = int32Field(f, u"M#", QStringLiteral("invalid amount"));
        if (const auto *refused = std::get_if<Posting>(&amount))
            return *refused;
        const auto time = readTimestamp(f);
        if (!time)
            return noTimestamp(f);
        // Only checked here: the event takes P# as text, so "007" keeps its zeros.
        if (const auto number = postingNumber(); std::holds_alternative<Posting>(number))
            return std::get<Posting>(number);
        return {MinibarPosting{f.text(u"RN"), f.text(u"MA"), std::get<qint32>(amount), *time, f.text(u"P#")}, {}};
    }
    if (f.has(u"TA")) {
        const auto charge = amountField(f);
        if (const auto *refused = std::get_if<Posting>(&charge))
            return *refused;
        const auto time = readTimestamp(f);
        if (!time)
            return noTimestamp(f);
        const auto number = postingNumber();
        if (const auto *refused = std::get_if<Posting>(&number))
            return *refused;
        // Hundredths become whole units, 150 giving 1.5. Fifteen digits stay below 2^53, so the
        // conversion to double before the division is exact.
        return {ChargeByValue{f.text(u"RN"), double(std::get<qint64>(charge)) / 100, *time, f.text(u"DD"),
                              std::get<qint32>(number)},
                {}};
    }
    if (f.has(u"MP")) {
        const auto pulses = int32Field(f, u"MP", QStringLiteral("invalid pulses"));
        if (const auto *refused = std::get_if<Posting>(&pulses))
            return *refused;
        const auto time = readTimestamp(f);
        if (!time)
            return noTimestamp(f);
        const auto number = postingNumber();
        if (const auto *refused = std::get_if<Posting>(&number))
            return *refused;
        return {ChargeByPulses{f.text(u"RN"), std::get<qint32>(pulses), *time, f.text(u"DD"), std::get<qint32>(number)},
                {}};
    }
    // The time is read before the duration here, so a record with both wrong is refused for its
    // date or time.
    if (f.has(u"DU")) {
        const auto time = readTimestamp(f);
        if (!time)
            return noTimestamp(f);
        const auto duration = int32Field(f, u"DU", QStringLiteral("invalid duration"));
        if (const auto *refused = std::get_if<Posting>(&duration))
            return *refused;
        // ChargeByDuration is built without the number, yet a P# that does not read still refuses
        // the posting.
        if (const auto number = postingNumber(); std::holds_alternative<Posting>(number))
            return std::get<Posting>(number);
        return {ChargeByDuration{f.text(u"RN"), *time, f.text(u"DD"), std::get<qint32>(duration)}, {}};
    }
    return unreadable(QStringLiteral("posting of no known kind: no PT M, TA, MP or DU"),
                      QStringLiteral("unknown posting kind"));
}

Event decodeWakeup(const RecordFields &f)
{
    // A WC without date and time cancels every wake-up of the room.
    if (cancelsEveryWakeup(f))
        return WakeupCancelled{f.text(u"RN"), {}};
    // A WC with only one of DA and TI gets this far and needs a valid timestamp like the others.
    const auto time = readTimestamp(f);
    // noTimestamp builds its event as Dropped, so this get cannot throw; the short reason is left
    // behind.
    if (!time)
        return std::get<Dropped>(noTimestamp(f).event);
    if (f.type == u"WA")
        return WakeupAnswered{f.text(u"RN"), *time, f.text(u"AS")};
    if (f.type == u"WC")
        return WakeupCancelled{f.text(u"RN"), *time};
    // Any type other than WA and WC ends here as a request, so callers must pass wake-up records
    // only.
    return WakeupRequested{f.text(u"RN"), *time};
}

} // namespace vantrel::standard
