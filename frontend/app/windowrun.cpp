/*
 * Runs the bench with its window, from the options to the exit status. Address, ports, serial
 * device and link setup are checked first, and a problem with one of them ends the run before the
 * window is shown. Then the API, the log file and the recorder are connected to the form, so that
 * they miss nothing once the event loop runs. After the loop the links are ended, and only then is
 * the status judged and what they still held reported.
 */
#include "app/windowrun.h"

#include "app/benchrun.h"
#include "window/emulatorform.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>

#include <cstdio>

namespace pmsbench {

int runWindow(const Options &options, Recorder *recorder, LogFile *logFile)
{
    EmulatorForm form;
    try {
        form.useListenAddress(options.listen);
    } catch (const vantrel::LinkError &error) {
        QMessageBox::critical(nullptr, QStringLiteral("Pmsbench"), QStringLiteral("--listen: %1").arg(error.message()));
        return 2;
    }
    // Only named links are checked here; an empty text means no problem.
    if (const QString problem = options.links.isEmpty() ? QString() : portsInUse(options.links, options.listen);
        !problem.isEmpty())
        return refuse({problem}, true);
    if (options.links.isEmpty() && isSerialPort(options.port)) {
        if (const QString problem = serialDeviceProblem(options.port); !problem.isEmpty())
            return refuse({QStringLiteral("--serial: ") + problem}, true);
    }
    try {
        if (options.links.isEmpty())
            form.useLinkSetup(options.setup);
        else
            form.useLinks(options.links, options.listen);
    } catch (const vantrel::LinkError &error) {
        return refuse({QStringLiteral("--hotel: %1").arg(error.message())}, true);
    }
    // --api: commands go in as the operator's lines of the command window.
    Journal journal;
    // Declared after the form and the journal, so it is destroyed before both. It stays null
    // without --api.
    std::unique_ptr<pmsbench::api::Server> control;
    if (options.api) {
        // With several links the command is addressed by name: checking out room 101 on pbx
        // becomes "@pbx checkout 101". With one link the prefix is left out.
        const auto run = [&form](const Command &command, std::optional<qsizetype> link) {
            const LinkSet &links = form.links();
            form.runCommandLine(link && links.several() ? u'@' + links.at(*link).name + u' ' + commandLine(command)
                                                        : commandLine(command));
            return QString();
        };
        if (const QString problem = serveApi(control, journal, *options.api, form.links(), run); !problem.isEmpty())
            return refuse({problem}, true);
        QObject::connect(&form, &EmulatorForm::lineLogged, control.get(), &pmsbench::api::Server::logLine);
        // Links set up in the window after the API started are in its journal too.
        QObject::connect(&form, &EmulatorForm::linksAdded, &journal,
                         [&journal, &form](qsizetype first) { journal.watch(form.links(), first); });
    }
    if (logFile) {
        QObject::connect(&form, &EmulatorForm::lineLogged, logFile, &LogFile::write);
        QObject::connect(logFile, &LogFile::failed, &form,
                         [](const QString &problem) { std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(problem)); });
    }
    // Only the single link takes its port from here; named links bring their own.
    if (options.portGiven && options.links.isEmpty())
        form.findChild<QLineEdit *>(QStringLiteral("port"))->setText(options.port);
    if (recorder) {
        recordHost(*recorder, form);
        QObject::connect(recorder, &Recorder::failed, &form,
                         [](const QString &problem) { std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(problem)); });
    }
    // The bench runs: only now do the files lose what they held.
    if (recorder && !recorder->start())
        return refuse({QStringLiteral("--record: cannot write %1: %2").arg(*options.record, recorder->errorString())},
                      true);
    // Started after the recorder, so that a recorder that cannot write ends the run before the log
    // file is touched.
    if (logFile)
        logFile->start();
    form.show();
    int status = QApplication::exec();
    form.links().endLinks();
    const auto tell = [](const QString &text) { std::fprintf(stderr, "%s\n", qPrintable(text)); };
    const LinkSet &formLinks = form.links();
    status = judgedStatus(formLinks, status, options.strict, tell);
    // Told on stderr after the status is judged, so held records do not change it here.
    for (qsizetype i = 0; i < formLinks.size(); ++i) {
        if (const qsizetype held = formLinks.at(i).control->heldRecords(); held > 0)
            tell(linkText(formLinks.shownName(i), heldRecordsLostText(held)));
    }
    return status;
}

} // namespace pmsbench
