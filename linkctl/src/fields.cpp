#include "fields.h"

#include "framer.h"
#include "timestamps.h"

#include <array>
#include <bit>

namespace vantrel::inbound {

void FieldValue::append(QByteArrayView piece)
{
    if (!m_joined.isNull())
        m_joined.append(piece);
    else if (m_run.isEmpty())
        m_run = piece;
    else if (m_run.data() + m_run.size() == piece.data())
        m_run = QByteArrayView(m_run.data(), m_run.size() + piece.size());
    else
        m_joined = m_run.toByteArray().append(piece);
}

void scanFields(QByteArrayView record, FieldIds ids, Separators separators, std::span<FieldValue> values)
{
    // What each byte can be: for a byte that begins identifiers, which ones
    // (one bit each); a separator; or, as most are, only a value's. The scan
    // passes over the last kind with one look into this table.
    constexpr uchar Separator = 0x80;
    std::array<uchar, 256> kinds{};
    kinds[uchar('|')] = kinds[uchar(STX)] = kinds[uchar(ETX)] = Separator;
    Q_ASSERT(ids.size() < 8);
    for (std::size_t k = 0; k < ids.size(); ++k)
        kinds[uchar(ids[k][0])] |= uchar(1u << k);
    const char *const text = record.data();
    const qsizetype size = record.size();
    // The field whose identifier begins at i, if any.
    const auto fieldAt = [&](qsizetype i) -> FieldValue * {
        if (i + 1 >= size)
            return nullptr;
        for (unsigned candidates = kinds[uchar(text[i])] & ~Separator; candidates != 0; candidates &= candidates - 1) {
            const int k = std::countr_zero(candidates);
            if (text[i + 1] == ids[k][1])
                return &values[k];
        }
        return nullptr;
    };

    FieldValue *current = nullptr;
    // Index 4 is the fifth character.
    for (qsizetype i = 4; i < size;) {
        if (FieldValue *field = fieldAt(i)) {
            current = field;
            i += 2;
            if (i >= size)
                break;
        }
        if (kinds[uchar(text[i])] == Separator) {
            if (separators == Separators::EndField)
                current = nullptr;
            ++i;
            continue;
        }
        // The character at i is a value's, whatever it is; those after it
        // up to the next stop belong to the same field.
        qsizetype end = i + 1;
        while (end < size) {
            const uchar kind = kinds[uchar(text[end])];
            if (kind == Separator || (kind != 0 && fieldAt(end)))
                break;
            ++end;
        }
        if (current)
            current->append(record.sliced(i, end - i));
        i = end;
    }
}

std::optional<QDateTime> recordTimestamp(QByteArrayView da, QByteArrayView ti)
{
    return timestamps::readDateTimeFields(da, ti);
}

} // namespace vantrel::inbound
