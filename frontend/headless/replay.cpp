#include "headless/replay.h"

#include "headless/headless.h"

#include <QTimer>

#include <algorithm>
#include <cmath>

namespace pmsbench {

namespace {

// After the last record the recording has, how long the interface may still
// send one more that the comparison should see.
constexpr int SettleMs = 500;

// A day is longer than any session a person records.
constexpr double LongestWithinSeconds = 86'400;

} // namespace

std::variant<ReplayOptions, QString> replayOptionsOf(const QString &within, const QString &speed,
                                                     const QStringList &ignoredFields)
{
    ReplayOptions options;
    bool read = false;
    const double seconds = within.toDouble(&read);
    if (!read || !std::isfinite(seconds) || seconds <= 0 || seconds > LongestWithinSeconds)
        return QStringLiteral("--within: \"%1\" is not a number of seconds above 0 and at most %2")
            .arg(within)
            .arg(LongestWithinSeconds);
    options.within = std::chrono::milliseconds(std::max<qint64>(1, std::llround(seconds * 1000)));
    if (speed == u"max") {
        options.speed = 0;
    } else {
        options.speed = speed.toDouble(&read);
        if (!read || !std::isfinite(options.speed) || options.speed <= 0 || options.speed > 1e6)
            return QStringLiteral("--speed is a number above 0 (at most 1000000) or max, not \"%1\"").arg(speed);
    }
    for (const QString &id : ignoredFields) {
        if (id.size() != 2 || id.contains(u'|') || id.front().isSpace() || id.back().isSpace())
            return QStringLiteral("--ignore-field takes a field identifier of two characters, not \"%1\"").arg(id);
        options.ignoredFields.append(id);
    }
    return options;
}

ReplayRun::ReplayRun(HeadlessHost &host, recording::Recording recording, ReplayOptions options, QObject *parent)
    : QObject(parent)
    , m_host(host)
    , m_recording(std::move(recording))
    , m_options(std::move(options))
    , m_commandTimer(new QTimer(this))
    , m_idle(new QTimer(this))
    , m_settle(new QTimer(this))
{
    using recording::Kind;
    // The interfaces' first record is the start of time of the replay: a
    // command of the operator's comes as long after it as it came before.
    qint64 anchor = -1;
    for (const recording::Entry &entry : std::as_const(m_recording.entries))
        if (entry.kind == Kind::Received) {
            anchor = entry.t;
            break;
        }
    const bool several = m_recording.header.links.size() > 1;
    for (const recording::Entry &entry : std::as_const(m_recording.entries)) {
        if (entry.kind == Kind::Received) {
            ++m_expected;
            m_interfaces.insert(entry.link);
        } else if (entry.kind == Kind::Command) {
            // The bench already listens where the replay says, and the replay ends by itself.
            const QString word = entry.text.trimmed().section(u' ', 0, 0);
            if (word == u"start" || word == u"quit")
                continue;
            const QString line
                = several && !entry.link.isEmpty() ? QStringLiteral("@%1 %2").arg(entry.link, entry.text) : entry.text;
            m_commands.append({std::max<qint64>(0, entry.t - std::max<qint64>(anchor, 0)), m_expected, line});
        }
    }
    m_commandTimer->setSingleShot(true);
    m_idle->setSingleShot(true);
    m_settle->setSingleShot(true);
    connect(m_commandTimer, &QTimer::timeout, this, &ReplayRun::runDue);
    connect(m_settle, &QTimer::timeout, this, &ReplayRun::finish);
    connect(m_idle, &QTimer::timeout, this, [this] {
        // A pause of the recording is no silence of the interface.
        if (m_commandTimer->isActive())
            m_idle->start();
        else
            finish();
    });
}

void ReplayRun::begin()
{
    // The links are all there by now.
    // Once every interface of the recording has come and gone, nothing more will come.
    const auto gone = [this](const QString &link) {
        m_gone.insert(link);
        if (m_anchored && m_next == m_commands.size() && m_gone.contains(m_interfaces))
            finish();
    };
    // A bench of one link plays the recording's one link, whatever its name.
    const bool several = m_host.links().several();
    for (const LinkSet::Link &link : m_host.links()) {
        const QString name = several ? link.name : m_recording.header.links.first().name;
        connect(link.control, &vantrel::VANTREL2::RecordReceived, this,
                [this, name](const QString &record) { received(name, record); });
        connect(link.control, &vantrel::VANTREL2::InterfaceGone, this, [gone, name] { gone(name); });
        connect(link.control, &vantrel::VANTREL2::CommunicationStopped, this, [gone, name] { gone(name); });
    }
    m_idle->start(m_options.within);
    QTimer::singleShot(0, this, [this] {
        while (m_next < m_commands.size() && m_commands[m_next].receivedBefore == 0 && !m_finished)
            m_host.execute(m_commands[m_next++].line);
    });
}

void ReplayRun::received(const QString &link, const QString &record)
{
    if (m_finished)
        return;
    m_received[link].append(record);
    ++m_receivedCount;
    m_idle->start(m_options.within);
    if (!m_anchored) {
        m_anchored = true;
        m_sinceFirst.start();
    }
    if (m_settle->isActive())
        m_settle->start(SettleMs);
    // Run from the event loop: never inside the control's own signal.
    QTimer::singleShot(0, this, &ReplayRun::runDue);
}

// Runs every command whose time has come, or, at the fastest, whose records
// before it the interface has sent.
void ReplayRun::runDue()
{
    while (!m_finished && m_anchored && m_next < m_commands.size()) {
        const TimedCommand &next = m_commands[m_next];
        if (m_options.speed > 0) {
            const qint64 due = std::llround(double(next.offset) / m_options.speed);
            if (m_sinceFirst.elapsed() < due)
                break;
        } else if (m_receivedCount < next.receivedBefore) {
            break;
        }
        ++m_next;
        m_host.execute(next.line);
        m_idle->start(m_options.within);
    }
    scheduleNext();
    checkEnd();
}

void ReplayRun::scheduleNext()
{
    if (m_finished || !m_anchored || m_next == m_commands.size() || m_options.speed <= 0)
        return;
    const qint64 due = std::llround(double(m_commands[m_next].offset) / m_options.speed);
    m_commandTimer->start(int(std::clamp<qint64>(due - m_sinceFirst.elapsed(), 0, 24 * 3600 * 1000)));
}

void ReplayRun::checkEnd()
{
    if (!m_finished && m_next == m_commands.size() && m_receivedCount >= m_expected && !m_settle->isActive())
        m_settle->start(SettleMs);
}

void ReplayRun::interrupt()
{
    finish();
}

void ReplayRun::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_commandTimer->stop();
    m_idle->stop();
    m_settle->stop();
    emit finished();
}

