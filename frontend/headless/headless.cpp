#include "headless/headless.h"

#include "commands/commands.h"
#include "headless/outputstream.h"
#include "log/logreports.h"
#include "wire/wire.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <unistd.h>

namespace pmsbench {

namespace {

// How much output may wait for a slow reader before the link stops taking
// records from the peer.
constexpr qsizetype OutputLimit = 8 * 1024 * 1024;

int signalPipe[2] = {-1, -1};
volatile std::sig_atomic_t signalled = 0;

void onSignal(int)
{
    signalled = 1;
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

// The link's wire trace, while a headless host takes it.
HeadlessHost *traceHost = nullptr;
QtMessageHandler previousHandler = nullptr;

} // namespace

HeadlessHost::HeadlessHost(int outFd, int errFd, QObject *parent)
    : QObject(parent)
    , m_out(new OutputStream(outFd, OutputLimit, this))
    , m_err(new OutputStream(errFd, OutputLimit, this))
{
    attach(0);
    connect(m_out, &OutputStream::failed, this, [this](const QString &reason) {
        if (!m_outFailure.isEmpty())
            return;
        m_outFailure = reason;
        emit outputFailed();
    });
    connect(m_out, &OutputStream::roomAgain, this, &HeadlessHost::pauseWhileFull);
    connect(m_err, &OutputStream::roomAgain, this, &HeadlessHost::pauseWhileFull);
}

// The lines and complaints of one link.
void HeadlessHost::attach(qsizetype index)
{
    vantrel::VANTREL2 *link = m_links.at(index).control;
    const auto named = [this, index](const QString &text) { return linkText(m_links.shownName(index), text); };
    logReports(*link, [this, index](const LogLine &line) { writeFor(index, line); });
    connect(link, &vantrel::VANTREL2::ConformanceWarning, this,
            [this, index](const QString &rule) { emit warned(m_links.shownName(index), rule); });
    connect(link, &vantrel::VANTREL2::EndOfCommunication, this,
            [this, index] { writeFor(index, logline::linkEnded()); });
    // Only the classic mode tells of it: the standard mode listens again by
    // itself and its log line says so.
    // A serial line opens its device again by itself, and its log line says so.
    connect(link, &vantrel::VANTREL2::CommunicationStopped, this, [this, named, link] {
        if (link->serialLineState().isEmpty())
            complain(named(QStringLiteral("the interface closed the connection; the bench waits for start before "
                                          "it listens again")));
    });
    // A bench that nobody can reach any more has nothing left to do.
    connect(link, &vantrel::VANTREL2::ListeningFailed, this, [this, named](const QString &reason) {
        complain(
            named(QStringLiteral("Pmsbench: cannot listen again (%1); no interface can connect any more").arg(reason)));
        QCoreApplication::exit(2);
    });
    // The log says so as well; standard error is where a script's runner looks.
    connect(link, &vantrel::VANTREL2::HotelNotSaved, this, [this](const QString &file, const QString &reason) {
        complain(QStringLiteral("Pmsbench: cannot save the hotel to %1 (%2); it is kept in memory from now on")
                     .arg(file, reason));
    });
    connect(link, &vantrel::VANTREL2::RecordNotSent, this, [this, named](const QString &record, const QString &reason) {
        const QString shown = record.size() > 40 ? record.left(40) + QStringLiteral("...") : record;
        complain(named(QStringLiteral("not sent, %1: %2").arg(reason, shown)));
    });
}

vantrel::VANTREL2 &HeadlessHost::addLink(const QString &name, const QString &port)
{
    const qsizetype before = m_links.size();
    vantrel::VANTREL2 &link = m_links.add(name, port);
    if (m_links.size() > before)
        attach(m_links.size() - 1);
    return link;
}

void HeadlessHost::startLinks()
{
    m_port = m_links.at(0).port;
    m_links.start([this](qsizetype i, const LogLine &line) { writeFor(i, line); });
}

void HeadlessHost::writeFor(qsizetype index, const LogLine &line)
{
    if (index == LinkSet::NoLink || !m_links.several()) {
        write(line);
        return;
    }
    LogLine named = line;
    named.link = m_links.at(index).name;
    write(named);
}

HeadlessHost::~HeadlessHost()
{
    if (traceHost == this) {
        traceHost = nullptr;
        qInstallMessageHandler(previousHandler);
    }
    flushLines();
}

void HeadlessHost::takeTrace()
{
    traceHost = this;
    previousHandler
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &context, const QString &text) {
              const QString line = qFormatLogMessage(type, context, text);
              if (QThread::currentThread() == QCoreApplication::instance()->thread())
                  traceHost->writeError(line);
              else
                  traceHost->m_err->write(line.toUtf8() + '\n');
          });
}

