#include "wire.h"

#include "wirecodec.h"

namespace vantrel {

QByteArray frameRecord(const QString &record)
{
    QByteArray frame;
    frame.reserve(record.size() + 2);
    frame.append(STX);
    const qsizetype size = record.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = record[i].unicode();
        if (unit <= 0xff) {
            frame.append(char(unit));
            continue;
        }
        // A character beyond U+FFFF takes two UTF-16 units but is one character.
        if (QChar::isHighSurrogate(unit) && i + 1 < size && record[i + 1].isLowSurrogate())
            ++i;
        frame.append('?');
    }
    frame.append(ETX);
    return frame;
}

QByteArray frameRecord(const QString &record, const WireCodec &codec)
{
    if (codec.isLatin1())
        return frameRecord(record);
    return STX + codec.encode(record) + ETX;
}

QString showControls(QByteArrayView bytes)
{
    QString text;
    text.reserve(bytes.size() + 10);
    for (char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u == 0x02)
            text += QStringLiteral("<STX>");
        else if (u == 0x03)
            text += QStringLiteral("<ETX>");
        else if (u < 0x20 || u == 0x7f)
            text += QStringLiteral("<0x%1>").arg(u, 2, 16, QLatin1Char('0'));
        else
            text += QChar(u);
    }
    return text;
}

} // namespace vantrel
