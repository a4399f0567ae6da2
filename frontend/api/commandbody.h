#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>
#include <variant>

// What a client of the HTTP control asks the bench to do, as the operator
// would type it: a body holding a line of the command language as it is, or
// a command kind with named fields, written as the words the grammar reads.
namespace pmsbench::api {

struct CommandBody
{
    QString line; // as the command language reads it
    std::optional<QString> link; // the one link it goes to, as "@NAME " does
};

// Why a body asks for nothing: the field it is about (empty: the body as a
// whole) and a message that names it.
struct BodyError
{
    QString field;
    QString message;
};

using BodyReading = std::variant<CommandBody, BodyError>;

// {"line": "checkin 101 \"Anna Berg\" EA"} or {"command": "checkin", "room":
// "101", "name": "Anna Berg", "language": "EA"}, each with "link" optionally.
BodyReading commandBodyOf(const QJsonObject &body);
// {"postings": "OK", "count": 3}, {"delay": 5}, {"none": true} or
// {"normal": true}, each with "link" optionally: the answer command.
BodyReading answerBodyOf(const QJsonObject &body);
// {"fault": "drop|end|stall|garble", "link": ..., "seconds": N}.
BodyReading faultBodyOf(const QJsonObject &body);

// The named fields of each command kind, in the order of its words, for
// the interface's description: kind, then its fields.
struct KindFields
{
    QString kind;
    QStringList fields;
};
QList<KindFields> commandKinds();

} // namespace pmsbench::api
