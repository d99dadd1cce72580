// The user's running programs, and a watch that says when a program (every process of a
// name, or one process) has ended.
#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace tovik::process {

struct ProcessInfo {
    qint64 pid = 0;
    QString name;         // what a person calls it: the executable's base name
    QString detail;       // the command line, or a window title where that says more
    qint64 startTime = 0; // with the pid, tells the process from a later one with its number
    bool own = false;     // runs as this user
    // Linux: the base name of argv[0], which may differ from the kernel's name (cut to 15
    // characters) that `name` is made from; empty elsewhere.
    QString program;
};

// The running processes, the user's own first, then by name.
std::vector<ProcessInfo> listProcesses();
std::optional<ProcessInfo> processById(qint64 pid);
// True when a person asking for `name` means this process.
bool nameMatches(const ProcessInfo& process, const QString& name);

// What to wait for: every own process of a name, or the one process with a pid.
struct Target {
    QString name;
    qint64 pid = 0;
};

class ProcessWatch final : public QObject {
    Q_OBJECT

public:
    explicit ProcessWatch(Target target, QObject* parent = nullptr);
    ~ProcessWatch() override;

    enum class Start {
        Watching,    // each process is watched without a poll
        Polling,     // some only by a look at each check() (another user's, no pidfd)
        NoneRunning, // nothing to wait for: a name with no process of the user, a pid gone
        NotOwn,      // a pid that belongs to another user
    };
    Start start();
    // The tick's look at processes that cannot be watched otherwise.
    void check();
    int remaining() const;
    const Target& target() const;

signals:
    // Every watched process has ended, and no new one of the name runs. Once.
    void ended();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace tovik::process
