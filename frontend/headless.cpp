/*
 * Drives the link control from text commands and turns what the link reports into log lines on one
 * C stream and complaints on another. readAvailable cuts the input into lines; execute splits each
 * into words, checks them and calls the matching command function on m_link. Reports come back
 * through writeLine, which gathers them in m_lines until flushLines writes them in one go. Input
 * and the deferred flush both depend on a running Qt event loop. quitOnSignals stands apart and
 * turns a signal into an ordinary exit from that loop.
 */
#include "headless.h"

#include "commands.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace pmsbench {

namespace {

struct Usage
{
    const char *name;
    const char *words;
};

// Decides which names execute accepts, and its order is the order of the list in the
// unknown-command complaint. A new command needs a row here and a branch in execute: with the row
// alone it would be accepted and silently do nothing.
constexpr Usage Usages[] = {
    {"start", "start [PORT]"},
    {"checkin", "checkin ROOM NAME LANG [share]"},
    {"checkout", "checkout ROOM [share]"},
    {"wakeup", "wakeup ROOM YYMMDD HHMMSS"},
    {"wakeup-cancel", "wakeup-cancel ROOM YYMMDD HHMMSS"},
    {"bar", "bar ROOM"},
    {"unbar", "unbar ROOM"},
    {"dnd", "dnd ROOM on|off"},
    {"roomchange", "roomchange"},
    {"message", "message ROOM NUMBER TEXT"},
    {"clear", "clear"},
    {"quit", "quit"},
};

// The match is exact, including case. The pointer leads into the constant table, so it stays
// valid; null means an unknown command.
const Usage *usageOf(const QString &name)
{
    for (const Usage &usage : Usages)
        if (name == QLatin1String(usage.name))
            return &usage;
    return nullptr;
}

// Six digits that make a date YYMMDD (20YY) or a time HHMMSS; nothing otherwise.
bool sixDigits(const QString &text, int parts[3])
{
    if (text.size() != 6)
        return false;
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        parts[i] = text.mid(2 * i, 2).toInt(&ok);
        // toInt alone would accept a signed pair such as "+1", so both characters must be digits
        // as well. "250131" gives 25, 1, 31. After a failure, parts may be partly filled and must
        // not be used.
        if (!ok || !text[2 * i].isDigit() || !text[2 * i + 1].isDigit())
            return false;
    }
    return true;
}

std::optional<QDate> wakeupDate(const QString &text)
{
    int p[3];
    // Six digits are not yet a date: "250230" becomes 30 February 2025, which isValid rejects. The
    // short circuit keeps p from being read when sixDigits failed.
    if (!sixDigits(text, p) || !QDate(2000 + p[0], p[1], p[2]).isValid())
        return std::nullopt;
    return QDate(2000 + p[0], p[1], p[2]);
}

std::optional<QTime> wakeupTime(const QString &text)
{
    int p[3];
    if (!sixDigits(text, p) || !QTime(p[0], p[1], p[2]).isValid())
        return std::nullopt;
    return QTime(p[0], p[1], p[2]);
}

// Read end first, then write end; both are -1 until quitOnSignals makes the pipe. It is global
// because a signal handler gets no context pointer.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where hardly any library call is allowed; write() is. So it just sends a
// byte, and the event loop does the rest.
void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

