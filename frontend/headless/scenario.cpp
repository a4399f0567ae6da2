#include "headless/scenario.h"

#include "base/overloaded.h"
#include "headless/headless.h"
#include "record/comparison.h"
#include "wire/wire.h"

#include <QTimer>

namespace pmsbench {

namespace {

using scenario::Duration;

// How many of the last lines a failure shows.
constexpr qsizetype RecentKept = 8;

QString secondsText(Duration duration)
{
    return QString::number(double(duration.count()) / 1000, 'g', 10);
}

// How long an expectation waits.
Duration withinOf(const Step &step)
{
    return std::visit(Overloaded{[](const scenario::ExpectLine &e) { return e.within; },
                                 [](const scenario::ExpectSent &e) { return e.within; },
                                 [](const scenario::WaitLink &e) { return e.within; },
                                 [](const scenario::ExpectWarning &e) { return e.within; },
                                 [](const scenario::ExpectReceived &e) { return e.within; },
                                 [](const auto &) { return Duration{}; }},
                      step);
}

// The link an expectation looks at alone, or none.
QString linkExpected(const Step &step)
{
    return std::visit(Overloaded{[](const scenario::ExpectLine &e) { return e.link; },
                                 [](const scenario::ExpectSent &e) { return e.link; },
                                 [](const scenario::ExpectWarning &e) { return e.link; },
                                 [](const scenario::ExpectReceived &e) { return e.link; },
                                 [](const auto &) { return QString(); }},
                      step);
}

} // namespace

qsizetype ScenarioRun::Seen::add(const QString &item)
{
    backlog.push_back(item);
    characters += item.size();
    recent.append(item);
    if (recent.size() > RecentKept)
        recent.removeFirst();
    // The newest always stays, however long it is.
    qsizetype dropped = 0;
    while (backlog.size() > 1
           && (qsizetype(backlog.size()) > scenario::BacklogLines || characters > scenario::BacklogCharacters)) {
        characters -= backlog.front().size();
        backlog.pop_front();
        ++dropped;
    }
    letGo += dropped;
    return dropped;
}

void ScenarioRun::Seen::useUpTo(qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i) {
        characters -= backlog.front().size();
        backlog.pop_front();
    }
}

