#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// How a record travels: framed by STX and ETX, and how its bytes are shown
// to a person.
namespace vantrel {

inline constexpr char STX = 0x02;
inline constexpr char ETX = 0x03;

// How much is taken from a socket at a time.
inline constexpr qint64 ReadChunkSize = 64 * 1024;

// STX, the record in ISO 8859-1 (a character outside it becomes '?'), ETX.
QByteArray frameRecord(const QString &record);
class WireCodec;
// STX, the record in the codec's code page, ETX; as above for ISO 8859-1.
QByteArray frameRecord(const QString &record, const WireCodec &codec);

// The text with its control characters (C0, DEL and C1) spelled out (<STX>,
// <ETX>, <0x1b>), so that it stays on one line and cannot steer a terminal;
// for the wire trace and for what a person reads.
QString showControls(QStringView text);
// The same, appended to out: a line on its way out costs no text of its own.
void appendShowingControls(QString &out, QStringView text);
// The same for bytes read as ISO 8859-1.
QString showControls(QByteArrayView bytes);

} // namespace vantrel
