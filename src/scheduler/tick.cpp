#include "tick.h"

#include "plan.h"
#include "power/reasontext.h"
#include "schedule/entrytext.h"

namespace tovik::scheduler {

using schedule::Column;

namespace {

// The tick's work on the run it found, once the walk has ended. It is copied into the
// continuation of a mail that has to wait, so it holds only references to what outlives it.
class CarryOut {
public:
    CarryOut(const schedule::ScheduleRows& rows, TickActions& actions, TickMemory& memory,
             int position, const Notice& notice, RunJournal* journal, const text::Clock& clock)
        : m_rows(rows), m_actions(actions), m_memory(memory), m_position(position),
          m_action(schedule::actionFor(field(Column::Action))), m_notice(notice),
          m_journal(journal), m_clock(clock) {}

    // Each read re-checks the position: the list may have changed while a mail waited.
    QString field(Column c) const {
        return m_position <= m_rows.count() ? m_rows.text(m_position, c) : QString();
    }

    // A fresh run: the found line, the mail, the log save, the action.
    void start() {
        m_actions.writeLog(QStringLiteral("実行条件が見つかりました。項目番号=") +
                           QString::number(m_position));
        if (field(Column::Options).contains(schedule::kSendMailToken)) {
            m_memory.mailed = true;
            m_actions.sendNotificationMail(
                whenMailed([self = *this]() mutable { self.saveLogThenRequest(); }));
            return;
        }
        saveLogThenRequest();
    }

    // A later tick of the same minute: the system did not end the program (an inhibitor, a
    // refusal, a password prompt), so only the request is tried again, silently, and not
    // while the person is still being asked. A log save that failed is tried again first;
    // at the minute's last tick the action goes ahead without it, since the user asked for
    // the action and the log save must not silently cancel it.
    void repeat() {
        if (m_memory.saveFailed) {
            if (!m_actions.saveLogFile().failed()) {
                m_memory.saveFailed = false;
                request();
            } else if (lastChance()) {
                requestWithoutTheLog();
            }
            return;
        }
        if (!m_action || m_memory.settled)
            return;
        // The person at the password prompt said no (or it failed): said once, never asked
        // again in this minute.
        if (const auto answer = m_actions.powerRequestAnswer()) {
            m_memory.settled = true;
            const auto refused = answer->done()
                                     ? std::nullopt
                                     : std::optional(schedule::refusalLine(
                                           *m_action, power::reasonText(answer->reason)));
            if (refused)
                m_actions.writeLog(*refused);
            settle(refused);
            return;
        }
        if (m_actions.powerRequestAwaitingAnswer())
            return;
        // Only a request the system refused is tried again; one it took never is.
        if (m_actions.doExitWindows(m_action->action).done())
            m_memory.settled = !m_actions.powerRequestAwaitingAnswer();
    }

private:
    // What goes on once a mail is done, which may be after this tick: till then no tick
    // starts, as none could while a send went on.
    template <typename Then> std::function<void()> whenMailed(Then then) {
        m_memory.mailWaiting = true;
        return [&memory = m_memory, then]() mutable {
            memory.mailWaiting = false;
            then();
        };
    }

    // No later tick will fall in the run's minute: it is in its last seconds, or a slow mail
    // took it past its end. Asked when the save fails, not when the tick began.
    bool lastChance() const {
        const QDateTime now = m_clock.now();
        return WallMinute::of(now) != m_memory.currentAt ||
               now.time().second() >= 60 - kTickSeconds;
    }

    void saveLogThenRequest() {
        if (field(Column::Options).contains(schedule::kSaveLogToken)) {
            if (const text::FileError e = m_actions.saveLogFile(); e.failed()) {
                m_memory.saveFailed = true;
                m_actions.writeLog(QStringLiteral("ログファイルを保存できませんでした::") +
                                   QString::number(e.number) + QStringLiteral("::") +
                                   e.description);
                if (lastChance())
                    requestWithoutTheLog();
                return;
            }
        }
        request();
    }

    void requestWithoutTheLog() {
        m_memory.saveFailed = false;
        if (!m_action)
            return;
        const QString line = QStringLiteral("ログファイルを保存できないまま") + m_action->word +
                             QStringLiteral("を実行します");
        m_actions.writeLog(line);
        if (m_notice)
            m_notice(line);
        notDone(
            line, [self = *this]() mutable { self.request(); }, true);
    }

    void request() {
        if (!m_action)
            return;
        const auto refused = requestAction(m_actions, *m_action);
        if (!refused && m_actions.powerRequestAwaitingAnswer())
            return; // the person's answer decides, at a later tick
        m_memory.settled = !refused;
        settle(refused);
    }

    void settle(const std::optional<QString>& refused) {
        journalRun(m_journal, m_actions, m_clock.now(),
                   refused ? RunEvent::Refused : RunEvent::Accepted,
                   m_memory.current ? m_memory.current->due : m_memory.currentAt, m_position,
                   m_memory.entry, refused.value_or(QString()));
        if (!refused)
            return;
        // Nobody may be watching the log: the desktop is told, as a warning is.
        if (m_notice)
            m_notice(*refused);
        notDone(*refused, [] {});
    }

