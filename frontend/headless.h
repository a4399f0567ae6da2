#pragma once

#include "commands.h"

#include <vantrel/vantrel2.h>

#include <QByteArray>
#include <QObject>

#include <cstdio>

class QSocketNotifier;

namespace pmsbench {

// The bench without a window: the same link control, commands and log lines
// as the window, with the log on standard output and the operator's commands
// read line by line from standard input.
class HeadlessHost : public QObject
{
    Q_OBJECT

public:
    explicit HeadlessHost(std::FILE *out = stdout, std::FILE *err = stderr, QObject *parent = nullptr);
    ~HeadlessHost() override;

    vantrel::VANTREL2 &VANTREL1() { return m_link; }

    // What "Start Emulator" does; throws vantrel::LinkError when init fails.
    void start(const QString &port);
    // Carries out one operator command; a problem with it goes to standard error.
    void execute(const QString &line);
    // Reads commands from a file descriptor as they come; its end does not end the program.
    void readCommands(int fd);

signals:
    void quitRequested();

private:
    void runCommand(const Command &command);
    void writeLine(const QString &line);
    void flushLines();
    void complain(const QString &problem);
    void readAvailable();

    vantrel::VANTREL2 m_link;
    std::FILE *m_out;
    std::FILE *m_err;
    QString m_port = QLatin1String(DefaultPort);
    QSocketNotifier *m_input = nullptr;
    int m_inputFd = -1;
    QByteArray m_pending; // a command line not yet ended
    QString m_lines;      // log lines not yet written out
    bool m_flushScheduled = false;
};

// Makes SIGINT and SIGTERM end the event loop cleanly with status 0.
void quitOnSignals();

} // namespace pmsbench
