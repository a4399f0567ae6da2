#include "headless/outputstream.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>

#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pmsbench {

namespace {

// A buffer up to this size stays with the stream once written out.
constexpr qsizetype KeptBufferSize = 1024 * 1024;

// A pipe gets an open description of its own, non-blocking: a write then
// takes what fits and says how much, so that the lines a reader never took
// are counted exactly, while the flags that others share with the
// descriptor stay as they are. Anything else is written as it is (a file
// opened for appending must not be opened anew). -1 when not a pipe.
int ownPipeDescription(int fd)
{
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISFIFO(status.st_mode))
        return -1;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    return ::open(path, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
}

} // namespace

// What the writer thread shares with the stream. The thread holds its own
// reference, so that a writer still blocked at the end of the process never
// touches freed memory.
struct OutputStream::Shared
{
    int fd;
    int ownFd = -1; // closed with the last reference
    qsizetype limit;
    std::mutex mutex;
    std::condition_variable wake; // bytes to write, or stop
    std::condition_variable progress;
    // The two buffers change places as the writer takes what waits; each
    // keeps its memory, so that a flood writes into memory already in use
    // rather than into fresh pages batch after batch.
    QByteArray queue; // not yet taken by the writer
    QByteArray inFlight; // being written, up to `done`
    qsizetype done = 0;
    bool writing = false; // inside write(2), without the lock
    bool stopping = false;
    bool failed = false;
    QString failure; // why, once failed
    bool wantsRoom = false;
    OutputStream *owner; // null once the stream is gone

    ~Shared()
    {
        if (ownFd >= 0)
            ::close(ownFd);
    }

    qsizetype waiting() const { return queue.size() + inFlight.size() - done; }

    qsizetype linesWaiting() const { return queue.count('\n') + QByteArrayView(inFlight).sliced(done).count('\n'); }

    template <typename Emit>
    void tellOwner(Emit emitSignal)
    {
        if (owner)
            QMetaObject::invokeMethod(
                owner, [o = owner, emitSignal] { emitSignal(o); }, Qt::QueuedConnection);
    }
};

void OutputStream::writeOut(const std::shared_ptr<Shared> &s)
{
    std::unique_lock lock(s->mutex);
    while (true) {
        s->wake.wait(lock, [&] { return s->stopping || !s->queue.isEmpty(); });
        if (s->stopping)
            return;
        std::swap(s->inFlight, s->queue);
        s->done = 0;
        while (s->done < s->inFlight.size()) {
            if (s->stopping)
                return;
            const char *data = s->inFlight.constData() + s->done;
            const size_t size = size_t(s->inFlight.size() - s->done);
            s->writing = true;
            lock.unlock();
            const ssize_t n = ::write(s->fd, data, size);
            const int error = errno;
            lock.lock();
            s->writing = false;
            if (n < 0 && error == EINTR)
                continue;
            if (n < 0 && (error == EAGAIN || error == EWOULDBLOCK)) {
                // A pipe of our own, or a descriptor that someone else made
                // non-blocking: wait until it takes more.
                lock.unlock();
                pollfd writable = {s->fd, POLLOUT, 0};
                ::poll(&writable, 1, 100);
                lock.lock();
                continue;
            }
            if (n < 0) {
                s->failed = true;
                const QString reason = QString::fromLocal8Bit(std::strerror(error));
                s->failure = reason;
                s->tellOwner([reason](OutputStream *o) { emit o->failed(reason); });
                s->progress.notify_all();
                return;
            }
            s->done += n;
            if (s->wantsRoom && s->waiting() <= s->limit / 2) {
                s->wantsRoom = false;
                s->tellOwner([](OutputStream *o) { emit o->roomAgain(); });
            }
            s->progress.notify_all();
        }
        // What a slow reader made grow is given back; the usual size is kept.
        if (s->inFlight.capacity() > KeptBufferSize)
            s->inFlight = QByteArray();
        else
            s->inFlight.resize(0);
        s->done = 0;
        s->progress.notify_all();
    }
}

OutputStream::OutputStream(int fd, qsizetype limit, QObject *parent)
    : QObject(parent)
    , m_shared(std::make_shared<Shared>())
{
    m_shared->ownFd = ownPipeDescription(fd);
    m_shared->fd = m_shared->ownFd >= 0 ? m_shared->ownFd : fd;
    m_shared->limit = limit;
    m_shared->owner = this;
    m_writer = std::thread(writeOut, m_shared);
}

OutputStream::~OutputStream()
{
    std::unique_lock lock(m_shared->mutex);
    m_shared->owner = nullptr;
    m_shared->stopping = true;
    const bool blocked = m_shared->writing;
    lock.unlock();
    m_shared->wake.notify_all();
    if (blocked)
        m_writer.detach();
    else
        m_writer.join();
}

void OutputStream::write(QByteArrayView bytes)
{
    {
        // After a failure the bytes only count as not written.
        const std::lock_guard lock(m_shared->mutex);
        m_shared->queue.append(bytes);
    }
    m_shared->wake.notify_one();
}

bool OutputStream::isFull() const
{
    const std::lock_guard lock(m_shared->mutex);
    if (m_shared->failed || m_shared->waiting() < m_shared->limit)
        return false;
    m_shared->wantsRoom = true;
    return true;
}

qsizetype OutputStream::finish(QDeadlineTimer deadline, bool (*giveUp)())
{
    std::unique_lock lock(m_shared->mutex);
    while (m_shared->waiting() > 0 && !m_shared->failed && !deadline.hasExpired() && !(giveUp && giveUp()))
        m_shared->progress.wait_for(lock, std::chrono::milliseconds(20));
    return m_shared->linesWaiting();
}

QString OutputStream::failure() const
{
    const std::lock_guard lock(m_shared->mutex);
    return m_shared->failure;
}

} // namespace pmsbench
