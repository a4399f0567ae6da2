#pragma once

#include "api/apiserver.h"
#include "headless/jsonlines.h"
#include "headless/replay.h"
#include "link/linksetup.h"
#include "record/recording.h"

#include <QCommandLineParser>
#include <QList>
#include <QLocale>
#include <QString>

#include <optional>
#include <variant>

// The program's command line: its options, what they ask for once read, and
// the checks of one against another.
namespace pmsbench {

// How the program was started, as main found it before the options were read.
struct Launch
{
    bool window = false; // it has a window
    bool headlessAsked = false; // --headless, or an option that only runs headless
    bool outputOpen = true; // standard output was open at the start
};

// What the command line asks the bench to do.
struct Options
{
    QString port; // to listen on: --port, or where the recording listened
    bool portGiven = false; // --port
    QString listen; // --listen; empty: every address
    LinkSetup setup; // of the one link, and what no --link value gives
    QList<NamedLink> links; // --link, --hotels or the recording's; empty: the one link of port and setup
    bool separateHotels = false; // --hotels: each standard link keeps a hotel of its own
    std::optional<QLocale> locale; // --locale
    bool trace = false;
    OutputFormat format = OutputFormat::Text;
    QString script; // empty: commands from standard input
    QString junit; // empty: no report
    bool strict = false; // a conformance warning fails the run
    std::optional<QString> record; // --record FILE
    std::optional<QString> logFile; // --log-file FILE
    std::optional<recording::Recording> replay; // --replay, read already
    ReplayOptions replayOptions;
    std::optional<api::Endpoint> api; // --api [HOST:]PORT, with --api-token-file's token
};

// A text the program prints on standard output in place of a run: --rules,
// --to-script.
struct Printout
{
    QString text;
};

// Why the program does not start, and the status it ends with.
struct Refusal
{
    QString problem;
    bool inBox = true; // said in a message box too when the program has a window
    int status = 2;
};

// Declares the options, with their help, on the parser.
void declareOptions(QCommandLineParser &parser);

// Reads the options of a parser that has processed the command line, and
// checks them against each other. A recording is read here, so that one that
// cannot be played sends nothing; its warnings go to standard error as it is
// read, and so does the notice of running headless for want of a display.
std::variant<Options, Printout, Refusal> readOptions(const QCommandLineParser &parser, const Launch &launch);

// Says why the program cannot start on standard error, in a message box too
// when it has a window and the refusal may be shown in one, and gives the
// status for it.
int refuse(const Refusal &refusal, bool window);

} // namespace pmsbench
