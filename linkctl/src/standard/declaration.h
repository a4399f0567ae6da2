#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace vantrel::standard {

// What the interface declared on this link.
struct RecordDeclaration
{
    QString type; // RI of the LR
    QStringList fieldIds; // FL of the LR, cut into two-character identifiers
};
class Declaration
{
public:
    Declaration() = default;
    Declaration(QString interfaceName, QString version)
        : interfaceName(std::move(interfaceName))
        , version(std::move(version))
    { }

    QString interfaceName; // IF of the LD
    QString version; // V# of the LD

    // In the order declared; a type declared again keeps its place and takes
    // its latest fields.
    const QList<RecordDeclaration> &records() const { return m_records; }
    // Without a single LR (the interface skipped its description, or sent
    // an LD alone) every record type goes out as the operator built it.
    bool limitsRecords() const { return !m_records.isEmpty(); }
    // Looked up by type in constant time, however many types there are.
    const RecordDeclaration *find(const QString &type) const;
    // Field identifiers over every declared type.
    qsizetype fieldCount() const { return m_fieldCount; }
    void declare(RecordDeclaration record);

private:
    QList<RecordDeclaration> m_records;
    QHash<QString, qsizetype> m_index; // type -> its place in m_records
    qsizetype m_fieldCount = 0;
};

} // namespace vantrel::standard
