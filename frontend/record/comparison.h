#pragma once

#include "record/recording.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// Two sessions side by side: what the interface sent in the recording and
// what it sent when the recording was played again, link by link, record by
// record, field by field.
namespace pmsbench::recording {

// The fields that differ from run to run whatever the interface does.
inline const QStringList AlwaysIgnoredFields{QStringLiteral("DA"), QStringLiteral("TI")};

// A record read as "TYPE|IDvalue|IDvalue|...|": its type and its fields
// (a two-character identifier and the rest). A record without "|" is its
// type alone.
struct Field
{
    QString id;
    QString value;
    bool operator==(const Field &) const = default;
};
struct RecordFields
{
    QString type;
    QList<Field> fields;
};
RecordFields splitRecord(QStringView record);

// How one field of a pair of records differs; a side that lacks the field is empty.
struct FieldDifference
{
    QString id;
    std::optional<QString> recorded;
    std::optional<QString> replayed;
    bool operator==(const FieldDifference &) const = default;
};

struct RecordStep
{
    enum Kind { Same, Changed, Missing, Extra } kind = Same;
    QString recorded; // the record in the recording (empty for Extra)
    QString replayed; // the record of the replay (empty for Missing)
    qsizetype recordedNumber = 0; // 1-based, 0 when absent
    qsizetype replayedNumber = 0;
    QList<FieldDifference> fields; // for Changed
};

struct LinkComparison
{
    QString link;
    QList<RecordStep> steps;
    qsizetype count(RecordStep::Kind kind) const;
};

struct Comparison
{
    QList<LinkComparison> links;
    qsizetype count(RecordStep::Kind kind) const;
    qsizetype recorded() const; // records in the recording
    bool matches() const { return recorded() == count(RecordStep::Same) && count(RecordStep::Extra) == 0; }
};

// The fields that differ, leaving out the ignored identifiers; repeated
// identifiers are paired in their order.
QList<FieldDifference> fieldDifferences(QStringView recorded, QStringView replayed, const QStringList &ignored);

// Pairs the records of each link by their types in order (the longest
// common run of types), and compares each pair field by field. A link of
// either side takes part.
Comparison compareSessions(const QMap<QString, QStringList> &recorded, const QMap<QString, QStringList> &replayed,
                           const QStringList &ignored);

// The comparison as a unified diff: a hunk per stretch of records that
// differ, with a record before and after as context, and under a changed
// record the fields that changed. Empty when the sessions match.
QString diffText(const Comparison &comparison, const QString &recordedName, const QString &replayedName);

// Whether a received record meets an expected one: the same type, and each
// field the expectation names with the same value, in any order; fields it
// does not name are not looked at.
bool recordMatches(QStringView expected, QStringView received);

// A readable scenario script made from a recording: the operator's commands
// as commands, what the interface sent as expect-received without its DA
// and TI, and the pauses before commands as sleeps.
QString scriptOf(const Recording &recording);

} // namespace pmsbench::recording
