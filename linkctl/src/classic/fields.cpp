#include "classic/fields.h"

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

FieldValues scanFields(QByteArrayView record, const FieldIds &ids, Separators separators)
{
    FieldValues values;
    const char *const text = record.data();
    const qsizetype size = record.size();
    // The field whose identifier begins at i, if any.
    const auto fieldAt = [&](qsizetype i) -> FieldValue * {
        unsigned candidates = ids.kind(text[i]) & ~FieldIds::Separator;
        if (candidates == 0 || i + 1 >= size)
            return nullptr;
        for (; candidates != 0; candidates &= candidates - 1) {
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
        if (ids.kind(text[i]) == FieldIds::Separator) {
            if (separators == Separators::EndField)
                current = nullptr;
            ++i;
            continue;
        }
        // The character at i is a value's, whatever it is; those after it
        // up to the next stop belong to the same field.
        qsizetype end = i + 1;
        for (; end < size; ++end) {
            const uchar kind = ids.kind(text[end]);
            if (kind == FieldIds::Separator || (kind != 0 && fieldAt(end)))
                break;
        }
        if (current)
            current->append(record.sliced(i, end - i));
        i = end;
    }
    return values;
}

} // namespace vantrel::inbound
