// The Windows side: processes from a Toolhelp snapshot, and a process handle that Windows
// signals when the process ends.
#include "processwatch_platform.h"

#include <QWinEventNotifier>
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstddef>

namespace tovik::process {

namespace {

struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
// One owner for a kernel handle; null stands for none.
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

UniqueHandle openProcess(qint64 pid, DWORD access) {
    return UniqueHandle(::OpenProcess(access, FALSE, static_cast<DWORD>(pid)));
}

// The creation time, in 100 ns steps since 1601.
std::optional<qint64> creationTime(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!::GetProcessTimes(process, &created, &exited, &kernel, &user))
        return std::nullopt;
    return static_cast<qint64>((static_cast<quint64>(created.dwHighDateTime) << 32) |
                               created.dwLowDateTime);
}

// The token's TOKEN_USER, as bytes; empty when the token may not be read (another user's).
std::vector<std::byte> tokenUser(HANDLE process) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &raw))
        return {};
    const UniqueHandle token(raw);
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    std::vector<std::byte> user(size);
    if (size == 0 || !::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size))
        return {};
    return user;
}

PSID sidOf(std::vector<std::byte>& user) {
    return reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid;
}

bool ownedByUs(HANDLE process) {
    static std::vector<std::byte> mine = tokenUser(::GetCurrentProcess());
    std::vector<std::byte> theirs = tokenUser(process);
    return !mine.empty() && !theirs.empty() && ::EqualSid(sidOf(mine), sidOf(theirs));
}

QString imagePath(HANDLE process) {
    std::vector<wchar_t> path(32768); // the longest path Windows has
    auto size = static_cast<DWORD>(path.size());
    if (!::QueryFullProcessImageNameW(process, 0, path.data(), &size))
        return {};
    return QString::fromWCharArray(path.data(), static_cast<qsizetype>(size));
}

ProcessInfo describe(DWORD pid, const wchar_t* exeFile) {
    ProcessInfo info;
    info.pid = pid;
    info.name = QString::fromWCharArray(exeFile);
    // The limited right only: granted for most processes, where the full one is refused.
    if (const UniqueHandle process = openProcess(pid, PROCESS_QUERY_LIMITED_INFORMATION)) {
        info.detail = imagePath(process.get());
        info.startTime = creationTime(process.get()).value_or(0);
        info.own = ownedByUs(process.get());
    }
    return info;
}

// Every process but the idle one and Tovik itself, or only `pid`.
std::vector<ProcessInfo> snapshot(std::optional<DWORD> pid) {
    std::vector<ProcessInfo> processes;
    const HANDLE raw = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (raw == INVALID_HANDLE_VALUE)
        return processes;
    const UniqueHandle snap(raw);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = ::Process32FirstW(snap.get(), &entry); more;
         more = ::Process32NextW(snap.get(), &entry)) {
        const DWORD id = entry.th32ProcessID;
        if (id == 0 || id == ::GetCurrentProcessId() || (pid && id != *pid))
            continue;
        processes.push_back(describe(id, entry.szExeFile));
    }
    return processes;
}

class HandleWait final : public platform::EndWait {
public:
    HandleWait(UniqueHandle process, std::function<void()> onEnd)
        : m_process(std::move(process)), m_notifier(m_process.get()) {
        QObject::connect(&m_notifier, &QWinEventNotifier::activated, &m_notifier,
                         [this, onEnd = std::move(onEnd)] {
                             // Signalled from the end on: once is all there is to tell.
                             m_notifier.setEnabled(false);
                             onEnd();
                         });
    }

private:
    UniqueHandle m_process; // outlives the notifier on it
    QWinEventNotifier m_notifier;
};

QStringView withoutExe(QStringView name) {
    return name.endsWith(u".exe", Qt::CaseInsensitive) ? name.chopped(4) : name;
}

} // namespace

std::vector<ProcessInfo> listProcesses() {
    std::vector<ProcessInfo> processes = snapshot(std::nullopt);
    platform::sortProcesses(processes);
    return processes;
}

std::optional<ProcessInfo> processById(qint64 pid) {
    if (pid <= 0 || pid > 0xFFFFFFFF)
        return std::nullopt;
    std::vector<ProcessInfo> found = snapshot(static_cast<DWORD>(pid));
    return found.empty() ? std::nullopt : std::optional<ProcessInfo>(std::move(found.front()));
}

bool nameMatches(const ProcessInfo& process, const QString& name) {
    return platform::possibleName(name) &&
           withoutExe(process.name).compare(withoutExe(name), Qt::CaseInsensitive) == 0;
}

namespace platform {

EndWaitResult waitForEnd(const ProcessInfo& process, std::function<void()> onEnd) {
    // Another user's process is only looked at, at each check().
    if (!process.own)
        return {};
    UniqueHandle handle = openProcess(process.pid, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION);
    if (!handle) // an unknown pid is an invalid parameter
        return {::GetLastError() == ERROR_INVALID_PARAMETER ? Opened::Ended : Opened::PollOnly,
                nullptr};
    // The pid may have gone to a newcomer since the list; a handle to an ended process is
    // signalled already.
    if (creationTime(handle.get()) != process.startTime ||
        ::WaitForSingleObject(handle.get(), 0) == WAIT_OBJECT_0)
        return {Opened::Ended, nullptr};
    return {Opened::Waiting, std::make_unique<HandleWait>(std::move(handle), std::move(onEnd))};
}

bool isRunning(const ProcessInfo& process) {
    if (const UniqueHandle handle =
            openProcess(process.pid, SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION))
        return ::WaitForSingleObject(handle.get(), 0) == WAIT_TIMEOUT &&
               creationTime(handle.get()) == process.startTime;
    if (::GetLastError() == ERROR_INVALID_PARAMETER)
        return false;
    // No handle for us: the pid still listed, with the same start where that can be read.
    const std::optional<ProcessInfo> now = processById(process.pid);
    return now && (now->startTime == 0 || now->startTime == process.startTime);
}

} // namespace platform

} // namespace tovik::process