// One write per line would cost a system call per record under a flood: the
// lines of one turn of the event loop leave together when the turn ends. A
// value from the peer may hold control characters: shown as the wire trace
// shows them, or escaped in JSON, they can neither forge a line nor reach the
// terminal.
void HeadlessHost::write(const LogLine &line)
{
    output(line);
    emit logged(line);
}

void HeadlessHost::output(const LogLine &line)
{
    // The locale is read once a batch: asking for it costs more than a line.
    if (m_lines.isEmpty())
        m_forms = LineForms::of(QLocale());
    if (m_format == OutputFormat::Json)
        appendJsonLine(m_lines, line);
    else
        line.appendTo(m_lines, m_forms);
    m_lines += '\n';
    if (!m_flushScheduled) {
        m_flushScheduled = true;
        QTimer::singleShot(0, this, &HeadlessHost::flushLines);
    }
}

void HeadlessHost::reportRecords()
{
    for (qsizetype i = 0; i < m_links.size(); ++i) {
        const auto named = [this, i](LogLine line) {
            line.link = m_links.shownName(i);
            return line;
        };
        connect(m_links.at(i).control, &vantrel::VANTREL2::RecordSent, this,
                [this, named](const QString &record) { output(named(logline::recordSent(record))); });
        connect(m_links.at(i).control, &vantrel::VANTREL2::RecordReceived, this,
                [this, named](const QString &record) { output(named(logline::recordReceived(record))); });
    }
}

void HeadlessHost::flushLines()
{
    m_flushScheduled = false;
    if (m_lines.isEmpty())
        return;
    m_out->write(m_lines);
    m_lines.resize(0); // keeps its memory for the next batch
    pauseWhileFull();
}

void HeadlessHost::writeError(const QString &text)
{
    m_err->write(text.toUtf8() + '\n');
    pauseWhileFull();
}

// A reader that does not keep up holds the peer back, rather than the lines
// growing without bound; the link itself goes on.
void HeadlessHost::pauseWhileFull()
{
    const bool full = m_out->isFull() || m_err->isFull();
    if (full != m_readingPaused) {
        m_readingPaused = full;
        for (const LinkSet::Link &link : m_links)
            link.control->setReadingPaused(full);
    }
}

void HeadlessHost::complain(const QString &problem)
{
    // A complaint follows the lines written before it.
    flushLines();
    writeError(problem);
}

int HeadlessHost::finish(int status)
{
    flushLines();
    const bool interrupted = signalReceived();
    const QDeadlineTimer deadline = interrupted ? QDeadlineTimer(500) : QDeadlineTimer(QDeadlineTimer::Forever);
    const qsizetype lost = m_out->finish(deadline, interrupted ? nullptr : signalReceived);
    // The last writes may have failed after the event loop ended, with their
    // signal still waiting to be delivered.
    if (m_outFailure.isEmpty())
        m_outFailure = m_out->failure();
    const QString lines = lost == 1 ? QStringLiteral("1 line") : QStringLiteral("%1 lines").arg(lost);
    if (!m_outFailure.isEmpty()) {
        writeError(
            QStringLiteral("Pmsbench: cannot write standard output (%1); %2 not written").arg(m_outFailure, lines));
        status = 3;
    } else if (lost > 0) {
        writeError(QStringLiteral("Pmsbench: %1 not written to standard output").arg(lines));
    }
    for (qsizetype i = 0; i < m_links.size(); ++i) {
        if (const qsizetype held = m_links.at(i).control->heldRecords(); held > 0)
            writeError(linkText(m_links.shownName(i), heldRecordsLostText(held)));
    }
    m_err->finish(QDeadlineTimer(300));
    return status;
}

void HeadlessHost::start(const QString &port)
{
    m_port = port;
    run(VANTREL1(), command::Start{port}, [this](const LogLine &line) { write(line); });
}

