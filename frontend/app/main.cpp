#include "headless/headless.h"
#include "headless/replay.h"
#include "headless/scenario.h"
#include "link/linksetup.h"
#include "log/linelocale.h"
#include "log/logfile.h"
#include "log/ruletexts.h"
#include "record/comparison.h"
#include "record/recorder.h"
#include "window/emulatorform.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QHostAddress>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QTcpServer>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <variant>

#include <fcntl.h>
#include <sys/resource.h>

namespace {

// The option alone or with its value after "=".
bool hasOption(int argc, char *argv[], std::initializer_list<const char *> names)
{
    for (int i = 1; i < argc; ++i)
        for (const char *name : names) {
            const std::size_t length = std::strlen(name);
            if (std::strncmp(argv[i], name, length) == 0 && (argv[i][length] == '\0' || argv[i][length] == '='))
                return true;
        }
    return false;
}

// Says why the program cannot start, in a message box too when it has a
// window, and gives the status for it.
int refuseToStart(const QString &problem, bool window)
{
    std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(problem));
    if (window)
        QMessageBox::critical(nullptr, QStringLiteral("Pmsbench"), problem);
    return 2;
}

// The option's value as a whole number from 0 to most, or what is wrong with it.
std::variant<int, QString> wholeNumber(const QCommandLineParser &parser, const QCommandLineOption &option, int most,
                                       const char *unit)
{
    bool read = false;
    const int value = parser.value(option).toInt(&read);
    if (read && value >= 0 && value <= most)
        return value;
    return QStringLiteral("--%1: \"%2\" is not a whole number of %3 from 0 to %4")
        .arg(option.names().first(), parser.value(option), QLatin1StringView(unit))
        .arg(most);
}

// The open files a link may take: its listener and its connection.
constexpr rlim_t FilesPerLink = 2;
// What the program opens besides its links: standard streams, the signal
// pipe, the event loop's own, a log or hotel file, a library or two.
constexpr rlim_t FilesBesideLinks = 64;

// Whether the system lets one process hold that many hotels, each with a
// listener and a connection: empty, or why not. The soft limit goes up to
// the hard one first.
QString openFilesProblem(int hotels)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return {};
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    const rlim_t needed = rlim_t(hotels) * FilesPerLink + FilesBesideLinks;
    if (limit.rlim_cur == RLIM_INFINITY || needed <= limit.rlim_cur)
        return {};
    return QStringLiteral("--hotels %1 needs %2 open files (a listener and a connection for each hotel, and %3 "
                          "more), but the system allows this process %4 (ulimit -n); at most %5 hotels")
        .arg(hotels)
        .arg(qulonglong(needed))
        .arg(qulonglong(FilesBesideLinks))
        .arg(qulonglong(limit.rlim_cur))
        .arg(qulonglong(limit.rlim_cur > FilesBesideLinks ? (limit.rlim_cur - FilesBesideLinks) / FilesPerLink : 0));
}

// What is wrong with --hotels N --base-port P and the options beside them,
// or empty: hotel1 listens on P and hotelN on P+N-1.
QString hotelsProblem(const QCommandLineParser &parser, const QCommandLineOption &hotels,
                      const QCommandLineOption &basePort)
{
    if (!parser.isSet(hotels))
        return QStringLiteral("--base-port goes with --hotels N");
    if (!parser.isSet(basePort))
        return QStringLiteral("--hotels needs --base-port PORT, the port of hotel1");
    // What holds one link, or a hotel shared or kept in a file, does not go with it.
    for (const char *other : {"link", "hotel", "record", "replay", "port"}) {
        if (parser.isSet(QString::fromLatin1(other)))
            return QStringLiteral("--hotels holds its own links, each with a hotel of its own: leave out --%1")
                .arg(QLatin1StringView(other));
    }
    if (parser.value(QStringLiteral("link-mode")) == u"classic" && parser.isSet(QStringLiteral("link-mode")))
        return QStringLiteral("--hotels holds standard links: leave out --link-mode classic");
    bool read = false;
    const int count = parser.value(hotels).toInt(&read);
    if (!read || count < 1 || count > 65535)
        return QStringLiteral("--hotels: \"%1\" is not a whole number of hotels from 1 to 65535")
            .arg(parser.value(hotels));
    const int first = parser.value(basePort).toInt(&read);
    if (!read || first < 1 || first > 65535)
        return QStringLiteral("--base-port: \"%1\" is not a port from 1 to 65535").arg(parser.value(basePort));
    if (first + count - 1 > 65535)
        return QStringLiteral("--hotels %1 --base-port %2 would listen up to port %3, past 65535")
            .arg(count)
            .arg(first)
            .arg(first + count - 1);
    return openFilesProblem(count);
}

