/*
 * Takes down a running session on the event loop's thread and lets a second thread turn it into
 * JSON lines in a file. What the attached links report becomes small notes in m_notes, with their
 * text or raw bytes in buffers beside them. handOver moves that batch to m_handed under m_mutex,
 * and writeNotes takes it from there, decodes, formats and writes it. open comes before start, and
 * what is noted before start is dropped, as a joinable m_writer is the sign that recording runs.
 * The writer only sets down a failure; tellFailure or the destructor tells of it.
 */
#include "record/recorder.h"

#include <vantrel/vantrel2.h>

#include "wire/wirecodec.h"

#include <QDateTime>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <time.h>
#include <unistd.h>

namespace pmsbench {

namespace {

// How long a note may wait in memory: what a crash may lose.
constexpr int FlushIntervalMs = 1000;
// A flood keeps more in a second than is worth holding: past this many
// notes they go to the writer at once.
constexpr std::size_t MostNotes = 64 * 1024;
// A writer that falls this far behind (a slow disk) holds the event loop
// back, rather than the notes growing without bound.
constexpr std::size_t MostHanded = 16 * MostNotes;

// Milliseconds on the coarse monotonic clock, which the kernel keeps without
// reading the hardware: a few nanoseconds against tens, for a tick of a few
// milliseconds at most.
qint64 coarseMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    // Whole milliseconds, the rest cut off: 12 s and 345,678,901 ns give 12345.
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

bool writeAll(int fd, QByteArrayView bytes, QString *problem)
{
    qsizetype written = 0;
    while (written < bytes.size()) {
        // write may take less than it is given, so the next call goes on from there: with 4,096 of
        // 10,000 bytes taken, it asks for the remaining 5,904.
        const ssize_t n = ::write(fd, bytes.data() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of zero sets no errno, so it is told as a full disk rather than with a stale
        // error, and it ends the loop, which would otherwise spin.
        if (n <= 0) {
            *problem = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            return false;
        }
        written += n;
    }
    return true;
}

} // namespace

Recorder::Recorder(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(FlushIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        handOver();
        tellFailure();
    });
}

Recorder::~Recorder()
{
    // The callbacks hold this, so they are taken back first. A link destroyed earlier has left a
    // null pointer here and is passed over.
    for (const QPointer<vantrel::VANTREL2> &link : std::as_const(m_observed)) {
        if (link) {
            link->observeReceived({});
            link->observeSent({});
        }
    }
    if (m_writer.joinable()) {
        handOver();
        {
            // Set under the lock: otherwise the wake could fall between the writer's look at
            // m_ending and its sleep, and join would wait for good. The writer ends only once
            // m_handed is empty, so it still takes the last notes.
            std::lock_guard lock(m_mutex);
            m_ending = true;
        }
        m_wake.notify_one();
        m_writer.join();
    }
    if (m_failed && !m_told)
        std::fprintf(stderr, "Pmsbench: %s\n", qPrintable(m_failure));
}

bool Recorder::open(const QString &path, const recording::Header &header)
{
    m_path = path;
    m_header = recording::headerLine(header);
    if (!m_file.open(path, OutputFile::Mode::Replace)) {
        m_error = m_file.errorString();
        return false;
    }
    return true;
}

bool Recorder::start()
{
    if (!m_file.keep()) {
        m_error = m_file.errorString();
        return false;
    }
    // The header goes out on this thread before the writer exists, so it stands ahead of the
    // entries. When it fails, no writer starts and notes go on being dropped.
    if (!writeAll(m_file.descriptor(), m_header, &m_error))
        return false;
    m_fd = m_file.descriptor();
    // The two clocks are read together: entries count from the monotonic one, and wallText adds
    // that count to the wall clock's start. A system clock set during the session does not shift
    // the times.
    m_startCoarseMs = coarseMs();
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    m_notes.notes.reserve(MostNotes);
    m_notes.texts.reserve(1024 * 1024);
    // The writer reads m_fd and m_startMs without the lock, so both are set before its thread
    // starts.
    m_writer = std::thread([this] { writeNotes(); });
    m_timer->start();
    return true;
}

int Recorder::linkIndex(const QString &name)
{
    // The writer copies m_links, hence the lock. Names are only appended, so an index kept in a
    // note stays good, and a name met again gives the same one.
    std::lock_guard lock(m_mutex);
    qsizetype index = m_links.indexOf(name);
    if (index < 0) {
        m_links.append(name);
        index = m_links.size() - 1;
    }
    return int(index);
}

void Recorder::attach(vantrel::VANTREL2 &link, const QString &name)
{
    using recording::Kind;
    using vantrel::VANTREL2;
    const int index = linkIndex(name);
    // Plain callbacks, not RecordReceived and RecordSent: the flood's path
    // pays for a copy of the bytes only, and the writer decodes them; a
    // record sent is noted as it goes out, so that what is sent last, the LE
    // of a quit among them, is in the file in its place.
    link.observeReceived([this, index](QByteArrayView record, const QString &encoding) {
        noteRecord(index, Kind::Received, record, encoding);
    });
    link.observeSent([this, index](QByteArrayView record, const QString &encoding) {
        noteRecord(index, Kind::Sent, record, encoding);
    });
    m_observed.append(&link);
    const auto event
        = [this, index](const QString &text) { return [this, index, text] { note(index, Kind::Link, text); }; };
    connect(&link, &VANTREL2::CommunicationStarted, this, event(QStringLiteral("started")));
    connect(&link, &VANTREL2::EndOfCommunication, this, event(QStringLiteral("ended")));
    connect(&link, &VANTREL2::CommunicationStopped, this, event(QStringLiteral("stopped")));
    connect(&link, &VANTREL2::HandshakeTimedOut, this, event(QStringLiteral("handshake timed out")));
    connect(&link, &VANTREL2::InterfaceGone, this, event(QStringLiteral("interface gone")));
    connect(&link, &VANTREL2::ConnectionReplaced, this, event(QStringLiteral("connection replaced")));
    connect(&link, &VANTREL2::InterfaceNotAuthentic, this, [this, index](const QString &reason) {
        note(index, Kind::Link, QStringLiteral("not authentic: ") + reason);
    });
    connect(&link, &VANTREL2::LinkDeclared, this,
            [this, index](const QString &interfaceName, const QString &version, const QStringList &types) {
                note(index, Kind::Link,
                     QStringLiteral("declared %1 %2: %3").arg(interfaceName, version, types.join(u' ')));
            });
}

void Recorder::recordCommand(const QString &link, const QString &line)
{
    note(linkIndex(link), recording::Kind::Command, line);
}

qint64 Recorder::elapsedMs() const
{
    return coarseMs() - m_startCoarseMs;
}

void Recorder::note(int link, recording::Kind kind, const QString &text)
{
    if (!m_writer.joinable())
        return;
    auto &texts = m_notes.texts;
    // An offset and not a pointer, because the buffer may move as it grows.
    const qsizetype from = qsizetype(texts.size());
    texts.insert(texts.end(), text.utf16(), text.utf16() + text.size());
    m_notes.notes.push_back({elapsedMs(), kind, link, from, text.size()});
    if (m_notes.notes.size() >= MostNotes)
        handOver();
}

void Recorder::noteRecord(int link, recording::Kind kind, QByteArrayView record, const QString &encoding)
{
    if (!m_writer.joinable())
        return;
    const int code = encodingIndex(link, encoding);
    auto &bytes = m_notes.bytes;
    const qsizetype from = qsizetype(bytes.size());
    bytes.insert(bytes.end(), record.begin(), record.end());
    m_notes.notes.push_back({elapsedMs(), kind, link, from, record.size(), code});
    if (m_notes.notes.size() >= MostNotes)
        handOver();
}

int Recorder::encodingIndex(int link, const QString &encoding)
{
    if (std::size_t(link) >= m_linkEncodings.size())
        m_linkEncodings.resize(std::size_t(link) + 1, {QString(), -1});
    auto &known = m_linkEncodings[std::size_t(link)];
    // Equal data pointers settle the usual case without comparing text, and the lock is taken only
    // when a link's code page is new or has changed.
    if (known.second < 0 || (known.first.constData() != encoding.constData() && known.first != encoding)) {
        std::lock_guard lock(m_mutex);
        qsizetype index = m_encodings.indexOf(encoding);
        if (index < 0) {
            m_encodings.append(encoding);
            index = m_encodings.size() - 1;
        }
        known = {encoding, int(index)};
    }
    return known.second;
}

void Recorder::handOver()
{
    if (m_notes.empty() || !m_writer.joinable())
        return;
    {
        std::unique_lock lock(m_mutex);
        // Holds the event loop back while 1,048,576 notes or more wait. A failure lifts the wait,
        // so that a dead file does not stall the session.
        m_idle.wait(lock, [this] { return m_handed.notes.size() < MostHanded || m_failed; });
        if (m_handed.empty()) {
            // The writer has taken all there was, so the buffers change hands without a copy.
            std::swap(m_handed, m_notes);
        } else {
            const qsizetype textShift = qsizetype(m_handed.texts.size());
            const qsizetype byteShift = qsizetype(m_handed.bytes.size());
            m_handed.texts.insert(m_handed.texts.end(), m_notes.texts.begin(), m_notes.texts.end());
            m_handed.bytes.insert(m_handed.bytes.end(), m_notes.bytes.begin(), m_notes.bytes.end());
            for (Note n : m_notes.notes) {
                // Appended notes must point past what the buffer already held: with 500 units in
                // m_handed.texts, a text at 20 is found at 520. Texts and bytes shift apart, as
                // they lie in separate buffers.
                n.from += n.encoding < 0 ? textShift : byteShift;
                m_handed.notes.push_back(n);
            }
        }
    }
    m_notes.clear();
    m_notes.notes.reserve(MostNotes);
    m_notes.texts.reserve(1024 * 1024);
    m_notes.bytes.reserve(1024 * 1024);
    m_wake.notify_one();
}

void Recorder::flush()
{
    handOver();
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return (m_handed.empty() && !m_writing) || m_failed; });
    // Slots of failed may call back into the recorder, which would lock the same mutex again.
    lock.unlock();
    tellFailure();
}