void HeadlessHost::execute(const QString &line)
{
    // A command's line leaves with the command, before the next one is read.
    const auto flushAfter = qScopeGuard([this] { flushLines(); });
    // "@NAME command": to that link alone.
    const auto addressed = m_links.address(line);
    if (const auto *problem = std::get_if<QString>(&addressed)) {
        complain(*problem);
        return;
    }
    const auto &[target, text] = std::get<LinkSet::Addressed>(addressed);
    const ParsedLine parsed = parseCommand(text);
    if (const auto *error = std::get_if<CommandError>(&parsed))
        complain(error->message);
    else if (const auto *command = std::get_if<Command>(&parsed))
        runCommand(*command, target ? m_links.at(*target).name : QString());
}

QString HeadlessHost::runCommand(const Command &command, const QString &link)
{
    std::optional<qsizetype> target;
    if (!link.isEmpty() && !std::holds_alternative<command::Quit>(command)) {
        target = m_links.find(link);
        if (!target) {
            const QString problem = QStringLiteral("no link is named \"%1\"; nothing sent").arg(link);
            complain(problem);
            return problem;
        }
    }
    emit commandGiven(command, target ? link : QString());
    const LinkSet::Writer writer = [this](qsizetype i, const LogLine &line) { writeFor(i, line); };
    if (std::holds_alternative<command::Quit>(command)) {
        emit quitRequested();
    } else if (const auto *start = std::get_if<command::Start>(&command)) {
        // Without a port, one link listens where the last start did, and each
        // of several (or the one named) where it was told to.
        try {
            if (target || (!start->port && m_links.several()))
                m_links.start(writer, target, start->port);
            else
                this->start(start->port.value_or(m_port));
        } catch (const vantrel::LinkError &e) {
            const QString problem = QStringLiteral("start: %1").arg(startFailedText(e.message(), m_links.several()));
            complain(problem);
            return problem;
        }
    } else if (const QString problem = m_links.run(command, writer, target); !problem.isEmpty()) {
        complain(problem);
        return problem;
    }
    return {};
}

void HeadlessHost::readCommands(int fd)
{
    // The descriptor stays blocking: a terminal shares its flags with standard
    // output. A read only follows the notice that there is something to read.
    m_inputFd = fd;
    m_input = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_input, &QSocketNotifier::activated, this, &HeadlessHost::readAvailable);
}

void HeadlessHost::readAvailable()
{
    char buffer[16384];
    const ssize_t n = ::read(m_inputFd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
        return;
    if (n > 0) {
        takeInput(QByteArrayView(buffer, n));
        return;
    }
    // End of input, or an error that would come again on every read: the link
    // goes on serving until quit or a signal.
    m_input->setEnabled(false);
    if (n < 0)
        complain(QStringLiteral("cannot read standard input (%1); no more commands are read")
                     .arg(QString::fromLocal8Bit(std::strerror(errno))));
    if (!m_skipping && !m_pending.isEmpty())
        execute(QString::fromUtf8(std::exchange(m_pending, {})));
}

// Looks for line ends only in the new bytes, so that a long line costs time
// in proportion to its length.
void HeadlessHost::takeInput(QByteArrayView bytes)
{
    while (!bytes.isEmpty()) {
        const qsizetype end = bytes.indexOf('\n');
        const QByteArrayView part = end < 0 ? bytes : bytes.first(end);
        if (!m_skipping && m_pending.size() + part.size() > MaxCommandLine) {
            m_skipping = true;
            m_pending.clear();
            complain(QStringLiteral("a command line is longer than %1 bytes; it is skipped").arg(MaxCommandLine));
        }
        if (!m_skipping)
            m_pending += part;
        if (end < 0)
            return;
        bytes = bytes.sliced(end + 1);
        if (std::exchange(m_skipping, false))
            continue;
        QByteArray line = std::exchange(m_pending, {});
        if (line.endsWith('\r'))
            line.chop(1);
        execute(QString::fromUtf8(line));
    }
}

void takeSignals()
{
    if (::pipe(signalPipe) != 0)
        return;
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    // A launcher may hand them over blocked; one already pending arrives now.
    sigset_t ours;
    sigemptyset(&ours);
    sigaddset(&ours, SIGINT);
    sigaddset(&ours, SIGTERM);
    sigprocmask(SIG_UNBLOCK, &ours, nullptr);
}

bool signalReceived()
{
    return signalled != 0;
}

int signalFd()
{
    return signalPipe[0];
}

void quitOnSignals()
{
    if (signalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
}

} // namespace pmsbench
