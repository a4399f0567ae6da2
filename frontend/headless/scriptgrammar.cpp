/*
 * Turns a scenario script into a list of steps before any of them runs, and gives up at the first
 * problem. readScript gathers the bytes under the size and line bounds and hands the decoded text
 * to parseScript, which goes line by line. A line's first word selects the locale, a row of
 * ScriptCommands or, failing both, the command language of parseCommand. The row's reader and its
 * helpers consume one shared LineReader from the left, so the order of their calls is the grammar.
 * Problems come back as the QString of a variant, and parseScript puts the file and line in front.
 */
#include "headless/scriptgrammar.h"

#include "headless/headless.h"
#include "log/linelocale.h"
#include "log/ruletexts.h"
#include "record/comparison.h"
#include "wire/framer.h"

#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace pmsbench {

namespace {

using scenario::Duration;

// A frame's every byte spelled as "<0x1b>", and the words before it.
static_assert(scenario::MaxScriptLine >= 6 * vantrel::Framer::MaxFrameSize + 1024);

// Reads the words of a script line from the left: options first, then the text.
class LineReader
{
public:
    // Keeps only a view: the string behind it must outlive the reader. In parseScript that is the
    // loop's own line, which is not changed once the reader exists.
    explicit LineReader(QStringView rest)
        : m_rest(rest)
    { }

    void skipBlanks()
    {
        while (!m_rest.isEmpty() && m_rest.front().isSpace())
            m_rest = m_rest.sliced(1);
    }

    // Looks without consuming the option itself. A text that starts with "--" would be read as an
    // option; written in double quotes it starts with the quote instead, which ends the options.
    bool atOption()
    {
        skipBlanks();
        return m_rest.startsWith(u"--");
    }

    // Up to the next blank, or empty at the end of the line, which callers take as a missing word.
    // Quotes mean nothing here: --link "A B" would give the name "A with its quote, and leave B"
    // behind.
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
        // Without its quotes; the flag below lets a caller tell a written "" from no text at all.
        QString text;
        bool quoted = false;
    };

