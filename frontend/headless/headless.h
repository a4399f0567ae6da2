#pragma once

#include "commands/commands.h"
#include "headless/jsonlines.h"
#include "link/linkset.h"
#include "log/linetext.h"

#include <vantrel/vantrel2.h>

#include <QByteArray>
#include <QObject>

#include <vector>

class QSocketNotifier;

namespace pmsbench {

class OutputStream;

// The bench without a window: the same link control, commands and log lines
// as the window, with the log on standard output and the operator's commands
// read line by line from standard input.
class HeadlessHost : public QObject
{
    Q_OBJECT

public:
    explicit HeadlessHost(int outFd = 1, int errFd = 2, QObject *parent = nullptr);
    ~HeadlessHost() override;

    vantrel::VANTREL2 &VANTREL1() { return m_links.first(); }

    // Several links: the first call names VANTREL1 and gives its port, each
    // further one adds a link (see LinkSet). A line of one of several links
    // names it, and "@NAME " before a command sends it to that link alone.
    vantrel::VANTREL2 &addLink(const QString &name, const QString &port);
    const LinkSet &links() const { return m_links; }
    void setHotels(LinkSet::Hotels hotels) { m_links.setHotels(hotels); }
    // Starts every link added, each on its port.
    void startLinks();

    // What "Start Emulator" does; throws vantrel::LinkError when init fails.
    void start(const QString &port);
    // Carries out one operator command; a problem with it goes to standard error.
    void execute(const QString &line);
    // Reads commands from a file descriptor as they come; its end does not end the program.
    void readCommands(int fd);
    // Shows the link's wire trace on standard error, after the lines before it.
    void takeTrace();
    // Text lines (the default) or JSON objects on standard output.
    void setFormat(OutputFormat format) { m_format = format; }
    // Writes each record sent and received as a line of its own, beside the
    // log's lines but not one of them.
    void reportRecords();
    // Writes a line of the log to standard output.
    void write(const LogLine &line);
    // Carries out a command that has been read already: with a link's name,
    // on that link alone, else on every link that can carry it. With several
    // links a start without a port starts each link (or the one named) on
    // its own port. Gives the problem it wrote to standard error, or nothing.
    QString runCommand(const Command &command, const QString &link = {});
    // Writes a problem to standard error, after the lines written before it.
    void complain(const QString &problem);
    // Writes out what waits, as long as the reader takes it (after a signal:
    // for half a second), says on standard error what was not written, and
    // gives the program's status: `status`, or 3 when standard output failed.
    int finish(int status);

signals:
    void quitRequested();
    // An operator's command (from standard input or a script), about to be
    // carried out: on the link named, or with none named on every link.
    void commandGiven(const pmsbench::Command &command, const QString &link);
    // A line of the log has been written.
    void logged(const pmsbench::LogLine &line);
    // A link warned of the interface's conduct: its name where there are
    // several links, else empty.
    void warned(const QString &link, const QString &rule);
    // Standard output cannot be written any more.
    void outputFailed();

private:
    void attach(qsizetype index);
    // Writes a line of one link's, with its name when there are several.
    void writeFor(qsizetype index, const LogLine &line);
    void output(const LogLine &line);
    void writeError(const QString &text);
    void flushLines();
    void readAvailable();
    void takeInput(QByteArrayView bytes);
    void pauseWhileFull();

    LinkSet m_links{this};
    OutputStream *m_out;
    OutputStream *m_err;
    QString m_outFailure; // why standard output failed, once it did
    QString m_port = QLatin1String(DefaultPort);
    QSocketNotifier *m_input = nullptr;
    int m_inputFd = -1;
    QByteArray m_pending; // a command line not yet ended
    bool m_skipping = false; // the rest of a command line that was too long
    QByteArray m_lines; // log lines not yet handed to the output, in UTF-8
    LineForms m_forms{QLocale()}; // the default locale's, read for each batch
    OutputFormat m_format = OutputFormat::Text;
    bool m_flushScheduled = false;
    bool m_readingPaused = false;
};

// The first thing the program does: SIGINT and SIGTERM, even one that came
// before, are held for the event loop; a closed output is an error to report,
// not a signal that kills.
void takeSignals();
// Makes SIGINT and SIGTERM end the event loop cleanly with status 0.
void quitOnSignals();
// Whether SIGINT or SIGTERM has come.
bool signalReceived();
// A descriptor that becomes readable once SIGINT or SIGTERM has come, for a
// wait outside the event loop; -1 before takeSignals().
int signalFd();

} // namespace pmsbench