// The links of --hotels N --base-port P, read already: hotel1 to hotelN, each
// with the setup given (the standard mode and the code page of --encoding).
QList<pmsbench::NamedLink> hotelLinks(int count, int first, const pmsbench::LinkSetup &setup)
{
    QList<pmsbench::NamedLink> links;
    links.reserve(count);
    for (int i = 0; i < count; ++i)
        links.append({QStringLiteral("hotel%1").arg(i + 1), QString::number(first + i), setup});
    return links;
}

// Without a window system Qt cannot open a window and would abort.
bool displayAvailable(int argc, char *argv[])
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || hasOption(argc, argv, {"-platform", "--platform"});
}

// A closed standard descriptor would be taken by the next one the program
// opens (the signal pipe, a socket), and lines or commands would go there:
// each is held on /dev/null first. Gives whether standard output was open.
bool holdStandardDescriptors()
{
    bool outputOpen = true;
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (fd == 1)
            outputOpen = false;
        // The lowest free descriptor: this one, as those below it are open.
        ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
    return outputOpen;
}

struct HeadlessSettings
{
    QString port;
    QString listenAddress;
    pmsbench::LinkSetup setup;
    bool trace = false;
    pmsbench::OutputFormat format = pmsbench::OutputFormat::Text;
    QString script; // empty: commands from standard input
    QString junit; // empty: no report
    pmsbench::LogFile *logFile = nullptr; // --log-file
    bool strict = false; // a conformance warning fails the run
    pmsbench::Recorder *recorder = nullptr; // --record
    std::optional<pmsbench::recording::Recording> replay; // --replay
    pmsbench::ReplayOptions replayOptions;
    QList<pmsbench::NamedLink> links; // --link; empty: the one link of port and setup
    bool separateHotels = false; // --hotels: each standard link keeps a hotel of its own
};

// Whether each port of several links is free, before any of them listens:
// empty, or why not.
QString portsInUse(const QList<pmsbench::NamedLink> &links, const QString &address, bool hotels = false)
{
    for (const pmsbench::NamedLink &link : links) {
        QTcpServer probe;
        if (!probe.listen(address.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(address),
                          quint16(link.port.toUInt())))
            return (hotels ? QStringLiteral("--hotels: port %2 of %1 cannot be listened on: %3")
                           : QStringLiteral("--link %1: port %2 cannot be listened on: %3"))
                .arg(link.name, link.port, probe.errorString());
    }
    return {};
}

// The standard mode ends by telling what the interface did wrong, on
// standard error; with --strict any warning makes the status at least 1.
int judgedStatus(vantrel::VANTREL2 &link, int status, bool strict, const std::function<void(const QString &)> &tell)
{
    if (link.linkMode() != vantrel::LinkMode::Standard)
        return status;
    const auto counts = link.conformanceCounts();
    tell(pmsbench::conformanceSummaryText(counts));
    return strict && !counts.isEmpty() ? std::max(status, 1) : status;
}

// The same for each link of a bench, named where it has several.
int judgedStatus(const pmsbench::LinkSet &links, int status, bool strict,
                 const std::function<void(const QString &)> &tell)
{
    for (qsizetype i = 0; i < links.size(); ++i) {
        status = judgedStatus(*links.at(i).control, status, strict,
                              [&](const QString &text) { tell(pmsbench::linkText(links.shownName(i), text)); });
    }
    return status;
}

