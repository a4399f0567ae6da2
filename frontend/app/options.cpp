/*
 * Turns the command line into one of three results: the options of a run, a text to print, or a
 * refusal with its exit status. One shared set of option objects serves both halves:
 * declareOptions registers them with the parser, and readOptions asks for them once the arguments
 * are processed. Reading starts with the printouts, goes on to a recording whose header supplies
 * defaults, then to the common setup and the list of links, and ends with checks that need all of
 * these. The first problem ends the reading, so a later step may rely on what an earlier one has
 * checked.
 */
#include "app/options.h"

#include "commands/commands.h"
#include "log/linelocale.h"
#include "log/ruletexts.h"

#include <QFileInfo>
#include <QMessageBox>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace pmsbench {

namespace {

// The options with their help. --help lists them in the order declareOptions
// adds them.
struct ProgramOptions
{
    QCommandLineOption headless{QStringLiteral("headless"),
                                QStringLiteral("Run without a window: log lines on standard output, "
                                               "commands from standard input.")};
    // The default makes value() give a port even when the option is absent, so readOptions needs
    // isSet to learn whether the user chose one. A recorded port may replace the default but not a
    // port that was typed.
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("The TCP port to listen on (headless) or to show in the port field."),
                            QStringLiteral("PORT"), QLatin1String(DefaultPort)};
    QCommandLineOption api{QStringLiteral("api"),
                           QStringLiteral("Serve the HTTP control (JSON routes and an event stream) on PORT, on "
                                          "127.0.0.1 unless HOST is given."),
                           QStringLiteral("[HOST:]PORT")};
    QCommandLineOption apiTokenFile{QStringLiteral("api-token-file"),
                                    QStringLiteral("With --api: every request carries \"Authorization: Bearer "
                                                   "TOKEN\", TOKEN the first line of FILE; needed for a host "
                                                   "other than loopback."),
                                    QStringLiteral("FILE")};
    QCommandLineOption trace{QStringLiteral("trace"),
                             QStringLiteral("Show every frame sent, received and dropped on standard error.")};
    QCommandLineOption listen{QStringLiteral("listen"),
                              QStringLiteral("Accept the interface only on this local address (for example "
                                             "127.0.0.1 or ::1); by default on every address, IPv4 and IPv6."),
                              QStringLiteral("ADDRESS")};
    // Because of the default, value() gives "classic" for an absent option too. Code that must
    // tell a typed classic from this default, such as the checks for --hotels and --replay, asks
    // isSet as well.
    QCommandLineOption linkMode{QStringLiteral("link-mode"),
                                QStringLiteral("classic (the default): the link as this bench has always held "
                                               "it; standard: as a PMS that a standard FIAS interface holds a "
                                               "link with."),
                                QStringLiteral("MODE"), QStringLiteral("classic")};
    QCommandLineOption encoding{QStringLiteral("encoding"),
                                QStringLiteral("The code page of the wire, for example CP850, CP437, CP1252 or "
                                               "UTF-8; ISO-8859-1 by default."),
                                QStringLiteral("NAME"), QStringLiteral("ISO-8859-1")};
    QCommandLineOption script{QStringLiteral("script"),
                              QStringLiteral("Run the scenario script FILE headless: commands and expectations, "
                                             "then \"N passed, M failed\"; status 0 when all passed, 1 when not, "
                                             "2 when the script cannot run."),
                              QStringLiteral("FILE")};
    QCommandLineOption junit{
        QStringLiteral("junit"),
        QStringLiteral("With --script or --replay: write the expectations (or the records compared) as a "
                       "JUnit XML report to FILE."),
        QStringLiteral("FILE")};
    QCommandLineOption format{QStringLiteral("format"),
                              QStringLiteral("Headless: the log lines on standard output as text (the default) or "
                                             "as JSON objects, one per line (json)."),
                              QStringLiteral("FORMAT"), QStringLiteral("text")};
    QCommandLineOption locale{QStringLiteral("locale"),
                              QStringLiteral("The locale whose decimal, date and time separators the log "
                                             "lines take, for example C or de_DE; the system's by default."),
                              QStringLiteral("NAME")};
    QCommandLineOption logFile{QStringLiteral("log-file"),
                               QStringLiteral("Append every log line to FILE as it is written."),
                               QStringLiteral("FILE")};
    // The default is text because it goes through wholeNumber just as a typed value does; a
    // default outside the range checked there would refuse every start.
    QCommandLineOption clockTolerance{
        QStringLiteral("clock-tolerance"),
        QStringLiteral("Standard mode: how many minutes the interface's clock may be off before it is a warning; "
                       "5 by default."),
        QStringLiteral("MINUTES"), QStringLiteral("5")};
    QCommandLineOption resyncPace{
        QStringLiteral("resync-pace"),
        QStringLiteral("Standard mode: send a database resync at this many records a second, reading what the "
                       "interface sends meanwhile; at once by default."),
        QStringLiteral("RECORDS_PER_SECOND"), QStringLiteral("0")};
    QCommandLineOption silenceLimit{
        QStringLiteral("silence-limit"),
        QStringLiteral("Standard mode: warn (interface-silent) when an up link hears nothing from the interface for "
                       "this many seconds; off (0) by default."),
        QStringLiteral("SECONDS"), QStringLiteral("0")};
    // It takes no value, so its presence alone counts. readOptions refuses it while the silence
    // limit is 0, since no link would then ever be found silent.
    QCommandLineOption closeSilent{
        QStringLiteral("close-silent"),
        QStringLiteral("With --silence-limit: also end a silent link with LE and listen for the next interface.")};
    QCommandLineOption hotel{QStringLiteral("hotel"),
                             QStringLiteral("Standard mode: keep the hotel (guests, folios, messages, wake-ups, "
                                            "room equipment, business date) in the SQLite file FILE, so that it "
                                            "outlives the run; a missing file is created."),
                             QStringLiteral("FILE")};
    QCommandLineOption rooms{QStringLiteral("rooms"),
                             QStringLiteral("Standard mode: the hotel's rooms, comma-separated rooms and ranges such "
                                            "as 101-120,201-220, besides those its guests have had; a resync tells "
                                            "of each vacant one (GO with SF)."),
                             QStringLiteral("LIST")};
    QCommandLineOption didRange{QStringLiteral("did-range"),
                                QStringLiteral("Standard mode: give each guest a virtual number (EN in GI, GC and "
                                               "GO where declared) from FROM-TO, such as 4500-4599, at most "
                                               "100,000 numbers; none without it."),
                                QStringLiteral("FROM-TO")};
    QCommandLineOption hotelId{QStringLiteral("hotel-id"),
                               QStringLiteral("Standard mode: the hotel ID (PH) of the link configuration (LC) an "
                                              "interface asks for with RT in its LD; 1 by default."),
                               QStringLiteral("ID")};
    QCommandLineOption paymentMethods{
        QStringLiteral("payment-methods"),
        QStringLiteral("Standard mode: the room-payment methods (RP) of the LC, comma-separated; ROOM,CASH by "
                       "default."),
        QStringLiteral("LIST")};
    QCommandLineOption pmsVersions{
        QStringLiteral("pms-versions"),
        QStringLiteral("Standard mode: the versions of the LC, comma-separated: the PMS's (A1), its interface "
                       "program's (A2) and its FIAS driver's (A3); each not given is the bench's own."),
        QStringLiteral("A1[,A2[,A3]]")};
    QCommandLineOption strict{QStringLiteral("strict"),
                              QStringLiteral("Standard mode: end with status 1 when the interface broke a "
                                             "conformance rule (see --rules).")};
    QCommandLineOption rules{QStringLiteral("rules"),
                             QStringLiteral("Print the conformance rules of the standard mode and end.")};
    QCommandLineOption record{QStringLiteral("record"),
                              QStringLiteral("Write every record sent and received, every operator command and "
                                             "every link event to FILE as JSON lines, for --replay."),
                              QStringLiteral("FILE")};
    QCommandLineOption replay{QStringLiteral("replay"),
                              QStringLiteral("Headless: play the PMS's side of the recorded session FILE against "
                                             "the interface that connects, and compare what it sends with the "
                                             "recording; status 0 when they match, 1 when not, 2 when FILE "
                                             "cannot be read."),
                              QStringLiteral("FILE")};
    // This default and that of --speed are read only for a replay. Without --replay the options
    // are refused when typed, which is decided by isSet because value() is never empty for them.
    QCommandLineOption within{QStringLiteral("within"),
                              QStringLiteral("With --replay: how long the interface has to connect and send, "
                                             "and to send each record that is due; 10 by default."),
                              QStringLiteral("SECONDS"), QStringLiteral("10")};
    QCommandLineOption speed{QStringLiteral("speed"),
                             QStringLiteral("With --replay: run the commands this many times faster than "
                                            "recorded (1 by default), or with max each as soon as the "
                                            "interface has sent what it had sent before it."),
                             QStringLiteral("X"), QStringLiteral("1")};
    // Each occurrence counts: readOptions collects them with values(), as value() would give the
    // last one alone. The same holds for --link.
    QCommandLineOption ignoreField{QStringLiteral("ignore-field"),
                                   QStringLiteral("With --replay: leave the field ID out of the comparison, "
                                                  "as DA and TI are; may be given more than once."),
                                   QStringLiteral("ID")};
    QCommandLineOption toScript{QStringLiteral("to-script"),
                                QStringLiteral("Write the recorded session FILE as a scenario script to "
                                               "standard output and end."),
                                QStringLiteral("FILE")};
    QCommandLineOption serial{
        QStringLiteral("serial"),
        QStringLiteral("Hold the link on a serial line in place of a TCP port: DEVICE, its speed (1200 to 115200 "
                       "baud, 9600 by default) and data bits, parity and stop bits (8N1 by default)."),
        QStringLiteral("DEVICE[,BAUD][,LINE]")};
    QCommandLineOption linkOption{
        QStringLiteral("link"),
        QStringLiteral("Hold one more link, named NAME, on its own port, in its own mode and code page "
                       "(those of --link-mode and --encoding unless given), a standard link with the key of "
                       "auth=FILE (that of --auth-key-file unless given); may be given more than once. The "
                       "standard links share one hotel."),
        QStringLiteral("NAME=PORT|serial:DEVICE[,BAUD][,LINE][,MODE][,ENCODING][,auth=FILE]")};
    QCommandLineOption hotels{
        QStringLiteral("hotels"),
        QStringLiteral("Headless: hold N standard links, hotel1 to hotelN, on the ports from --base-port on, each "
                       "with a hotel of its own; an operator command goes to every hotel."),
        QStringLiteral("N")};
    QCommandLineOption authKeyFile{
        QStringLiteral("auth-key-file"),
        QStringLiteral("Standard mode: authenticate the interface with the AES-128 key on the first line of FILE "
                       "(FidCrypt0S| and the key in Base64, or the Base64 alone; readable by its owner alone): "
                       "its LD must carry RT and a CG that holds the date and time of the bench's LS, else the "
                       "link is off until \"link enable\". For every standard link without auth= of its own."),
        QStringLiteral("FILE")};
    QCommandLineOption basePort{QStringLiteral("base-port"),
                                QStringLiteral("With --hotels: the port of hotel1; hotelN listens on "
                                               "PORT+N-1."),
                                QStringLiteral("PORT")};
};

