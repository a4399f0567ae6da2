#include "headless/scenario.h"

#include "headless/headless.h"
#include "log/linelocale.h"
#include "log/loglines.h"
#include "wire/wire.h"

#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QXmlStreamWriter>

#include <cmath>

namespace pmsbench {

namespace {

using scenario::Duration;

// How many of the last lines a failure shows.
constexpr qsizetype RecentKept = 8;

template <class... Ts>
struct Overloaded : Ts...
{
    using Ts::operator()...;
};

// Reads the words of a script line from the left: options first, then the text.
class LineReader
{
public:
    explicit LineReader(QStringView rest)
        : m_rest(rest)
    { }

    void skipBlanks()
    {
        while (!m_rest.isEmpty() && m_rest.front().isSpace())
            m_rest = m_rest.sliced(1);
    }

    bool atOption()
    {
        skipBlanks();
        return m_rest.startsWith(u"--");
    }

    QString word()
    {
        skipBlanks();
        qsizetype end = 0;
        while (end < m_rest.size() && !m_rest[end].isSpace())
            ++end;
        const QString word = m_rest.first(end).toString();
        m_rest = m_rest.sliced(end);
        return word;
    }

    struct Text
    {
        QString text;
        bool quoted = false;
    };

    // The rest of the line: as written up to its trailing blanks, or, in
    // double quotes, exactly what is between them.
    std::variant<Text, QString> text()
    {
        skipBlanks();
        const QStringView rest = m_rest.trimmed();
        m_rest = {};
        if (!rest.startsWith(u'"'))
            return Text{rest.toString()};
        if (rest.size() < 2 || !rest.endsWith(u'"'))
            return QStringLiteral("a double quote is not closed at the end of the line");
        return Text{rest.sliced(1, rest.size() - 2).toString(), true};
    }

    bool atEnd()
    {
        skipBlanks();
        return m_rest.isEmpty();
    }

private:
    QStringView m_rest;
};

std::optional<Duration> seconds(const QString &word, bool zeroAllowed)
{
    bool ok = false;
    const double value = word.toDouble(&ok); // "." as the decimal point, whatever the locale
    if (!ok || !std::isfinite(value) || value < 0 || (value == 0 && !zeroAllowed))
        return std::nullopt;
    const Duration duration{std::llround(value * 1000)};
    if (duration > scenario::LongestWait)
        return std::nullopt;
    return duration;
}

QString secondsProblem(const QString &word, bool zeroAllowed)
{
    return QStringLiteral("\"%1\" is not a number of seconds %2 0 and at most %3")
        .arg(word, zeroAllowed ? QStringLiteral("from") : QStringLiteral("above"))
        .arg(scenario::LongestWait.count() / 1000);
}

using StepReading = std::variant<Step, QString>;

// The options an expectation takes: --within SECONDS, and --match for expect.
struct Options
{
    Duration within = scenario::DefaultWithin;
    bool match = false;
};

std::variant<Options, QString> readOptions(LineReader &reader, bool matchAllowed)
{
    Options options;
    while (reader.atOption()) {
        const QString option = reader.word();
        if (option == u"--within") {
            const QString value = reader.word();
            const auto within = seconds(value, false);
            if (!within)
                return secondsProblem(value, false);
            options.within = *within;
        } else if (option == u"--match" && matchAllowed) {
            options.match = true;
        } else {
            return QStringLiteral("unknown option \"%1\"").arg(option);
        }
    }
    return options;
}

StepReading readExpect(LineReader &reader)
{
    auto options = readOptions(reader, true);
    if (auto *problem = std::get_if<QString>(&options))
        return *problem;
    auto read = reader.text();
    if (auto *problem = std::get_if<QString>(&read))
        return *problem;
    const auto &text = std::get<LineReader::Text>(read);
    scenario::ExpectLine expect{std::get<Options>(options).within, text.text, std::nullopt};
    if (std::get<Options>(options).match) {
        QRegularExpression pattern(expect.text);
        if (!pattern.isValid())
            return QStringLiteral("\"%1\" is no regular expression: %2 at offset %3")
                .arg(expect.text, pattern.errorString())
                .arg(pattern.patternErrorOffset());
        expect.pattern = pattern;
    }
    if (expect.text.isEmpty() && !text.quoted)
        return QStringLiteral("the text of a log line is missing (\"\" for an empty line)");
    return Step(expect);
}

StepReading readExpectSent(LineReader &reader)
{
    auto options = readOptions(reader, false);
    if (auto *problem = std::get_if<QString>(&options))
        return *problem;
    auto read = reader.text();
    if (auto *problem = std::get_if<QString>(&read))
        return *problem;
    const QString prefix = std::get<LineReader::Text>(read).text;
    if (prefix.isEmpty())
        return QStringLiteral("the start of a record is missing");
    return Step(scenario::ExpectSent{std::get<Options>(options).within, prefix});
}

StepReading readWaitLink(LineReader &reader)
{
    auto options = readOptions(reader, false);
    if (auto *problem = std::get_if<QString>(&options))
        return *problem;
    if (!reader.atEnd())
        return QStringLiteral("takes no text");
    return Step(scenario::WaitLink{std::get<Options>(options).within});
}

StepReading readSleep(LineReader &reader)
{
    const QString value = reader.word();
    if (!reader.atEnd())
        return QStringLiteral("takes one number of seconds");
    const auto duration = seconds(value, true);
    if (!duration)
        return secondsProblem(value, true);
    return Step(scenario::Sleep{*duration});
}

struct ScriptSyntax
{
    const char *name;
    const char *usage;
    StepReading (*read)(LineReader &reader);
};

constexpr ScriptSyntax ScriptCommands[] = {
    {"expect", "expect [--within SECONDS] [--match] TEXT", readExpect},
    {"expect-sent", "expect-sent [--within SECONDS] RECORD-START", readExpectSent},
    {"wait-link", "wait-link [--within SECONDS]", readWaitLink},
    {"sleep", "sleep SECONDS", readSleep},
};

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
                                 [](const auto &) { return Duration{}; }},
                      step);
}

