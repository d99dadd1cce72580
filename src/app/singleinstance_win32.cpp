// The single instance on Windows: Qt's lock file in the folder (a dead copy's lock is
// taken over by its process id), a named mutex that says which of a user's starts came
// first, and a named pipe for the request.
#include "app/instancechannel.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <windows.h>

#include <sddl.h>

namespace tovik::app::instance {

namespace {

class Handle final {
public:
    explicit Handle(HANDLE handle = nullptr) : m_handle(handle) {}
    ~Handle() {
        if (m_handle != nullptr)
            CloseHandle(m_handle);
    }
    Handle(Handle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle& operator=(Handle&&) = delete;
    explicit operator bool() const { return m_handle != nullptr; }
    HANDLE get() const { return m_handle; }

private:
    HANDLE m_handle;
};

// A process's user's security id as text: a local and a domain user may share a name,
// never an id.
QString sidOf(HANDLE process) {
    HANDLE token = nullptr;
    if (!OpenProcessToken(process, TOKEN_QUERY, &token))
        return {};
    const Handle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    if (size == 0)
        return {};
    const auto buffer = std::make_unique<std::byte[]>(size);
    if (!GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
        return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text))
        return {};
    const QString sid = QString::fromWCharArray(text);
    LocalFree(text);
    return sid;
}

QString userSid() {
    return sidOf(GetCurrentProcess());
}

// Whose process is at the other end of a pipe: the pipe's access list keeps other users
// out, and this says so again for the request.
Caller callerOf(qintptr descriptor, bool ofServer) {
    const auto pipe = reinterpret_cast<HANDLE>(descriptor);
    ULONG pid = 0;
    if (!(ofServer ? GetNamedPipeServerProcessId(pipe, &pid)
                   : GetNamedPipeClientProcessId(pipe, &pid)))
        return {false, QStringLiteral("?")};
    const Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    const QString sid = process ? sidOf(process.get()) : QString();
    if (!sid.isEmpty() && sid == userSid())
        return {true, {}};
    return {false,
            QStringLiteral("%1 (pid %2)").arg(sid.isEmpty() ? QStringLiteral("?") : sid).arg(pid)};
}

// One second start: its message in, then the answer out; it goes at the end, an error or
// kCallerLimit.
class Connection final : public QObject {
public:
    Connection(QLocalSocket* socket, Caller caller, const OnMessage& onMessage, QObject* parent)
        : QObject(parent), m_socket(socket), m_caller(std::move(caller)), m_onMessage(onMessage) {
        socket->setParent(this);
        connect(socket, &QLocalSocket::readyRead, this, &Connection::read);
        connect(socket, &QLocalSocket::disconnected, this, &Connection::read);
        m_limit.setSingleShot(true);
        connect(&m_limit, &QTimer::timeout, this, &Connection::end);
        m_limit.start(kCallerLimit);
        // What came, or went, before the signals were there.
        QMetaObject::invokeMethod(this, &Connection::read, Qt::QueuedConnection);
    }

private:
    void read() {
        if (m_taken) {
            if (m_socket->state() == QLocalSocket::UnconnectedState)
                end();
            return;
        }
        m_in += m_socket->readAll();
        const qsizetype length = framedLength(m_in);
        if (length >= 0) {
            m_taken = true;
            QPointer<Connection> self(this);
            m_onMessage(m_caller, m_in.mid(4, length), [self](const QByteArray& reply) {
                if (self && !std::exchange(self->m_answered, true)) {
                    self->m_socket->write(frame(reply));
                    self->m_socket->disconnectFromServer();
                }
            });
        } else if (m_socket->state() == QLocalSocket::UnconnectedState) {
            // A bare connection asks for the window, as earlier versions' starts do.
            if (m_in.isEmpty())
                m_onMessage(m_caller, {}, [](const QByteArray&) {});
            end();
        } else if (length == -2) {
            end();
        }
    }
    void end() {
        m_taken = true;
        deleteLater();
    }