// Runs a script to its end (or to a signal) and gives the program's status:
// 0 when every expectation passed, 1 otherwise, 2 when the report could not
// be written, 3 when standard output could not (the highest that holds).
// The bench then quits at once and sends nothing more: the interface sees
// the connection close.
int runScript(pmsbench::HeadlessHost &host, pmsbench::ScenarioRun &run, const QString &suite, QFile *junit, bool strict)
{
    using Result = pmsbench::Outcome::Result;
    QObject::connect(&run, &pmsbench::ScenarioRun::finished, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
    run.begin();
    const int loop = QCoreApplication::exec();
    run.interrupt();
    host.write(run.summary());
    const bool allPassed = run.count(Result::Passed) == run.outcomes().size();
    int status = loop != 0 ? loop : allPassed ? 0 : 1;
    const auto tell = [&host](const QString &text) { host.complain(text); };
    status = judgedStatus(host.links(), status, strict, tell);
    if (junit) {
        // Strict, each rule the interface broke is a test case that failed.
        QList<pmsbench::Outcome> outcomes = run.outcomes();
        if (strict) {
            const pmsbench::LinkSet &links = host.links();
            for (qsizetype i = 0; i < links.size(); ++i) {
                for (const auto &[rule, count] : links.at(i).control->conformanceCounts())
                    outcomes.append({QStringLiteral("conformance: ") + pmsbench::linkText(links.shownName(i), rule),
                                     Result::Failed,
                                     QStringLiteral("%1 %2").arg(count).arg(count == 1 ? "warning" : "warnings"),
                                     {},
                                     0});
            }
        }
        // A full disk shows only when the buffered bytes go out, or at close.
        bool written = pmsbench::writeJUnit(junit, suite, outcomes) && junit->flush();
        const QString problem = junit->errorString();
        junit->close();
        written = written && junit->error() == QFileDevice::NoError;
        if (!written) {
            host.complain(
                QStringLiteral("Pmsbench: cannot write %1: %2")
                    .arg(junit->fileName(), junit->error() != QFileDevice::NoError ? junit->errorString() : problem));
            status = std::max(status, 2);
        }
    }
    return host.finish(status);
}

// Records each link under its name, and the operator's commands under the
// link they went to; with several links, a command for every link under none.
// The window and the headless host alike.
template <class Host>
void recordHost(pmsbench::Recorder &recorder, Host &host)
{
    const pmsbench::LinkSet &links = host.links();
    for (const pmsbench::LinkSet::Link &link : links)
        recorder.attach(*link.control, pmsbench::recording::recordedName(link.name));
    QObject::connect(&host, &Host::commandGiven, &recorder,
                     [&recorder, &links](const pmsbench::Command &command, const QString &link) {
                         const QString name = link.isEmpty() && links.several()
                             ? QString()
                             : pmsbench::recording::recordedName(link.isEmpty() ? links.at(0).name : link);
                         recorder.recordCommand(name, pmsbench::commandLine(command));
                     });
}

// Plays the recording to its end (or to a signal): the difference on
// standard error, the closing line on standard output; 0 when the sessions
// match, 1 when they differ or the interface never came, 2 when the report
// could not be written, 3 when standard output could not.
int runReplay(pmsbench::HeadlessHost &host, pmsbench::ReplayRun &run, const pmsbench::recording::Recording &recorded,
              const pmsbench::ReplayOptions &options, QFile *junit, bool strict)
{
    using namespace pmsbench::recording;
    QObject::connect(&run, &pmsbench::ReplayRun::finished, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
    run.begin();
    const int loop = QCoreApplication::exec();
    run.interrupt();
    if (!run.interfaceCame()) {
        host.complain(QStringLiteral("Pmsbench: no interface sent a record within %1 s; nothing was compared")
                          .arg(double(options.within.count()) / 1000));
        return host.finish(loop != 0 ? loop : 1);
    }
    const Comparison comparison = run.comparison();
    const QString diff = diffText(comparison, recorded.fileName, QStringLiteral("replay"));
    if (!diff.isEmpty())
        host.complain(diff.chopped(1));
    host.write(
        pmsbench::logline::replaySummary(comparison.count(RecordStep::Same), comparison.count(RecordStep::Changed),
                                         comparison.count(RecordStep::Missing), comparison.count(RecordStep::Extra)));
    int status = loop != 0 ? loop : comparison.matches() ? 0 : 1;
    status = judgedStatus(host.links(), status, strict, [&host](const QString &text) { host.complain(text); });
    if (junit) {
        bool written = pmsbench::writeJUnit(junit, recorded.fileName, run.outcomes(comparison)) && junit->flush();
        junit->close();
        if (!written || junit->error() != QFileDevice::NoError) {
            host.complain(QStringLiteral("Pmsbench: cannot write %1: %2").arg(junit->fileName(), junit->errorString()));
            status = std::max(status, 2);
        }
    }
    return host.finish(status);
}

int runHeadless(const HeadlessSettings &settings)
{
    // A script that cannot run sends nothing: it is read before the bench listens.
    std::optional<pmsbench::Script> script;
    if (!settings.script.isEmpty()) {
        auto read = pmsbench::readScript(settings.script);
        if (const auto *error = std::get_if<pmsbench::ScriptError>(&read)) {
            std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(error->message));
            return 2;
        }
        script = std::get<pmsbench::Script>(std::move(read));
        // The locale the script's expectations are written in wins over --locale.
        if (script->locale)
            QLocale::setDefault(*script->locale);
    }
    QFile junit(settings.junit);
    if (!settings.junit.isEmpty() && !junit.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "Pmsbench: cannot write %s: %s\n", qPrintable(settings.junit),
                     qPrintable(junit.errorString()));
        return 2;
    }
    pmsbench::HeadlessHost host;
    host.setFormat(settings.format);
    if (settings.trace) {
        host.takeTrace();
        if (settings.format == pmsbench::OutputFormat::Json)
            host.reportRecords();
    }
    QObject::connect(&host, &pmsbench::HeadlessHost::quitRequested, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
    QObject::connect(&host, &pmsbench::HeadlessHost::outputFailed, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(3); });
    if (settings.logFile) {
        QObject::connect(&host, &pmsbench::HeadlessHost::logged, settings.logFile, &pmsbench::LogFile::write);
        QObject::connect(settings.logFile, &pmsbench::LogFile::failed, &host, &pmsbench::HeadlessHost::complain);
    }
    // Once the links are there, before any of them listens.
    const auto record = [&] {
        if (!settings.recorder)
            return;
        recordHost(*settings.recorder, host);
        QObject::connect(settings.recorder, &pmsbench::Recorder::failed, &host, &pmsbench::HeadlessHost::complain);
    };
    std::unique_ptr<pmsbench::ReplayRun> replay;
    if (settings.replay)
        replay = std::make_unique<pmsbench::ReplayRun>(host, *settings.replay, settings.replayOptions);
    // The script sees every line, the start's own among them.
    std::unique_ptr<pmsbench::ScenarioRun> run;
    if (script)
        run = std::make_unique<pmsbench::ScenarioRun>(host, *script);
    try {
        if (settings.links.isEmpty()) {
            host.VANTREL1().setListenAddress(settings.listenAddress);
            settings.setup.applyTo(host.VANTREL1());
            record();
            host.start(settings.port);
        } else {
            if (const QString problem = portsInUse(settings.links, settings.listenAddress, settings.separateHotels);
                !problem.isEmpty()) {
                std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(problem));
                return 2;
            }
            if (settings.separateHotels)
                host.setHotels(pmsbench::LinkSet::Hotels::Separate);
            for (const pmsbench::NamedLink &named : settings.links) {
                vantrel::VANTREL2 &link = host.addLink(named.name, named.port);
                link.setListenAddress(settings.listenAddress);
                named.setup.applyTo(link);
            }
            record();
            host.startLinks();
        }
    } catch (const vantrel::LinkError &error) {
        std::fprintf(stderr, "Pmsbench: cannot start: %s\n", error.what());
        return 2;
    }
    if (run)
        return runScript(host, *run, script->fileName, junit.isOpen() ? &junit : nullptr, settings.strict);
    if (replay)
        return runReplay(host, *replay, *settings.replay, settings.replayOptions, junit.isOpen() ? &junit : nullptr,
                         settings.strict);
    host.readCommands(0);
    const int status = QCoreApplication::exec();
    return host.finish(
        judgedStatus(host.links(), status, settings.strict, [&host](const QString &text) { host.complain(text); }));
}

} // namespace