recording::Comparison ReplayRun::comparison() const
{
    QStringList ignored = recording::AlwaysIgnoredFields + m_options.ignoredFields;
    QMap<QString, QStringList> recorded = recording::textsByLink(m_recording.entries, recording::Kind::Received);
    return recording::compareSessions(recorded, m_received, ignored);
}

QList<Outcome> ReplayRun::outcomes(const recording::Comparison &comparison) const
{
    using recording::RecordStep;
    QList<Outcome> outcomes;
    for (const recording::LinkComparison &link : comparison.links)
        for (const RecordStep &step : link.steps) {
            Outcome outcome;
            const bool extra = step.kind == RecordStep::Extra;
            outcome.name = extra
                ? QStringLiteral("%1 extra %2: %3").arg(link.link).arg(step.replayedNumber).arg(step.replayed)
                : QStringLiteral("%1 %2: %3").arg(link.link).arg(step.recordedNumber).arg(step.recorded);
            outcome.result = step.kind == RecordStep::Same ? Outcome::Result::Passed : Outcome::Result::Failed;
            switch (step.kind) {
            case RecordStep::Same:
                break;
            case RecordStep::Changed: {
                QStringList fields;
                for (const recording::FieldDifference &field : step.fields)
                    fields.append(QStringLiteral("%1: %2 -> %3")
                                      .arg(field.id, field.recorded.value_or(QStringLiteral("(none)")),
                                           field.replayed.value_or(QStringLiteral("(none)"))));
                outcome.failure = QStringLiteral("fields differ: ") + fields.join(QStringLiteral("; "));
                outcome.seen = {step.replayed};
                break;
            }
            case RecordStep::Missing:
                outcome.failure = QStringLiteral("the interface did not send it");
                break;
            case RecordStep::Extra:
                outcome.failure = QStringLiteral("not in the recording");
                outcome.seen = {step.replayed};
                break;
            }
            outcomes.append(outcome);
        }
    return outcomes;
}

} // namespace pmsbench
