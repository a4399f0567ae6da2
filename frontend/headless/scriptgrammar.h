#pragma once

#include "commands/commands.h"
#include "headless/pattern.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <chrono>
#include <optional>
#include <variant>

// The language of scenario scripts: the headless command language plus
// expectations on what the bench logs and sends, for an interface's tests in
// CI. A script is read whole before anything runs.
namespace pmsbench {

namespace scenario {

using Duration = std::chrono::milliseconds;

// How long an expectation waits unless the line says otherwise.
inline constexpr Duration DefaultWithin{10'000};
// No wait of a script may be longer: a script never hangs.
inline constexpr Duration LongestWait{3'600'000};

// A script is written by a person: a few hundred lines, rarely a few
// thousand. Beyond this size a file is no script, and reading it whole
// would only fill the memory.
inline constexpr qsizetype MaxScriptSize = 4 * 1024 * 1024;
// The longest line of a script: longer than a command line on standard
// input, so that the expectation of any record an interface can send (a
// whole frame, each character a control spelled out, "<0x1b>") is one line.
inline constexpr qsizetype MaxScriptLine = 400 * 1024;

// A log line equal to the text, or matching the pattern.
struct ExpectLine
{
    Duration within = DefaultWithin;
    QString text;
    std::optional<Pattern> pattern;
    QString link; // only that link's lines (of several), matched without their "[NAME] "; empty: any line
};

// A record sent to the interface that starts with the prefix.
struct ExpectSent
{
    Duration within = DefaultWithin;
    QString prefix;
    QString link; // only that link's records (of several); empty: any link's
};

// A record received from the interface: of the same type, with each field
// given here among its fields, in any order; other fields are not looked at.
struct ExpectReceived
{
    Duration within = DefaultWithin;
    QString record;
    QString link; // only that link's records (of several); empty: any link's
};

// The line that says the interface opened the link.
struct WaitLink
{
    Duration within = DefaultWithin;
};

struct Sleep
{
    Duration duration{};
};
// A conformance warning of the rule (by its id).
struct ExpectWarning
{
    Duration within = DefaultWithin;
    QString rule;
    QString link; // only that link's warnings (of several); empty: any link's
};
// Judged at the end of the script: no warning of the rule (of any rule when
// it is empty) after this line.
struct ExpectNoWarning
{
    QString rule;
};

} // namespace scenario

using Step = std::variant<Command, scenario::ExpectLine, scenario::ExpectSent, scenario::WaitLink, scenario::Sleep,
                          scenario::ExpectWarning, scenario::ExpectNoWarning, scenario::ExpectReceived>;

struct ScriptLine
{
    int number = 0;
    QString source; // the line as written, without surrounding blanks
    Step step;
    QString link; // a command written "@NAME command": to that link alone
};

struct Script
{
    QString fileName;
    QList<ScriptLine> lines; // only the lines that do something
    std::optional<QLocale> locale; // from its "locale NAME" line, which comes first
};

// Why a script cannot run: "FILE:LINE: problem", or a file that cannot be read.
struct ScriptError
{
    QString message;
};

std::variant<Script, ScriptError> parseScript(const QString &fileName, const QString &content);
// Reads at most MaxScriptSize bytes, in lines of at most MaxScriptLine. A
// file that is slow to come (a FIFO nobody writes yet) is waited for until
// SIGINT or SIGTERM, which end the wait.
std::variant<Script, ScriptError> readScript(const QString &fileName);

} // namespace pmsbench
