#include "classic/decoder.h"

#include "classic/fields.h"
#include "classic/numbers.h"
#include "classic/timestamps.h"
#include "wire/framer.h"
#include "wire/wirecodec.h"

namespace vantrel::inbound {

namespace {

// The n characters at position p (counted from 1) equal the literal.
bool hasAt(QByteArrayView text, qsizetype p, QByteArrayView literal)
{
    return text.size() >= p - 1 + literal.size() && text.sliced(p - 1, literal.size()) == literal;
}

// A field value as the wire trace shows it.
QString quoted(const char *id, const FieldValue &value)
{
    return QStringLiteral("%1 \"%2\"").arg(QLatin1StringView(id), showControls(value.bytes()));
}

Dropped noTimestamp(const FieldValue &da, const FieldValue &ti)
{
    return {QStringLiteral("no valid timestamp in %1 %2").arg(quoted("DA", da), quoted("TI", ti))};
}

Dropped outOfRange(const char *id, const FieldValue &value)
{
    return {QStringLiteral("%1 is outside the 32-bit range").arg(quoted(id, value))};
}

// The lenient number of a field value, as a 32-bit integer.
std::optional<qint32> numberField(const FieldValue &value)
{
    return numbers::toInt32(numbers::numberOfText(value.bytes()));
}

// The room number runs from position 7 to the next "|"; the status is the one
// character three places after that "|", whatever it is. Identifiers are not
// looked at: positions decide.
Event decodeRoomStatus(QByteArrayView frame, const WireCodec &codec)
{
    // The closing ETX only frames the record: it is neither part of the room
    // number nor a status.
    const QByteArrayView text = frame.endsWith(ETX) ? frame.chopped(1) : frame;
    constexpr qsizetype RoomStart = 6; // position 7
    const qsizetype bar = text.size() > RoomStart ? text.indexOf('|', RoomStart) : -1;
    if (bar < 0)
        return Dropped{QStringLiteral("no \"|\" ends the room number")};
    const qsizetype statusAt = bar + 3;
    return RoomStatus{
        codec.decode(text.sliced(RoomStart, bar - RoomStart)),
        statusAt < text.size() ? codec.decode(text.sliced(statusAt, 1)) : QString(),
    };
}

template <typename Wakeup>
Event decodeWakeup(QByteArrayView frame, const WireCodec &codec)
{
    enum { RN, DA, TI };
    static constexpr FieldIds ids{"RN", "DA", "TI"};
    const auto fields = scanFields(frame, ids, Separators::KeepField);
    const auto time = timestamps::readDateTimeFields(fields[DA].bytes(), fields[TI].bytes());
    if (!time)
        return noTimestamp(fields[DA], fields[TI]);
    return Wakeup{fields[RN].text(codec), *time};
}

Event decodeWakeupAnswer(QByteArrayView frame, const WireCodec &codec)
{
    enum { RN, DA, TI, AS };
    static constexpr FieldIds ids{"RN", "DA", "TI", "AS"};
    const auto fields = scanFields(frame, ids, Separators::KeepField);
    const auto time = timestamps::readDateTimeFields(fields[DA].bytes(), fields[TI].bytes());
    if (!time)
        return noTimestamp(fields[DA], fields[TI]);
    return WakeupAnswered{fields[RN].text(codec), *time, fields[AS].text(codec)};
}

// Fields not in the list run on into the field before them.
Event decodeChargeByDuration(QByteArrayView frame, const WireCodec &codec)
{
    enum { RN, DA, TI, DD, DU };
    static constexpr FieldIds ids{"RN", "DA", "TI", "DD", "DU"};
    const auto fields = scanFields(frame, ids, Separators::KeepField);
    const auto time = timestamps::readDateTimeFields(fields[DA].bytes(), fields[TI].bytes());
    if (!time)
        return noTimestamp(fields[DA], fields[TI]);
    const auto duration = numberField(fields[DU]);
    if (!duration)
        return outOfRange("DU", fields[DU]);
    return ChargeByDuration{fields[RN].text(codec), *time, fields[DD].text(codec), *duration};
}

Event decodeChargeByValue(QByteArrayView frame, const WireCodec &codec)
{
    enum { RN, DA, TI, DD, DU, PostingNo, TA };
    static constexpr FieldIds ids{"RN", "DA", "TI", "DD", "DU", "P#", "TA"};
    const auto fields = scanFields(frame, ids, Separators::EndField);
    const auto charge = numbers::amountOfText(fields[TA].bytes());
    if (!charge)
        return Dropped{QStringLiteral("no amount in %1").arg(quoted("TA", fields[TA]))};
    const auto time = timestamps::readDateTimeFields(fields[DA].bytes(), fields[TI].bytes());
    if (!time)
        return noTimestamp(fields[DA], fields[TI]);
    const auto postingNo = numberField(fields[PostingNo]);
    if (!postingNo)
        return outOfRange("P#", fields[PostingNo]);
    return ChargeByValue{fields[RN].text(codec), *charge, *time, fields[DD].text(codec), *postingNo};
}

Event decodeChargeByPulses(QByteArrayView frame, const WireCodec &codec)
{
    enum { RN, DA, TI, DD, DU, PostingNo, MP };
    static constexpr FieldIds ids{"RN", "DA", "TI", "DD", "DU", "P#", "MP"};
    const auto fields = scanFields(frame, ids, Separators::EndField);
    const auto pulseNumber = numbers::wholeNumberOfText(fields[MP].bytes());
    if (!pulseNumber)
        return Dropped{QStringLiteral("%1 is not a whole number").arg(quoted("MP", fields[MP]))};
    const auto pulses = numbers::toInt32(*pulseNumber);
    if (!pulses)
        return outOfRange("MP", fields[MP]);
    const auto time = timestamps::readDateTimeFields(fields[DA].bytes(), fields[TI].bytes());
    if (!time)
        return noTimestamp(fields[DA], fields[TI]);
    const auto postingNo = numberField(fields[PostingNo]);
    if (!postingNo)
        return outOfRange("P#", fields[PostingNo]);
    return ChargeByPulses{fields[RN].text(codec), *pulses, *time, fields[DD].text(codec), *postingNo};
}

Event decodeMinibarCharge(QByteArrayView frame, const WireCodec &codec)
{
    enum { RN, DA, TI, PostingNo, MA, Amount };
    static constexpr FieldIds ids{"RN", "DA", "TI", "P#", "MA", "M#"};
    const auto fields = scanFields(frame, ids, Separators::EndField);
    const auto amountNumber = numbers::wholeNumberOfText(fields[Amount].bytes());
    if (!amountNumber)
        return Dropped{QStringLiteral("%1 is not a whole number").arg(quoted("M#", fields[Amount]))};
    const auto amount = numbers::toInt32(*amountNumber);
    if (!amount)
        return outOfRange("M#", fields[Amount]);
    const auto time = timestamps::readDateTimeFields(fields[DA].bytes(), fields[TI].bytes());
    if (!time)
        return noTimestamp(fields[DA], fields[TI]);
    return MinibarPosting{fields[RN].text(codec), fields[MA].text(codec), *amount, *time,
                          fields[PostingNo].text(codec)};
}

} // namespace

Event decodeRecord(QByteArrayView frame, const WireCodec &codec)
{
    // The record type is the two characters after the STX; a posting's first
    // field tells its kind.
    const auto type = [](char first, char second) { return uchar(first) << 8 | uchar(second); };
    switch (frame.size() >= 3 ? type(frame[1], frame[2]) : 0) {
    case type('L', 'S'):
        return LinkStart{};
    case type('L', 'E'):
        return LinkEnd{};
    case type('R', 'E'):
        return decodeRoomStatus(frame, codec);
    case type('W', 'R'):
        return decodeWakeup<WakeupRequested>(frame, codec);
    case type('W', 'C'):
        return decodeWakeup<WakeupCancelled>(frame, codec);
    case type('W', 'A'):
        return decodeWakeupAnswer(frame, codec);
    case type('P', 'S'):
        if (hasAt(frame, 4, "|PTT"))
            return decodeChargeByDuration(frame, codec);
        if (hasAt(frame, 4, "|PTC"))
            return decodeChargeByValue(frame, codec);
        if (hasAt(frame, 4, "|MP"))
            return decodeChargeByPulses(frame, codec);
        if (hasAt(frame, 4, "|PTM"))
            return decodeMinibarCharge(frame, codec);
        break;
    }
    return Dropped{QStringLiteral("unknown record type")};
}

} // namespace vantrel::inbound
