/*
 * Frames records as bytes for sending and turns control characters into readable text. The codec
 * overload of frameRecord hands over to the plain one when the codec is Latin-1. Both showControls
 * overloads end in appendShowingControls, which decides what counts as a control.
 */
#include "wire.h"

#include "wirecodec.h"

#include <algorithm>

namespace vantrel {

QByteArray frameRecord(const QString &record)
{
    QByteArray frame;
    // Each UTF-16 unit yields at most one byte, so with STX and ETX the frame cannot outgrow this.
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
        // A surrogate pair leaves one '?', and so does a lone surrogate.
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

void appendShowingControls(QString &out, QStringView text)
{
    const auto isControl = [](QChar c) { return c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0); };
    if (std::none_of(text.begin(), text.end(), isControl)) {
        out += text;
        return;
    }
    for (const QChar c : text) {
        if (!isControl(c))
            out += c;
        else if (c == QLatin1Char(STX))
            out += QStringLiteral("<STX>");
        else if (c == QLatin1Char(ETX))
            out += QStringLiteral("<ETX>");
        else
            out += QStringLiteral("<0x%1>").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
}

QString showControls(QStringView text)
{
    QString shown;
    shown.reserve(text.size());
    appendShowingControls(shown, text);
    return shown;
}

QString showControls(QByteArrayView bytes)
{
    // Latin-1 maps each byte to the code point of the same value, so byte 0x85 counts as C1 and
    // shows as <0x85>.
    return showControls(QString::fromLatin1(bytes));
}

} // namespace vantrel
