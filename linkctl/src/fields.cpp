#include "fields.h"

#include "framer.h"
#include "timestamps.h"

#include <bitset>

namespace vantrel::inbound {

void FieldValue::append(QByteArrayView record, qsizetype index)
{
    if (!m_joined.isNull()) {
        m_joined.append(record[index]);
    } else if (m_run.isEmpty()) {
        m_run = record.sliced(index, 1);
    } else if (m_run.data() + m_run.size() == record.data() + index) {
        m_run = QByteArrayView(m_run.data(), m_run.size() + 1);
    } else {
        m_joined = m_run.toByteArray();
        m_joined.append(record[index]);
    }
}

void scanFields(QByteArrayView record, FieldIds ids, Separators separators, std::span<FieldValue> values)
{
    // Most characters cannot begin an identifier: a set of first letters
    // spares them the comparison with every identifier.
    std::bitset<256> firstLetters;
    for (const char *id : ids)
        firstLetters.set(uchar(id[0]));
    FieldValue *current = nullptr;
    const qsizetype size = record.size();
    // Index 4 is the fifth character.
    for (qsizetype i = 4; i < size; ++i) {
        if (i + 1 < size && firstLetters.test(uchar(record[i]))) {
            for (std::size_t k = 0; k < ids.size(); ++k) {
                if (record[i] == ids[k][0] && record[i + 1] == ids[k][1]) {
                    current = &values[k];
                    i += 2;
                    break;
                }
            }
            if (i >= size)
                break;
        }
        const char c = record[i];
        if (c == '|' || c == STX || c == ETX) {
            if (separators == Separators::EndField)
                current = nullptr;
        } else if (current) {
            current->append(record, i);
        }
    }
}

std::optional<QDateTime> recordTimestamp(QByteArrayView da, QByteArrayView ti)
{
    const auto date = timestamps::readDateField(da);
    const auto time = timestamps::readTimeField(ti);
    if (!date || !time)
        return std::nullopt;
    return QDateTime(*date, *time, Qt::UTC);
}

} // namespace vantrel::inbound
