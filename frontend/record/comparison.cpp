#include "record/comparison.h"

#include "commands/commands.h"
#include "link/linksetup.h"
#include "wire/wire.h"

#include <QFileInfo>

#include <algorithm>
#include <vector>

namespace pmsbench::recording {

namespace {

// The pairing by the longest common run of types costs a table of n x m
// cells; past this many a session is paired record by record in order.
constexpr qsizetype MostPairingCells = 4 * 1024 * 1024;

// A pause before a command shorter than this is the time it took to type
// or to pass through the event loop, not one the script needs to keep.
constexpr qint64 ShortestPauseMs = 100;
// How long an expectation of a script waits unless it says otherwise.
constexpr qint64 ScriptWithinMs = 10'000;
// No wait of a script may be longer: a longer pause of the recording is cut
// to it, so that the script still reads.
constexpr qint64 ScriptLongestWaitMs = 3'600'000;

QString withoutIgnored(const RecordFields &record, const QStringList &ignored)
{
    QString text = record.type + u'|';
    for (const Field &field : record.fields)
        if (!ignored.contains(field.id))
            text += field.id + field.value + u'|';
    return text;
}

QString secondsText(qint64 ms)
{
    return QString::number(double(ms) / 1000, 'g', 10);
}

// A record as the last words of an expect-received line: its control
// characters spelled as the log spells them (the expectation is compared
// with the record so shown), and in double quotes where the script would
// read it as something else (blanks at either end, a quote or an option in
// front, no type).
QString scriptRecord(const QString &record)
{
    const QString text = vantrel::showControls(record);
    if (text.front().isSpace() || text.back().isSpace() || text.startsWith(u'"') || text.startsWith(u"--")
        || text.startsWith(u'|'))
        return u'"' + text + u'"';
    return text;
}

std::vector<RecordStep> pairRecords(const QStringList &recorded, const QStringList &replayed,
                                    const QStringList &ignored)
{
    const qsizetype n = recorded.size();
    const qsizetype m = replayed.size();
    std::vector<RecordFields> a, b;
    for (const QString &record : recorded)
        a.push_back(splitRecord(record));
    for (const QString &record : replayed)
        b.push_back(splitRecord(record));
    const auto paired = [&](qsizetype i, qsizetype j) {
        RecordStep step;
        step.recorded = recorded[i];
        step.replayed = replayed[j];
        step.recordedNumber = i + 1;
        step.replayedNumber = j + 1;
        step.fields = fieldDifferences(recorded[i], replayed[j], ignored);
        step.kind = step.fields.isEmpty() ? RecordStep::Same : RecordStep::Changed;
        return step;
    };
    const auto missing = [&](qsizetype i) {
        RecordStep step;
        step.kind = RecordStep::Missing;
        step.recorded = recorded[i];
        step.recordedNumber = i + 1;
        return step;
    };
    const auto extra = [&](qsizetype j) {
        RecordStep step;
        step.kind = RecordStep::Extra;
        step.replayed = replayed[j];
        step.replayedNumber = j + 1;
        return step;
    };
    std::vector<RecordStep> steps;
    if ((n + 1) * (m + 1) > MostPairingCells) {
        const qsizetype common = std::min(n, m);
        for (qsizetype k = 0; k < common; ++k)
            steps.push_back(a[k].type == b[k].type ? paired(k, k) : missing(k));
        for (qsizetype k = 0; k < common; ++k)
            if (a[k].type != b[k].type)
                steps.push_back(extra(k));
        for (qsizetype k = common; k < n; ++k)
            steps.push_back(missing(k));
        for (qsizetype k = common; k < m; ++k)
            steps.push_back(extra(k));
        return steps;
    }
    // lcs[i][j]: the longest common run of types of a[i..] and b[j..].
    std::vector<int> lcs(size_t((n + 1) * (m + 1)), 0);
    const auto at = [&](qsizetype i, qsizetype j) -> int & { return lcs[size_t(i * (m + 1) + j)]; };
    for (qsizetype i = n - 1; i >= 0; --i)
        for (qsizetype j = m - 1; j >= 0; --j)
            at(i, j) = a[i].type == b[j].type ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    qsizetype i = 0, j = 0;
    while (i < n || j < m) {
        if (i < n && j < m && a[i].type == b[j].type && at(i, j) == at(i + 1, j + 1) + 1)
            steps.push_back(paired(i++, j++));
        else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1)))
            steps.push_back(missing(i++));
        else
            steps.push_back(extra(j++));
    }
    return steps;
}

QString valueText(const std::optional<QString> &value)
{
    return value ? u'"' + *value + u'"' : QStringLiteral("(none)");
}

} // namespace

