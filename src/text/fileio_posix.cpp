// The disk's append on Linux: into a regular file only, never through a link or a FIFO.
#include "fileio_disk.h"
#include "uniquefd.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tovik::text::detail {

namespace {

using syserror::Cause;

bool isLink(const QByteArray& path) {
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISLNK(status.st_mode);
}

} // namespace

FileError appendToDisk(const QString& path, const QByteArray& bytes) {
    const qsizetype slash = path.lastIndexOf(u'/');
    QString folder = slash < 0 ? QStringLiteral(".") : path.left(slash);
    // A trailing slash would make the kernel follow a linked folder after all.
    while (folder.endsWith(u'/'))
        folder.chop(1);
    const QByteArray folderName =
        QFile::encodeName(folder.isEmpty() ? QStringLiteral("/") : folder);
    const QByteArray name = QFile::encodeName(path.mid(slash + 1));

    // A linked folder could send the line to any file the user may write. O_PATH asks no
    // read permission of the folder, as the open by name did not.
    syserror::clear();
    const UniqueFd dir(
        ::open(folderName.constData(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) {
        const Cause cause = syserror::last();
        return isLink(folderName) ? linkedFolder(folder) : classify(cause, path, false);
    }
    // Whatever is there must be a regular file before it is opened at all: opening a device
    // can act on it.
    struct stat status {};
    if (::fstatat(dir.get(), name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(status.st_mode))
        return notRegularFile(path, false);
    // Should something else take the name after that look: no link is followed, no FIFO is
    // waited on (ENXIO without a reader), no terminal adopted. O_NONBLOCK changes nothing for
    // a regular file.
    syserror::clear();
    const UniqueFd file(::openat(
        dir.get(), name.constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644));
    if (!file) {
        const Cause cause = syserror::last();
        if (errno == ELOOP || errno == ENXIO || errno == EISDIR)
            return notRegularFile(path, false);
        return classify(cause, path, false);
    }
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return notRegularFile(path, false);

    for (qsizetype done = 0; done < bytes.size();) {
        syserror::clear();
        const ssize_t written =
            ::write(file.get(), bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return writeFailure(syserror::last());
        done += written;
    }
    return {};
}

} // namespace tovik::text::detail

namespace tovik::text {

bool isSystemFile(const QString&) {
    return false;
}

} // namespace tovik::text
