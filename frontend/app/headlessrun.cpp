#include "app/headlessrun.h"

#include "app/benchrun.h"
#include "headless/headless.h"
#include "headless/replay.h"
#include "headless/scenario.h"
#include "record/comparison.h"

#include <QCoreApplication>
#include <QFile>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace pmsbench {

namespace {

// Runs a script to its end (or to a signal) and gives the program's status:
// 0 when every expectation passed, 1 otherwise, 2 when the report could not
// be written, 3 when standard output could not (the highest that holds).
// The bench then quits at once and sends nothing more but its LE, whose
// answer it awaits: the interface sees the connection close.
int runScript(HeadlessHost &host, ScenarioRun &run, const QString &suite, QFile *junit, const QString &junitName,
              bool strict)
{
    using Result = Outcome::Result;
    QObject::connect(&run, &ScenarioRun::finished, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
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
        QList<Outcome> outcomes = run.outcomes();
        if (strict) {
            const LinkSet &links = host.links();
            for (qsizetype i = 0; i < links.size(); ++i) {
                for (const auto &[rule, count] : links.at(i).control->conformanceCounts())
                    outcomes.append({QStringLiteral("conformance: ") + linkText(links.shownName(i), rule),
                                     Result::Failed,
                                     QStringLiteral("%1 %2").arg(count).arg(count == 1 ? "warning" : "warnings"),
                                     {},
                                     0});
            }
        }
        // A full disk shows only when the buffered bytes go out, or at close.
        bool written = writeJUnit(junit, suite, outcomes) && junit->flush();
        const QString problem = junit->errorString();
        junit->close();
        written = written && junit->error() == QFileDevice::NoError;
        if (!written) {
            host.complain(QStringLiteral("Pmsbench: cannot write %1: %2")
                              .arg(junitName, junit->error() != QFileDevice::NoError ? junit->errorString() : problem));
            status = std::max(status, 2);
        }
    }
    return host.finish(status);
}

// Plays the recording to its end (or to a signal): the difference on
// standard error, the closing line on standard output; 0 when the sessions
// match, 1 when they differ or the interface never came, 2 when the report
// could not be written, 3 when standard output could not.
int runReplay(HeadlessHost &host, ReplayRun &run, const recording::Recording &recorded, const ReplayOptions &options,
              QFile *junit, const QString &junitName, bool strict)
{
    using namespace recording;
    QObject::connect(&run, &ReplayRun::finished, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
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
    host.write(logline::replaySummary(comparison.count(RecordStep::Same), comparison.count(RecordStep::Changed),
                                      comparison.count(RecordStep::Missing), comparison.count(RecordStep::Extra)));
    int status = loop != 0 ? loop : comparison.matches() ? 0 : 1;
    status = judgedStatus(host.links(), status, strict, [&host](const QString &text) { host.complain(text); });
    if (junit) {
        bool written = writeJUnit(junit, recorded.fileName, run.outcomes(comparison)) && junit->flush();
        junit->close();
        if (!written || junit->error() != QFileDevice::NoError) {
            host.complain(QStringLiteral("Pmsbench: cannot write %1: %2").arg(junitName, junit->errorString()));
            status = std::max(status, 2);
        }
    }
    return host.finish(status);
}

} // namespace

int runHeadless(const Options &options, Recorder *recorder, LogFile *logFile)
{
    // A script that cannot run sends nothing: it is read before the bench listens.
    std::optional<Script> script;
    if (!options.script.isEmpty()) {
        auto read = readScript(options.script);
        if (const auto *error = std::get_if<ScriptError>(&read))
            return refuse({error->message}, false);
        script = std::get<Script>(std::move(read));
        // The locale the script's expectations are written in wins over --locale.
        if (script->locale)
            QLocale::setDefault(*script->locale);
    }
    // The report is written through the descriptor opened here, not the
    // name again: the name may be another file by the end.
    OutputFile report;
    QFile junit;
    if (!options.junit.isEmpty()
        && (!report.open(options.junit, OutputFile::Mode::Replace)
            || !junit.open(report.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle)))
        return refuse({QStringLiteral("cannot write %1: %2")
                           .arg(options.junit, report.descriptor() < 0 ? report.errorString() : junit.errorString())},
                      false);
    // Asked once here: a call on the file after the links have taken the
    // last descriptors would be the first on it, and the sanitizers' check of
    // it needs a descriptor of its own.
    QFile *const junitFile = options.junit.isEmpty() ? nullptr : &junit;
    HeadlessHost host;
    host.setFormat(options.format);
    if (options.trace) {
        host.takeTrace();
        if (options.format == OutputFormat::Json)
            host.reportRecords();
    }
    QObject::connect(&host, &HeadlessHost::quitRequested, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(0); });
    QObject::connect(&host, &HeadlessHost::outputFailed, QCoreApplication::instance(),
                     [] { QCoreApplication::exit(3); });
    if (logFile) {
        QObject::connect(&host, &HeadlessHost::logged, logFile, &LogFile::write);
        QObject::connect(logFile, &LogFile::failed, &host, &HeadlessHost::complain);
    }
    // Once the links are there, before any of them listens.
    const auto record = [&] {
        if (!recorder)
            return;
        recordHost(*recorder, host);
        QObject::connect(recorder, &Recorder::failed, &host, &HeadlessHost::complain);
    };
    // --api: the journal follows the links from before they listen, and the
    // control takes every line the host writes, the start's among them.
    Journal journal;
    std::unique_ptr<api::Server> control;
    const auto serve = [&]() -> QString {
        if (!options.api)
            return {};
        const auto run = [&host](const Command &command, std::optional<qsizetype> link) {
            return host.runCommand(command, link ? host.links().at(*link).name : QString());
        };
        const QString problem = serveApi(control, journal, *options.api, host.links(), run);
        QObject::connect(&host, &HeadlessHost::logged, control.get(), &api::Server::logLine);
        return problem;
    };
    std::unique_ptr<ReplayRun> replay;
    if (options.replay)
        replay = std::make_unique<ReplayRun>(host, *options.replay, options.replayOptions);
    // The script sees every line, the start's own among them.
    std::unique_ptr<ScenarioRun> run;
    if (script)
        run = std::make_unique<ScenarioRun>(host, *script);
    try {
        if (options.links.isEmpty()) {
            host.VANTREL1().setListenAddress(options.listen);
            options.setup.applyTo(host.VANTREL1());
            record();
            if (const QString problem = serve(); !problem.isEmpty())
                return refuse({problem}, false);
            host.start(options.port);
        } else {
            if (const QString problem = portsInUse(options.links, options.listen, options.separateHotels);
                !problem.isEmpty())
                return refuse({problem}, false);
            if (options.separateHotels)
                host.setHotels(LinkSet::Hotels::Separate);
            for (const NamedLink &named : options.links) {
                vantrel::VANTREL2 &link = host.addLink(named.name, named.port);
                link.setListenAddress(options.listen);
                named.setup.applyTo(link);
            }
            record();
            if (const QString problem = serve(); !problem.isEmpty())
                return refuse({problem}, false);
            host.startLinks();
        }
    } catch (const vantrel::LinkError &error) {
        std::fprintf(stderr, "Pmsbench: cannot start: %s\n", error.what());
        return 2;
    }
    // The bench runs: only now do the files lose what they held.
    if (recorder && !recorder->start())
        return refuse({QStringLiteral("--record: cannot write %1: %2").arg(*options.record, recorder->errorString())},
                      false);
    if (logFile)
        logFile->start();
    if (junitFile && !report.keep())
        return refuse({QStringLiteral("cannot write %1: %2").arg(options.junit, report.errorString())}, false);
    if (run)
        return runScript(host, *run, script->fileName, junitFile, options.junit,
                         options.strict);
    if (replay)
        return runReplay(host, *replay, *options.replay, options.replayOptions, junitFile,
                         options.junit, options.strict);
    host.readCommands(0);
    const int status = QCoreApplication::exec();
    host.links().endLinks();
    return host.finish(
        judgedStatus(host.links(), status, options.strict, [&host](const QString &text) { host.complain(text); }));
}

} // namespace pmsbench
