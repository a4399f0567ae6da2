#include "headless.h"

#include "commands.h"
#include "logreports.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace pmsbench {

namespace {

int signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] auto written = ::write(signalPipe[1], &byte, 1);
}

} // namespace

HeadlessHost::HeadlessHost(std::FILE *out, std::FILE *err, QObject *parent)
    : QObject(parent)
    , m_out(out)
    , m_err(err)
{
    const LineWriter writer = [this](const QString &line) { writeLine(line); };
    logReports(m_link, writer);
    connect(&m_link, &vantrel::VANTREL2::EndOfCommunication, this,
            [this] { writeLine(endOfCommunicationLine()); });
}

HeadlessHost::~HeadlessHost()
{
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
    m_port = port;
    run(m_link, command::Start{port}, [this](const QString &line) { writeLine(line); });
}

void HeadlessHost::execute(const QString &line)
{
    // A command's line leaves with the command, before the next one is read.
    const auto flushAfter = qScopeGuard([this] { flushLines(); });
    const ParsedLine parsed = parseCommand(line);
    if (const auto *error = std::get_if<CommandError>(&parsed))
        complain(error->message);
    else if (const auto *command = std::get_if<Command>(&parsed))
        runCommand(*command);
}

void HeadlessHost::runCommand(const Command &command)
{
    if (std::holds_alternative<command::Quit>(command)) {
        emit quitRequested();
    } else if (const auto *start = std::get_if<command::Start>(&command)) {
        // Without a port, listens where the last start did.
        try {
            this->start(start->port.value_or(m_port));
        } catch (const vantrel::LinkError &e) {
            complain(QStringLiteral("start: %1").arg(e.message()));
        }
    } else {
        run(m_link, command, [this](const QString &line) { writeLine(line); });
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

void quitOnSignals()
{
    if (::pipe(signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace pmsbench
