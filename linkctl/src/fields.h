#pragma once

#include "wirecodec.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>

#include <array>
#include <optional>
#include <span>

// Splitting a received record into field values, and the record's timestamp.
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

// Two-letter field identifiers, compared exactly.
using FieldIds = std::span<const char *const>;

// Walks the record from its fifth character (past STX, type and "|").
// Wherever the two characters there are one of ids, that field becomes
// current and the character after the identifier is its value's first,
// whatever it is. Every other character except a separator goes to the
// current field, or is dropped when none is. A field met twice gets both
// values joined; an identifier not in ids is just characters. Any bytes at all
// are accepted. The characters between two stops (a separator or an
// identifier) go to their field as one piece.
void scanFields(QByteArrayView record, FieldIds ids, Separators separators, std::span<FieldValue> values);

template <std::size_t N>
std::array<FieldValue, N> scanFields(QByteArrayView record, const char *const (&ids)[N], Separators separators)
{
    std::array<FieldValue, N> values;
    scanFields(record, ids, separators, values);
    return values;
}

// The record's date and time from its DA (yymmdd, year 20yy) and TI (hhmmss)
// values; characters after the sixth are ignored. Six digits each that name a
// real date and time of day are needed. The value is a calendar date and time
// without zone, kept as UTC so that no zone's daylight saving touches it.
std::optional<QDateTime> recordTimestamp(QByteArrayView da, QByteArrayView ti);

} // namespace vantrel::inbound
