#include "record/recorder.h"

#include <vantrel/vantrel2.h>

#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace pmsbench {

namespace {

// How long a line may wait in memory: what a crash may lose.
constexpr int FlushIntervalMs = 1000;
// A flood fills the memory faster than the timer empties it: past this
// much the lines go out at once.
constexpr qsizetype MostPending = 4 * 1024 * 1024;

} // namespace

Recorder::Recorder(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    m_timer->setInterval(FlushIntervalMs);
    connect(m_timer, &QTimer::timeout, this, &Recorder::flush);
}

Recorder::~Recorder()
{
    flush();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool Recorder::open(const QString &path, const recording::Header &header)
{
    m_path = path;
    m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (m_fd < 0) {
        m_error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    m_clock.start();
    m_startMs = QDateTime::currentMSecsSinceEpoch();
    m_pending = recording::headerLine(header);
    flush();
    if (m_fd < 0) {
        m_error = QStringLiteral("the header could not be written");
        return false;
    }
    m_timer->start();
    return true;
}

void Recorder::attach(vantrel::VANTREL2 &link, const QString &name)
{
    using recording::Kind;
    using vantrel::VANTREL2;
    connect(&link, &VANTREL2::RecordSent, this, [this, name](const QString &record) { add(name, Kind::Sent, record); });
    connect(&link, &VANTREL2::RecordReceived, this,
            [this, name](const QString &record) { add(name, Kind::Received, record); });
    const auto event
        = [this, name](const QString &text) { return [this, name, text] { add(name, Kind::Link, text); }; };
    connect(&link, &VANTREL2::CommunicationStarted, this, event(QStringLiteral("started")));
    connect(&link, &VANTREL2::EndOfCommunication, this, event(QStringLiteral("ended")));
    connect(&link, &VANTREL2::CommunicationStopped, this, event(QStringLiteral("stopped")));
    connect(&link, &VANTREL2::HandshakeTimedOut, this, event(QStringLiteral("handshake timed out")));
    connect(&link, &VANTREL2::InterfaceGone, this, event(QStringLiteral("interface gone")));
    connect(&link, &VANTREL2::LinkDeclared, this,
            [this, name](const QString &interfaceName, const QString &version, const QStringList &types) {
                add(name, Kind::Link,
                    QStringLiteral("declared %1 %2: %3").arg(interfaceName, version, types.join(u' ')));
            });
}

void Recorder::recordCommand(const QString &link, const QString &line)
{
    add(link, recording::Kind::Command, line);
}

void Recorder::add(const QString &link, recording::Kind kind, QStringView text)
{
    if (m_fd < 0)
        return;
    const qint64 t = m_clock.elapsed();
    recording::appendEntry(m_pending, t, wallText(t), link, kind, text);
    if (m_pending.size() > MostPending)
        flush();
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
        const int offset = local.offsetFromUtc() / 60;
        m_wall = local.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'.000'"))
            + QStringLiteral("%1%2:%3")
                  .arg(QLatin1Char(offset < 0 ? '-' : '+'))
                  .arg(std::abs(offset) / 60, 2, 10, QLatin1Char('0'))
                  .arg(std::abs(offset) % 60, 2, 10, QLatin1Char('0'));
    }
    const int milli = int(ms % 1000);
    m_wall[20] = QLatin1Char(char('0' + milli / 100));
    m_wall[21] = QLatin1Char(char('0' + milli / 10 % 10));
    m_wall[22] = QLatin1Char(char('0' + milli % 10));
    return m_wall;
}

void Recorder::flush()
{
    qsizetype written = 0;
    while (m_fd >= 0 && written < m_pending.size()) {
        const ssize_t n = ::write(m_fd, m_pending.constData() + written, size_t(m_pending.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const QString reason = QString::fromLocal8Bit(std::strerror(n < 0 ? errno : ENOSPC));
            ::close(m_fd);
            m_fd = -1;
            m_timer->stop();
            emit failed(QStringLiteral("--record: cannot write %1 (%2); the session is no longer recorded")
                            .arg(m_path, reason));
            break;
        }
        written += n;
    }
    m_pending.resize(0);
}

} // namespace pmsbench
