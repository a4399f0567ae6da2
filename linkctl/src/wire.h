#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How a record travels: framed by STX and ETX, and how its bytes are shown
// to a person.
namespace vantrel {

inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;

// STX, the record in ISO 8859-1 (a character outside it becomes '?'), ETX.
QByteArray frameRecord(const QString &record);
class WireCodec;
// STX, the record in the codec's code page, ETX; as above for ISO 8859-1.
QByteArray frameRecord(const QString &record, const WireCodec &codec);

// The bytes with control characters spelled out (<STX>, <ETX>, <0x1b>), for
// the wire trace and for messages a person reads.
QString showControls(QByteArrayView bytes);

} // namespace vantrel