// A script's expectations are written in one locale's forms: the line that
// names it comes first, so that nothing runs in another.
std::variant<QLocale, QString> readLocale(LineReader &reader, const Script &script)
{
    if (!script.lines.isEmpty() || script.locale)
        return QStringLiteral("comes only once, before every command and expectation");
    const QString name = reader.word();
    if (name.isEmpty() || !reader.atEnd())
        return QStringLiteral("takes one name");
    if (const auto locale = localeNamed(name))
        return *locale;
    return unknownLocaleText(name);
}

} // namespace

std::variant<Script, ScriptError> parseScript(const QString &fileName, const QString &content)
{
    Script script{fileName, {}, std::nullopt};
    const QStringList lines = content.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(u'\r'))
            line.chop(1);
        const int number = int(i + 1);
        const auto problem = [&](const QString &message) {
            return ScriptError{QStringLiteral("%1:%2: %3").arg(fileName).arg(number).arg(message)};
        };
        LineReader reader(line);
        const QString name = reader.word();
        if (name == u"locale") {
            const auto locale = readLocale(reader, script);
            if (const auto *message = std::get_if<QString>(&locale))
                return problem(QStringLiteral("locale: %1; usage: locale NAME").arg(*message));
            script.locale = std::get<QLocale>(locale);
            continue;
        }
        const ScriptSyntax *syntax = nullptr;
        for (const ScriptSyntax &s : ScriptCommands)
            if (name == QLatin1String(s.name))
                syntax = &s;
        if (syntax) {
            StepReading reading = syntax->read(reader);
            if (const auto *message = std::get_if<QString>(&reading))
                return problem(QStringLiteral("%1: %2; usage: %3").arg(name, *message, QLatin1String(syntax->usage)));
            script.lines.append({number, line.trimmed(), std::get<Step>(std::move(reading))});
            continue;
        }
        const ParsedLine parsed = parseCommand(line);
        if (const auto *error = std::get_if<CommandError>(&parsed))
            return problem(error->message);
        if (const auto *command = std::get_if<Command>(&parsed))
            script.lines.append({number, line.trimmed(), *command});
    }
    return script;
}

std::variant<Script, ScriptError> readScript(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return ScriptError{QStringLiteral("cannot read %1: %2").arg(fileName, file.errorString())};
    return parseScript(fileName, QString::fromUtf8(file.readAll()));
}

void ScenarioRun::Seen::add(const QString &item)
{
    unexamined.append(item);
    recent.append(item);
    if (recent.size() > RecentKept)
        recent.removeFirst();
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
        const Duration within = withinOf(m_script.lines[m_current].step);
        fail(QStringLiteral("not seen within %1 s").arg(secondsText(within)));
    });
    connect(m_sleep, &QTimer::timeout, this, &ScenarioRun::advance);
    connect(&m_host, &HeadlessHost::logged, this, [this](const LogLine &line) { takeLine(line.text()); });
    connect(&m_host.VANTREL1(), &vantrel::VANTREL2::RecordSent, this, &ScenarioRun::takeRecord);
}

void ScenarioRun::begin()
{
    scheduleAdvance();
}

int ScenarioRun::count(Outcome::Result result) const
{
    return int(std::count_if(m_outcomes.begin(), m_outcomes.end(),
                             [result](const Outcome &outcome) { return outcome.result == result; }));
}

LogLine ScenarioRun::summary() const
{
    return logline::summary(count(Outcome::Result::Passed), count(Outcome::Result::Failed));
}

