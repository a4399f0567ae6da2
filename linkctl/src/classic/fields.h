#pragma once

#include "wire/wire.h"
#include "wire/wirecodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>

// Splitting a received record into field values.
namespace vantrel::inbound {

// The value of one field. While it is one unbroken run of the record it is
// only a view of it; a value joined from several pieces gets its own bytes.
// Valid as long as the record it was scanned from.
class FieldValue
{
public:
    // Appends a piece of the record.
    void append(QByteArrayView piece);
    QByteArrayView bytes() const { return m_joined.isNull() ? m_run : QByteArrayView(m_joined); }
    QString text(const WireCodec &codec) const { return codec.decode(bytes()); }

private:
    QByteArrayView m_run;
    QByteArray m_joined;
};

// Whether a separator ("|", STX or ETX) leaves no field current, or the
// current field runs on across it.
enum class Separators { KeepField, EndField };

// Up to seven two-letter field identifiers, compared exactly, with a table
// of what each byte can be: the start of which identifiers, a separator, or
// (as most are) only a value's. Made once, when the program is built.
class FieldIds
{
public:
    static constexpr std::size_t Max = 7;
    static constexpr uchar Separator = 0x80;

    template <typename... Id>
    constexpr FieldIds(const Id &...ids)
        : m_size(sizeof...(ids))
    {
        static_assert(sizeof...(ids) <= Max);
        m_kinds[uchar('|')] = m_kinds[uchar(STX)] = m_kinds[uchar(ETX)] = Separator;
        std::size_t k = 0;
        ((m_ids[k] = {ids[0], ids[1]}, m_kinds[uchar(ids[0])] |= uchar(1u << k), ++k), ...);
    }

    std::size_t size() const { return m_size; }
    const std::array<char, 2> &operator[](std::size_t k) const { return m_ids[k]; }
    // Separator, the identifiers this byte begins (bit k for the k-th), or 0.
    uchar kind(char c) const { return m_kinds[uchar(c)]; }

private:
    std::array<uchar, 256> m_kinds{};
    std::array<std::array<char, 2>, Max> m_ids{};
    std::size_t m_size;
};

using FieldValues = std::array<FieldValue, FieldIds::Max>;

// Walks the record from its fifth character (past STX, type and "|").
// Wherever the two characters there are one of ids, that field becomes
// current and the character after the identifier is its value's first,
// whatever it is. Every other character except a separator goes to the
// current field, or is dropped when none is. A field met twice gets both
// values joined; an identifier not in ids is just characters. Any bytes at all
// are accepted. The characters between two stops (a separator or an
// identifier) go to their field as one piece.
// The values come in the order of ids.
FieldValues scanFields(QByteArrayView record, const FieldIds &ids, Separators separators);

} // namespace vantrel::inbound
