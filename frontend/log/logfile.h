#pragma once

#include "log/logline.h"
#include "log/outputfile.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace pmsbench {

// A file that every log line is appended to as it is written, as the text
// output writes it: UTF-8, control characters spelled out, one line each
// ended by a line feed. The lines of one turn of the event loop leave
// together when the turn ends (a crash loses at most those); what was in the
// file stays. Nothing is written before start(): a start that is refused
// leaves the file as it was.
class LogFile : public QObject
{
    Q_OBJECT

public:
    explicit LogFile(QObject *parent = nullptr);
    // Writes out what waits.
    ~LogFile() override;

    // Opens the file for appending, creating it if need be; false, with
    // errorString() saying why, when it cannot.
    bool open(const QString &path);
    // The bench runs: the lines go to the file from now on, those written
    // since open() with them.
    void start();
    QString errorString() const { return m_error; }

    // Appends the line, with the default locale's separators.
    void write(const pmsbench::LogLine &line);
    // Hands what waits to the system now.
    void flush();

signals:
    // A write failed: nothing more is written to the file.
    void failed(const QString &problem);

private:
    OutputFile m_file;
    QString m_path;
    QString m_error;
    bool m_open = false; // open, and no write failed
    bool m_started = false;
    QByteArray m_pending;
    bool m_flushScheduled = false;
};

} // namespace pmsbench