    // The rest of the line: as written up to its trailing blanks, or, in
    // double quotes, exactly what is between them.
    std::variant<Text, QString> text()
    {
        skipBlanks();
        const QStringView rest = m_rest.trimmed();
        // The text is by definition the last thing on a line, so nothing is left to read after it,
        // even when it is refused below.
        m_rest = {};
        if (!rest.startsWith(u'"'))
            return Text{rest.toString()};
        // The size is checked too because a lone quote both starts and ends the text. Only the
        // outer pair counts and there are no escapes: "a "b" c" yields a "b" c.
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

// A number of seconds, counted in milliseconds: a value that rounds to none
// would wait for nothing, and is refused unless it is 0 itself.
std::variant<Duration, QString> seconds(const QString &word, bool zeroAllowed)
{
    const auto notSeconds = [&] {
        return QStringLiteral("\"%1\" is not a number of seconds %2 0 and at most %3")
            .arg(word, zeroAllowed ? QStringLiteral("from") : QStringLiteral("above"))
            .arg(scenario::LongestWait.count() / 1000);
    };
    bool ok = false;
    const double value = word.toDouble(&ok); // "." as the decimal point, whatever the locale
    // The bound on the value itself keeps the rounding below in range.
    if (!ok || !std::isfinite(value) || value < 0 || (value == 0 && !zeroAllowed) || value > 1e9)
        return notSeconds();
    // Rounds to the nearest millisecond: 1.5 becomes 1500, 0.0006 becomes 1, and 0.0004 becomes 0,
    // which the last check refuses. The limit is tested after rounding, so 3600.0004 still passes
    // as 3600000.
    const Duration duration{std::llround(value * 1000)};
    if (duration > scenario::LongestWait)
        return notSeconds();
    if (value > 0 && duration.count() == 0)
        return QStringLiteral("\"%1\" is less than a millisecond, the shortest wait").arg(word);
    return duration;
}

using StepReading = std::variant<Step, QString>;

// The options an expectation takes: --within SECONDS, and --match for expect.
struct Options
{
    Duration within = scenario::DefaultWithin;
    bool match = false;
    QString link; // --link NAME
};

// Reads options until a word that does not start with "--". An option the caller does not allow
// falls through to the unknown ones. A repeated option replaces the earlier value, and the word
// after --within or --link is taken as its value whatever it looks like.
std::variant<Options, QString> readOptions(LineReader &reader, bool matchAllowed, bool linkAllowed = false)
{
    Options options;
    while (reader.atOption()) {
        const QString option = reader.word();
        if (option == u"--within") {
            // Zero is refused for an expectation, unlike for sleep. A missing number arrives as an
            // empty word, which seconds refuses as well.
            const auto within = seconds(reader.word(), false);
            if (const auto *problem = std::get_if<QString>(&within))
                return *problem;
            options.within = std::get<Duration>(within);
        } else if (option == u"--match" && matchAllowed) {
            options.match = true;
        } else if (option == u"--link" && linkAllowed) {
            options.link = reader.word();
            if (options.link.isEmpty())
                return QStringLiteral("--link needs the name of a link");
        } else {
            return QStringLiteral("unknown option \"%1\"").arg(option);
        }
    }
    return options;
}

// An expectation: its options (--within, --link and, for a log line,
// --match), then its text.
struct Expectation
{
    // Held by value, so that nothing here refers back to the script line.
    Options options;
    QString text;
    bool quoted = false;
};
std::variant<Expectation, QString> readExpectation(LineReader &reader, bool matchAllowed)
{
    // --link is allowed for every expectation read here; --match only where the caller asks for
    // it.
    auto options = readOptions(reader, matchAllowed, true);
    if (auto *problem = std::get_if<QString>(&options))
        return *problem;
    auto read = reader.text();
    if (auto *problem = std::get_if<QString>(&read))
        return *problem;
    const auto &text = std::get<LineReader::Text>(read);
    return Expectation{std::get<Options>(options), text.text, text.quoted};
}

StepReading readExpect(LineReader &reader)
{
    auto read = readExpectation(reader, true);
    if (auto *problem = std::get_if<QString>(&read))
        return *problem;
    const auto &[options, text, quoted] = std::get<Expectation>(read);
    scenario::ExpectLine expect{options.within, text, std::nullopt, options.link};
    if (options.match) {
        // Compiled while the script is read, so a malformed expression stops it before its first
        // step. The text stays beside the pattern in the step.
        auto pattern = Pattern::compile(expect.text);
        if (const auto *problem = std::get_if<QString>(&pattern))
            return QStringLiteral("\"%1\" is no regular expression: %2").arg(expect.text, *problem);
        expect.pattern = std::get<Pattern>(std::move(pattern));
    }
    // The flag makes the difference: expect alone is refused, while expect "" waits for an empty
    // log line.
    if (expect.text.isEmpty() && !quoted)
        return QStringLiteral("the text of a log line is missing (\"\" for an empty line)");
    return Step(expect);
}

StepReading readExpectSent(LineReader &reader)
{
    auto read = readExpectation(reader, false);
    if (auto *problem = std::get_if<QString>(&read))
        return *problem;
    const auto &[options, prefix, quoted] = std::get<Expectation>(read);
    // Refused even when written as "": every record starts with an empty prefix, so the
    // expectation would tell nothing.
    if (prefix.isEmpty())
        return QStringLiteral("the start of a record is missing");
    return Step(scenario::ExpectSent{options.within, prefix, options.link});
}

StepReading readExpectReceived(LineReader &reader)
{
    auto read = readExpectation(reader, false);
    if (auto *problem = std::get_if<QString>(&read))
        return *problem;
    const auto &[options, record, quoted] = std::get<Expectation>(read);
    // In double quotes a record is taken as written, also one without a
    // type, as an interface may send it.
    if (!quoted && recording::splitRecord(record).type.isEmpty())
        return QStringLiteral("the record is missing, or its type");
    return Step(scenario::ExpectReceived{options.within, record, options.link});
}

StepReading readWaitLink(LineReader &reader)
{
    // Neither --match nor --link is allowed here, so both are reported as unknown options.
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
    // Checked before the number is converted, so that "sleep 1 2" is answered with the form of the
    // command. "sleep 0" is valid; "sleep" alone fails in seconds with an empty word.
    if (!reader.atEnd())
        return QStringLiteral("takes one number of seconds");
    const auto duration = seconds(value, true);
    if (const auto *problem = std::get_if<QString>(&duration))
        return *problem;
    return Step(scenario::Sleep{std::get<Duration>(duration)});
}

// The options of expect-warning may stand before or after the rule.
StepReading readExpectWarning(LineReader &reader)
{
    auto before = readOptions(reader, false, true);
    if (auto *problem = std::get_if<QString>(&before))
        return *problem;
    // A rule is a single word without blanks, so options can follow it and still be told apart. If
    // the line holds options only, this word is empty and is refused further down.
    const QString rule = reader.word();
    auto after = readOptions(reader, false, true);
    if (auto *problem = std::get_if<QString>(&after))
        return *problem;
    if (rule.isEmpty() || !reader.atEnd())
        return QStringLiteral("takes one rule");
    // Checked at reading time: a misspelt rule fails the script at once instead of being waited
    // for in vain.
    if (!isRule(rule))
        return unknownRuleText(rule);
    scenario::Duration within = std::get<Options>(before).within;
    if (std::get<Options>(after).within != scenario::DefaultWithin)
        within = std::get<Options>(after).within;
    // A link named after the rule wins over one named before it: "--link A RULE --link B" gives B.
    QString link = std::get<Options>(before).link;
    if (!std::get<Options>(after).link.isEmpty())
        link = std::get<Options>(after).link;
    return Step(scenario::ExpectWarning{within, rule, link});
}

StepReading readExpectNoWarning(LineReader &reader)
{
    // Takes no options: "--link A" here makes two words and is refused. Without a rule the step
    // keeps an empty string, which stands for any rule.
    const QString rule = reader.word();
    if (!reader.atEnd())
        return QStringLiteral("takes at most one rule");
    if (!rule.isEmpty() && !isRule(rule))
        return unknownRuleText(rule);
    return Step(scenario::ExpectNoWarning{rule});
}

// One row of the grammar. The reader it is given stands just behind the name, and the usage is
// appended to whatever problem the read function returns.
struct ScriptSyntax
{
    const char *name;
    const char *usage;
    StepReading (*read)(LineReader &reader);
};

// Names are compared exactly, case included, and before parseCommand sees the line, so a row here
// hides a command of the same name. A new row needs a step type that the Step variant can hold.
constexpr ScriptSyntax ScriptCommands[] = {
    {"expect", "expect [--within SECONDS] [--link NAME] [--match] TEXT", readExpect},
    {"expect-sent", "expect-sent [--within SECONDS] [--link NAME] RECORD-START", readExpectSent},
    {"expect-received", "expect-received [--within SECONDS] [--link NAME] TYPE|IDvalue|...|", readExpectReceived},
    {"wait-link", "wait-link [--within SECONDS]", readWaitLink},
    {"sleep", "sleep SECONDS", readSleep},
    {"expect-warning", "expect-warning [--link NAME] RULE [--within SECONDS]", readExpectWarning},
    {"expect-no-warning", "expect-no-warning [RULE]", readExpectNoWarning},
};

// A script's expectations are written in one locale's forms: the line that
// names it comes first, so that nothing runs in another.
std::variant<QLocale, QString> readLocale(LineReader &reader, const Script &script)
{
    // Lines without a command or expectation never reach script.lines, so they may stand before
    // the locale; a second locale line is caught by script.locale.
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
    // A final newline yields one more, empty, line. Empty pieces are kept, since the index in this
    // list gives the line number.
    const QStringList lines = content.split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // For files with CRLF endings: parseCommand is given the line itself and would otherwise
        // see the carriage return.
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
            // The line's own link stays empty: an expectation carries the link it was given with
            // --link inside its step.
            script.lines.append({number, line.trimmed(), std::get<Step>(std::move(reading)), {}});
            continue;
        }
        // "@NAME command": to that link alone.
        const QString link = name.startsWith(u'@') ? name.mid(1) : QString();
        // A bare "@" leaves the link empty, and the line would pass below as one addressed to no
        // link.
        if (name == u"@")
            return problem(QStringLiteral("\"@\" needs the name of a link"));
        // Trimmed before the cut, because leading blanks would count as sections: "  @A x" cut as
        // it stands would keep "@A x". What follows "@NAME" goes to parseCommand alone, never to
        // the table above, and whether such a link exists is not checked here.
        const ParsedLine parsed = parseCommand(link.isEmpty() ? line : line.trimmed().section(u' ', 1));
        if (const auto *error = std::get_if<CommandError>(&parsed))
            return problem(error->message);
        // A line that gives neither an error nor a command adds no step, but still counts for the
        // numbers of those after it.
        if (const auto *command = std::get_if<Command>(&parsed))
            script.lines.append({number, line.trimmed(), *command, link});
    }
    return script;
}