    QLocalSocket* m_socket; // a child
    Caller m_caller;
    const OnMessage& m_onMessage; // the listener's, which outlives its connections
    QTimer m_limit;
    QByteArray m_in;
    bool m_taken = false;
    bool m_answered = false;
};

class QtLock final : public Lock {
public:
    explicit QtLock(std::unique_ptr<QLockFile> file) : m_file(std::move(file)) {}

private:
    std::unique_ptr<QLockFile> m_file;
};

class PipeListener final : public Listener {
public:
    PipeListener(Handle first, OnMessage onMessage)
        : m_first(std::move(first)), m_onMessage(std::move(onMessage)) {
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection())
                new Connection(socket, callerOf(socket->socketDescriptor(), false), m_onMessage,
                               &m_connections);
        });
    }
    bool listen(const QString& name) {
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        return m_server.listen(name);
    }

private:
    Handle m_first;
    OnMessage m_onMessage;
    QLocalServer m_server;
    QObject m_connections; // parent of the open ones, which go before the server
};

} // namespace

LockResult lockFolder(const QString& lockPath) {
    auto file = std::make_unique<QLockFile>(lockPath);
    // Never stale by age: only a lock whose process has gone is taken over.
    file->setStaleLockTime(0);
    if (file->tryLock(0))
        return {LockState::Held, std::make_unique<QtLock>(std::move(file))};
    return {file->error() == QLockFile::LockFailedError ? LockState::HeldElsewhere
                                                        : LockState::Unavailable,
            nullptr};
}

QString channelName(const QString& key) {
    // Pipe names are machine-wide: the user's id keeps other users' copies off ours.
    return QStringLiteral("tovik-%1-%2").arg(userSid(), key);
}

ChannelResult claimChannel(const QString& name, OnMessage onMessage,
                           std::chrono::milliseconds wait) {
    // Many servers may listen on one pipe name; a mutex has one creator, whose default
    // access list keeps other (unprivileged) users out.
    const std::wstring mutexName = (QStringLiteral("Global\\") + name).toStdWString();
    Handle first(CreateMutexW(nullptr, FALSE, mutexName.c_str()));
    if (!first)
        return {GetLastError() == ERROR_ACCESS_DENIED ? Channel::Stranger : Channel::Unavailable,
                nullptr};
    if (GetLastError() == ERROR_ALREADY_EXISTS)
        return {askToShow(name, wait), nullptr};
    auto listener = std::make_unique<PipeListener>(std::move(first), std::move(onMessage));
    if (!listener->listen(name))
        return {};
    return {Channel::Listening, std::move(listener)};
}

Channel askToShow(const QString& name, std::chrono::milliseconds wait) {
    // The connection itself is the request, as on Linux.
    const QDeadlineTimer deadline(wait);
    while (true) {
        QLocalSocket socket;
        socket.connectToServer(name);
        if (socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) {
            socket.disconnectFromServer();
            return Channel::Shown;
        }
        if (deadline.hasExpired())
            return Channel::NoAnswer;
        QThread::msleep(50);
    }
}

Exchange exchange(const QString& name, const QByteArray& message,
                  std::chrono::milliseconds connectWait, std::chrono::milliseconds replyWait) {
    const QDeadlineTimer connectBy(connectWait);
    QLocalSocket socket;
    while (true) {
        socket.connectToServer(name);
        if (socket.waitForConnected(static_cast<int>(connectBy.remainingTime())))
            break;
        if (connectBy.hasExpired())
            return {Channel::Absent, {}};
        QThread::msleep(50);
    }
    // Whoever took the name hears nothing of ours unless it is this user's.
    if (!callerOf(socket.socketDescriptor(), true).sameUser)
        return {Channel::Stranger, {}};
    const QDeadlineTimer replyBy(replyWait);
    socket.write(frame(message));
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(static_cast<int>(replyBy.remainingTime())))
            return {Channel::NoAnswer, {}};
    QByteArray in;
    while (true) {
        in += socket.readAll();
        const qsizetype size = framedLength(in);
        if (size >= 0)
            return {Channel::Shown, in.mid(4, size)};
        if (size == -2 || replyBy.hasExpired() ||
            (socket.state() != QLocalSocket::ConnectedState && socket.bytesAvailable() == 0))
            return {Channel::NoAnswer, {}};
        socket.waitForReadyRead(static_cast<int>(replyBy.remainingTime()));
    }
}

} // namespace tovik::app::instance
