// The one place that decides and acts: the tick, the plan of coming runs, the warnings
// before them, the cancels and postponements of single runs, and the File menu's commands. No
// widgets: it reads the list through ScheduleRows, acts and logs through TickActions and warns
// through a WarningChannel.
#pragma once

#include "idle/idlesource.h"
#include "notify/warningchannel.h"
#include "schedule/schedulerows.h"
#include "scheduler/plan.h"
#include "scheduler/runjournal.h"
#include "scheduler/runrecord.h"
#include "scheduler/tick.h"
#include "scheduler/warnings.h"
#include "text/clock.h"

#include <QObject>
#include <QStringList>
#include <QTimer>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tovik::scheduler {

// A run held at its minute while someone works, until the latest minute it may still come.
struct Waiting {
    WallMinute until;
    int idleMinutes = 0;
    QString told; // what the log last said about why it waits
};

class Runner final : public QObject {
    Q_OBJECT

public:
    // All three outlive the runner.
    Runner(const schedule::ScheduleRows& rows, TickActions& actions, const text::Clock& clock);
    ~Runner() override;

    // The plan and the warnings begin here, once the window is on the screen; until then
    // the tick alone runs, as a start-up loading a long list must not replan each row.
    void start(std::unique_ptr<notify::WarningChannel> channel);

    // Where what becomes of each run is kept beyond this start; none: nowhere. It outlives
    // the runner.
    void setJournal(RunJournal* journal) { m_journal = journal; }
    // Where the time nobody used the computer is read, for entries that wait for that; none:
    // someone is taken to be there. It outlives the runner, and is asked only for them.
    void setIdleSource(idle::IdleSource* source) { m_idle = source; }
    // Whether the administrator forbids 今回は中止 and 15分延期 of the entries they set.
    // The warnings' lead times in minutes, largest first; none: Tovik's own.
    void setWarningLeads(const QList<int>& minutes) { m_warnings.setLeads(minutes); }
    void setManagedLimits(bool cancelForbidden, bool postponeForbidden) {
        m_managedCancelForbidden = cancelForbidden;
        m_managedPostponeForbidden = postponeForbidden;
    }

    // TIM_MAIN's tick.
    void tick();
    // The File menu's command: the action at once, with its line and, if refused, why.
    void runNow(power::PowerAction action);
    // The list changed; the plan follows at most ten times a second.
    void listChanged();
    // The entry with this key is being removed, or edited: its warnings, cancels and
    // postponements go; an edited entry's run carried out stays done.
    void rowGoing(quintptr key, bool edited = false);

    // "今回は中止" and "15分延期" of the run of the entry with this key at this minute;
    // nothing when it has been carried out already.
    // True when the run was cancelled.
    bool cancel(quintptr key, WallMinute at);
    void postpone(quintptr key, WallMinute at);
    // The same for an entry's next run (the list's pop-up menu) and for the first planned
    // run with a power action (the tray).
    void cancelAt(int position);
    void postponeAt(int position);
    bool cancelNext();
    void postponeNext();

    // The entry's next run, if it has one.
    std::optional<PlannedRun> nextRunAt(int position) const;
    std::optional<PlannedRun> nextPowerRun() const;
    bool canPostpone(const PlannedRun& run) const;
    // "次回: 22:00 シャットダウン（あと14分）" today, "次回: 2026/12/14 08:00 再起動" later,
    // or "予定なし"; then a line for each run that waits for nobody to be there.
    QString nextRunText() const;
    // Every coming run, one line each, worded as the tray words the next one.
    QStringList comingRuns();
    // What became of the entry's coming runs, for its row's tooltip: a cancel and a
    // postponement, one line each, or nothing.
    QString runNote(int position) const;

    const std::vector<PlannedRun>& plan() const { return m_plan; }
    // Replans from the list and the clock and gives the warnings due now.
    void refreshPlan();
    // Gives the warnings due now; a timer calls it every second.
    void check();

signals:
    void planChanged();
    // Something about a run the person at the screen should learn at once (the log could
    // not be saved, so the action went ahead without it).
    void notice(const QString& text);

private:
    int positionOf(quintptr key) const;
    QString runText(const PlannedRun& run) const;
    // Entries that run only when nobody uses the computer: whether a run due now must wait,
    // and, each tick, the runs that wait.
    bool mustWait(int position, const schedule::WhenRule& rule, const RunId& run);
    void tickWaiting();
    idle::Reading readIdle();
    std::map<RunId, Waiting>::iterator waitingOf(quintptr key);
    void cancelWaiting(std::map<RunId, Waiting>::iterator waiting);
    std::optional<PlannedRun> runOf(quintptr key, WallMinute at) const;
    void withdraw(quintptr key);
    void giveWarnings(const QDateTime& now);
    void passOverSkippedRuns();
    void tell(const QString& text);
    void journal(RunEvent event, const PlannedRun& run, const QString& detail = {});

    const schedule::ScheduleRows& m_rows;
    TickActions& m_actions;
    const text::Clock& m_clock;
    std::unique_ptr<notify::WarningChannel> m_channel;
    RunJournal* m_journal = nullptr;
    idle::IdleSource* m_idle = nullptr;
    bool m_managedCancelForbidden = false;
    bool m_managedPostponeForbidden = false;
    bool forbidden(int position, bool cancel);
    std::map<RunId, Waiting> m_waiting;
    std::optional<std::pair<quint64, idle::Reading>> m_reading; // one reading per tick
    quint64 m_ticks = 0;
    RunRecord m_record;
    TickMemory m_memory;
    WarningSchedule m_warnings;
    std::vector<PlannedRun> m_plan;
    WallMinute m_plannedAt{-1};
    // The warnings go by the wall clock, which may be put back or forward, change with
    // summer time or stand still while the computer sleeps: a timer set for a moment on it
    // would miss. A look each second costs a few microseconds when nothing is due.
    QTimer m_clockTimer;
    QTimer m_listChanged;
    bool m_started = false;
    bool m_planStale = false;
    bool m_ticking = false;
};

} // namespace tovik::scheduler
