// Entries that wait for a program to end: each keeps its watch, and once the program has
// ended its row is given the minute its run is placed at, from where the tick, the warnings,
// cancel and postpone treat it as any other run.
#pragma once

#include "process/processwatch.h"
#include "schedule/schedulerows.h"
#include "text/clock.h"

#include <QObject>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace tovik::scheduler {

class ProgramWaits final : public QObject {
    Q_OBJECT

public:
    using Log = std::function<void(const QString&)>;
    // Both outlive the waits.
    ProgramWaits(schedule::ScheduleRows& rows, const text::Clock& clock, Log log);
    ~ProgramWaits() override;

    // A watch begun before its entry is added, so that nothing is added for a program that
    // does not run: refusal says why in Japanese; polled, that some process is only looked
    // at each tick.
    struct Begun {
        std::unique_ptr<process::ProcessWatch> watch;
        process::Target target; // with the name of a process given by its number
        QString refusal;
        bool polled = false;
    };
    static Begun begin(const process::Target& target);
    // The entry with this key now waits on the watch.
    void adopt(quintptr key, std::unique_ptr<process::ProcessWatch> watch);
    // Its row is going, or was replaced by an edit.
    void forget(quintptr key);
    // The tick's look at processes no notifier watches.
    void check();
    // For the row's tooltip: what it waits for; nothing for an entry that does not wait.
    QString describe(quintptr key) const;
    // The entries still waiting, in words, for the notice at the close; nothing when none.
    QString pending() const;

    // The editor's list: each program of the user once (all its processes), then each process
    // of a program that runs several; another user's processes are not offered.
    struct Choice {
        QString text;
        process::Target target;
    };
    static std::vector<Choice> choices(const std::vector<process::ProcessInfo>& processes);

private:
    void ended(quintptr key);

    schedule::ScheduleRows& m_rows;
    const text::Clock& m_clock;
    Log m_log;
    std::map<quintptr, std::unique_ptr<process::ProcessWatch>> m_watches;
};

} // namespace tovik::scheduler