ScenarioRun::ScenarioRun(HeadlessHost &host, Script script, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_script(std::move(script))
    , m_timeout(new QTimer(this))
    , m_sleep(new QTimer(this))
{
    for (const ScriptLine &line : std::as_const(m_script.lines))
        if (!std::holds_alternative<Command>(line.step) && !std::holds_alternative<scenario::Sleep>(line.step)) {
            Outcome outcome;
            outcome.name = QStringLiteral("%1:%2: %3").arg(m_script.fileName).arg(line.number).arg(line.source);
            m_outcomes.append(outcome);
        }
    m_timeout->setSingleShot(true);
    m_sleep->setSingleShot(true);
    connect(m_timeout, &QTimer::timeout, this, [this] {
        // What came in time counts, though matching may be behind a flood.
        if (examine(true))
            return pass();
        const qsizetype behind = qsizetype(seenByCurrent().backlog.size()) - m_examined;
        QString reason
            = QStringLiteral("not seen within %1 s").arg(secondsText(withinOf(m_script.lines[m_current].step)));
        if (behind > 0)
            reason += QStringLiteral(" (%1 that came were not looked at in time)").arg(behind);
        fail(reason);
    });
    connect(m_sleep, &QTimer::timeout, this, &ScenarioRun::advance);
    // Lines are compared as the text output shows them, so that a line copied
    // from the output is the line expected.
    connect(&m_host, &HeadlessHost::logged, this, [this](const LogLine &line) {
        const QString text = vantrel::showControls(line.text());
        take(m_lines, linkText(line.link, text));
    });
    // Every warning, also those of a flood that the log only counts.
    connect(&m_host, &HeadlessHost::warned, this, [this](const QString &link, const QString &rule) {
        ++m_warningCounts[rule];
        ++m_warningCounts[QString()];
        take(m_warnings, linkText(link, rule));
    });
}

void ScenarioRun::begin()
{
    // The links are all there by now.
    const LinkSet &links = m_host.links();
    // Received records are kept only for a script that expects some. Records
    // are compared as the output shows them, control characters spelled out.
    const bool expectsReceived = std::any_of(m_script.lines.begin(), m_script.lines.end(), [](const ScriptLine &line) {
        return std::holds_alternative<scenario::ExpectReceived>(line.step);
    });
    for (qsizetype i = 0; i < links.size(); ++i) {
        const auto named = [name = links.shownName(i)](const QString &record) { return linkText(name, record); };
        connect(links.at(i).control, &vantrel::VANTREL2::RecordSent, this,
                [this, named](const QString &record) { take(m_records, named(vantrel::showControls(record))); });
        if (expectsReceived)
            connect(links.at(i).control, &vantrel::VANTREL2::RecordReceived, this,
                    [this, named](const QString &record) { take(m_received, named(vantrel::showControls(record))); });
    }
    scheduleAdvance();
}

int ScenarioRun::count(Outcome::Result result) const
{
    return int(std::count_if(m_outcomes.begin(), m_outcomes.end(),
                             [result](const Outcome &outcome) { return outcome.result == result; }));
}

LogLine ScenarioRun::summary() const
{
    using Result = Outcome::Result;
    return logline::summary(count(Result::Passed), count(Result::Failed) + count(Result::NotReached));
}

// An item is only kept here: the expectation that waits looks at it from the
// event loop, each item once, a slice of time at a time, so that neither a
// flood nor a slow pattern holds up the link.
void ScenarioRun::take(Seen &seen, const QString &item)
{
    const qsizetype dropped = seen.add(item);
    if (m_current < 0 || &seenByCurrent() != &seen)
        return;
    m_examined = std::max<qsizetype>(0, m_examined - dropped);
    scheduleExamination();
}

ScenarioRun::Seen &ScenarioRun::seenByCurrent()
{
    const Step &step = m_script.lines[m_current].step;
    if (std::holds_alternative<scenario::ExpectSent>(step))
        return m_records;
    if (std::holds_alternative<scenario::ExpectWarning>(step))
        return m_warnings;
    if (std::holds_alternative<scenario::ExpectReceived>(step))
        return m_received;
    return m_lines;
}

void ScenarioRun::scheduleExamination()
{
    if (m_examinationScheduled)
        return;
    m_examinationScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_examinationScheduled = false;
        if (m_current >= 0 && examine(false))
            pass();
    });
}

namespace {

// An item of one of several links, "[NAME] ...": the name and the rest;
// any other item: no name, and the item.
std::pair<QStringView, QStringView> linkOf(const QString &item)
{
    if (!item.startsWith(u'['))
        return {{}, item};
    const qsizetype end = item.indexOf(QStringLiteral("] "));
    if (end < 2)
        return {{}, item};
    const QStringView name = QStringView(item).sliced(1, end - 1);
    const bool isName = std::all_of(name.begin(), name.end(), [](QChar c) {
        return (c.unicode() < 128 && c.isLetterOrNumber()) || c == u'-' || c == u'_';
    });
    if (!isName)
        return {{}, item};
    return {name, QStringView(item).sliced(end + 2)};
}

} // namespace

