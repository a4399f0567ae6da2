#include "app/headlessrun.h"
#include "app/options.h"
#include "app/windowrun.h"
#include "headless/headless.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <variant>

#include <fcntl.h>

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

// The recorder of --record, open with the session's header, or why it cannot write.
std::variant<std::unique_ptr<pmsbench::Recorder>, pmsbench::Refusal> openRecorder(const pmsbench::Options &options)
{
    auto recorder = std::make_unique<pmsbench::Recorder>();
    pmsbench::recording::Header header;
    header.program = QCoreApplication::applicationName() + u' ' + QCoreApplication::applicationVersion();
    header.options = QCoreApplication::arguments().mid(1);
    const auto modeName = [](const pmsbench::LinkSetup &setup) {
        return setup.mode == vantrel::LinkMode::Standard ? QStringLiteral("standard") : QStringLiteral("classic");
    };
    if (options.links.isEmpty())
        header.links.append(
            {pmsbench::recording::recordedName({}), modeName(options.setup), options.setup.encoding, options.port});
    for (const pmsbench::NamedLink &link : options.links)
        header.links.append({link.name, modeName(link.setup), link.setup.encoding, link.port});
    if (!recorder->open(*options.record, header)) // changes nothing until the bench runs
        return pmsbench::Refusal{
            QStringLiteral("--record: cannot write %1: %2").arg(*options.record, recorder->errorString())};
    return recorder;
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
    pmsbench::declareOptions(parser);
    parser.process(*app);
    pmsbench::quitOnSignals();
    auto read = pmsbench::readOptions(parser, {!noWindow, wantsHeadless, outputOpen});
    if (const auto *refusal = std::get_if<pmsbench::Refusal>(&read))
        return pmsbench::refuse(*refusal, !noWindow);
    if (const auto *printout = std::get_if<pmsbench::Printout>(&read)) {
        std::fputs(printout->text.toUtf8().constData(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 3;
    }
    const pmsbench::Options options = std::get<pmsbench::Options>(std::move(read));
    if (options.locale)
        QLocale::setDefault(*options.locale);
    if (options.trace)
        QLoggingCategory::setFilterRules(QStringLiteral("vantrel.wire.debug=true"));

    std::unique_ptr<pmsbench::Recorder> recorder;
    if (options.record) {
        auto opened = openRecorder(options);
        if (const auto *refusal = std::get_if<pmsbench::Refusal>(&opened))
            return pmsbench::refuse(*refusal, !noWindow);
        recorder = std::get<std::unique_ptr<pmsbench::Recorder>>(std::move(opened));
    }
    std::unique_ptr<pmsbench::LogFile> lineFile;
    if (options.logFile) {
        lineFile = std::make_unique<pmsbench::LogFile>();
        if (!lineFile->open(*options.logFile))
            return pmsbench::refuse(
                {QStringLiteral("--log-file: cannot open %1: %2").arg(*options.logFile, lineFile->errorString())},
                !noWindow);
    }
    if (noWindow)
        return pmsbench::runHeadless(options, recorder.get(), lineFile.get());
    return pmsbench::runWindow(options, recorder.get(), lineFile.get());
}
