#pragma once

#include "log/logline.h"

#include <QString>

#include <optional>

// The headless output for programs: one JSON object per log line.
namespace pmsbench {

enum class OutputFormat { Text, Json };

// "2024-03-15T06:30:00": the calendar value as it is, with no zone.
QString isoDateTime(const QDateTime &value);

// "text" or "json"; nothing for any other word.
std::optional<OutputFormat> outputFormatNamed(const QString &name);

// The line as one JSON object on one line: "event", the line's values and
// "text". Pure ASCII: besides what JSON itself requires (quotes, backslashes,
// C0 controls), DEL and every character beyond ASCII are written as \uXXXX,
// so that no value from the wire reaches a terminal or a reader raw.
QString jsonLine(const LogLine &line);

} // namespace pmsbench
