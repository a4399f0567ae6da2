#include "log/logfile.h"

#include <QTimer>

#include <cerrno>
#include <cstring>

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
}

bool LogFile::open(const QString &path)
{
    m_path = path;
    // Appending: each write goes to the end, even when another program appends too.
    if (!m_file.open(path, OutputFile::Mode::Append)) {
        m_error = m_file.errorString();
        return false;
    }
    m_open = true;
    return true;
}

void LogFile::start()
{
    m_started = m_file.keep();
    flush();
}

void LogFile::write(const LogLine &line)
{
    if (!m_open)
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
    if (!m_started)
        return; // kept for start(), or for nobody
    qsizetype done = 0;
    while (m_open && done < m_pending.size()) {
        const ssize_t n = ::write(m_file.descriptor(), m_pending.constData() + done, size_t(m_pending.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const QString reason = systemError(errno);
            m_open = false;
            emit failed(
                QStringLiteral("cannot write %1: %2; the log file is not written any more").arg(m_path, reason));
            break;
        }
        done += n;
    }
    m_pending.resize(0); // keeps its memory for the next turn
}

} // namespace pmsbench
