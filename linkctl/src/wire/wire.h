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

// The control characters (C0, DEL and C1), which are spelled out (<STX>,
// <ETX>, <0x1b>) wherever a person reads what a peer sent: so that it stays
// on one line and cannot steer a terminal.
constexpr bool isControl(char16_t c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}
// How a control character is spelled out: "<STX>", "<ETX>" or "<0x1b>".
struct ShownControl
{
    char text[7];
    qsizetype size;
};
ShownControl shownControl(char16_t control);

// The text with its control characters spelled out; for the wire trace.
QString showControls(QStringView text);
// The same for bytes read as ISO 8859-1.
QString showControls(QByteArrayView bytes);

} // namespace vantrel
