#pragma once

#include "record/recording.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTimer;

namespace vantrel {
class VANTREL2;
}

namespace pmsbench {

// Writes a session as it happens: every record a link sends and receives,
// the operator's commands and the link's events, one JSON line each. Lines
// gather in memory and go to the file once a second and when the recorder
// ends, so that the received path pays for a line in memory only and a
// crash loses at most the last second.
class Recorder : public QObject
{
    Q_OBJECT

public:
    explicit Recorder(QObject *parent = nullptr);
    // Writes out what waits.
    ~Recorder() override;

    // Creates or empties the file and writes the header; false, with
    // errorString() saying why, when it cannot.
    bool open(const QString &path, const recording::Header &header);
    QString errorString() const { return m_error; }

    // Records the link's traffic and events under its name.
    void attach(vantrel::VANTREL2 &link, const QString &name);
    void recordCommand(const QString &link, const QString &line);
    // Hands what waits to the system now.
    void flush();

signals:
    // A write failed: nothing more is recorded.
    void failed(const QString &problem);

private:
    void add(const QString &link, recording::Kind kind, QStringView text);
    QStringView wallText(qint64 t);

    int m_fd = -1;
    QString m_path;
    QString m_error;
    QByteArray m_pending;
    QTimer *m_timer;
    QElapsedTimer m_clock;
    qint64 m_startMs = 0; // the wall clock when the recording started, ms since the epoch
    qint64 m_wallSecond = -1; // of the text below
    QString m_wall; // the wall time of the last line, whose seconds change only once a second
};

} // namespace pmsbench