// The set is built on the first call and lives until the program ends. Both declareOptions and
// readOptions go through here, so the names that are registered and the names that are looked up
// cannot drift apart.
const ProgramOptions &programOptions()
{
    static const ProgramOptions options;
    return options;
}

// What the reading of the options says on its way, on standard error.
void say(const QString &text)
{
    // Standard output is left to log lines, scripts and tables that another program may read, so
    // remarks go to standard error. The text passes as an argument, not as the format, so a
    // percent sign in a file name does no harm.
    std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(text));
}

// The option's value as a whole number from 0 to most, or what is wrong with it.
std::variant<int, QString> wholeNumber(const QCommandLineParser &parser, const QCommandLineOption &option, int most,
                                       const char *unit)
{
    bool read = false;
    // toInt gives 0 for text it cannot read, and 0 is a valid value here, so the flag has to be
    // tested as well: "abc" would otherwise pass as 0. With most at 1440, "1440" is taken, while
    // "1441", "-1" and "2.5" are refused.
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

// Whether the system lets one process hold that many links, each with a
// listener and a connection: empty, or why not. The soft limit goes up to
// the hard one first. asked: the option that asks for them, "--hotels 100";
// what: "hotel" or "link".
QString openFilesProblem(qsizetype links, const QString &asked, const char *what)
{
    // When the limit cannot be read, nothing is known against the number of links, and the run
    // goes on.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return {};
    // A process may raise its soft limit as far as the hard one without special rights. This
    // changes the limit for the whole process and stays in force after the check, which is what
    // lets the links open their sockets later.
    if (limit.rlim_cur < limit.rlim_max) {
        // The limit is read again after the attempt, because setrlimit can fail and the sum below
        // must be held against what is really in force.
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    // For 100 hotels this is 100 * 2 + 64 = 264 open files. The count is converted before the
    // multiplication, so the sum is done in the type of the limit it is compared with.
    const rlim_t needed = rlim_t(links) * FilesPerLink + FilesBesideLinks;
    if (limit.rlim_cur == RLIM_INFINITY || needed <= limit.rlim_cur)
        return {};
    // With a limit of 256 and 100 hotels, 264 files are needed and the text offers at most (256 -
    // 64) / 2 = 96. The comparison before the subtraction matters because the type is unsigned: a
    // limit of 64 or less would wrap round to a huge number, and 0 is given instead. The marker %3
    // stands twice in the text, and one arg fills both places.
    return QStringLiteral("%1 needs %2 open files (a listener and a connection for each %3, and %4 more), but the "
                          "system allows this process %5 (ulimit -n); at most %6 %3s")
        .arg(asked)
        .arg(qulonglong(needed))
        .arg(QLatin1StringView(what))
        .arg(qulonglong(FilesBesideLinks))
        .arg(qulonglong(limit.rlim_cur))
        .arg(qulonglong(limit.rlim_cur > FilesBesideLinks ? (limit.rlim_cur - FilesBesideLinks) / FilesPerLink : 0));
}

// What is wrong with --hotels N --base-port P and the options beside them,
// or empty: hotel1 listens on P and hotelN on P+N-1.
QString hotelsProblem(const QCommandLineParser &parser, const QCommandLineOption &hotels,
                      const QCommandLineOption &basePort)
{
    // The caller comes here when either option is set, so a missing --hotels means that
    // --base-port was given alone.
    if (!parser.isSet(hotels))
        return QStringLiteral("--base-port goes with --hotels N");
    if (!parser.isSet(basePort))
        return QStringLiteral("--hotels needs --base-port PORT, the port of hotel1");
    // What holds one link, or a hotel shared or kept in a file, does not go with it.
    for (const char *other : {"link", "hotel", "record", "replay", "port", "serial"}) {
        // These options are asked for by name, not through the shared objects, so each name in the
        // list must stay the same as the one declared above; a name the parser does not know
        // counts as not set.
        if (parser.isSet(QString::fromLatin1(other)))
            return QStringLiteral("--hotels holds its own links, each with a hotel of its own: leave out --%1")
                .arg(QLatin1StringView(other));
    }
    // Both halves are needed: the value is "classic" by default as well, and --hotels without
    // --link-mode is fine, since readOptions then sets the standard mode itself.
    if (parser.value(QStringLiteral("link-mode")) == u"classic" && parser.isSet(QStringLiteral("link-mode")))
        return QStringLiteral("--hotels holds standard links: leave out --link-mode classic");
    // The same flag serves both numbers, and each is tested straight after its own toInt. The
    // upper bound on each also keeps the sum further down within an int: at worst 65535 + 65535 -
    // 1 = 131069.
    bool read = false;
    const int count = parser.value(hotels).toInt(&read);
    if (!read || count < 1 || count > 65535)
        return QStringLiteral("--hotels: \"%1\" is not a whole number of hotels from 1 to 65535")
            .arg(parser.value(hotels));
    const int first = parser.value(basePort).toInt(&read);
    if (!read || first < 1 || first > 65535)
        return QStringLiteral("--base-port: \"%1\" is not a port from 1 to 65535").arg(parser.value(basePort));
    // The last port is first + count - 1, as hotel1 takes the first port itself. From 65000 on,
    // 536 hotels end exactly at 65535 and are accepted; 537 would need 65536 and are refused.
    if (first + count - 1 > 65535)
        return QStringLiteral("--hotels %1 --base-port %2 would listen up to port %3, past 65535")
            .arg(count)
            .arg(first)
            .arg(first + count - 1);
    // This comes last because it may raise the process's file limit, which is worth doing only for
    // a count and a port range already found good.
    return openFilesProblem(count, QStringLiteral("--hotels %1").arg(count), "hotel");
}

// The links of --hotels N --base-port P, read already: hotel1 to hotelN, each
// with the setup given (the standard mode and the code page of --encoding).
QList<NamedLink> hotelLinks(int count, int first, const LinkSetup &setup)
{
    // For 3 hotels from port 5000 the list holds hotel1 on 5000, hotel2 on 5001 and hotel3 on
    // 5002. Each entry has its own copy of the setup, so readOptions can still change the links
    // one by one afterwards.
    QList<NamedLink> links;
    links.reserve(count);
    for (int i = 0; i < count; ++i)
        links.append({QStringLiteral("hotel%1").arg(i + 1), QString::number(first + i), setup});
    return links;
}

} // namespace

// Has to run before the parser processes the arguments. A new member of ProgramOptions must also
// be added to one of the lists here, or the parser treats it as unknown when it is typed.
void declareOptions(QCommandLineParser &parser)
{
    const ProgramOptions &o = programOptions();
    parser.setApplicationDescription(
        QStringLiteral("Plays the hotel's PMS on a FIAS link: listens on a TCP port for the interface under test."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addOptions({o.headless,   o.port,   o.listen,      o.linkMode, o.encoding,  o.trace,
                       o.script,     o.junit,  o.format,      o.locale,   o.logFile,   o.clockTolerance,
                       o.resyncPace, o.strict, o.rules,       o.hotel,    o.record,    o.replay,
                       o.within,     o.speed,  o.ignoreField, o.toScript, o.linkOption});
    parser.addOptions({o.silenceLimit, o.closeSilent, o.hotels, o.basePort, o.rooms, o.authKeyFile, o.serial});
    parser.addOptions({o.didRange, o.hotelId, o.paymentMethods, o.pmsVersions});
    parser.addOptions({o.api, o.apiTokenFile});
}

// Expects a parser that has processed the arguments. The order of the steps is part of the result:
// where several things are wrong, the user hears of the first one checked, and several steps read
// values that an earlier one has set or tested.
std::variant<Options, Printout, Refusal> readOptions(const QCommandLineParser &parser, const Launch &launch)
{
    const ProgramOptions &o = programOptions();
    // The printouts come before every other check, so --rules answers even when the options beside
    // it could not be used together.
    if (parser.isSet(o.rules))
        return Printout{rulesTable()};
    if (parser.isSet(o.toScript)) {
        const auto read = recording::readRecording(parser.value(o.toScript));
        if (const auto *error = std::get_if<recording::RecordingError>(&read))
            return Refusal{error->message, false};
        const auto &recorded = std::get<recording::Recording>(read);
        // Warnings go to standard error, so the printout holds nothing but the script and can be
        // redirected into a file.
        for (const QString &warning : recorded.warnings)
            say(warning);
        return Printout{recording::scriptOf(recorded)};
    }
    // The pair is checked before any link is read. The code that builds the hotels further down
    // relies on this and converts both numbers without testing them again.
    if (parser.isSet(o.hotels) || parser.isSet(o.basePort)) {
        if (const QString problem = hotelsProblem(parser, o.hotels, o.basePort); !problem.isEmpty())
            return Refusal{problem, false};
    }
    Options options;
    if (parser.isSet(o.replay)) {
        // The result is not const, unlike the one for --to-script, because the recording is moved
        // into the options and not copied.
        auto read = recording::readRecording(parser.value(o.replay));
        if (const auto *error = std::get_if<recording::RecordingError>(&read))
            return Refusal{error->message, false};
        options.replay = std::get<recording::Recording>(std::move(read));
        for (const QString &warning : options.replay->warnings)
            say(warning);
        // A typed mode must equal that of the recording's first link; otherwise the two sides
        // would hold the link by different rules and the comparison would mean little. A typed
        // --encoding has no such check and takes the place of the recorded one.
        const auto &link = options.replay->header.links.first();
        if (parser.isSet(o.linkMode) && parser.value(o.linkMode) != link.mode)
            return Refusal{
                QStringLiteral("%1:1: link %2 was recorded in the %3 mode, not in the %4 mode of --link-mode")
                    .arg(options.replay->fileName, link.name, link.mode, parser.value(o.linkMode)),
                false};
        const auto replayOptions
            = replayOptionsOf(parser.value(o.within), parser.value(o.speed), parser.values(o.ignoreField));
        if (const auto *problem = std::get_if<QString>(&replayOptions))
            return Refusal{*problem, false};
        options.replayOptions = std::get<ReplayOptions>(replayOptions);
    } else {
        // These options change nothing without a recording, so they are refused rather than passed
        // over in silence. The loop asks isSet, since two of them have default values.
        for (const QCommandLineOption *option : {&o.within, &o.speed, &o.ignoreField})
            if (parser.isSet(*option))
                return Refusal{QStringLiteral("--%1 goes with --replay").arg(option->names().first()), false};
    }
    // A reference to the optional in the options, empty without --replay. For that reason each use
    // below tests it before it looks into the header.
    const std::optional<recording::Recording> &recorded = options.replay;
    // A replay holds the link as the recording did, unless told otherwise.
    const auto readSetup = linkSetupOf(
        recorded && !parser.isSet(o.linkMode) ? recorded->header.links.first().mode : parser.value(o.linkMode),
        recorded && !parser.isSet(o.encoding) ? recorded->header.links.first().encoding : parser.value(o.encoding));
    if (const auto *problem = std::get_if<QString>(&readSetup))
        return Refusal{*problem};
    // A reference into the result, so whatever is stored in setup from here on is already in the
    // options. With a single link it is that link's setup; with several it is the pattern whose
    // common parts are copied to each link near the end.
    LinkSetup &setup = options.setup;
    setup = std::get<LinkSetup>(readSetup);
    // Before the links are read: each takes it unless it has a key of its own.
    if (parser.isSet(o.authKeyFile)) {
        auto key = authKeyFromFile(parser.value(o.authKeyFile));
        if (const auto *problem = std::get_if<QString>(&key))
            return Refusal{QStringLiteral("--auth-key-file: ") + *problem};
        setup.authKey = std::get<QByteArray>(std::move(key));
    }
    // Also a reference into the result. The list stays empty for a single link, and an empty list
    // is how runHeadless knows to start the one link from options.setup and options.port.
    QList<NamedLink> &links = options.links;
    if (parser.isSet(o.linkOption)) {
        const auto read = linksOf(parser.values(o.linkOption), setup);
        if (const auto *problem = std::get_if<QString>(&read))
            return Refusal{*problem};
        links = std::get<QList<NamedLink>>(read);
        if (parser.isSet(o.replay))
            return Refusal{QStringLiteral("--replay holds the links of the recording: leave out --link")};
        // As for --hotels: a link past the limit would listen and never take its interface.
        if (const QString problem
            = openFilesProblem(links.size(), QStringLiteral("--link, given %1 times,").arg(links.size()), "link");
            !problem.isEmpty())
            return Refusal{problem};
    }
    // A recording of several links is replayed on each of them, where it listened.
    if (recorded && recorded->header.links.size() > 1) {
        // One port cannot serve several links, and moving only one of them would leave the others
        // where they were recorded.
        if (parser.isSet(o.port))
            return Refusal{QStringLiteral("--port: %1 holds several links, each replayed on the port it was "
                                          "recorded on: leave out --port")
                               .arg(recorded->fileName)};
        // Each recorded link is written out again as a value of --link, so that linksOf reads both
        // sources in the same way. A link named desk, recorded on port 5001 in the standard mode
        // with CP850, becomes "desk=5001,standard,CP850". The setup passed along supplies what the
        // value leaves out.
        QStringList values;
        for (const recording::LinkInfo &info : std::as_const(recorded->header.links))
            values.append(QStringLiteral("%1=%2,%3,%4")
                              .arg(info.name, recording::listenedPort(*recorded, info.name), info.mode, info.encoding));
        const auto read = linksOf(values, setup);
        if (const auto *problem = std::get_if<QString>(&read))
            return Refusal{QStringLiteral("%1: %2").arg(recorded->fileName, *problem)};
        links = std::get<QList<NamedLink>>(read);
        if (const QString problem = openFilesProblem(
                links.size(), QStringLiteral("--replay %1, with %2 links,").arg(recorded->fileName).arg(links.size()),
                "link");
            !problem.isEmpty())
            return Refusal{problem};
    }
    options.separateHotels = parser.isSet(o.hotels);
    // The mode is set here because --link-mode is classic when it is absent, and it must be set
    // before hotelLinks copies the setup. Nothing is overwritten by the new list: hotelsProblem
    // has refused --link and --replay, the other two sources of links.
    if (options.separateHotels) {
        setup.mode = vantrel::LinkMode::Standard;
        links = hotelLinks(parser.value(o.hotels).toInt(), parser.value(o.basePort).toInt(), setup);
    }
    // A day either way is already no clock at all.
    const auto tolerance = wholeNumber(parser, o.clockTolerance, 24 * 60, "minutes");
    if (const auto *problem = std::get_if<QString>(&tolerance))
        return Refusal{*problem};
    setup.clockToleranceMinutes = std::get<int>(tolerance);
    // From here the numbers go into the common setup only; the links already in the list receive
    // them in the loop further down. A pace of 0 is valid and is the default, which sends the
    // whole resync at once.
    const auto pace = wholeNumber(parser, o.resyncPace, 1000, "records a second");
    if (const auto *problem = std::get_if<QString>(&pace))
        return Refusal{*problem};
    setup.resyncPace = std::get<int>(pace);
    // The upper bound is one day, 86400 seconds. The result has to be stored before --close-silent
    // is judged, because that check looks at the number and not at whether the option was given.
    const auto silence = wholeNumber(parser, o.silenceLimit, 24 * 60 * 60, "seconds");
    if (const auto *problem = std::get_if<QString>(&silence))
        return Refusal{*problem};
    setup.silenceLimitSeconds = std::get<int>(silence);
    setup.closeSilent = parser.isSet(o.closeSilent);
    // Comparing with 0 covers both an absent --silence-limit and one typed as 0, since either
    // leaves the watch switched off.
    if (setup.closeSilent && setup.silenceLimitSeconds == 0)
        return Refusal{QStringLiteral("--close-silent ends a link silent past --silence-limit: give "
                                      "--silence-limit SECONDS too")};
    // True when at least one link is in the standard mode. With several links only their own modes
    // count: one link given as standard is enough even though --link-mode is classic by default.
    // The checks below depend on it, so it has to come after the last place where the links or the
    // mode are set.
    const bool standardLink = links.isEmpty() ? setup.mode == vantrel::LinkMode::Standard
                                              : std::any_of(links.begin(), links.end(), [](const NamedLink &link) {
                                                    return link.setup.mode == vantrel::LinkMode::Standard;
                                                });
    if (parser.isSet(o.authKeyFile) && !standardLink)
        return Refusal{QStringLiteral("--auth-key-file authenticates an interface on a link of the standard link "
                                      "mode: give --link-mode standard too")};
    // The number is tested, not isSet, so an explicit --silence-limit 0 is accepted on a classic
    // link, where it asks for nothing.
    if (setup.silenceLimitSeconds > 0 && !standardLink)
        return Refusal{QStringLiteral("--silence-limit watches a link of the standard link mode: give "
                                      "--link-mode standard too")};
    // Options about the hotel are refused when no link is in the standard mode. They would
    // otherwise have no effect, and the user might think the hotel was being kept. The file name
    // goes into the common setup and reaches one link at most.
    if (parser.isSet(o.hotel)) {
        if (!standardLink)
            return Refusal{QStringLiteral("--hotel keeps the hotel of the standard link mode: give "
                                          "--link-mode standard too")};
        if (parser.value(o.hotel).isEmpty())
            return Refusal{QStringLiteral("--hotel needs a file name")};
        setup.hotelFile = parser.value(o.hotel);
    }
    if (parser.isSet(o.rooms)) {
        if (!standardLink)
            return Refusal{QStringLiteral("--rooms names the rooms of the standard link mode's hotel: give "
                                          "--link-mode standard too")};
        // readRooms stores the rooms in the setup and gives back only a problem, so an empty text
        // means that the setup now has them. readVirtualNumbers below works the same way.
        if (const QString problem = setup.readRooms(parser.value(o.rooms)); !problem.isEmpty())
            return Refusal{problem};
    }
    if (parser.isSet(o.didRange)) {
        if (!standardLink)
            return Refusal{QStringLiteral("--did-range gives the standard link mode's guests virtual numbers: give "
                                          "--link-mode standard too")};
        if (const QString problem = setup.readVirtualNumbers(parser.value(o.didRange)); !problem.isEmpty())
            return Refusal{problem};
    }
    // Only the mode is checked here; the three values are read together further down. The loop
    // takes pointers, so the option objects are not copied and the message can name the one that
    // was given.
    for (const QCommandLineOption *option : {&o.hotelId, &o.paymentMethods, &o.pmsVersions}) {
        if (parser.isSet(*option) && !standardLink)
            return Refusal{QStringLiteral("--%1 belongs to the link configuration of the standard link mode: give "
                                          "--link-mode standard too")
                               .arg(option->names().first())};
    }
    // An absent option becomes nullopt and one given with an empty value becomes an empty string,
    // two cases that value() alone would not tell apart.
    const auto given = [&](const QCommandLineOption &option) {
        return parser.isSet(option) ? std::optional(parser.value(option)) : std::nullopt;
    };
    // The call is made even when none of the three options is given, then with three empty
    // optionals. It has to come before the loop below, which copies the finished configuration to
    // the links.
    if (const QString problem
        = setup.readLinkConfiguration(given(o.hotelId), given(o.paymentMethods), given(o.pmsVersions));
        !problem.isEmpty())
        return Refusal{problem};
    // What no --link value gives is the same for every link. The standard
    // links share one hotel: the first one's keeps the file.
    bool hotelKept = false;
    // Does nothing for a single link, whose setup is complete already. The mode, the code page and
    // the key are left as they are, because a link may have its own. A new common setting has to
    // be added here too, or links given with --link would not get it.
    for (NamedLink &link : links) {
        link.setup.clockToleranceMinutes = setup.clockToleranceMinutes;
        link.setup.resyncPace = setup.resyncPace;
        link.setup.silenceLimitSeconds = setup.silenceLimitSeconds;
        link.setup.closeSilent = setup.closeSilent;
        link.setup.rooms = setup.rooms; // a shared hotel takes them once, as they are a set
        link.setup.virtualNumbers = setup.virtualNumbers;
        link.setup.linkConfiguration = setup.linkConfiguration;
        // The exchange gives the old value and sets the flag in one step, and it is reached only
        // for a standard link. With links in the order classic, standard, standard, the first
        // leaves the flag alone, the second finds it false and takes the file, and the third finds
        // it true and gets none.
        if (link.setup.mode == vantrel::LinkMode::Standard && !std::exchange(hotelKept, true))
            link.setup.hotelFile = setup.hotelFile;
    }
    // The locale stays empty when the option is absent, and main then leaves the default as it is.
    // A name that localeNamed does not know is refused here, before a log line could be written
    // with the wrong separators.
    if (parser.isSet(o.locale)) {
        options.locale = localeNamed(parser.value(o.locale));
        if (!options.locale)
            return Refusal{QStringLiteral("--locale: ") + unknownLocaleText(parser.value(o.locale))};
    }
    options.trace = parser.isSet(o.trace);

    // Said only when there is no window although nobody asked to run headless. By now --rules has
    // been answered, so its table comes without this remark.
    if (!launch.headlessAsked && !launch.window)
        say(QStringLiteral("no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); running headless"));
    // This has to be learned from launch: main has put /dev/null in the place of a closed
    // descriptor, so writing would seem to succeed. Status 3 is the one a headless run gives when
    // its output fails later. A run with a window goes on.
    if (!launch.window && !launch.outputOpen)
        return Refusal{QStringLiteral("cannot write standard output (it is closed); 0 lines not written"), false, 3};
    const auto format = outputFormatNamed(parser.value(o.format));
    if (!format)
        return Refusal{QStringLiteral("--format is text or json, not \"%1\"").arg(parser.value(o.format)), false};
    options.format = *format;
    // The report lists expectations or compared records, and only a script or a replay produces
    // any.
    if (parser.isSet(o.junit) && !parser.isSet(o.script) && !parser.isSet(o.replay))
        return Refusal{QStringLiteral("--junit reports on a --script or a --replay"), false};
    if (parser.isSet(o.script) && parser.isSet(o.replay))
        return Refusal{QStringLiteral("--script and --replay cannot run together"), false};
    options.port = parser.value(o.port);
    // Tells later code whether the port was chosen or is merely the default. The order of
    // preference is a typed --port, then the port in the recording, then the default.
    options.portGiven = parser.isSet(o.port);
    if (recorded && !options.portGiven) {
        const QString recordedPort = recording::listenedPort(*recorded, recorded->header.links.first().name);
        // An empty text leaves the default port in place. The flag stays false even when the
        // recorded port is taken, as the user did not type it.
        if (!recordedPort.isEmpty())
            options.port = recordedPort;
    }
    if (parser.isSet(o.serial)) {
        if (parser.isSet(o.port))
            return Refusal{QStringLiteral("--serial holds the link on a serial line in place of --port: give one "
                                          "of them")};
        // The list is also filled by a recording of several links, so this refuses --serial beside
        // such a recording as well as beside --link.
        if (!links.isEmpty())
            return Refusal{QStringLiteral("--serial holds the one link: with --link give each link "
                                          "NAME=serial:DEVICE[,BAUD][,LINE]")};
        // The standard authenticates connections over TCP only.
        if (parser.isSet(o.authKeyFile))
            return Refusal{QStringLiteral("--auth-key-file authenticates an interface on a TCP link, and a serial "
                                          "line has no such check: give one of --serial and --auth-key-file")};
        // The result holds the port text at index 0 and the problem at index 1, and both are read
        // by index.
        const auto port = serialPortOf(parser.value(o.serial));
        if (port.index() == 1)
            return Refusal{QStringLiteral("--serial %1: %2").arg(parser.value(o.serial), std::get<1>(port))};
        // A serial line travels in the same field as a TCP port, and isSerialPort tells the two
        // apart when the port is tried. This comes after the recorded port has been taken, so for
        // a recording of one link the typed device wins.
        options.port = std::get<0>(port);
        options.portGiven = true;
    }
    // These options have no default, so an absent one gives an empty string, which the run reads
    // as not asked for: no script, no report, or listening on every address. The recording and the
    // log file use optionals instead.
    options.listen = parser.value(o.listen);
    options.script = parser.value(o.script);
    options.junit = parser.value(o.junit);
    options.strict = parser.isSet(o.strict);
    if (parser.isSet(o.record)) {
        // A file that does not exist yet cannot be the recording, and its canonical path would be
        // empty, so existence is tested first. Canonical paths follow symbolic links and resolve
        // relative parts, so the same file is recognised under another spelling.
        options.record = parser.value(o.record);
        // The session would take the place of the one it is compared with.
        if (recorded && QFileInfo(*options.record).exists()
            && QFileInfo(*options.record).canonicalFilePath() == QFileInfo(recorded->fileName).canonicalFilePath())
            return Refusal{QStringLiteral("--record: %1 is the recording that --replay plays: record to another file")
                               .arg(*options.record)};
    }
    if (parser.isSet(o.logFile))
        options.logFile = parser.value(o.logFile);
    if (parser.isSet(o.api)) {
        // The token file is passed as an optional, so that readEndpoint can tell a missing option
        // from one with an empty name and weigh it against the host it reads.
        const auto endpoint = api::readEndpoint(
            parser.value(o.api),
            parser.isSet(o.apiTokenFile) ? std::optional(parser.value(o.apiTokenFile)) : std::nullopt);
        if (const auto *problem = std::get_if<QString>(&endpoint))
            return Refusal{*problem};
        options.api = std::get<api::Endpoint>(endpoint);
    } else if (parser.isSet(o.apiTokenFile)) {
        // A token without a control to protect has no use, so the option is refused when it stands
        // alone.
        return Refusal{QStringLiteral("--api-token-file goes with --api")};
    }
    return options;
}

// Reports the problem and gives the status for the caller to return; it does not end the program
// itself, so the objects in main are still destroyed in the usual way.
int refuse(const Refusal &refusal, bool window)
{
    std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(refusal.problem));
    // The box needs a QApplication, so window must be false when main has made only a
    // QCoreApplication. The call waits until the user closes the box; the text has gone to
    // standard error before that, where a terminal shows it at once.
    if (window && refusal.inBox)
        QMessageBox::critical(nullptr, QStringLiteral("Pmsbench"), refusal.problem);
    return refusal.status;
}

} // namespace pmsbench
