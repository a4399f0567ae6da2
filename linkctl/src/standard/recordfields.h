#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace vantrel::standard {

// The numbers of a posting as the standard writes them: digits only, with a
// leading minus where the value may be negative (an amount of money or of
// articles, which a correction takes back), and nothing else: no blanks, no
// plus, no point, no exponent. What the classic mode reads leniently ("abc"
// as 0, "1e9" as 1) is refused here, so that nothing is booked that the
// interface did not write.
enum class Sign { Unsigned, MayBeNegative };

struct Reading
{
    enum Status { Read, NotDigits, TooLarge } status;
    qint64 value = 0;
};

// Up to 18 significant digits fit a qint64 whatever they are.
inline constexpr qsizetype MaxSignificantDigits = 18;

inline Reading readDigits(QStringView text, Sign sign)
{
    const bool negative = sign == Sign::MayBeNegative && text.startsWith(u'-');
    if (negative)
        text = text.sliced(1);
    if (text.isEmpty()
        || !std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= '0' && c.unicode() <= '9'; }))
        return {Reading::NotDigits};
    while (text.size() > 1 && text.front() == u'0')
        text = text.sliced(1);
    if (text.size() > MaxSignificantDigits)
        return {Reading::TooLarge};
    qint64 value = 0;
    for (const QChar c : text)
        value = value * 10 + (c.unicode() - '0');
    return {Reading::Read, negative ? -value : value};
}

// Which numbers of a posting may be negative: the amounts, of money (TA) or
// of articles (M#). Nothing for a field that is no number.
inline std::optional<Sign> postingNumberSign(QStringView id)
{
    if (id == u"TA" || id == u"M#")
        return Sign::MayBeNegative;
    if (id == u"MP" || id == u"DU" || id == u"P#")
        return Sign::Unsigned;
    return std::nullopt;
}

// A record of the standard link split at "|": its type, then its fields, each
// led by its two-character identifier. Empty pieces (the one after the
// closing "|") and pieces too short for an identifier are no fields.
struct RecordFields
{
    QString type;
    QStringList list;

    static RecordFields of(const QString &record)
    {
        RecordFields result;
        const QStringList pieces = record.split(u'|');
        result.type = pieces.value(0);
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            if (pieces[i].size() >= 2)
                result.list.append(pieces[i]);
        }
        return result;
    }

    // The value of the first field with this identifier, as a view into the
    // record: valid while the record is.
    std::optional<QStringView> view(QStringView id) const
    {
        for (const QString &field : list) {
            if (QStringView(field).first(2) == id)
                return QStringView(field).sliced(2);
        }
        return std::nullopt;
    }
    std::optional<QString> value(QStringView id) const
    {
        const auto found = view(id);
        return found ? std::optional<QString>(found->toString()) : std::nullopt;
    }
    bool has(QStringView id) const { return view(id).has_value(); }
    QString text(QStringView id) const { return value(id).value_or(QString()); }
    // Digits and letters of numbers and timestamps are ASCII; anything else
    // becomes "?" and fails to read, as it should.
    QByteArray bytes(QStringView id) const { return text(id).toLatin1(); }

    // Sets the field with this identifier, or adds it at the end.
    void set(QStringView id, const QString &fieldValue)
    {
        for (QString &field : list) {
            if (QStringView(field).first(2) == id) {
                field = id.toString() + fieldValue;
                return;
            }
        }
        list.append(id.toString() + fieldValue);
    }
};

} // namespace vantrel::standard