RecordFields splitRecord(QStringView record)
{
    RecordFields result;
    qsizetype end = record.indexOf(u'|');
    result.type = (end < 0 ? record : record.first(end)).toString();
    while (end >= 0) {
        const qsizetype start = end + 1;
        end = record.indexOf(u'|', start);
        const QStringView field = record.sliced(start, (end < 0 ? record.size() : end) - start);
        if (!field.isEmpty())
            result.fields.append({field.first(std::min<qsizetype>(2, field.size())).toString(),
                                  field.sliced(std::min<qsizetype>(2, field.size())).toString()});
    }
    return result;
}

QList<FieldDifference> fieldDifferences(QStringView recorded, QStringView replayed, const QStringList &ignored)
{
    const RecordFields a = splitRecord(recorded);
    const RecordFields b = splitRecord(replayed);
    QList<FieldDifference> differences;
    std::vector<bool> used(size_t(b.fields.size()), false);
    for (const Field &field : a.fields) {
        if (ignored.contains(field.id))
            continue;
        std::optional<QString> other;
        for (qsizetype k = 0; k < b.fields.size(); ++k)
            if (!used[size_t(k)] && b.fields[k].id == field.id) {
                used[size_t(k)] = true;
                other = b.fields[k].value;
                break;
            }
        if (other != field.value)
            differences.append({field.id, field.value, other});
    }
    for (qsizetype k = 0; k < b.fields.size(); ++k)
        if (!used[size_t(k)] && !ignored.contains(b.fields[k].id))
            differences.append({b.fields[k].id, std::nullopt, b.fields[k].value});
    return differences;
}

qsizetype LinkComparison::count(RecordStep::Kind kind) const
{
    return std::count_if(steps.begin(), steps.end(), [kind](const RecordStep &step) { return step.kind == kind; });
}

qsizetype Comparison::count(RecordStep::Kind kind) const
{
    qsizetype total = 0;
    for (const LinkComparison &link : links)
        total += link.count(kind);
    return total;
}

qsizetype Comparison::recorded() const
{
    return count(RecordStep::Same) + count(RecordStep::Changed) + count(RecordStep::Missing);
}

Comparison compareSessions(const QMap<QString, QStringList> &recorded, const QMap<QString, QStringList> &replayed,
                           const QStringList &ignored)
{
    QStringList names = recorded.keys();
    for (const QString &name : replayed.keys())
        if (!names.contains(name))
            names.append(name);
    names.sort();
    Comparison comparison;
    for (const QString &name : std::as_const(names)) {
        const auto steps = pairRecords(recorded.value(name), replayed.value(name), ignored);
        comparison.links.append({name, QList<RecordStep>(steps.begin(), steps.end())});
    }
    return comparison;
}

QString diffText(const Comparison &comparison, const QString &recordedName, const QString &replayedName)
{
    if (comparison.matches())
        return {};
    QString out = QStringLiteral("--- %1\n+++ %2\n").arg(recordedName, replayedName);
    for (const LinkComparison &link : comparison.links) {
        const QList<RecordStep> &steps = link.steps;
        qsizetype k = 0;
        while (k < steps.size()) {
            if (steps[k].kind == RecordStep::Same) {
                ++k;
                continue;
            }
            // A hunk: the differing run, one record of context either side.
            qsizetype first = k > 0 ? k - 1 : k;
            qsizetype last = k;
            while (last + 1 < steps.size()
                   && (steps[last + 1].kind != RecordStep::Same
                       || (last + 2 < steps.size() && steps[last + 2].kind != RecordStep::Same)))
                ++last;
            if (last + 1 < steps.size())
                ++last;
            const auto range = [&](bool recordedSide) {
                qsizetype from = 0, to = 0;
                for (qsizetype s = first; s <= last; ++s) {
                    const qsizetype number = recordedSide ? steps[s].recordedNumber : steps[s].replayedNumber;
                    if (number == 0)
                        continue;
                    from = from == 0 ? number : from;
                    to = number;
                }
                return from == 0 ? QStringLiteral("none") : QStringLiteral("%1-%2").arg(from).arg(to);
            };
            out += QStringLiteral("@@ link %1: records %2 recorded, %3 replayed @@\n")
                       .arg(link.link, range(true), range(false));
            for (qsizetype s = first; s <= last; ++s) {
                const RecordStep &step = steps[s];
                switch (step.kind) {
                case RecordStep::Same:
                    out += u' ' + step.replayed + u'\n';
                    break;
                case RecordStep::Changed:
                    out += u'-' + step.recorded + u'\n' + u'+' + step.replayed + u'\n';
                    for (const FieldDifference &field : step.fields)
                        out += QStringLiteral("?   %1: %2 -> %3\n")
                                   .arg(field.id, valueText(field.recorded), valueText(field.replayed));
                    break;
                case RecordStep::Missing:
                    out += u'-' + step.recorded + u'\n';
                    break;
                case RecordStep::Extra:
                    out += u'+' + step.replayed + u'\n';
                    break;
                }
            }
            k = last + 1;
        }
    }
    return out;
}