std::variant<Script, ScriptError> readScript(const QString &fileName)
{
    const auto cannotRead = [&](const QString &reason) {
        return ScriptError{QStringLiteral("cannot read %1: %2").arg(fileName, reason)};
    };
    const auto tooLong = [&](int line, const QString &what) {
        return ScriptError{QStringLiteral("%1:%2: %3").arg(fileName).arg(line).arg(what)};
    };
    // Opened without blocking, so that a FIFO without a writer does not hold
    // the open; the wait for its bytes is a poll that a signal ends.
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return cannotRead(QString::fromLocal8Bit(std::strerror(errno)));
    // Closes the file on every return below, including the refusals within the loop.
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    QByteArray content;
    int line = 1;
    qsizetype lineLength = 0; // of the line not yet ended
    char buffer[64 * 1024];
    while (true) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {signalFd(), POLLIN, 0}};
        // The poll has to come before the read: reading a FIFO that no writer has opened returns
        // 0, which would pass for the end of the script. Without a signal descriptor only the file
        // is polled. EINTR is no failure, since the check that follows finds out whether a signal
        // asked to stop.
        if (::poll(waits, signalFd() >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
            return cannotRead(QString::fromLocal8Bit(std::strerror(errno)));
        if (signalReceived())
            return cannotRead(QStringLiteral("interrupted before the whole script came"));
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // Nothing to read after all: back to the poll, which waits without spinning.
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n < 0)
            return cannotRead(QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        // Lines are counted up to the size, so that the first byte beyond it is on `line`.
        const qsizetype room = scenario::MaxScriptSize - content.size();
        const QByteArrayView bytes(buffer, std::min<qsizetype>(n, room));
        // The length of an unfinished line is carried from one read to the next: a line of 100 KiB
        // may come as 64 and then 36, and is measured as 100. The newline is not counted, and the
        // limit is tested before the line number moves on, so the message names the long line
        // itself.
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype end = bytes.indexOf('\n', at);
            lineLength += (end < 0 ? bytes.size() : end) - at;
            if (lineLength > scenario::MaxScriptLine)
                return tooLong(line, QStringLiteral("the line is longer than %1 bytes").arg(scenario::MaxScriptLine));
            if (end < 0)
                break;
            ++line;
            lineLength = 0;
            at = end + 1;
        }
        // A script of exactly the maximum size passes: its last read fills the room and the next
        // one returns 0. Past this check the view holds all that was read.
        if (n > room)
            return tooLong(line,
                           QStringLiteral("the script goes on beyond %1 bytes, the most a script may hold")
                               .arg(scenario::MaxScriptSize));
        content.append(bytes);
    }
    // Decoded only once complete, since a read may end in the middle of a multi-byte character.
    // The bounds above therefore count bytes, not characters.
    return parseScript(fileName, QString::fromUtf8(content));
}

} // namespace pmsbench