// A quote opens a quoted word only where a word begins: `ab"c d"` gives `ab"c` and `d"`. Inside
// quotes spaces are kept and there is no escape, so a word cannot hold both a space and a double
// quote. `""` yields an empty word, and a blank line an empty list, which differs from the nullopt
// of an unclosed quote.
std::optional<QStringList> splitWords(const QString &line, QString *error)
{
    QStringList words;
    qsizetype i = 0;
    while (true) {
        while (i < line.size() && line[i].isSpace())
            ++i;
        if (i == line.size())
            return words;
        QString word;
        if (line[i] == u'"') {
            const qsizetype close = line.indexOf(u'"', i + 1);
            if (close < 0) {
                if (error)
                    *error = QStringLiteral("a double quote is not closed");
                return std::nullopt;
            }
            word = line.mid(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const qsizetype start = i;
            while (i < line.size() && !line[i].isSpace())
                ++i;
            word = line.mid(start, i - start);
        }
        words.append(word);
    }
}

HeadlessHost::HeadlessHost(std::FILE *out, std::FILE *err, QObject *parent)
    : QObject(parent)
    , m_out(out)
    , m_err(err)
{
    const LineWriter writer = [this](const QString &line) { writeLine(line); };
    logReports(m_link, writer);
    connect(&m_link, &vantrel::VANTREL2::EndOfCommunication, this,
            [this] { writeLine(endOfCommunicationLine()); });
    connect(&m_link, &vantrel::VANTREL2::RecordNotSent, this, [this](const QString &record, const QString &reason) {
        const QString shown = record.size() > 40 ? record.left(40) + QStringLiteral("...") : record;
        // Both texts go into one arg call, so a "%1" or "%2" inside the reason or the record is
        // not taken for a placeholder.
        complain(QStringLiteral("not sent, %1: %2").arg(reason, shown));
    });
}

HeadlessHost::~HeadlessHost()
{
    // Lines whose timer has not fired, for instance because the event loop has ended, go out here.
    // The output stream must therefore still be open when the host is destroyed.
    flushLines();
}

// One write per line would cost a system call per record under a flood: the
// lines of one turn of the event loop leave together when the turn ends,
// before the program waits for anything.
void HeadlessHost::writeLine(const QString &line)
{
    m_lines += line;
    m_lines += u'\n';
    if (!m_flushScheduled) {
        m_flushScheduled = true;
        QTimer::singleShot(0, this, &HeadlessHost::flushLines);
    }
}

void HeadlessHost::flushLines()
{
    // Cleared before the empty test because complain and execute also flush directly. A timer
    // still queued from before then finds nothing, or just writes newer lines a little early.
    m_flushScheduled = false;
    if (m_lines.isEmpty())
        return;
    const QByteArray bytes = m_lines.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_out);
    std::fflush(m_out);
    m_lines.resize(0); // keeps its capacity for the next batch
}

void HeadlessHost::complain(const QString &problem)
{
    // A complaint follows the lines written before it.
    flushLines();
    std::fprintf(m_err, "%s\n", problem.toUtf8().constData());
    std::fflush(m_err);
}

void HeadlessHost::start(const QString &port)
{
    // Remembered before the attempt, so after a failed start a bare "start" tries the same port
    // again.
    m_port = port;
    startEmulator(m_link, port, [this](const QString &line) { writeLine(line); });
}

