#include "emulatorform.h"

#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>

namespace {

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QStringLiteral("Plays the hotel's property-management system on a FIAS link."));
    parser.addHelpOption();
    parser.addVersionOption();
}

// Without a window system Qt cannot open a window and would abort; say so instead.
bool hasWindowSystem(int argc, char *argv[])
{
    if (!qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setApplicationName(QStringLiteral("Pmsbench"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));

    QCommandLineParser parser;
    describe(parser);

    if (!hasWindowSystem(argc, argv)) {
        // --help and --version still answer without a display.
        QCoreApplication app(argc, argv);
        parser.process(app);
        std::fprintf(stderr,
                     "Pmsbench: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set, nor QT_QPA_PLATFORM).\n"
                     "Pmsbench needs a desktop session to show its window.\n");
        return 2;
    }

    QApplication app(argc, argv);
    parser.process(app);
    EmulatorForm form;
    form.show();
    return app.exec();
}