int main(int argc, char *argv[])
{
    // Before anything opens a descriptor.
    const bool outputOpen = holdStandardDescriptors();
    pmsbench::takeSignals();
    // Which application to make must be known before the command line is parsed.
    const bool wantsHeadless = hasOption(argc, argv, {"--headless", "--script", "--replay", "--to-script", "--hotels"});
    const bool noWindow = wantsHeadless || !displayAvailable(argc, argv)
        || hasOption(argc, argv, {"-h", "--help", "--help-all", "-v", "--version"});
    std::unique_ptr<QCoreApplication> app
        = noWindow ? std::make_unique<QCoreApplication>(argc, argv) : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pmsbench"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PMSBENCH_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Plays the hotel's PMS on a FIAS link: listens on a TCP port for the interface under test."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption headless(QStringLiteral("headless"),
                                      QStringLiteral("Run without a window: log lines on standard output, "
                                                     "commands from standard input."));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The TCP port to listen on (headless) or to show in the port field."),
                                  QStringLiteral("PORT"), QLatin1String(pmsbench::DefaultPort));
    const QCommandLineOption trace(QStringLiteral("trace"),
                                   QStringLiteral("Show every frame sent, received and dropped on standard error."));
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Accept the interface only on this local address (for example "
                                                   "127.0.0.1 or ::1); by default on every address, IPv4 and IPv6."),
                                    QStringLiteral("ADDRESS"));
    const QCommandLineOption linkMode(QStringLiteral("link-mode"),
                                      QStringLiteral("classic (the default): the link as this bench has always held "
                                                     "it; standard: as a PMS that a standard FIAS interface holds a "
                                                     "link with."),
                                      QStringLiteral("MODE"), QStringLiteral("classic"));
    const QCommandLineOption encoding(QStringLiteral("encoding"),
                                      QStringLiteral("The code page of the wire, for example CP850, CP437, CP1252 or "
                                                     "UTF-8; ISO-8859-1 by default."),
                                      QStringLiteral("NAME"), QStringLiteral("ISO-8859-1"));
    const QCommandLineOption script(QStringLiteral("script"),
                                    QStringLiteral("Run the scenario script FILE headless: commands and expectations, "
                                                   "then \"N passed, M failed\"; status 0 when all passed, 1 when not, "
                                                   "2 when the script cannot run."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption junit(
        QStringLiteral("junit"),
        QStringLiteral("With --script or --replay: write the expectations (or the records compared) as a "
                       "JUnit XML report to FILE."),
        QStringLiteral("FILE"));
    const QCommandLineOption format(
        QStringLiteral("format"),
        QStringLiteral("Headless: the log lines on standard output as text (the default) or "
                       "as JSON objects, one per line (json)."),
        QStringLiteral("FORMAT"), QStringLiteral("text"));
    const QCommandLineOption locale(QStringLiteral("locale"),
                                    QStringLiteral("The locale whose decimal, date and time separators the log "
                                                   "lines take, for example C or de_DE; the system's by default."),
                                    QStringLiteral("NAME"));
    const QCommandLineOption logFile(QStringLiteral("log-file"),
                                     QStringLiteral("Append every log line to FILE as it is written."),
                                     QStringLiteral("FILE"));
    const QCommandLineOption clockTolerance(
        QStringLiteral("clock-tolerance"),
        QStringLiteral("Standard mode: how many minutes the interface's clock may be off before it is a warning; "
                       "5 by default."),
        QStringLiteral("MINUTES"), QStringLiteral("5"));
    const QCommandLineOption resyncPace(
        QStringLiteral("resync-pace"),
        QStringLiteral("Standard mode: send a database resync at this many records a second, reading what the "
                       "interface sends meanwhile; at once by default."),
        QStringLiteral("RECORDS_PER_SECOND"), QStringLiteral("0"));
    const QCommandLineOption silenceLimit(
        QStringLiteral("silence-limit"),
        QStringLiteral("Standard mode: warn (interface-silent) when an up link hears nothing from the interface for "
                       "this many seconds; off (0) by default."),
        QStringLiteral("SECONDS"), QStringLiteral("0"));
    const QCommandLineOption closeSilent(
        QStringLiteral("close-silent"),
        QStringLiteral("With --silence-limit: also end a silent link with LE and listen for the next interface."));
    const QCommandLineOption hotel(QStringLiteral("hotel"),
                                   QStringLiteral("Standard mode: keep the hotel (guests, folios, messages, wake-ups, "
                                                  "room equipment, business date) in the SQLite file FILE, so that it "
                                                  "outlives the run; a missing file is created."),
                                   QStringLiteral("FILE"));
    const QCommandLineOption strict(QStringLiteral("strict"),
                                    QStringLiteral("Standard mode: end with status 1 when the interface broke a "
                                                   "conformance rule (see --rules)."));
    const QCommandLineOption rules(QStringLiteral("rules"),
                                   QStringLiteral("Print the conformance rules of the standard mode and end."));
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Write every record sent and received, every operator command and "
                                                   "every link event to FILE as JSON lines, for --replay."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption replay(QStringLiteral("replay"),
                                    QStringLiteral("Headless: play the PMS's side of the recorded session FILE against "
                                                   "the interface that connects, and compare what it sends with the "
                                                   "recording; status 0 when they match, 1 when not, 2 when FILE "
                                                   "cannot be read."),
                                    QStringLiteral("FILE"));
    const QCommandLineOption within(QStringLiteral("within"),
                                    QStringLiteral("With --replay: how long the interface has to connect and send, "
                                                   "and to send each record that is due; 10 by default."),
                                    QStringLiteral("SECONDS"), QStringLiteral("10"));
    const QCommandLineOption speed(QStringLiteral("speed"),
                                   QStringLiteral("With --replay: run the commands this many times faster than "
                                                  "recorded (1 by default), or with max each as soon as the "
                                                  "interface has sent what it had sent before it."),
                                   QStringLiteral("X"), QStringLiteral("1"));
    const QCommandLineOption ignoreField(QStringLiteral("ignore-field"),
                                         QStringLiteral("With --replay: leave the field ID out of the comparison, "
                                                        "as DA and TI are; may be given more than once."),
                                         QStringLiteral("ID"));
    const QCommandLineOption toScript(QStringLiteral("to-script"),
                                      QStringLiteral("Write the recorded session FILE as a scenario script to "
                                                     "standard output and end."),
                                      QStringLiteral("FILE"));
    const QCommandLineOption linkOption(
        QStringLiteral("link"),
        QStringLiteral("Hold one more link, named NAME, on its own port, in its own mode and code page "
                       "(those of --link-mode and --encoding unless given); may be given more than once. The "
                       "standard links share one hotel."),
        QStringLiteral("NAME=PORT[,MODE][,ENCODING]"));
    parser.addOptions({headless, port,   listen,  linkMode,       encoding,    trace,    script,    junit,
                       format,   locale, logFile, clockTolerance, resyncPace,  strict,   rules,     hotel,
                       record,   replay, within,  speed,          ignoreField, toScript, linkOption});
    const QCommandLineOption hotels(
        QStringLiteral("hotels"),
        QStringLiteral("Headless: hold N standard links, hotel1 to hotelN, on the ports from --base-port on, each "
                       "with a hotel of its own; an operator command goes to every hotel."),
        QStringLiteral("N"));
    const QCommandLineOption basePort(QStringLiteral("base-port"),
                                      QStringLiteral("With --hotels: the port of hotel1; hotelN listens on "
                                                     "PORT+N-1."),
                                      QStringLiteral("PORT"));
    parser.addOptions({silenceLimit, closeSilent, hotels, basePort});
    parser.process(*app);
    pmsbench::quitOnSignals();
    if (parser.isSet(rules)) {
        std::fputs(qPrintable(pmsbench::rulesTable()), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 3;
    }

    if (parser.isSet(toScript)) {
        const auto read = pmsbench::recording::readRecording(parser.value(toScript));
        if (const auto *error = std::get_if<pmsbench::recording::RecordingError>(&read)) {
            std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(error->message));
            return 2;
        }
        const auto &recorded = std::get<pmsbench::recording::Recording>(read);
        for (const QString &warning : recorded.warnings)
            std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(warning));
        std::fputs(pmsbench::recording::scriptOf(recorded).toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 3;
    }
    if (parser.isSet(hotels) || parser.isSet(basePort)) {
        if (const QString problem = hotelsProblem(parser, hotels, basePort); !problem.isEmpty())
            return refuseToStart(problem, false);
    }
    // A recording that cannot be played sends nothing: it is read before the bench listens.
    std::optional<pmsbench::recording::Recording> recorded;
    pmsbench::ReplayOptions replayOptions;
    if (parser.isSet(replay)) {
        auto read = pmsbench::recording::readRecording(parser.value(replay));
        if (const auto *error = std::get_if<pmsbench::recording::RecordingError>(&read)) {
            std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(error->message));
            return 2;
        }
        recorded = std::get<pmsbench::recording::Recording>(std::move(read));
        for (const QString &warning : recorded->warnings)
            std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(warning));
        const auto &link = recorded->header.links.first();
        if (parser.isSet(linkMode) && parser.value(linkMode) != link.mode) {
            std::fprintf(stderr,
                         "Pmsbench: %s:1: link %s was recorded in the %s mode, not in the %s mode of --link-mode\n",
                         qPrintable(recorded->fileName), qPrintable(link.name), qPrintable(link.mode),
                         qPrintable(parser.value(linkMode)));
            return 2;
        }
        const auto options
            = pmsbench::replayOptionsOf(parser.value(within), parser.value(speed), parser.values(ignoreField));
        if (const auto *problem = std::get_if<QString>(&options)) {
            std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(*problem));
            return 2;
        }
        replayOptions = std::get<pmsbench::ReplayOptions>(options);
    } else {
        for (const QCommandLineOption *option : {&within, &speed, &ignoreField})
            if (parser.isSet(*option)) {
                std::fprintf(stderr, "Pmsbench: --%s goes with --replay\n", qPrintable(option->names().first()));
                return 2;
            }
    }
    // A replay holds the link as the recording did, unless told otherwise.
    const auto readSetup = pmsbench::linkSetupOf(
        recorded && !parser.isSet(linkMode) ? recorded->header.links.first().mode : parser.value(linkMode),
        recorded && !parser.isSet(encoding) ? recorded->header.links.first().encoding : parser.value(encoding));
    if (const auto *problem = std::get_if<QString>(&readSetup)) {
        std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(*problem));
        if (!noWindow)
            QMessageBox::critical(nullptr, QStringLiteral("Pmsbench"), *problem);
        return 2;
    }
    pmsbench::LinkSetup setup = std::get<pmsbench::LinkSetup>(readSetup);
    QList<pmsbench::NamedLink> links;
    if (parser.isSet(linkOption)) {
        const auto read = pmsbench::linksOf(parser.values(linkOption), setup);
        if (const auto *problem = std::get_if<QString>(&read))
            return refuseToStart(*problem, !noWindow);
        links = std::get<QList<pmsbench::NamedLink>>(read);
        if (parser.isSet(replay))
            return refuseToStart(QStringLiteral("--replay holds the links of the recording: leave out --link"),
                                 !noWindow);
    }
    // A recording of several links is replayed on each of them, where it listened.
    if (recorded && recorded->header.links.size() > 1) {
        if (parser.isSet(port))
            return refuseToStart(QStringLiteral("--port: %1 holds several links, each replayed on the port it was "
                                                "recorded on: leave out --port")
                                     .arg(recorded->fileName),
                                 !noWindow);
        QStringList values;
        for (const pmsbench::recording::LinkInfo &info : std::as_const(recorded->header.links))
            values.append(
                QStringLiteral("%1=%2,%3,%4")
                    .arg(info.name, pmsbench::recording::listenedPort(*recorded, info.name), info.mode, info.encoding));
        const auto read = pmsbench::linksOf(values, setup);
        if (const auto *problem = std::get_if<QString>(&read))
            return refuseToStart(QStringLiteral("%1: %2").arg(recorded->fileName, *problem), !noWindow);
        links = std::get<QList<pmsbench::NamedLink>>(read);
    }
    const bool separateHotels = parser.isSet(hotels);
    if (separateHotels) {
        setup.mode = vantrel::LinkMode::Standard;
        links = hotelLinks(parser.value(hotels).toInt(), parser.value(basePort).toInt(), setup);
    }
    // A day either way is already no clock at all.
    const auto tolerance = wholeNumber(parser, clockTolerance, 24 * 60, "minutes");
    if (const auto *problem = std::get_if<QString>(&tolerance))
        return refuseToStart(*problem, !noWindow);
    setup.clockToleranceMinutes = std::get<int>(tolerance);
    const auto pace = wholeNumber(parser, resyncPace, 1000, "records a second");
    if (const auto *problem = std::get_if<QString>(&pace))
        return refuseToStart(*problem, !noWindow);
    setup.resyncPace = std::get<int>(pace);
    const auto silence = wholeNumber(parser, silenceLimit, 24 * 60 * 60, "seconds");
    if (const auto *problem = std::get_if<QString>(&silence))
        return refuseToStart(*problem, !noWindow);
    setup.silenceLimitSeconds = std::get<int>(silence);
    setup.closeSilent = parser.isSet(closeSilent);
    if (setup.closeSilent && setup.silenceLimitSeconds == 0)
        return refuseToStart(QStringLiteral("--close-silent ends a link silent past --silence-limit: give "
                                            "--silence-limit SECONDS too"),
                             !noWindow);
    const bool standardLink = links.isEmpty()
        ? setup.mode == vantrel::LinkMode::Standard
        : std::any_of(links.begin(), links.end(),
                      [](const pmsbench::NamedLink &link) { return link.setup.mode == vantrel::LinkMode::Standard; });
    if (setup.silenceLimitSeconds > 0 && !standardLink)
        return refuseToStart(QStringLiteral("--silence-limit watches a link of the standard link mode: give "
                                            "--link-mode standard too"),
                             !noWindow);
    if (parser.isSet(hotel)) {
        if (!standardLink)
            return refuseToStart(QStringLiteral("--hotel keeps the hotel of the standard link mode: give "
                                                "--link-mode standard too"),
                                 !noWindow);
        if (parser.value(hotel).isEmpty())
            return refuseToStart(QStringLiteral("--hotel needs a file name"), !noWindow);
        setup.hotelFile = parser.value(hotel);
    }
    // What no --link value gives is the same for every link. The standard
    // links share one hotel: the first one's keeps the file.
    bool hotelKept = false;
    for (pmsbench::NamedLink &link : links) {
        link.setup.clockToleranceMinutes = setup.clockToleranceMinutes;
        link.setup.resyncPace = setup.resyncPace;
        link.setup.silenceLimitSeconds = setup.silenceLimitSeconds;
        link.setup.closeSilent = setup.closeSilent;
        if (link.setup.mode == vantrel::LinkMode::Standard && !std::exchange(hotelKept, true))
            link.setup.hotelFile = setup.hotelFile;
    }
    if (parser.isSet(locale)) {
        const auto named = pmsbench::localeNamed(parser.value(locale));
        if (!named)
            return refuseToStart(QStringLiteral("--locale: ") + pmsbench::unknownLocaleText(parser.value(locale)),
                                 !noWindow);
        QLocale::setDefault(*named);
    }

    if (parser.isSet(trace))
        QLoggingCategory::setFilterRules(QStringLiteral("vantrel.wire.debug=true"));

    if (!wantsHeadless && noWindow) {
        std::fprintf(stderr,
                     "Pmsbench: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); "
                     "running headless\n");
    }
    if (noWindow && !outputOpen) {
        std::fprintf(stderr, "Pmsbench: cannot write standard output (it is closed); 0 lines not written\n");
        return 3;
    }
    const auto outputFormat = pmsbench::outputFormatNamed(parser.value(format));
    if (!outputFormat) {
        std::fprintf(stderr, "Pmsbench: --format is text or json, not \"%s\"\n", qPrintable(parser.value(format)));
        return 2;
    }
    if (parser.isSet(junit) && !parser.isSet(script) && !parser.isSet(replay)) {
        std::fprintf(stderr, "Pmsbench: --junit reports on a --script or a --replay\n");
        return 2;
    }
    if (parser.isSet(script) && parser.isSet(replay)) {
        std::fprintf(stderr, "Pmsbench: --script and --replay cannot run together\n");
        return 2;
    }
    QString listenPort = parser.value(port);
    if (recorded && !parser.isSet(port)) {
        const QString recordedPort = pmsbench::recording::listenedPort(*recorded, recorded->header.links.first().name);
        if (!recordedPort.isEmpty())
            listenPort = recordedPort;
    }
    std::unique_ptr<pmsbench::Recorder> recorder;
    if (parser.isSet(record)) {
        recorder = std::make_unique<pmsbench::Recorder>();
        pmsbench::recording::Header header;
        header.options = QCoreApplication::arguments().mid(1);
        const auto modeName = [](const pmsbench::LinkSetup &setup) {
            return setup.mode == vantrel::LinkMode::Standard ? QStringLiteral("standard") : QStringLiteral("classic");
        };
        if (links.isEmpty())
            header.links.append({pmsbench::recording::recordedName({}), modeName(setup), setup.encoding, listenPort});
        for (const pmsbench::NamedLink &link : std::as_const(links))
            header.links.append({link.name, modeName(link.setup), link.setup.encoding, link.port});
        if (!recorder->open(parser.value(record), header))
            return refuseToStart(
                QStringLiteral("--record: cannot write %1: %2").arg(parser.value(record), recorder->errorString()),
                !noWindow);
    }
    std::unique_ptr<pmsbench::LogFile> lineFile;
    if (parser.isSet(logFile)) {
        lineFile = std::make_unique<pmsbench::LogFile>();
        if (!lineFile->open(parser.value(logFile)))
            return refuseToStart(
                QStringLiteral("--log-file: cannot open %1: %2").arg(parser.value(logFile), lineFile->errorString()),
                !noWindow);
    }
    if (noWindow)
        return runHeadless({listenPort, parser.value(listen), setup, parser.isSet(trace), *outputFormat,
                            parser.value(script), parser.value(junit), lineFile.get(), parser.isSet(strict),
                            recorder.get(), std::move(recorded), replayOptions, links, separateHotels});

    EmulatorForm form;
    try {
        form.VANTREL1().setListenAddress(parser.value(listen));
    } catch (const vantrel::LinkError &error) {
        QMessageBox::critical(nullptr, QStringLiteral("Pmsbench"), QStringLiteral("--listen: %1").arg(error.message()));
        return 2;
    }
    if (const QString problem = links.isEmpty() ? QString() : portsInUse(links, parser.value(listen));
        !problem.isEmpty())
        return refuseToStart(problem, true);
    try {
        if (links.isEmpty())
            form.useLinkSetup(setup);
        else
            form.useLinks(links, parser.value(listen));
    } catch (const vantrel::LinkError &error) {
        return refuseToStart(QStringLiteral("--hotel: %1").arg(error.message()), true);
    }
    if (lineFile) {
        QObject::connect(&form, &EmulatorForm::lineLogged, lineFile.get(), &pmsbench::LogFile::write);
        QObject::connect(lineFile.get(), &pmsbench::LogFile::failed, &form,
                         [](const QString &problem) { std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(problem)); });
    }
    if (parser.isSet(port) && links.isEmpty())
        form.findChild<QLineEdit *>(QStringLiteral("port"))->setText(parser.value(port));
    if (recorder) {
        recordHost(*recorder, form);
        QObject::connect(recorder.get(), &pmsbench::Recorder::failed, &form,
                         [](const QString &problem) { std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(problem)); });
    }
    form.show();
    int status = QApplication::exec();
    const auto tell = [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    const pmsbench::LinkSet &formLinks = form.links();
    status = judgedStatus(formLinks, status, parser.isSet(strict), tell);
    for (qsizetype i = 0; i < formLinks.size(); ++i) {
        if (const qsizetype held = formLinks.at(i).control->heldRecords(); held > 0)
            tell(pmsbench::linkText(formLinks.shownName(i), pmsbench::heldRecordsLostText(held)));
    }
    return status;
}
