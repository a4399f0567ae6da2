#include "fields.h"

#include "framer.h"
#include "timestamps.h"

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
    // Most characters cannot begin an identifier: a bit for each ASCII one
    // that can spares them the comparison with every identifier.
    quint64 firstLetters[2] = {0, 0};
    for (const char *id : ids) {
        Q_ASSERT(uchar(id[0]) < 128);
        firstLetters[uchar(id[0]) >> 6] |= quint64(1) << (id[0] & 63);
    }
    const char *const text = record.data();
    const qsizetype size = record.size();
    // The field whose identifier begins at i, if any.
    const auto fieldAt = [&](qsizetype i) -> FieldValue * {
        const uchar c = uchar(text[i]);
        if (c >= 128 || !(firstLetters[c >> 6] >> (c & 63) & 1) || i + 1 >= size)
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
