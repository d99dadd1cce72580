// The Linux side: processes from /proc, and a pidfd that becomes readable when one ends.
#include "processwatch_platform.h"
#include "text/uniquefd.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tovik::process {

using text::UniqueFd;

namespace {

// TASK_COMM_LEN less its NUL: the kernel keeps this many bytes of a program's name.
constexpr qsizetype kernelNameLength = 15;
constexpr qsizetype detailLength = 300;
// Enough for argv[0] (PATH_MAX) and the detail; a command line can run to megabytes.
constexpr qsizetype commandLineLimit = 8192;

QByteArray readAt(int dir, const char* file, qsizetype limit) {
    const UniqueFd fd(::openat(dir, file, O_RDONLY | O_CLOEXEC));
    QByteArray data;
    if (!fd)
        return data;
    std::array<char, 4096> buffer{};
    while (data.size() < limit) {
        const ssize_t n = ::read(fd.get(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        data.append(buffer.data(), n);
    }
    return data;
}

UniqueFd openProcessDir(qint64 pid) {
    if (pid <= 0 || pid > INT_MAX)
        return UniqueFd();
    const QByteArray path = "/proc/" + QByteArray::number(pid);
    return UniqueFd(::open(path.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// PF_KTHREAD in field 9 of stat.
constexpr qulonglong kernelThreadFlag = 0x00200000;

// Field 22 of stat, the start in clock ticks after boot; none for a process that has ended,
// a zombie included, nor for a kernel thread. The name before it may hold spaces and
// parentheses: read after the last ')'.
std::optional<qint64> startTimeAt(int dir) {
    const QByteArray stat = readAt(dir, "stat", 4096);
    const qsizetype close = stat.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.mid(close + 1).simplified().split(' ');
    // fields[0] is field 3, the state.
    if (fields.size() < 20 || fields[0].isEmpty() || fields[0][0] == 'Z' || fields[0][0] == 'X')
        return std::nullopt;
    bool ok = false;
    if (fields[6].toULongLong(&ok) & kernelThreadFlag || !ok)
        return std::nullopt;
    const qint64 start = fields[19].toLongLong(&ok);
    return ok ? std::optional<qint64>(start) : std::nullopt;
}

std::optional<qint64> startTimeOf(qint64 pid) {
    const UniqueFd dir = openProcessDir(pid);
    return dir ? startTimeAt(dir.get()) : std::nullopt;
}

// The real uid, the first of the four on the "Uid:" line.
std::optional<uid_t> realUidAt(int dir) {
    for (const QByteArray& line : readAt(dir, "status", 16384).split('\n')) {
        if (!line.startsWith("Uid:"))
            continue;
        bool ok = false;
        const QList<QByteArray> ids = line.mid(4).simplified().split(' ');
        const uint uid = ids.value(0).toUInt(&ok);
        return ok ? std::optional<uid_t>(uid) : std::nullopt;
    }
    return std::nullopt;
}

QString detailOf(QByteArray commandLine) {
    while (commandLine.endsWith('\0'))
        commandLine.chop(1);
    QString detail = QString::fromUtf8(commandLine.replace('\0', ' ')).simplified();
    if (detail.size() > detailLength) {
        detail.truncate(detailLength - 1);
        if (detail.back().isHighSurrogate())
            detail.chop(1);
        detail += QChar(0x2026); // …
    }
    return detail;
}

std::optional<ProcessInfo> readProcess(qint64 pid) {
    if (pid == ::getpid())
        return std::nullopt;
    // Every file through the folder's descriptor: it stays with this process, so a pid reused
    // meanwhile makes the reads fail instead of mixing two processes.
    const UniqueFd dir = openProcessDir(pid);
    if (!dir)
        return std::nullopt;
    const std::optional<qint64> start = startTimeAt(dir.get());
    const QByteArray commandLine = readAt(dir.get(), "cmdline", commandLineLimit);
    // No test on the command line: a live process shows none for a moment while it execs.
    if (!start)
        return std::nullopt;
    QByteArray comm = readAt(dir.get(), "comm", 64);
    if (comm.endsWith('\n'))
        comm.chop(1);
    const QByteArray argv0 = commandLine.left(commandLine.indexOf('\0'));
    const QByteArray program = argv0.mid(argv0.lastIndexOf('/') + 1);
    const std::optional<uid_t> uid = realUidAt(dir.get());

    ProcessInfo info;
    info.pid = pid;
    // The kernel's name, or argv[0]'s base name where the kernel cut that short.
    const bool cut = comm.size() == kernelNameLength && program.startsWith(comm);
    info.name = QString::fromUtf8(cut ? program : comm);
    info.program = QString::fromUtf8(program);
    info.detail = detailOf(commandLine);
    info.startTime = *start;
    info.own = uid && *uid == ::getuid();
    return info;
}

class PidfdWait final : public platform::EndWait {
public:
    PidfdWait(int pidfd, std::function<void()> onEnd)
        : m_pidfd(pidfd), m_notifier(pidfd, QSocketNotifier::Read) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, &m_notifier,
                         [this, onEnd = std::move(onEnd)] {
                             // Readable from the end on: once is all there is to tell.
                             m_notifier.setEnabled(false);
                             onEnd();
                         });
    }

private:
    UniqueFd m_pidfd; // outlives the notifier on it
    QSocketNotifier m_notifier;
};

} // namespace

std::vector<ProcessInfo> listProcesses() {
    std::vector<ProcessInfo> processes;
    const std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), &::closedir);
    if (!proc)
        return processes;
    while (const dirent* entry = ::readdir(proc.get())) {
        bool ok = false;
        const qint64 pid = QByteArray(entry->d_name).toLongLong(&ok);
        if (!ok)
            continue;
        if (std::optional<ProcessInfo> info = readProcess(pid))
            processes.push_back(std::move(*info));
    }
    platform::sortProcesses(processes);
    return processes;
}

std::optional<ProcessInfo> processById(qint64 pid) {
    return readProcess(pid);
}

bool nameMatches(const ProcessInfo& process, const QString& name) {
    if (!platform::possibleName(name))
        return false;
    if (name == process.name || name == process.program)
        return true;
    // In bytes, as the kernel cuts. `name` may be argv[0]'s longer form of the kernel's name;
    // a longer name whose first 15 bytes are the kernel's whole (cut) name means the program.
    const QByteArray wanted = name.toUtf8();
    const QByteArray comm = process.name.toUtf8().left(kernelNameLength);
    return wanted == comm || (wanted.size() > kernelNameLength && comm.size() == kernelNameLength &&
                              wanted.startsWith(comm));
}

namespace platform {

EndWaitResult waitForEnd(const ProcessInfo& process, std::function<void()> onEnd) {
    // Another user's process is only looked at, at each check().
    if (!process.own)
        return {};
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0));
    if (pidfd < 0) // ENOSYS before Linux 5.3, EPERM under some sandboxes
        return {errno == ESRCH ? Opened::Ended : Opened::PollOnly, nullptr};
    auto wait = std::make_unique<PidfdWait>(pidfd, std::move(onEnd));
    // The pid may have gone to a newcomer between the list and the pidfd, which then holds
    // the newcomer: the one listed has ended.
    if (startTimeOf(process.pid) != process.startTime)
        return {Opened::Ended, nullptr};
    return {Opened::Waiting, std::move(wait)};
}

bool isRunning(const ProcessInfo& process) {
    return startTimeOf(process.pid) == process.startTime;
}

} // namespace platform

} // namespace tovik::process
