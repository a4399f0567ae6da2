#pragma once

#include "log/logline.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace pmsbench {

// A file that every log line is appended to as it is written, as the text
// output writes it: UTF-8, control characters spelled out, one line each
// ended by a line feed. The lines of one turn of the event loop leave
// together when the turn ends (a crash loses at most those); what was in the
// file stays.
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
    QString errorString() const { return m_error; }

    // Appends the line, with the default locale's separators.
    void write(const pmsbench::LogLine &line);
    // Hands what waits to the system now.
    void flush();

signals:
    // A write failed: nothing more is written to the file.
    void failed(const QString &problem);

private:
    int m_fd = -1;
    QString m_path;
    QString m_error;
    QByteArray m_pending;
    bool m_flushScheduled = false;
};

} // namespace pmsbench