void Recorder::tellFailure()
{
    if (m_failed && !m_told) {
        m_told = true;
        m_timer->stop();
        emit failed(m_failure);
    }
}

void Recorder::writeNotes()
{
    Batch batch;
    std::vector<vantrel::WireCodec> codecs; // by the index of m_encodings
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return !m_handed.empty() || m_ending; });
        if (m_handed.empty())
            return;
        std::swap(batch, m_handed);
        // Copied under the lock, as the event loop may add names while the lines are made.
        const QStringList links = m_links;
        while (codecs.size() < std::size_t(m_encodings.size()))
            codecs.push_back(
                vantrel::WireCodec::forName(m_encodings.at(qsizetype(codecs.size()))).value_or(vantrel::WireCodec()));
        // Set before the lock is let go: m_handed is empty now, and flush would otherwise return
        // before the write.
        m_writing = true;
        lock.unlock();
        // Wakes a handOver held back by a full m_handed, which need not wait for the write itself.
        m_idle.notify_all();
        for (const Note &n : batch.notes) {
            if (n.encoding < 0) {
                recording::appendEntry(m_lines, n.t, wallText(n.t), links.at(n.link), n.kind,
                                       QStringView(batch.texts.data() + n.from, n.size));
                continue;
            }
            const QString text
                = codecs[std::size_t(n.encoding)].decode(QByteArrayView(batch.bytes.data() + n.from, n.size));
            recording::appendEntry(m_lines, n.t, wallText(n.t), links.at(n.link), n.kind, text);
        }
        batch.clear();
        QString problem;
        const bool written = m_fd >= 0 && writeAll(m_fd, m_lines, &problem);
        // Unlike clear, this keeps the capacity for the next batch.
        m_lines.resize(0);
        lock.lock();
        m_writing = false;
        if (!written && m_fd >= 0) {
            m_failure = QStringLiteral("--record: cannot write %1 (%2); the session is no longer recorded")
                            .arg(m_path, problem);
            m_failed = true;
            // Later batches are still taken but dropped, so nothing lands after a half-written
            // line and m_failure keeps its first reason.
            m_fd = -1;
        }
        m_idle.notify_all();
    }
}

// Local time to the millisecond: the costly part, the date and the zone,
// is made once a second.
QStringView Recorder::wallText(qint64 t)
{
    const qint64 ms = m_startMs + t;
    const qint64 second = ms / 1000;
    if (second != m_wallSecond) {
        m_wallSecond = second;
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000);
        // Minutes east of UTC, with the sign written apart: -210 becomes -03:30.
        const int offset = local.offsetFromUtc() / 60;
        m_wall = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'.000'"))
            + QStringLiteral("%1%2:%3")
                  .arg(QLatin1Char(offset < 0 ? '-' : '+'))
                  .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                  .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    }
    const int milli = int(ms % 1000);
    // Places 20 to 22 are the zeros after the point in the cached text; 7 ms puts 007 there.
    m_wall[20] = QLatin1Char(char('0' + milli / 100));
    m_wall[21] = QLatin1Char(char('0' + milli / 10 % 10));
    m_wall[22] = QLatin1Char(char('0' + milli % 10));
    return m_wall;
}

} // namespace pmsbench
