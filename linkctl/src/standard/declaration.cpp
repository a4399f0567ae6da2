/*
 * Keeps declared records in a list, with a hash from type to position, so that neither lookup nor
 * redeclaration scans.
 */
#include "standard/declaration.h"

namespace vantrel::standard {

const RecordDeclaration *Declaration::find(const QString &type) const
{
    const auto it = m_index.constFind(type);
    return it == m_index.cend() ? nullptr : &m_records[*it];
}

void Declaration::declare(RecordDeclaration record)
{
    // Counted before record is moved from: 5 fields replacing 3 add 5, then take back 3.
    m_fieldCount += record.fieldIds.size();
    if (const auto it = m_index.constFind(record.type); it != m_index.cend()) {
        m_fieldCount -= m_records[*it].fieldIds.size();
        m_records[*it] = std::move(record);
        return;
    }
    m_index.insert(record.type, m_records.size());
    m_records.append(std::move(record));
}

} // namespace vantrel::standard
