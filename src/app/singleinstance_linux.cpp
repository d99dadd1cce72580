// The single instance with the kernel's own means: an open-file lock in the folder, which
// the kernel drops however the process ends, and a unix socket for the request.
#include "app/instancechannel.h"
#include "text/uniquefd.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace tovik::app::instance {

namespace {

using text::UniqueFd;

flock wholeFile(short type) {
    flock range{};
    range.l_type = type;
    range.l_whence = SEEK_SET;
    return range;
}

// The kind of lock someone else holds on the file, F_UNLCK when none.
short holder(int fd) {
    flock query = wholeFile(F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &query) == 0 ? query.l_type : short{F_UNLCK};
}

bool sameFile(int fd, const QByteArray& path) {
    struct stat opened {};
    struct stat named {};
    return ::fstat(fd, &opened) == 0 && ::lstat(path.constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

class FileLock final : public Lock {
public:
    FileLock(int fd, QByteArray path) : m_fd(fd), m_path(std::move(path)) {}
    // Only our own file goes: the name may already show a newer copy's.
    ~FileLock() override {
        if (sameFile(m_fd.get(), m_path))
            ::unlink(m_path.constData());
    }

private:
    UniqueFd m_fd;
    QByteArray m_path;
};

// This user owns the folder path lies in, and so may clear what was left there.
bool folderIsOurs(const QString& path) {
    struct stat folder {};
    return ::stat(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), &folder) == 0 &&
           folder.st_uid == ::geteuid();
}

// The user's runtime folder when nobody else may write there, else empty.
QString privateRuntimeFolder() {
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    struct stat info {};
    if (!folder.startsWith(u'/') || ::stat(QFile::encodeName(folder).constData(), &info) != 0)
        return {};
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) == 0
               ? folder
               : QString();
}

// A name starting with '/' is a socket file, any other an abstract name; length 0 when the
// name does not fit.
sockaddr_un socketAddress(const QString& name, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const bool file = name.startsWith(u'/');
    const QByteArray bytes = file ? QFile::encodeName(name) : name.toUtf8();
    const qsizetype start = file ? 0 : 1; // sun_path[0] == 0: abstract
    length = 0;
    if (start + bytes.size() >= qsizetype{sizeof(address.sun_path)})
        return address;
    std::copy(bytes.begin(), bytes.end(), address.sun_path + start);
    length = static_cast<socklen_t>(sizeof(sa_family_t) + start + bytes.size());
    return address;
}

// Abstract names belong to nobody, so the other end proves who it is.
bool peerIsThisUser(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == ::geteuid();
}

// Who is at the other end, for the running copy's log.
Caller callerOf(int fd) {
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0)
        return {false, QStringLiteral("?")};
    if (peer.uid == ::geteuid())
        return {true, {}};
    passwd entry{};
    passwd* found = nullptr;
    char buffer[1024];
    const QString name =
        ::getpwuid_r(peer.uid, &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr
            ? QString::fromLocal8Bit(found->pw_name)
            : QStringLiteral("?");
    return {false, QStringLiteral("%1 (uid %2, pid %3)").arg(name).arg(peer.uid).arg(peer.pid)};
}

// One second start: its message in, then the answer out; it goes at the end, an error or
// kCallerLimit.
class Connection final : public QObject {
public:
    Connection(int fd, Caller caller, const OnMessage& onMessage, QObject* parent)
        : QObject(parent), m_fd(fd), m_caller(std::move(caller)),
          m_reader(fd, QSocketNotifier::Read), m_writer(fd, QSocketNotifier::Write) {
        m_writer.setEnabled(false);
        connect(&m_reader, &QSocketNotifier::activated, this,
                [this, &onMessage] { read(onMessage); });
        connect(&m_writer, &QSocketNotifier::activated, this, &Connection::write);
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, &Connection::end);
        m_limit.start(kCallerLimit);
    }
    bool sameUser() const { return m_caller.sameUser; }

private:
    void read(const OnMessage& onMessage) {
        char chunk[4096];
        ssize_t got = 0;
        while ((got = ::read(m_fd.get(), chunk, sizeof(chunk))) > 0)
            m_in.append(chunk, got);
        const qsizetype length = framedLength(m_in);
        const bool closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR);
        if (length >= 0) {
            m_reader.setEnabled(false);
            QPointer<Connection> self(this);
            onMessage(m_caller, m_in.mid(4, length), [self](const QByteArray& reply) {
                if (self && !std::exchange(self->m_answered, true)) {
                    self->m_out = frame(reply);
                    self->m_writer.setEnabled(true);
                }
            });
        } else if (closed) {
            // A bare connection asks for the window, as earlier versions' starts do.
            if (m_in.isEmpty())
                onMessage(m_caller, {}, [](const QByteArray&) {});
            end();
        } else if (length == -2) {
            end();
        }
    }
    void write() {
        while (!m_out.isEmpty()) {
            const ssize_t sent = ::send(m_fd.get(), m_out.constData(),
                                        static_cast<size_t>(m_out.size()), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EINTR)
                    return;
                break;
            }
            m_out.remove(0, sent);
        }
        end();
    }
    void end() {
        m_reader.setEnabled(false);
        m_writer.setEnabled(false);
        deleteLater();
    }

    UniqueFd m_fd;
    Caller m_caller;
    QSocketNotifier m_reader;
    QSocketNotifier m_writer;
    QTimer m_limit;
    QByteArray m_in;
    QByteArray m_out;
    bool m_answered = false;
};