bool ScenarioRun::meets(const QString &full)
{
    // A link's own item is matched without its name, and only by an
    // expectation of that link or of any. The items of a bench's one link
    // carry no name, and are that link's.
    const bool several = m_host.links().several();
    const std::pair<QStringView, QStringView> named = several ? linkOf(full) : std::pair<QStringView, QStringView>{{}, full};
    const QStringView link = named.first; // lambdas take no structured bindings in clang 14
    const QStringView item = named.second;
    const auto ofLink = [&](const QString &wanted) { return wanted.isEmpty() || !several || link == wanted; };
    return std::visit(Overloaded{
                          [&](const scenario::ExpectLine &e) {
                              if (!ofLink(e.link))
                                  return false;
                              if (!e.pattern)
                                  return item == e.text;
                              const Pattern::Match match = e.pattern->match(item);
                              if (match == Pattern::Match::OverBudget && ++m_overBudget == 1) {
                                  const ScriptLine &line = m_script.lines[m_current];
                                  const QString shown = full.size() > 60 ? full.left(60) + QStringLiteral("...") : full;
                                  m_host.complain(QStringLiteral("%1:%2: the pattern gave up on a line after %3 "
                                                                 "steps; it counts as not matching: %4")
                                                      .arg(m_script.fileName)
                                                      .arg(line.number)
                                                      .arg(Pattern::StepsPerLine)
                                                      .arg(shown));
                              }
                              return match == Pattern::Match::Yes;
                          },
                          [&](const scenario::ExpectSent &e) { return ofLink(e.link) && item.startsWith(e.prefix); },
                          [&](const scenario::WaitLink &) { return item == logline::linkStarted().text(); },
                          [&](const scenario::ExpectWarning &e) { return ofLink(e.link) && item == e.rule; },
                          [&](const scenario::ExpectReceived &e) {
                              return ofLink(e.link) && recording::recordMatches(e.record, item);
                          },
                          [](const auto &) { return false; },
                      },
                      m_script.lines[m_current].step);
}

// Whether what has been seen meets the waiting expectation; what it looked
// at up to the item that met it is used up. Looks for a slice of time at
// most, and then comes back from the event loop for the rest.
bool ScenarioRun::examine(bool oneSlice)
{
    // Long enough for thousands of lines, short enough for the link to go on.
    constexpr int SliceMs = 20;
    Seen &seen = seenByCurrent();
    QElapsedTimer slice;
    slice.start();
    while (m_examined < qsizetype(seen.backlog.size())) {
        if (meets(seen.backlog[size_t(m_examined++)])) {
            seen.useUpTo(m_examined);
            // What was let go came before, and would have been used up now.
            seen.letGo = 0;
            return true;
        }
        if (slice.hasExpired(SliceMs)) {
            if (!oneSlice)
                scheduleExamination();
            return false;
        }
    }
    return false;
}

void ScenarioRun::pass()
{
    m_timeout->stop();
    Outcome &outcome = m_outcomes[m_outcome];
    outcome.result = Outcome::Result::Passed;
    outcome.seconds = m_waited.elapsed() / 1000.0;
    tellOverBudget();
    m_current = -1;
    ++m_outcome;
    scheduleAdvance();
}

void ScenarioRun::fail(const QString &reason)
{
    m_timeout->stop();
    // Uses up nothing: the next expectation may still find what it needs
    // among the lines this one looked at.
    const Seen &seen = seenByCurrent();
    const bool records = &seen == &m_records || &seen == &m_received;
    const QString recordsWere = &seen == &m_received ? QStringLiteral("received") : QStringLiteral("sent");
    Outcome &outcome = m_outcomes[m_outcome];
    outcome.result = Outcome::Result::Failed;
    outcome.failure = reason;
    outcome.seen = seen.recent;
    outcome.seconds = m_waited.elapsed() / 1000.0;
    QString report = QStringLiteral("FAILED %1: %2").arg(vantrel::showControls(outcome.name), reason);
    if (seen.recent.isEmpty()) {
        report
            += records ? QStringLiteral("; no record was %1").arg(recordsWere) : QStringLiteral("; no line was logged");
    } else {
        report += records ? QStringLiteral("; the last records %1:").arg(recordsWere)
                          : QStringLiteral("; the last lines seen:");
        // Received records are kept as they came, for their fields.
        for (const QString &item : std::as_const(seen.recent))
            report += QStringLiteral("\n    ") + (&seen == &m_received ? vantrel::showControls(item) : item);
    }
    m_host.complain(report);
    tellOverBudget();
    m_current = -1;
    ++m_outcome;
    scheduleAdvance();
}

void ScenarioRun::tellOverBudget()
{
    const int overBudget = std::exchange(m_overBudget, 0);
    if (overBudget > 1)
        m_host.complain(QStringLiteral("%1:%2: the pattern gave up on %3 lines in all")
                            .arg(m_script.fileName)
                            .arg(m_script.lines[m_current].number)
                            .arg(overBudget));
}