// Lines are compared as the text output shows them, so that a line copied
// from the output is the line expected.
void ScenarioRun::takeLine(const QString &line)
{
    m_lines.add(vantrel::showControls(line));
    if (m_current >= 0 && &seenByCurrent() == &m_lines && examine())
        pass();
}

void ScenarioRun::takeRecord(const QString &record)
{
    m_records.add(vantrel::showControls(record));
    if (m_current >= 0 && &seenByCurrent() == &m_records && examine())
        pass();
}

ScenarioRun::Seen &ScenarioRun::seenByCurrent()
{
    return std::holds_alternative<scenario::ExpectSent>(m_script.lines[m_current].step) ? m_records : m_lines;
}

// Whether what has been seen meets the waiting expectation; what it looked
// at up to the line that met it is used up.
bool ScenarioRun::examine()
{
    const Step &step = m_script.lines[m_current].step;
    const auto meets = [&step](const QString &item) {
        return std::visit(Overloaded{
                              [&](const scenario::ExpectLine &e) {
                                  return e.pattern ? e.pattern->match(item).hasMatch() : item == e.text;
                              },
                              [&](const scenario::ExpectSent &e) { return item.startsWith(e.prefix); },
                              [&](const scenario::WaitLink &) { return item == startSucceededLine(); },
                              [](const auto &) { return false; },
                          },
                          step);
    };
    QStringList &items = seenByCurrent().unexamined;
    const auto found = std::find_if(items.begin(), items.end(), meets);
    if (found == items.end())
        return false;
    items.erase(items.begin(), found + 1);
    return true;
}

void ScenarioRun::pass()
{
    m_timeout->stop();
    Outcome &outcome = m_outcomes[m_outcome];
    outcome.result = Outcome::Result::Passed;
    outcome.seconds = m_waited.elapsed() / 1000.0;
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
    const bool records = &seen == &m_records;
    Outcome &outcome = m_outcomes[m_outcome];
    outcome.result = Outcome::Result::Failed;
    outcome.failure = reason;
    outcome.seen = seen.recent;
    outcome.seconds = m_waited.elapsed() / 1000.0;
    QString report = QStringLiteral("FAILED %1: %2").arg(vantrel::showControls(outcome.name), reason);
    if (seen.recent.isEmpty()) {
        report += records ? QStringLiteral("; no record was sent") : QStringLiteral("; no line was logged");
    } else {
        report += records ? QStringLiteral("; the last records sent:") : QStringLiteral("; the last lines seen:");
        for (const QString &item : std::as_const(seen.recent))
            report += QStringLiteral("\n    ") + item;
    }
    m_host.complain(report);
    m_current = -1;
    ++m_outcome;
    scheduleAdvance();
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
            m_host.runCommand(*command);
            continue;
        }
        if (const auto *sleep = std::get_if<scenario::Sleep>(&line.step)) {
            m_sleep->start(sleep->duration);
            return;
        }
        m_current = m_next - 1;
        m_waited.start();
        if (examine()) {
            pass();
            return;
        }
        m_timeout->start(withinOf(line.step));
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
    emit finished();
}

void writeJUnit(QIODevice *device, const QString &suiteName, const QList<Outcome> &outcomes)
{
    using Result = Outcome::Result;
    const auto count = [&](Result result) {
        return std::count_if(outcomes.begin(), outcomes.end(),
                             [result](const Outcome &o) { return o.result == result; });
    };
    double total = 0;
    for (const Outcome &outcome : outcomes)
        total += outcome.seconds;
    QXmlStreamWriter xml(device);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeStartElement(QStringLiteral("testsuite"));
    xml.writeAttribute(QStringLiteral("name"), suiteName);
    xml.writeAttribute(QStringLiteral("tests"), QString::number(outcomes.size()));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(count(Result::Failed)));
    xml.writeAttribute(QStringLiteral("errors"), QStringLiteral("0"));
    xml.writeAttribute(QStringLiteral("skipped"), QString::number(count(Result::NotReached)));
    xml.writeAttribute(QStringLiteral("time"), QString::number(total, 'f', 3));
    for (const Outcome &outcome : outcomes) {
        xml.writeStartElement(QStringLiteral("testcase"));
        xml.writeAttribute(QStringLiteral("classname"), suiteName);
        xml.writeAttribute(QStringLiteral("name"), vantrel::showControls(outcome.name));
        xml.writeAttribute(QStringLiteral("time"), QString::number(outcome.seconds, 'f', 3));
        if (outcome.result == Result::Failed) {
            xml.writeStartElement(QStringLiteral("failure"));
            xml.writeAttribute(QStringLiteral("message"), outcome.failure);
            xml.writeCharacters(outcome.seen.join(u'\n'));
            xml.writeEndElement();
        } else if (outcome.result == Result::NotReached) {
            xml.writeEmptyElement(QStringLiteral("skipped"));
            xml.writeAttribute(QStringLiteral("message"), QStringLiteral("not reached"));
        }
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
}

} // namespace pmsbench