class SocketListener final : public Listener {
public:
    // file: the socket's file, if any, which hold keeps to this process.
    SocketListener(int fd, QByteArray file, std::unique_ptr<Lock> hold, OnMessage onMessage)
        : m_hold(std::move(hold)), m_file(std::move(file)), m_fd(fd),
          m_notifier(fd, QSocketNotifier::Read), m_onMessage(std::move(onMessage)) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier, [this] {
            while (true) {
                UniqueFd client(
                    ::accept4(m_fd.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK));
                if (!client)
                    return;
                Caller caller = callerOf(client.get());
                // Another user may fill a few places where an abstract name lets them in,
                // never all: the user's own starts still get through.
                const auto connections = m_connections.findChildren<Connection*>();
                const auto strangers = std::count_if(connections.begin(), connections.end(),
                                                     [](auto* c) { return !c->sameUser(); });
                if (connections.size() >= 32 || (!caller.sameUser && strangers >= 4))
                    continue;
                new Connection(client.release(), std::move(caller), m_onMessage, &m_connections);
            }
        });
    }
    // While the lock is still ours, so no newer copy's file is taken.
    ~SocketListener() override {
        if (!m_file.isEmpty())
            ::unlink(m_file.constData());
    }
    SocketListener(const SocketListener&) = delete;
    SocketListener& operator=(const SocketListener&) = delete;

private:
    std::unique_ptr<Lock> m_hold;
    QByteArray m_file;
    UniqueFd m_fd;
    QSocketNotifier m_notifier;
    OnMessage m_onMessage;
    QObject m_connections; // parent of the open ones, which go with it
};

// Waits until fd is ready for events, false at the deadline.
bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    while (true) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return false;
    }
}

} // namespace

LockResult lockFolder(const QString& lockPath) {
    const QByteArray path = QFile::encodeName(lockPath);
    // A few rounds: the file can be removed or replaced between our open and our lock.
    for (int round = 0; round < 4; ++round) {
        UniqueFd fd(::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666));
        if (!fd) {
            const int error = errno;
            bool leftover = error == ELOOP || error == EISDIR;
            if (error == EACCES) {
                // Another user's copy may hold it; whether it runs shows through a read-only open.
                const UniqueFd reader(::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
                if (reader && holder(reader.get()) == F_WRLCK)
                    return {LockState::HeldElsewhere, nullptr};
                leftover = static_cast<bool>(reader);
            }
            // Nobody holds a link, a folder, or a killed root run's file: in our own folder it
            // is made anew, elsewhere the channel decides alone.
            if (!leftover || !folderIsOurs(lockPath) ||
                (error == EISDIR ? ::rmdir(path.constData()) : ::unlink(path.constData())) != 0)
                return {};
            continue;
        }
        flock lock = wholeFile(F_WRLCK);
        if (::fcntl(fd.get(), F_OFD_SETLK, &lock) == 0) {
            if (!sameFile(fd.get(), path))
                continue;
            return {LockState::Held, std::make_unique<FileLock>(fd.release(), path)};
        }
        if (errno != EAGAIN && errno != EACCES)
            return {};
        const short other = holder(fd.get());
        if (other == F_WRLCK)
            return {LockState::HeldElsewhere, nullptr};
        // A copy of Tovik only ever holds a write lock: a read lock is someone who could
        // merely read the file. The folder is ours, so the file is made anew.
        if (other == F_RDLCK && ::unlink(path.constData()) != 0)
            return {};
    }
    return {};
}