void HeadlessHost::execute(const QString &line)
{
    // A command's line leaves with the command, before the next one is read.
    const auto flushAfter = qScopeGuard([this] { flushLines(); });
    if (line.trimmed().isEmpty() || line.trimmed().startsWith(u'#'))
        return;
    QString error;
    const std::optional<QStringList> parsed = splitWords(line, &error);
    if (!parsed) {
        complain(QStringLiteral("cannot read \"%1\": %2").arg(line, error));
        return;
    }
    const QStringList &w = *parsed;
    // The blank-line test above ensures there is at least one word. A line of just `""` gives an
    // empty name and ends as an unknown command.
    const QString &name = w[0];
    const Usage *usage = usageOf(name);
    if (!usage) {
        QStringList names;
        for (const Usage &u : Usages)
            names.append(QLatin1String(u.name));
        complain(QStringLiteral("unknown command \"%1\"; commands: %2").arg(name, names.join(QStringLiteral(", "))));
        return;
    }
    const auto wrong = [&](const QString &problem) {
        complain(QStringLiteral("%1: %2; usage: %3").arg(name, problem, QLatin1String(usage->words)));
    };
    // Counts the words after the command name, hence the - 1, and complains itself on a mismatch,
    // so callers simply stop on false.
    const auto wordCount = [&](qsizetype least, qsizetype most) {
        if (w.size() - 1 >= least && w.size() - 1 <= most)
            return true;
        wrong(QStringLiteral("takes %1 words, not %2")
                  .arg(least == most ? QString::number(least) : QStringLiteral("%1 to %2").arg(least).arg(most))
                  .arg(w.size() - 1));
        return false;
    };
    // An optional last word that must be exactly the given one.
    const auto flag = [&](qsizetype index, const QString &word, bool *set) {
        *set = w.size() > index;
        // An absent word is fine and leaves the flag false. For "checkout 101 share" w has three
        // words, so index 2 exists and must equal "share"; "checkout 101 shared" is refused rather
        // than run without the flag.
        if (*set && w[index] != word) {
            wrong(QStringLiteral("\"%1\" is not \"%2\"").arg(w[index], word));
            return false;
        }
        return true;
    };
    const LineWriter writer = [this](const QString &text) { writeLine(text); };

    if (name == u"start") {
        if (!wordCount(0, 1))
            return;
        try {
            start(w.size() > 1 ? w[1] : m_port);
        } catch (const vantrel::LinkError &e) {
            // Caught here so that a failed start becomes a complaint and later commands are still
            // read; an exception must not travel up through Qt's event loop.
            complain(QStringLiteral("start: %1").arg(e.message()));
        }
    } else if (name == u"checkin") {
        bool share = false;
        if (wordCount(3, 4) && flag(4, QStringLiteral("share"), &share))
            checkIn(m_link, w[1], w[2], languageCode(w[3]), share);
    } else if (name == u"checkout") {
        bool share = false;
        if (wordCount(1, 2) && flag(2, QStringLiteral("share"), &share))
            checkOut(m_link, w[1], share);
    } else if (name == u"wakeup" || name == u"wakeup-cancel") {
        if (!wordCount(3, 3))
            return;
        const std::optional<QDate> date = wakeupDate(w[2]);
        const std::optional<QTime> time = wakeupTime(w[3]);
        if (!date)
            return wrong(QStringLiteral("\"%1\" is not a date YYMMDD").arg(w[2]));
        if (!time)
            return wrong(QStringLiteral("\"%1\" is not a time HHMMSS").arg(w[3]));
        if (name == u"wakeup")
            setWakeupCall(m_link, w[1], *date, *time, writer);
        else
            cancelWakeupCall(m_link, w[1], *date, *time, writer);
    } else if (name == u"bar" || name == u"unbar") {
        if (wordCount(1, 1))
            setPhoneBarring(m_link, w[1], name == u"bar", writer);
    } else if (name == u"dnd") {
        if (!wordCount(2, 2))
            return;
        if (w[2] != u"on" && w[2] != u"off")
            return wrong(QStringLiteral("\"%1\" is neither on nor off").arg(w[2]));
        setDoNotDisturb(m_link, w[1], w[2] == u"on", writer);
    } else if (name == u"roomchange") {
        if (wordCount(0, 0))
            m_link.guestchange();
    } else if (name == u"message") {
        if (!wordCount(3, 3))
            return;
        bool ok = false;
        // Fails on fractions, on other text and on values outside 32 bits, so nothing is sent with
        // a mangled number.
        const qint32 number = w[2].toInt(&ok);
        if (!ok)
            return wrong(QStringLiteral("\"%1\" is not a whole number").arg(w[2]));
        m_link.SendMessageToPhone(w[1], number, w[3]);
    } else if (name == u"clear") {
        wordCount(0, 0);
    } else if (name == u"quit") {
        if (wordCount(0, 0))
            emit quitRequested();
    }
}

void HeadlessHost::readCommands(int fd)
{
    m_inputFd = fd;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_input = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &HeadlessHost::readAvailable);
}

void HeadlessHost::readAvailable()
{
    char buffer[4096];
    // One read per notification is enough: if more than 4096 bytes wait, the descriptor stays
    // readable and the notifier fires again.
    const ssize_t n = ::read(m_inputFd, buffer, sizeof buffer);
    if (n == 0) {
        // End of input: the link goes on serving until quit or a signal.
        m_input->setEnabled(false);
        if (!m_pending.isEmpty())
            execute(QString::fromUtf8(std::exchange(m_pending, {})));
        return;
    }
    if (n < 0)
        return;
    // Bytes are kept undecoded until their line is complete, so a UTF-8 character split between
    // two reads survives. If "clear\nba" arrives, "clear" runs and "ba" waits for the rest.
    m_pending.append(buffer, n);
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        QByteArray line = m_pending.left(end);
        m_pending.remove(0, end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        execute(QString::fromUtf8(line));
    }
}

// Needs an existing QCoreApplication, which owns the notifier. If no pipe can be made, the signals
// keep the handling they had.
void quitOnSignals()
{
    if (::pipe(signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    // The exit happens here, in the event loop, because QCoreApplication::exit must not be called
    // from a signal handler.
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // The handlers go in last, once the pipe exists; earlier, a signal would write to descriptor
    // -1 and be lost.
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace pmsbench
