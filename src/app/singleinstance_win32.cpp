// The single instance on Windows: Qt's lock file in the folder (a dead copy's lock is
// taken over by its process id), a named mutex that says which of a user's starts came
// first, and a named pipe for the request.
#include "app/instancechannel.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>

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

private:
    HANDLE m_handle;
};

// The user's security id as text: a local and a domain user may share a name, never an id.
QString userSid() {
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token))
        return {};
    const Handle owned(token);
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    const auto buffer = std::make_unique<std::byte[]>(size);
    if (size == 0 || !GetTokenInformation(token, TokenUser, buffer.get(), size, &size))
        return {};
    wchar_t* text = nullptr;
    if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &text))
        return {};
    const QString sid = QString::fromWCharArray(text);
    LocalFree(text);
    return sid;
}

class QtLock final : public Lock {
public:
    explicit QtLock(std::unique_ptr<QLockFile> file) : m_file(std::move(file)) {}

private:
    std::unique_ptr<QLockFile> m_file;
};

class PipeListener final : public Listener {
public:
    PipeListener(Handle first, std::function<void()> onRequest)
        : m_first(std::move(first)), m_onRequest(std::move(onRequest)) {
        QObject::connect(&m_server, &QLocalServer::newConnection, &m_server, [this] {
            while (QLocalSocket* socket = m_server.nextPendingConnection()) {
                m_onRequest();
                socket->disconnectFromServer();
                QObject::connect(socket, &QLocalSocket::disconnected, socket,
                                 &QObject::deleteLater);
            }
        });
    }
    bool listen(const QString& name) {
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        return m_server.listen(name);
    }

private:
    Handle m_first;
    QLocalServer m_server;
    std::function<void()> m_onRequest;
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

ChannelResult claimChannel(const QString& name, std::function<void()> onRequest,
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
    auto listener = std::make_unique<PipeListener>(std::move(first), std::move(onRequest));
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

} // namespace tovik::app::instance
