#pragma once

#include "log/outputfile.h"
#include "record/recording.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

class QTimer;

namespace vantrel {
class VANTREL2;
}

namespace pmsbench {

// Writes a session as it happens: every record a link sends and receives,
// the operator's commands and the link's events, one JSON line each.
//
// The received path only notes the time and keeps the record's text (shared,
// not copied). Once a second, when many have gathered, and at the end, what
// was kept is handed to a writer thread that makes the lines and writes them:
// a crash loses at most the last second, and a flood from the interface pays
// for a note, not for a line.
class Recorder : public QObject
{
    Q_OBJECT

public:
    explicit Recorder(QObject *parent = nullptr);
    // Writes out what waits, and tells on standard error of a write that
    // failed and was not told yet.
    ~Recorder() override;

    // Opens the file, creating it when there is none, and changes nothing
    // in it until start(): a start that is refused leaves it as it was.
    // False, with errorString() saying why, when it cannot.
    bool open(const QString &path, const recording::Header &header);
    // The bench runs: the file is emptied and gets the header, and the
    // session is recorded from now on. False, with errorString(), when it
    // cannot be written.
    bool start();
    QString errorString() const { return m_error; }

    // Records the link's traffic and events under its name.
    void attach(vantrel::VANTREL2 &link, const QString &name);
    void recordCommand(const QString &link, const QString &line);
    // Hands what was kept to the writer and waits until it is written.
    void flush();

signals:
    // A write failed: nothing more is recorded.
    void failed(const QString &problem);

private:
    // The texts are copied into one buffer per batch: a QString handed to
    // the writer would be freed on its thread, and a free across threads
    // costs more than the copy.
    struct Note
    {
        qint64 t;
        recording::Kind kind;
        int link; // its index in m_links
        qsizetype from; // the text in the batch's buffer
        qsizetype size;
        int encoding = -1; // the code page of its bytes in the batch's bytes; -1: its text in texts
    };
    struct Batch
    {
        std::vector<Note> notes;
        std::vector<char16_t> texts;
        std::vector<char> bytes; // records as they came and went, decoded by the writer
        bool empty() const { return notes.empty(); }
        void clear()
        {
            notes.clear();
            texts.clear();
            bytes.clear();
        }
    };

    int linkIndex(const QString &name);
    void note(int link, recording::Kind kind, const QString &text);
    // A record received or sent, as its bytes: the event loop copies them only.
    void noteRecord(int link, recording::Kind kind, QByteArrayView record, const QString &encoding);
    int encodingIndex(int link, const QString &encoding);
    void handOver();
    void tellFailure();
    void writeNotes(); // the writer thread
    QStringView wallText(qint64 t);
    qint64 elapsedMs() const;

    QString m_path;
    QString m_error;
    OutputFile m_file;
    QByteArray m_header; // the header line, written at start()
    QTimer *m_timer;
    qint64 m_startCoarseMs = 0;
    qint64 m_startMs = 0; // the wall clock when the recording started, ms since the epoch
    Batch m_notes; // kept by the event loop's thread
    QList<QPointer<vantrel::VANTREL2>> m_observed; // the links whose records come to noteRecord
    // Each link's code page as it was last told, and its index in m_encodings.
    std::vector<std::pair<QString, int>> m_linkEncodings;
    bool m_told = false; // the failure has been told

    // Shared with the writer, under m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_wake; // the writer has notes, or is to end
    std::condition_variable m_idle; // the writer has written all it was handed
    Batch m_handed;
    QStringList m_links; // the links' names, by index
    QStringList m_encodings; // the code pages of received bytes, by index
    bool m_writing = false;
    bool m_ending = false;
    QString m_failure; // why writing stopped
    std::atomic<bool> m_failed{false};

    // The writer's own.
    std::thread m_writer;
    int m_fd = -1; // m_file's descriptor once started, -1 once a write failed
    QByteArray m_lines;
    qint64 m_wallSecond = -1; // of the text below
    QString m_wall; // the wall time of the last line, whose seconds change only once a second
};

} // namespace pmsbench
