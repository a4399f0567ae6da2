#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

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

// A field's identifier or a record's type: two characters, compared as two
// numbers. Made from a literal at no cost, as the readers ask for fields by
// literals record after record; an identifier of any other length matches
// nothing, as no field has one.
struct FieldId
{
    char16_t first = 0;
    char16_t second = 0;
    bool valid = false;

    constexpr FieldId(const char16_t (&id)[3])
        : first(id[0])
        , second(id[1])
        , valid(true)
    { }
    FieldId(QStringView id)
        : valid(id.size() == 2)
    {
        if (valid) {
            first = id[0].unicode();
            second = id[1].unicode();
        }
    }
    FieldId(const QString &id)
        : FieldId(QStringView(id))
    { }

    friend constexpr bool operator==(FieldId a, FieldId b)
    {
        return a.valid && b.valid && a.first == b.first && a.second == b.second;
    }
    friend constexpr bool operator!=(FieldId a, FieldId b) { return !(a == b); }
};

// Which numbers of a posting may be negative: the amounts, of money (TA and
// its parts) or of articles (M#). Nothing for a field that is no number.
inline std::optional<Sign> postingNumberSign(FieldId id)
{
    // BA: a balance, which a credit makes negative.
    if (id == u"TA" || id == u"M#" || id == u"TP" || id == u"SC" || id == u"BA")
        return Sign::MayBeNegative;
    // The parts of a posting request's TA: subtotals, taxes and discounts.
    if (id.valid && (id.first == u'S' || id.first == u'T' || id.first == u'D') && id.second >= u'1'
        && id.second <= u'9')
        return Sign::MayBeNegative;
    if (id == u"MP" || id == u"DU" || id == u"P#")
        return Sign::Unsigned;
    return std::nullopt;
}

// A record of the standard link split at "|": its type, then its fields, each
// led by its two-character identifier. Empty pieces (the one after the
// closing "|") and pieces too short for an identifier are no fields. The
// record is read once: each field is a view into the record's one text, so
// that the machine, the checker and the hotel look at the same fields
// without a copy of any; a copy of the fields shares that text.
struct RecordFields
{
    struct Field
    {
        QStringView id;
        QStringView value;
    };

    QString type;

    static RecordFields of(const QString &record)
    {
        RecordFields result;
        result.m_text = record;
        const QStringView text(result.m_text);
        qsizetype end = text.indexOf(u'|');
        result.type = typeOf(end < 0 ? text : text.first(end));
        while (end >= 0) {
            const qsizetype start = end + 1;
            end = text.indexOf(u'|', start);
            const QStringView piece = end < 0 ? text.sliced(start) : text.sliced(start, end - start);
            if (piece.size() >= 2)
                result.m_fields.append(Field{piece.first(2), piece.sliced(2)});
        }
        return result;
    }

    // The value of the first field with this identifier, as a view into the
    // record: valid while these fields or a copy of them are.
    std::optional<QStringView> view(FieldId id) const
    {
        for (const Field &field : m_fields) {
            if (FieldId(field.id) == id)
                return field.value;
        }
        return std::nullopt;
    }
    std::optional<QString> value(FieldId id) const
    {
        const auto found = view(id);
        return found ? std::optional<QString>(found->toString()) : std::nullopt;
    }
    bool has(FieldId id) const { return view(id).has_value(); }
    QString text(FieldId id) const { return value(id).value_or(QString()); }
    // Digits and letters of numbers and timestamps are ASCII; anything else
    // becomes "?" and fails to read, as it should.
    QByteArray bytes(FieldId id) const { return view(id).value_or(QStringView()).toLatin1(); }
    // The record's DA/TI as a date-time, read once however often it is asked
    // for; nothing when they do not read (recordtext.cpp).
    const std::optional<QDateTime> &timestamp() const;

    const Field *begin() const { return m_fields.cbegin(); }
    const Field *end() const { return m_fields.cend(); }
    qsizetype size() const { return m_fields.size(); }
    // Each field as its text, identifier and value.
    QStringList list() const
    {
        QStringList pieces;
        pieces.reserve(m_fields.size());
        for (const Field &field : m_fields)
            pieces.append(field.id.toString().append(field.value));
        return pieces;
    }

    // Sets the field with this identifier, or adds it at the end.
    void set(QStringView id, const QString &fieldValue)
    {
        QStringList pieces = list();
        const auto field
            = std::find_if(pieces.begin(), pieces.end(), [&](const QString &piece) { return piece.startsWith(id); });
        if (field != pieces.end())
            *field = id.toString() + fieldValue;
        else
            pieces.append(id.toString() + fieldValue);
        QString text = type;
        for (const QString &piece : pieces)
            text += u'|' + piece;
        *this = of(text + u'|');
    }

private:
    // The record types the link carries share one text each, so that a
    // record's type costs no allocation.
    static QString typeOf(QStringView type)
    {
        static const QString Known[]
            = {QStringLiteral("LS"), QStringLiteral("LA"), QStringLiteral("LD"), QStringLiteral("LR"),
               QStringLiteral("LE"), QStringLiteral("PS"), QStringLiteral("PA"), QStringLiteral("DR"),
               QStringLiteral("DS"), QStringLiteral("DE"), QStringLiteral("GI"), QStringLiteral("GO"),
               QStringLiteral("GC"), QStringLiteral("RE"), QStringLiteral("WR"), QStringLiteral("WC"),
               QStringLiteral("WA"), QStringLiteral("XM"), QStringLiteral("XD"), QStringLiteral("XL"),
               QStringLiteral("XR"), QStringLiteral("XI"), QStringLiteral("XB"), QStringLiteral("XC"),
               QStringLiteral("XT"), QStringLiteral("PR"), QStringLiteral("PL")};
        const FieldId id(type);
        for (const QString &known : Known) {
            if (FieldId(known) == id)
                return known;
        }
        return type.toString();
    }

    QString m_text;
    // Most records have fewer fields than this, and then no allocation.
    QVarLengthArray<Field, 16> m_fields;
    mutable std::optional<std::optional<QDateTime>> m_timestamp;
};

} // namespace vantrel::standard
