#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <variant>

// What one received record means. A record is one frame, STX and ETX
// included, so positions count from the STX as 1. Date-time values are
// calendar values without zone (Qt::UTC stands for "no zone"), taken as the
// peer gave them.
namespace vantrel::inbound {

struct LinkStart {};
struct LinkEnd {};

struct RoomStatus
{
    QString roomnumber;
    QString status;
};

struct WakeupRequest
{
    QString roomnumber;
    QDateTime wakeuptime;
};

struct WakeupCancel
{
    QString roomnumber;
    QDateTime wakeuptime;
};

struct WakeupAnswer
{
    QString roomnumber;
    QDateTime wakeuptime;
    QString wksuccess;
};

struct PhoneChargeByPms
{
    QString roomnumber;
    QDateTime calldate;
    QString dialedDigits;
    qint32 duration = 0;
};

struct PhoneChargeByValue
{
    QString roomnumber;
    double charge = 0;
    QDateTime calldate;
    QString dialedDigits;
    qint32 postingNo = 0;
};

struct PhoneChargeByPulses
{
    QString roomnumber;
    qint32 pulses = 0;
    QDateTime calldate;
    QString dialedDigits;
    qint32 postingNo = 0;
};

struct MinibarCharge
{
    QString roomnumber;
    QString articleno;
    qint32 amount = 0;
    QDateTime calldate;
    QString postingNo;
};

// A record that yields no event: a type nobody handles, or a record at a
// limit. The reason is for the wire trace only.
struct Dropped
{
    QString reason;
};

using Event = std::variant<Dropped, LinkStart, LinkEnd, RoomStatus, WakeupRequest, WakeupCancel,
                           WakeupAnswer, PhoneChargeByPms, PhoneChargeByValue, PhoneChargeByPulses,
                           MinibarCharge>;

Event decodeRecord(QByteArrayView frame);

} // namespace vantrel::inbound
