#include "fields.h"

#include "framer.h"
#include "timestamps.h"

#include <bitset>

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
    // Most characters cannot begin an identifier: a set of first letters
    // spares them the comparison with every identifier.
    std::bitset<256> firstLetters;
    for (const char *id : ids)
        firstLetters.set(uchar(id[0]));
    const char *const text = record.data();
    const qsizetype size = record.size();
    // The field whose identifier begins at i, if any.
    const auto fieldAt = [&](qsizetype i) -> FieldValue * {
        if (i + 1 >= size || !firstLetters.test(uchar(text[i])))
            return nullptr;
        for (std::size_t k = 0; k < ids.size(); ++k)
            if (text[i] == ids[k][0] && text[i + 1] == ids[k][1])
                return &values[k];
        return nullptr;
    };
    const auto isSeparator = [](char c) { return c == '|' || c == STX || c == ETX; };

    FieldValue *current = nullptr;
    // Index 4 is the fifth character.
    for (qsizetype i = 4; i < size;) {
        if (FieldValue *field = fieldAt(i)) {
            current = field;
            i += 2;
            if (i >= size)
                break;
        }
        if (isSeparator(text[i])) {
            if (separators == Separators::EndField)
                current = nullptr;
            ++i;
            continue;
        }
        // The character at i is a value's, whatever it is; those after it
        // up to the next stop belong to the same field.
        qsizetype end = i + 1;
        while (end < size && !isSeparator(text[end]) && !fieldAt(end))
            ++end;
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
