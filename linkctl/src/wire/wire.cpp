#include "wire/wire.h"

#include "wire/wirecodec.h"

#include <algorithm>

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

ShownControl shownControl(char16_t control)
{
    if (control == STX)
        return {"<STX>", 5};
    if (control == ETX)
        return {"<ETX>", 5};
    static constexpr char hex[] = "0123456789abcdef";
    return {{'<', '0', 'x', hex[(control >> 4) & 0xf], hex[control & 0xf], '>'}, 6};
}

QString showControls(QStringView text)
{
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return isControl(c.unicode()); }))
        return text.toString();
    QString shown;
    shown.reserve(text.size());
    for (const QChar c : text) {
        if (isControl(c.unicode())) {
            const ShownControl control = shownControl(c.unicode());
            shown += QLatin1StringView(control.text, control.size);
        } else {
            shown += c;
        }
    }
    return shown;
}

QString showControls(QByteArrayView bytes)
{
    return showControls(QString::fromLatin1(bytes));
}

} // namespace vantrel