// Said once the lines let go could have mattered: when an expectation starts
// to look, and at the end.
void ScenarioRun::tellLetGo(Seen &seen)
{
    const qsizetype letGo = std::exchange(seen.letGo, 0);
    if (letGo == 0)
        return;
    const QString where = m_current >= 0
        ? QStringLiteral("%1:%2: ").arg(m_script.fileName).arg(m_script.lines[m_current].number)
        : QString();
    m_host.complain(QStringLiteral("%1the %2 oldest %3 were let go unread: a script keeps the last %4 (and at most "
                                   "%5 characters) since the one that met an expectation")
                        .arg(where)
                        .arg(letGo)
                        .arg(&seen == &m_records        ? QStringLiteral("records sent")
                                 : &seen == &m_received ? QStringLiteral("records received")
                                                        : QStringLiteral("log lines"))
                        .arg(scenario::BacklogLines)
                        .arg(scenario::BacklogCharacters));
}

// Each step runs from the event loop, never from inside a report of the
// link: a command then never runs inside the control's own signal.
void ScenarioRun::scheduleAdvance()
{
    if (m_advanceScheduled)
        return;
    m_advanceScheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_advanceScheduled = false;
        advance();
    });
}

void ScenarioRun::advance()
{
    while (!m_finished && m_current < 0 && m_next < m_script.lines.size()) {
        const ScriptLine &line = m_script.lines[m_next++];
        if (const auto *command = std::get_if<Command>(&line.step)) {
            if (std::holds_alternative<command::Quit>(*command))
                break;
            m_host.runCommand(*command, line.link);
            continue;
        }
        if (const auto *sleep = std::get_if<scenario::Sleep>(&line.step)) {
            m_sleep->start(sleep->duration);
            return;
        }
        if (const auto *none = std::get_if<scenario::ExpectNoWarning>(&line.step)) {
            m_noWarnings.append({m_outcome++, none->rule, m_warningCounts.value(none->rule)});
            continue;
        }
        m_current = m_next - 1;
        m_examined = 0;
        m_overBudget = 0;
        m_waited.start();
        tellLetGo(seenByCurrent());
        // A name written wrong would otherwise wait in vain.
        if (const QString link = linkExpected(line.step); !link.isEmpty() && !m_host.links().find(link)) {
            fail(QStringLiteral("no link is named \"%1\"").arg(link));
            return;
        }
        m_timeout->start(withinOf(line.step));
        scheduleExamination();
        return;
    }
    if (m_current < 0)
        finish();
}

void ScenarioRun::interrupt()
{
    if (m_finished)
        return;
    if (m_current >= 0)
        fail(QStringLiteral("interrupted"));
    finish();
}

void ScenarioRun::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_timeout->stop();
    m_sleep->stop();
    tellLetGo(m_lines);
    tellLetGo(m_records);
    tellLetGo(m_received);
    judgeNoWarnings();
    for (const Outcome &outcome : std::as_const(m_outcomes))
        if (outcome.result == Outcome::Result::NotReached)
            m_host.complain(QStringLiteral("NOT REACHED %1").arg(vantrel::showControls(outcome.name)));
    emit finished();
}

// An expect-no-warning passes when no warning of its rule came after it.
void ScenarioRun::judgeNoWarnings()
{
    for (const NoWarningSince &since : std::as_const(m_noWarnings)) {
        Outcome &outcome = m_outcomes[since.outcome];
        const qsizetype came = m_warningCounts.value(since.rule) - since.count;
        if (came == 0) {
            outcome.result = Outcome::Result::Passed;
            continue;
        }
        outcome.result = Outcome::Result::Failed;
        outcome.failure = came == 1 ? QStringLiteral("1 warning came after it")
                                    : QStringLiteral("%1 warnings came after it").arg(came);
        m_host.complain(QStringLiteral("FAILED %1: %2").arg(vantrel::showControls(outcome.name), outcome.failure));
    }
}

} // namespace pmsbench
