#pragma once

#include "commands/commands.h"
#include "headless/pattern.h"

#include <QElapsedTimer>
#include <QHash>
#include <QLocale>
#include <QObject>
#include <QStringList>

#include <chrono>
#include <deque>
#include <optional>
#include <variant>

class QIODevice;
class QTimer;

// Scenario scripts: the headless command language plus expectations on what
// the bench logs and sends, for an interface's tests in CI. A script is read
// whole before anything runs, and runs line by line on the event loop.
namespace pmsbench {

class HeadlessHost;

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

// The lines (or records) an expectation may look at are those since the one
// that met the last expectation of its kind. A script waits for the answer to
// what it did, which is a few lines; the bounds keep a flood, during a sleep
// or a wait for something else, from filling the memory. Beyond either bound
// the oldest are let go, and standard error says how many.
inline constexpr qsizetype BacklogLines = 10'000;
inline constexpr qsizetype BacklogCharacters = 4 * 1024 * 1024;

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
// Reads at most MaxScriptSize bytes, in lines of at most MaxCommandLine. A
// file that is slow to come (a FIFO nobody writes yet) is waited for until
// SIGINT or SIGTERM, which end the wait.
std::variant<Script, ScriptError> readScript(const QString &fileName);

// How one expectation of a script ended.
struct Outcome
{
    enum class Result { Passed, Failed, NotReached };

    QString name; // "FILE:LINE: source"
    Result result = Result::NotReached;
    QString failure; // why it failed
    QStringList seen; // the last lines or records seen when it failed
    double seconds = 0; // how long it waited
};

// Runs a script against a headless host. Commands run through the host; an
// expectation looks at the lines logged (or records sent) after the one
// that met the previous expectation of its kind; one that fails uses up
// nothing. A failure is told on standard error, and the script goes on.
class ScenarioRun : public QObject
{
    Q_OBJECT

public:
    ScenarioRun(HeadlessHost &host, Script script, QObject *parent = nullptr);

    // Runs the first line once the event loop turns.
    void begin();
    // Ends the run where it stands: an expectation that waits fails.
    void interrupt();

    bool isFinished() const { return m_finished; }
    const QList<Outcome> &outcomes() const { return m_outcomes; }
    int count(Outcome::Result result) const;
    // The closing line: "N passed, M failed", where the failed count those
    // that failed and those the script never reached.
    LogLine summary() const;

signals:
    void finished();

private:
    // What an expectation looks at: lines logged, or records sent.
    struct Seen
    {
        // Since the one that met an expectation, within the backlog's bounds.
        std::deque<QString> backlog;
        qsizetype characters = 0; // in the backlog
        qsizetype letGo = 0; // not yet told
        QStringList recent; // the last few, for a failure's report
        // Gives the number of the oldest let go to make room.
        qsizetype add(const QString &item);
        void useUpTo(qsizetype count);
    };

    void advance();
    void scheduleAdvance();
    void take(Seen &seen, const QString &item);
    void scheduleExamination();
    bool examine(bool oneSlice);
    bool meets(const QString &item);
    void pass();
    void fail(const QString &reason);
    void finish();
    void tellLetGo(Seen &seen);
    void tellOverBudget();
    void judgeNoWarnings();
    Seen &seenByCurrent();

    HeadlessHost &m_host;
    Script m_script;
    QList<Outcome> m_outcomes; // one per expectation, in script order
    qsizetype m_next = 0; // the script line to run next
    qsizetype m_current = -1; // the script line of the expectation that waits
    qsizetype m_outcome = 0; // its outcome
    qsizetype m_examined = 0; // how much of its backlog it has looked at
    int m_overBudget = 0; // lines on which its pattern gave up
    Seen m_lines;
    Seen m_records;
    Seen m_received; // records received from the interface
    Seen m_warnings; // the rule of each conformance warning
    QHash<QString, qsizetype> m_warningCounts; // per rule, and "" for all
    // The expect-no-warning lines reached: their outcome and the count of
    // their rule when they were.
    struct NoWarningSince
    {
        qsizetype outcome;
        QString rule;
        qsizetype count;
    };
    QList<NoWarningSince> m_noWarnings;
    QTimer *m_timeout;
    QTimer *m_sleep;
    QElapsedTimer m_waited;
    bool m_finished = false;
    bool m_advanceScheduled = false;
    bool m_examinationScheduled = false;
};

// Writes the outcomes as a JUnit XML report: one test suite named after the
// script, one test case per expectation. False when the device refused a write.
bool writeJUnit(QIODevice *device, const QString &suiteName, const QList<Outcome> &outcomes);

} // namespace pmsbench
