/*
 * Starts the program either as a window or as a headless host, and ends it with a status that
 * tells how it went. The raw arguments are searched first, because they decide which Qt
 * application object to make and the parser runs on that object. The parsed values then become a
 * link setup, which goes to HeadlessHost or to EmulatorForm. Bad link options, and link errors
 * caught during start-up, end with 2, and standard output that cannot be written with 3.
 */
#include "emulatorform.h"
#include "headless.h"
#include "linksetup.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>

#include <cstdio>
#include <cstring>
#include <memory>

#include <fcntl.h>

namespace {

// Looks for whole arguments that equal one of the names, so "--headless" is found and a longer
// spelling that merely begins with it is not. The program name at index 0 is skipped.
bool hasOption(int argc, char *argv[], std::initializer_list<const char *> names)
{
    for (int i = 1; i < argc; ++i)
        for (const char *name : names)
            if (std::strcmp(argv[i], name) == 0)
                return true;
    return false;
}

// Without a window system Qt cannot open a window and would abort.
bool displayAvailable(int argc, char *argv[])
{
    // One of these is enough, and a variable that is set but empty counts as unset. Nothing is
    // opened here, so a display that is named but cannot be reached still counts as available.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
           || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") || hasOption(argc, argv, {"-platform", "--platform"});
}

// Expects the application object to exist already, since the handlers and the event loop belong to
// it.
int runHeadless(const QString &port, const QString &listenAddress, const pmsbench::LinkSetup &setup, bool trace)
{
    pmsbench::HeadlessHost host;
    if (trace)
        host.takeTrace();
    // Both signals end the event loop with their own code, 0 for a requested quit and 3 for failed
    // output. They are connected before the host starts so that neither can be missed once it
    // runs.
    QObject::connect(&host, &pmsbench::HeadlessHost::quitRequested, QCoreApplication::instance(), [] { QCoreApplication::exit(0); });
    QObject::connect(&host, &pmsbench::HeadlessHost::outputFailed, QCoreApplication::instance(), [] { QCoreApplication::exit(3); });
    // Address, setup and start share one handler, so a LinkError from any of them is printed and
    // returns 2 before the event loop or the reading of commands begins.
    try {
        host.VANTREL1().setListenAddress(listenAddress);
        setup.applyTo(host.VANTREL1());
        host.start(port);
    } catch (const vantrel::LinkError &error) {
        std::fprintf(stderr, "Pmsbench: cannot start: %s\n", error.what());
        return 2;
    }
    // Descriptor 0 is standard input. Reading begins after the start has succeeded.
    host.readCommands(0);
    // The loop's exit code passes through finish, whose result becomes the process status.
    return host.finish(QCoreApplication::exec());
}

} // namespace

int main(int argc, char *argv[])
{
    pmsbench::takeSignals();
    // Without it, the first file the program opens would become its standard output.
    const bool outputOpen = ::fcntl(1, F_GETFD) != -1;
    // Which application to make must be known before the command line is parsed.
    const bool wantsHeadless = hasOption(argc, argv, {"--headless"});
    // Help and version need no window, so they too get the plain core application and work where
    // there is no display.
    const bool noWindow = wantsHeadless || !displayAvailable(argc, argv)
                          || hasOption(argc, argv, {"-h", "--help", "--help-all", "-v", "--version"});
    std::unique_ptr<QCoreApplication> app = noWindow ? std::make_unique<QCoreApplication>(argc, argv)
                                                     : std::make_unique<QApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pmsbench"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PMSBENCH_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Plays the hotel's PMS on a FIAS link: listens on a TCP port for the interface under test."));
    parser.addHelpOption();
    parser.addVersionOption();
    // Declared so that the parser accepts it and lists it in the help; the decision itself was
    // taken from the raw arguments above.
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
    parser.addOptions({headless, port, listen, linkMode, encoding, trace});
    // Ends the process by itself for help, version and options it cannot parse, so the code below
    // runs with accepted options.
    parser.process(*app);
    pmsbench::quitOnSignals();

    // The result holds either a message about a bad mode or encoding, or the finished setup, so
    // the message must be ruled out before std::get takes the setup.
    const auto readSetup = pmsbench::linkSetupOf(parser.value(linkMode), parser.value(encoding));
    if (const auto *problem = std::get_if<QString>(&readSetup)) {
        std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(*problem));
        // A message box needs the QApplication, which exists just when a window is possible;
        // standard error gets the text in both cases.
        if (!noWindow)
            QMessageBox::critical(nullptr, QStringLiteral("Pmsbench"), *problem);
        return 2;
    }
    const pmsbench::LinkSetup setup = std::get<pmsbench::LinkSetup>(readSetup);

    if (parser.isSet(trace))
        QLoggingCategory::setFilterRules(QStringLiteral("vantrel.wire.debug=true"));

    // Help and version have ended the program inside process() by now, so what is left to report
    // here is the missing display.
    if (!wantsHeadless && noWindow) {
        std::fprintf(stderr, "Pmsbench: no display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are unset); "
                             "running headless\n");
    }
    // Tested just for headless runs, whose log lines go to standard output; a window can do
    // without it.
    if (noWindow && !outputOpen) {
        std::fprintf(stderr, "Pmsbench: cannot write standard output (it is closed); 0 lines not written\n");
        return 3;
    }
    if (noWindow)
        return runHeadless(parser.value(port), parser.value(listen), setup, parser.isSet(trace));

    EmulatorForm form;
    // Checked before the form is shown, so that a bad address ends the program with a message and
    // status 2.
    try {
        form.VANTREL1().setListenAddress(parser.value(listen));
    } catch (const vantrel::LinkError &error) {
        QMessageBox::critical(nullptr, QStringLiteral("Pmsbench"),
                              QStringLiteral("--listen: %1").arg(error.message()));
        return 2;
    }
    form.useLinkSetup(setup);
    // Without --port the field keeps what the form put there. The lookup relies on the form having
    // a QLineEdit whose object name is "port".
    if (parser.isSet(port))
        form.findChild<QLineEdit *>(QStringLiteral("port"))->setText(parser.value(port));
    form.show();
    const int status = QApplication::exec();
    // Asked after the loop has ended but while the form still lives. Records still held are
    // reported on standard error and leave the exit status as it is.
    if (const qsizetype held = form.VANTREL1().heldRecords(); held > 0)
        std::fprintf(stderr, "%s\n", qPrintable(pmsbench::heldRecordsLostText(held)));
    return status;
}