bool recordMatches(QStringView expected, QStringView received)
{
    const RecordFields want = splitRecord(expected);
    const RecordFields got = splitRecord(received);
    if (want.type != got.type)
        return false;
    std::vector<bool> used(size_t(got.fields.size()), false);
    for (const Field &field : want.fields) {
        bool found = false;
        for (qsizetype k = 0; k < got.fields.size() && !found; ++k)
            if (!used[size_t(k)] && got.fields[k] == field)
                found = used[size_t(k)] = true;
        if (!found)
            return false;
    }
    return true;
}

QString scriptOf(const Recording &recording)
{
    QString out = QStringLiteral("# A scenario script made from the recording %1.\n")
                      .arg(vantrel::showControls(QFileInfo(recording.fileName).fileName()));
    const bool several = recording.header.links.size() > 1;
    if (several) {
        out += QStringLiteral("# Run it with: Pmsbench --script FILE");
        for (const LinkInfo &link : recording.header.links)
            out += QStringLiteral(" --link %1=%2,%3,%4")
                       .arg(link.name, listenedPort(recording, link.name), link.mode, link.encoding);
        out += u'\n';
    } else if (!recording.header.links.isEmpty()) {
        const LinkInfo &link = recording.header.links.first();
        const QString where = isSerialPort(link.port) ? QStringLiteral("--serial ") + link.port.mid(7)
                                                      : QStringLiteral("--port ") + link.port;
        out += QStringLiteral("# Run it with: Pmsbench --script FILE --link-mode %1 --encoding %2 %3\n")
                   .arg(link.mode, link.encoding, where);
    }
    // With several links each line names its link.
    const auto ofLink = [several](const Entry &entry, const QString &format) {
        return several && !entry.link.isEmpty() ? format.arg(entry.link) : QString();
    };
    out += QStringLiteral("# The interface's records are expected without DA and TI; fields may come in any "
                          "order.\n");
    qint64 last = -1;
    for (const Entry &entry : recording.entries) {
        switch (entry.kind) {
        case Kind::Command: {
            // The command as the command language writes it, on one line;
            // a line the language does not read is not one the bench ran.
            const ParsedLine parsed = parseCommand(entry.text);
            const Command *command = std::get_if<Command>(&parsed);
            if (!command) {
                if (std::holds_alternative<CommandError>(parsed))
                    out += QStringLiteral("# not a command: %1\n").arg(vantrel::showControls(entry.text));
                break;
            }
            // A word the language cannot write (a double quote among blanks or
            // control characters) would make another command of it.
            const QString line = commandLine(*command);
            if (parseCommand(line) != parsed) {
                out += QStringLiteral("# cannot be written as a command: %1\n").arg(vantrel::showControls(entry.text));
                break;
            }
            // The bench listens before a script runs, and a script ends by itself.
            if (std::holds_alternative<command::Start>(*command) || std::holds_alternative<command::Quit>(*command)) {
                out += QStringLiteral("# %1\n").arg(line);
                break;
            }
            if (last >= 0 && entry.t - last >= ShortestPauseMs)
                out += QStringLiteral("sleep %1\n").arg(secondsText(std::min(entry.t - last, ScriptLongestWaitMs)));
            out += ofLink(entry, QStringLiteral("@%1 ")) + line + u'\n';
            last = entry.t;
            break;
        }
        case Kind::Received: {
            const QString record = withoutIgnored(splitRecord(entry.text), AlwaysIgnoredFields);
            // A record that came later than a script waits by default gets its own wait.
            const QString within = last >= 0 && entry.t - last > ScriptWithinMs / 2
                ? QStringLiteral("--within %1 ")
                      .arg(secondsText(std::clamp(2 * (entry.t - last), ScriptWithinMs, ScriptLongestWaitMs)))
                : QString();
            out += QStringLiteral("expect-received %1%2%3\n")
                       .arg(within, ofLink(entry, QStringLiteral("--link %1 ")), scriptRecord(record));
            last = entry.t;
            break;
        }
        case Kind::Sent:
        case Kind::Link:
            break;
        }
    }
    return out;
}

} // namespace pmsbench::recording
