#pragma once

#include "headless/junit.h"
#include "record/comparison.h"
#include "record/recording.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <chrono>
#include <variant>

class QTimer;

namespace pmsbench {

class HeadlessHost;

struct ReplayOptions
{
    // How long the interface has to connect and send its first record, and
    // how long a replay waits for a record that does not come.
    std::chrono::milliseconds within{10'000};
    // How much faster than recorded the commands come; 0: each as soon as
    // the interface has sent what it had sent before it.
    double speed = 1;
    QStringList ignoredFields; // beyond DA and TI
};

// Reads the values of --within, --speed and --ignore-field; a problem is
// told as the operator reads it, naming the option.
std::variant<ReplayOptions, QString> replayOptionsOf(const QString &within, const QString &speed,
                                                     const QStringList &ignoredFields);

// Plays the PMS's side of a recorded session against an interface that
// connects: the operator's commands run again as commands, at their offsets
// from the interface's first record, and what the interface sends is kept
// for the comparison with the recording. The link machine answers as it
// does in any session, so the bench's own records need no replaying.
class ReplayRun : public QObject
{
    Q_OBJECT

public:
    ReplayRun(HeadlessHost &host, recording::Recording recording, ReplayOptions options, QObject *parent = nullptr);

    // Runs the commands that came before the interface's first record once
    // the event loop turns, and waits for the interface.
    void begin();
    // Ends the replay where it stands.
    void interrupt();

    bool isFinished() const { return m_finished; }
    // Whether an interface sent anything at all.
    bool interfaceCame() const { return m_anchored; }
    recording::Comparison comparison() const;
    // Each recorded record as a test case, and each record beyond them.
    QList<Outcome> outcomes(const recording::Comparison &comparison) const;

signals:
    void finished();

private:
    struct TimedCommand
    {
        qint64 offset; // from the interfaces' first record in the recording, ms
        qsizetype receivedBefore; // the interfaces' records before it in the recording
        QString line; // "@NAME command" for a command to one of several links
    };

    void received(const QString &link, const QString &record);
    void runDue();
    void scheduleNext();
    void checkEnd();
    void finish();

    HeadlessHost &m_host;
    recording::Recording m_recording;
    ReplayOptions m_options;
    QList<TimedCommand> m_commands;
    qsizetype m_next = 0;
    qsizetype m_expected = 0; // records the interfaces sent in the recording
    qsizetype m_receivedCount = 0; // and in the replay
    QMap<QString, QStringList> m_received; // by link
    QSet<QString> m_interfaces; // the links whose interface sent records in the recording
    QSet<QString> m_gone; // the links whose interface has gone in the replay
    QElapsedTimer m_sinceFirst;
    QTimer *m_commandTimer;
    QTimer *m_idle; // the interface keeps quiet too long
    QTimer *m_settle; // what comes just after the last expected record is still compared
    bool m_anchored = false;
    bool m_finished = false;
};

} // namespace pmsbench
