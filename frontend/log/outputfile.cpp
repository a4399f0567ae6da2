#include "log/outputfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pmsbench {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Whether a symbolic link is another user's, who may have put it where we
// would write: not ours, not root's (as /dev/stdout is; root may write any
// file anyway), and not that of the folder's owner, who could put any file
// there.
bool foreignLink(const QByteArray &name, const struct stat &link)
{
    if (link.st_uid == ::geteuid() || link.st_uid == 0)
        return false;
    struct stat folder
    { };
    const QByteArray folderName = QFile::encodeName(QFileInfo(QFile::decodeName(name)).absolutePath());
    return ::stat(folderName.constData(), &folder) != 0 || folder.st_uid != link.st_uid;
}

QString foreignLinkText(uid_t owner)
{
    return QStringLiteral("a symbolic link of another user (uid %1), which is not followed").arg(owner);
}

} // namespace

OutputFile::~OutputFile()
{
    if (m_fd < 0)
        return;
    // Only the file this one made: another may have taken its name since.
    struct stat opened
    { };
    struct stat named
    { };
    const QByteArray name = QFile::encodeName(m_path);
    if (m_created && !m_kept && ::fstat(m_fd, &opened) == 0 && ::lstat(name.constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
        ::unlink(name.constData());
    ::close(m_fd);
}

bool OutputFile::open(const QString &path, Mode mode)
{
    m_path = path;
    m_mode = mode;
    const QByteArray name = QFile::encodeName(path);
    const int flags = O_WRONLY | O_CLOEXEC | (mode == Mode::Append ? O_APPEND : 0);
    struct stat link
    { };
    if (::lstat(name.constData(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (foreignLink(name, link)) {
            m_error = foreignLinkText(link.st_uid);
            return false;
        }
        // A link that is not another user's is followed, as it always was.
        m_fd = ::open(name.constData(), flags | O_CREAT, 0600);
    } else {
        m_fd = ::open(name.constData(), flags | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        m_created = m_fd >= 0;
        // There already; a link put in its place meanwhile is not followed.
        if (m_fd < 0 && errno == EEXIST)
            m_fd = ::open(name.constData(), flags | O_NOFOLLOW);
        if (m_fd < 0 && errno == ELOOP && ::lstat(name.constData(), &link) == 0 && foreignLink(name, link)) {
            m_error = foreignLinkText(link.st_uid);
            return false;
        }
    }
    if (m_fd < 0) {
        m_error = systemError(errno);
        return false;
    }
    return true;
}

bool OutputFile::keep()
{
    m_kept = true;
    struct stat info
    { };
    // Only a file has a length to cut: --record /dev/null stays a device.
    if (m_mode == Mode::Replace && ::fstat(m_fd, &info) == 0 && S_ISREG(info.st_mode) && ::ftruncate(m_fd, 0) != 0) {
        m_error = systemError(errno);
        return false;
    }
    return true;
}

} // namespace pmsbench
