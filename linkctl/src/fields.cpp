#include "fields.h"

#include "framer.h"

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

namespace {

// The two digits at index of text as a number, or -1.
int twoDigits(QByteArrayView text, qsizetype index)
{
    if (text.size() < index + 2)
        return -1;
    const char tens = text[index];
    const char ones = text[index + 1];
    if (tens < '0' || tens > '9' || ones < '0' || ones > '9')
        return -1;
    return (tens - '0') * 10 + (ones - '0');
}

} // namespace

std::optional<QDateTime> recordTimestamp(QByteArrayView da, QByteArrayView ti)
{
    const int year = twoDigits(da, 0), month = twoDigits(da, 2), day = twoDigits(da, 4);
    const int hour = twoDigits(ti, 0), minute = twoDigits(ti, 2), second = twoDigits(ti, 4);
    if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
        return std::nullopt;
    const QDate date(2000 + year, month, day);
    const QTime time(hour, minute, second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace vantrel::inbound