QString channelName(const QString& key) {
    // Only this user can make a file in the private runtime folder.
    const QString folder = privateRuntimeFolder();
    QString file = folder + QStringLiteral("/tovik-") + key;
    socklen_t length = 0;
    if (!folder.isEmpty())
        socketAddress(file, length);
    if (length != 0)
        return file;
    // Anyone can bind an abstract name: the user id keeps other users' copies off ours, and
    // the peer's credentials expose whoever took it.
    return QStringLiteral("tovik-%1-%2").arg(::geteuid()).arg(key);
}

ChannelResult claimChannel(const QString& name, OnMessage onMessage,
                           std::chrono::milliseconds wait) {
    socklen_t length = 0;
    const sockaddr_un address = socketAddress(name, length);
    if (length == 0)
        return {};
    std::unique_ptr<Lock> hold;
    QByteArray file;
    if (name.startsWith(u'/')) {
        // A killed copy's socket file stays: a lock beside it tells whose the name is.
        LockResult lock = lockFolder(name + QStringLiteral(".lock"));
        if (lock.state == LockState::HeldElsewhere)
            return {askToShow(name, wait), nullptr};
        if (lock.state != LockState::Held)
            return {};
        hold = std::move(lock.lock);
        file = QFile::encodeName(name);
        ::unlink(file.constData());
    }
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (!fd)
        return {};
    // One socket at a time holds a name: whoever has it came first.
    if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) != 0)
        return {errno == EADDRINUSE ? askToShow(name, wait) : Channel::Unavailable, nullptr};
    if (::listen(fd.get(), 8) != 0)
        return {};
    return {Channel::Listening,
            std::make_unique<SocketListener>(fd.release(), std::move(file), std::move(hold),
                                             std::move(onMessage))};
}

Channel askToShow(const QString& name, std::chrono::milliseconds wait) {
    socklen_t length = 0;
    const sockaddr_un address = socketAddress(name, length);
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (length != 0) {
        const UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd)
            break;
        // The connection itself is the request; the running copy reads nothing.
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0)
            return peerIsThisUser(fd.get()) ? Channel::Shown : Channel::Stranger;
        // Nobody listens yet (a copy between its lock and its socket), or the queue is full.
        if ((errno != ECONNREFUSED && errno != EAGAIN && errno != ENOENT) ||
            std::chrono::steady_clock::now() >= deadline)
            break;
        QThread::msleep(50);
    }
    return Channel::NoAnswer;
}

Exchange exchange(const QString& name, const QByteArray& message,
                  std::chrono::milliseconds connectWait, std::chrono::milliseconds replyWait) {
    socklen_t length = 0;
    const sockaddr_un address = socketAddress(name, length);
    auto deadline = std::chrono::steady_clock::now() + connectWait;
    UniqueFd fd;
    while (length != 0) {
        fd.reset(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
        if (!fd)
            return {Channel::Unavailable, {}};
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), length) == 0)
            break;
        fd.reset();
        if ((errno != ECONNREFUSED && errno != EAGAIN && errno != ENOENT) ||
            std::chrono::steady_clock::now() >= deadline)
            break;
        QThread::msleep(50);
    }
    if (!fd)
        return {Channel::Absent, {}};
    // Whoever took the name hears nothing of ours unless it is this user's.
    if (!peerIsThisUser(fd.get()))
        return {Channel::Stranger, {}};
    deadline = std::chrono::steady_clock::now() + replyWait;
    QByteArray out = frame(message);
    while (!out.isEmpty()) {
        const ssize_t sent =
            ::send(fd.get(), out.constData(), static_cast<size_t>(out.size()), MSG_NOSIGNAL);
        if (sent > 0)
            out.remove(0, sent);
        else if ((sent < 0 && errno != EAGAIN && errno != EINTR) ||
                 !waitFor(fd.get(), POLLOUT, deadline))
            return {Channel::NoAnswer, {}};
    }
    QByteArray in;
    while (true) {
        const qsizetype size = framedLength(in);
        if (size >= 0)
            return {Channel::Shown, in.mid(4, size)};
        if (size == -2 || !waitFor(fd.get(), POLLIN, deadline))
            return {Channel::NoAnswer, {}};
        char chunk[4096];
        const ssize_t got = ::read(fd.get(), chunk, sizeof(chunk));
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR))
            return {Channel::NoAnswer, {}};
        if (got > 0)
            in.append(chunk, got);
    }
}

} // namespace tovik::app::instance
