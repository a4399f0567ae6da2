#pragma once

#include "headless/junit.h"
#include "headless/scriptgrammar.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <deque>

class QTimer;

// Scenario scripts run against the headless host, line by line on the event
// loop.
namespace pmsbench {

class HeadlessHost;

namespace scenario {

// The lines (or records) an expectation may look at are those since the one
// that met the last expectation of its kind. A script waits for the answer to
// what it did, which is a few lines; the bounds keep a flood, during a sleep
// or a wait for something else, from filling the memory. Beyond either bound
// the oldest are let go, and standard error says how many.
inline constexpr qsizetype BacklogLines = 10'000;
inline constexpr qsizetype BacklogCharacters = 4 * 1024 * 1024;

} // namespace scenario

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

} // namespace pmsbench