    // The notification mail promised the action: a second one says it did not happen.
    template <typename Then> void notDone(const QString& line, Then then, bool carriedOut = false) {
        if (!m_memory.mailed || m_memory.notDoneMailed) {
            then();
            return;
        }
        m_memory.notDoneMailed = true;
        m_actions.sendNotDoneMail(line, carriedOut, whenMailed(then));
    }

    const schedule::ScheduleRows& m_rows;
    TickActions& m_actions;
    TickMemory& m_memory;
    int m_position;
    std::optional<schedule::ActionWord> m_action;
    Notice m_notice;
    RunJournal* m_journal;
    const text::Clock& m_clock;
};

} // namespace

std::optional<QString> requestAction(TickActions& actions, const schedule::ActionWord& action) {
    actions.writeLog(action.line);
    const power::Outcome outcome = actions.doExitWindows(action.action);
    if (outcome.done())
        return std::nullopt;
    const QString line = schedule::refusalLine(action, power::reasonText(outcome.reason));
    actions.writeLog(line);
    return line;
}

QString entryText(const schedule::ScheduleRows& rows, int position) {
    return rows.text(position, Column::When) + u',' + rows.text(position, Column::Action) + u',' +
           rows.text(position, Column::Options);
}

void journalRun(RunJournal* journal, TickActions& actions, const QDateTime& at, RunEvent event,
                WallMinute planned, int position, const QString& entry, const QString& detail) {
    if (journal == nullptr)
        return;
    if (const text::FileError e = journal->write(at, event, planned, position, entry, detail);
        e.failed())
        actions.writeLog(QStringLiteral("実行記録を保存できませんでした::") +
                         QString::number(e.number) + QStringLiteral("::") + e.description);
}

namespace {

// Entries due in the same minute after the one carried out give way to it, as the first in
// the list wins; each says so once, also one edited into the minute later, instead of
// vanishing. They stay due: should the first go from the list within the minute, the next
// one runs.
void giveWay(const schedule::ScheduleRows& rows, TickActions& actions, const RunRecord& record,
             int found, WallMinute minute, std::set<quintptr>& told) {
    const int end = std::min(rows.count(), schedule::kMaxEntries);
    for (int i = found + 1; i <= end; ++i) {
        const auto rule = schedule::parseWhenText(rows.text(i, Column::When));
        if (!rule)
            continue;
        const quintptr key = rows.rowKey(i);
        const auto next = nextRun(*rule, key, minute, record, std::nullopt);
        if (!next || next->at != minute || !told.insert(key).second)
            continue;
        actions.writeLog(QStringLiteral("項目番号=") + QString::number(i) +
                         QStringLiteral(" は項目番号=") + QString::number(found) +
                         QStringLiteral(" と同じ時刻のため実行しませんでした"));
    }
}

} // namespace

TickResult runTick(const schedule::ScheduleRows& rows, TickActions& actions, TickMemory& memory,
                   const text::Clock& clock, RunRecord& record, const Notice& notice,
                   RunJournal* journal, const Hold& hold) {
    // The run carried out in the last tick's minute stays due for the rest of that minute.
    const std::optional<RunId> stillRunning = memory.runningAt(memory.currentAt, record);

    // Entries added during the walk wait for the next tick.
    const int end = std::min(rows.count(), schedule::kMaxEntries);
    int found = 0;
    RunId run;
    QDateTime now = clock.now();
    WallMinute minute = WallMinute::of(now);
    for (int i = 1; i <= end; ++i) {
        actions.yield();
        // An entry deleted during the yield shortens the list under the walk.
        if (i > rows.count())
            break;
        now = clock.now();
        minute = WallMinute::of(now);
        const auto rule = schedule::parseWhenText(rows.text(i, Column::When));
        if (!rule)
            continue;
        const quintptr key = rows.rowKey(i);
        const auto next = nextRun(*rule, key, minute, record, stillRunning);
        if (next && next->at == minute) {
            // An earlier start carried it out (restarted within its minute, or the clock
            // brought the minute back).
            if (journal != nullptr && RunId{key, next->due} != stillRunning &&
                journal->carriedOut(entryText(rows, i), next->due)) {
                record.finish({key, next->due});
                continue;
            }
            if (rule->idleMinutes > 0 && next->at == next->due && hold &&
                RunId{key, next->due} != stillRunning && hold(i, *rule, {key, next->due})) {
                record.wait({key, next->due});
                continue;
            }
            found = i;
            run = {key, next->due};
            break;
        }
    }
    memory.lastMinute = minute;
    if (found == 0)
        return {};

    CarryOut carry(rows, actions, memory, found, notice, journal, clock);
    const QString entry = entryText(rows, found);
    // The same run, also when its entry was edited meanwhile and kept its minute.
    if (stillRunning == run && memory.currentAt == minute) {
        memory.entry = entry;
        carry.repeat();
        giveWay(rows, actions, record, found, minute, memory.gaveWay);
        return {found, std::nullopt};
    }
    memory.current = run;
    memory.currentAt = minute;
    memory.entry = entry;
    memory.saveFailed = false;
    memory.settled = false;
    memory.gaveWay.clear();
    memory.mailed = false;
    memory.notDoneMailed = false;
    record.finish(run);
    journalRun(journal, actions, now, RunEvent::CarriedOut, run.due, found, entry);
    carry.start();
    giveWay(rows, actions, record, found, minute, memory.gaveWay);
    return {found, run};
}

} // namespace tovik::scheduler
