#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace vantrel::standard {

// A record of the standard link split at "|": its type, then its fields, each
// led by its two-character identifier. Empty pieces (the one after the
// closing "|") and pieces too short for an identifier are no fields.
struct RecordFields
{
    QString type;
    QStringList list;

    static RecordFields of(const QString &record)
    {
        RecordFields result;
        const QStringList pieces = record.split(u'|');
        result.type = pieces.value(0);
        for (qsizetype i = 1; i < pieces.size(); ++i) {
            if (pieces[i].size() >= 2)
                result.list.append(pieces[i]);
        }
        return result;
    }

    // The value of the first field with this identifier.
    std::optional<QString> value(QStringView id) const
    {
        for (const QString &field : list) {
            if (QStringView(field).first(2) == id)
                return field.mid(2);
        }
        return std::nullopt;
    }
    // The same, as a view into the record: valid while the record is.
    std::optional<QStringView> view(QStringView id) const
    {
        for (const QString &field : list) {
            if (QStringView(field).first(2) == id)
                return QStringView(field).sliced(2);
        }
        return std::nullopt;
    }
    bool has(QStringView id) const { return view(id).has_value(); }
    QString text(QStringView id) const { return value(id).value_or(QString()); }
    // Digits and letters of numbers and timestamps are ASCII; anything else
    // becomes "?" and fails to read, as it should.
    QByteArray bytes(QStringView id) const { return text(id).toLatin1(); }

    // Sets the field with this identifier, or adds it at the end.
    void set(QStringView id, const QString &fieldValue)
    {
        for (QString &field : list) {
            if (QStringView(field).first(2) == id) {
                field = id.toString() + fieldValue;
                return;
            }
        }
        list.append(id.toString() + fieldValue);
    }
};

} // namespace vantrel::standard
