#include "log/logfile.h"

#include <QFile>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

namespace pmsbench {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

LogFile::LogFile(QObject *parent)
    : QObject(parent)
{ }

LogFile::~LogFile()
{
    flush();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LogFile::open(const QString &path)
{
    m_path = path;
    const QByteArray name = QFile::encodeName(path);
    // O_APPEND: each write goes to the end, even when another program appends too.
    m_fd = ::open(name.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (m_fd < 0) {
        m_error = systemError(errno);
        return false;
    }
    return true;
}

void LogFile::write(const LogLine &line)
{
    if (m_fd < 0)
        return;
    line.appendTo(m_pending, LineForms::of(QLocale()));
    m_pending += '\n';
    if (!m_flushScheduled) {
        m_flushScheduled = true;
        QTimer::singleShot(0, this, &LogFile::flush);
    }
}

void LogFile::flush()
{
    m_flushScheduled = false;
    qsizetype done = 0;
    while (m_fd >= 0 && done < m_pending.size()) {
        const ssize_t n = ::write(m_fd, m_pending.constData() + done, size_t(m_pending.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const QString reason = systemError(errno);
            ::close(std::exchange(m_fd, -1));
            emit failed(
                QStringLiteral("cannot write %1: %2; the log file is not written any more").arg(m_path, reason));
            break;
        }
        done += n;
    }
    m_pending.resize(0); // keeps its memory for the next turn
}

} // namespace pmsbench
