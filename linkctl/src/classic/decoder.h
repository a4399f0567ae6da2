#pragma once

#include "wire/wirecodec.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <variant>

// What one received record means. A record is one frame, STX and ETX
// included, so positions count from the STX as 1. Date-time values are
// calendar values without zone (Qt::UTC stands for "no zone"), taken as the
// peer gave them.
namespace vantrel::inbound {

struct LinkStart
{
    bool operator==(const LinkStart &) const = default;
};

struct LinkEnd
{
    bool operator==(const LinkEnd &) const = default;
};

struct RoomStatus
{
    QString roomnumber;
    QString status;
    bool operator==(const RoomStatus &) const = default;
};

struct WakeupRequested
{
    QString roomnumber;
    QDateTime wakeuptime;
    bool operator==(const WakeupRequested &) const = default;
};

struct WakeupCancelled
{
    QString roomnumber;
    QDateTime wakeuptime;
    bool operator==(const WakeupCancelled &) const = default;
};

struct WakeupAnswered
{
    QString roomnumber;
    QDateTime wakeuptime;
    QString wksuccess;
    bool operator==(const WakeupAnswered &) const = default;
};

struct ChargeByDuration
{
    QString roomnumber;
    QDateTime calldate;
    QString dialedDigits;
    qint32 duration = 0;
    bool operator==(const ChargeByDuration &) const = default;
};

struct ChargeByValue
{
    QString roomnumber;
    double charge = 0;
    QDateTime calldate;
    QString dialedDigits;
    qint32 postingNo = 0;
    bool operator==(const ChargeByValue &) const = default;
};

struct ChargeByPulses
{
    QString roomnumber;
    qint32 pulses = 0;
    QDateTime calldate;
    QString dialedDigits;
    qint32 postingNo = 0;
    bool operator==(const ChargeByPulses &) const = default;
};

struct MinibarPosting
{
    QString roomnumber;
    QString articleno;
    qint32 amount = 0;
    QDateTime calldate;
    QString postingNo;
    bool operator==(const MinibarPosting &) const = default;
};

// A record that yields no event: a type nobody handles, or a record at a
// limit. The reason is for the wire trace only.
struct Dropped
{
    QString reason;
    bool operator==(const Dropped &) const = default;
};

using Event = std::variant<Dropped, LinkStart, LinkEnd, RoomStatus, WakeupRequested, WakeupCancelled, WakeupAnswered,
                           ChargeByDuration, ChargeByValue, ChargeByPulses, MinibarPosting>;

// The event's texts are read in the wire's code page, ISO 8859-1 unless given.
Event decodeRecord(QByteArrayView frame, const WireCodec &codec = WireCodec());

} // namespace vantrel::inbound
