#pragma once

#include "log/logline.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <optional>
#include <span>

// The headless output for programs: one JSON object per log line.
namespace pmsbench {

enum class OutputFormat { Text, Json };

// "2024-03-15T06:30:00": the calendar value as it is, with no zone.
QString isoDateTime(const QDateTime &value);

// "text" or "json"; nothing for any other word.
std::optional<OutputFormat> outputFormatNamed(const QString &name);

// The members of one kind of line, in the order its objects write them:
// after "event" and before "text". A member the line does not hold (the
// interface of a link that is down) is left out.
struct JsonShape
{
    const char *event;
    std::array<const char *, 14> members;
};

// Every kind of line there is, with its members in order: the one place that
// fixes the shape of the objects.
std::span<const JsonShape> jsonShapes();

// The line as one JSON object on one line: "event", the line's values in the
// order of its shape, then "text". Pure ASCII: besides what JSON itself
// requires (quotes, backslashes, C0 controls), DEL and every character beyond
// ASCII are written as \uXXXX, so that no value from the wire reaches a
// terminal or a reader raw.
QString jsonLine(const LogLine &line);
// The same, appended to bytes, without a line end.
void appendJsonLine(QByteArray &out, const LogLine &line);
// A text as a JSON string, escaped as the lines' values are.
void appendJsonString(QByteArray &out, QStringView text);

} // namespace pmsbench
