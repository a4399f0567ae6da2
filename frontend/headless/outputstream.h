#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QObject>

#include <memory>
#include <thread>

namespace pmsbench {

// Writes bytes to a file descriptor from a thread of its own, so that a
// reader that is slow or gone never stops the event loop. The descriptor's
// flags stay as they are: a terminal's standard input and output share them
// (a pipe is written through a non-blocking description of the stream's own).
class OutputStream : public QObject
{
    Q_OBJECT

public:
    // The stream counts as full once `limit` bytes wait to be written.
    OutputStream(int fd, qsizetype limit, QObject *parent = nullptr);
    // Gives up what is still waiting; a write that blocks is left to the end of the process.
    ~OutputStream() override;

    // Copies the bytes into the stream's own buffer.
    void write(QByteArrayView bytes);
    bool isFull() const;
    // Waits until everything is written, a write failed, the deadline passed
    // or `giveUp` says so (asked every few milliseconds). Gives the number of
    // lines not (or not wholly) written.
    qsizetype finish(QDeadlineTimer deadline, bool (*giveUp)() = nullptr);
    // Why a write failed; empty while none has. Known at once, also where
    // the failed() signal has not been delivered yet.
    QString failure() const;

signals:
    // A write failed (the reader is gone): nothing more will be written.
    void failed(const QString &reason);
    // After isFull() said so, half of the limit is free again.
    void roomAgain();

private:
    struct Shared;
    static void writeOut(const std::shared_ptr<Shared> &s);

    std::shared_ptr<Shared> m_shared;
    std::thread m_writer;
};

} // namespace pmsbench
