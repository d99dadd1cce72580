/*
 * Carries out the schedule and keeps its plan current. tick walks due runs through runTick. A
 * one-second timer calls check, and a single-shot list timer calls refreshPlan to rebuild m_plan
 * and give warnings. start must come first: before it, refreshPlan and check return at once and
 * only the tick works. Cancels, postponements, waiting and skipped runs are written into the
 * shared RunRecord, and most such changes end in refreshPlan, so the plan, the warnings and
 * planChanged listeners see one state. Runs of entries that need an idle computer are held in
 * m_waiting and looked at again each tick until they are placed or refused.
 */
#include "runner.h"

#include "schedule/entrytext.h"
#include "text/dateforms.h"

#include <QScopeGuard>
#include <algorithm>

namespace tovik::scheduler {

using schedule::Column;

Runner::Runner(const schedule::ScheduleRows& rows, TickActions& actions, const text::Clock& clock)
    : m_rows(rows), m_actions(actions), m_clock(clock) {
    // Single-shot, so a burst of listChanged calls within 100 ms ends in one refreshPlan.
    m_listChanged.setSingleShot(true);
    m_listChanged.setInterval(100);
    connect(&m_listChanged, &QTimer::timeout, this, &Runner::refreshPlan);
    // The repeating one-second timer is only set up here; start is what starts it.
    m_clockTimer.setInterval(1000);
    connect(&m_clockTimer, &QTimer::timeout, this, &Runner::check);
}

Runner::~Runner() = default;

void Runner::start(std::unique_ptr<notify::WarningChannel> channel) {
    // A second start is ignored, so the channel and its handlers are set only once.
    if (m_started)
        return;
    m_started = true;
    m_channel = std::move(channel);
    if (m_channel) {
        // The channel hands back a key and a minute count. Both handlers rebuild the WallMinute
        // and go through cancel and postpone, so the managed limits apply to answers from warnings
        // as well.
        m_channel->setCancelHandler(
            [this](quintptr key, qint64 minute) { cancel(key, WallMinute(minute)); });
        m_channel->setPostponeHandler(
            [this](quintptr key, qint64 minute) { postpone(key, WallMinute(minute)); });
    }
    m_clockTimer.start();
    // The first plan and warnings come at once rather than at the first timer tick.
    refreshPlan();
}

void Runner::tick() {
    // One walk at a time: the walk lets events run, and a timer event among them must not
    // start a second one. Nor does one start while a run's mail waits to go out.
    if (m_ticking || m_memory.mailWaiting)
        return;
    m_ticking = true;
    // Clears m_ticking on every way out of the walk.
    const auto done = qScopeGuard([this] { m_ticking = false; });
    // Counting walks lets readIdle ask the idle source at most once per tick.
    ++m_ticks;
    // Skipped and waiting runs are settled first, so the record that runTick is handed already
    // holds their finishes and placements.
    passOverSkippedRuns();
    tickWaiting();
    // Noted so that, after runTick, a growth of m_waiting shows that mustWait held a run back.
    const std::size_t waiting = m_waiting.size();
    const TickResult result = runTick(
        m_rows, m_actions, m_memory, m_clock, m_record, [this](const QString& text) { tell(text); },
        m_journal,
        [this](int position, const schedule::WhenRule& rule, const RunId& run) {
            return mustWait(position, rule, run);
        });
    // The carried-out run's warning is withdrawn, and the replan moves it out of the plan.
    if (result.carriedOut) {
        withdraw(result.carriedOut->key);
        refreshPlan();
    } else if (m_waiting.size() > waiting) {
        refreshPlan(); // a run that waits is no planned run
    }
}

namespace {

// Gives the reason that is logged and kept in Waiting::told. An Idle reading only gets here when
// its idle time is below the entry's threshold.
QString whyWaiting(const idle::Reading& reading) {
    switch (reading.kind) {
    case idle::Reading::Kind::Idle:
        return QStringLiteral("利用者が操作中のため");
    case idle::Reading::Kind::Present:
        return reading.holder + QStringLiteral(" が画面を使っているため");
    case idle::Reading::Kind::Unknown:
        break;
    }
    // The safe side: nobody is shut down while at work.
    return QStringLiteral("操作のない時間を読み取れないため（利用者がいるものとして）");
}

} // namespace

// Caches the reading under the tick count that took it. Without a source, a default-constructed
// Reading stands in.
idle::Reading Runner::readIdle() {
    if (!m_reading || m_reading->first != m_ticks)
        m_reading = {m_ticks, m_idle != nullptr ? m_idle->read() : idle::Reading{}};
    return m_reading->second;
}

// Returns false only for an Idle reading that is idle at least idleMinutes. Otherwise the run is
// held with a deadline, its warning is withdrawn, and true goes back to runTick.
bool Runner::mustWait(int position, const schedule::WhenRule& rule, const RunId& run) {
    const idle::Reading reading = readIdle();
    if (reading.kind == idle::Reading::Kind::Idle &&
        reading.idleSeconds >= qint64{rule.idleMinutes} * 60)
        return false;
    // The latest minute is the first with its time after the run's own.
    WallMinute until(run.due.day() * WallMinute::kPerDay + rule.idleUntil);
    if (until <= run.due)
        until = until.plus(WallMinute::kPerDay);
    const QString why = whyWaiting(reading);
    // Keyed by RunId, so holding the same run again overwrites its deadline and reason.
    m_waiting[run] = {until, rule.idleMinutes, why};
    withdraw(run.key);
    m_actions.writeLog(
        QStringLiteral("項目番号=%1 は%2、%3 まで実行を待ちます")
            .arg(QString::number(position), why, text::hourMinuteText(until.minuteOfDay())));
    // Only planChanged here; tick replans after runTick, once it sees m_waiting grow.
    emit planChanged();
    return true;
}

// Each held run ends one of three ways. At its deadline it is finished and refused. Once the
// computer has been idle long enough it is placed at a minute. Otherwise it keeps waiting, with a
// log line only when its reason changes.
void Runner::tickWaiting() {
    if (m_waiting.empty())
        return;
    const QDateTime now = m_clock.now();
    const WallMinute minute = WallMinute::of(now);
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        const RunId run = it->first;
        Waiting& waiting = it->second;
        const int position = positionOf(run.key);
        // A held run is dropped without a word when its row is gone or the record no longer marks
        // it waiting.
        if (position == 0 || !m_record.waiting(run)) {
            it = m_waiting.erase(it);
            continue;
        }
        // The deadline minute itself already refuses the run.
        if (minute >= waiting.until) {
            m_record.finish(run);
            const QString line =
                QStringLiteral("項目番号=%1 は %2 までに利用者の操作が終わらなかったため、"
                               "実行しませんでした")
                    .arg(QString::number(position),
                         text::hourMinuteText(waiting.until.minuteOfDay()));
            m_actions.writeLog(line);
            journal(RunEvent::Refused, {minute, position, run.key, run.due},
                    QStringLiteral("利用者が操作中"));
            // Mail goes only when the entry's Options text holds the token; nothing is done when
            // it has been sent.
            if (m_rows.text(position, Column::Options).contains(schedule::kSendMailToken))
                m_actions.sendNotDoneMail(line, false, [] {});
            it = m_waiting.erase(it);
            emit planChanged();
            continue;
        }
        const idle::Reading reading = readIdle();
        if (reading.kind == idle::Reading::Kind::Idle &&
            reading.idleSeconds >= qint64{waiting.idleMinutes} * 60) {
            // The first whole minute at least one minute ahead: the warning comes first and
            // can still be answered.
            const WallMinute at((text::wallSecond(now) + 60 + 59) / 60);
            // Clears the waiting mark and stores the offset from the due minute, so the plan finds
            // the run at its new minute.
            m_record.place(run, at);
            const QString time = text::hourMinuteText(at.minuteOfDay());
            m_actions.writeLog(QStringLiteral("項目番号=%1 は利用者の操作がなくなったため、%2 に"
                                              "実行します")
                                   .arg(QString::number(position), time));
            journal(RunEvent::Postponed, {minute, position, run.key, run.due}, time);
            it = m_waiting.erase(it);
            // The replan puts the placed run back into the plan, where warnings can reach it.
            refreshPlan();
            continue;
        }
        // Comparing with told keeps an unchanged reason from being logged again every tick.
        if (const QString why = whyWaiting(reading); why != waiting.told) {
            m_actions.writeLog(QStringLiteral("項目番号=%1 は%2、引き続き %3 まで待ちます")
                                   .arg(QString::number(position), why,
                                        text::hourMinuteText(waiting.until.minuteOfDay())));
            waiting.told = why;
        }
        ++it;
    }
}

// Returns the first held run with this key, in RunId order.
std::map<RunId, Waiting>::iterator Runner::waitingOf(quintptr key) {
    return std::find_if(m_waiting.begin(), m_waiting.end(),
                        [key](const auto& waiting) { return waiting.first.key == key; });
}

// A held run is in m_waiting, not in the plan, so planChanged is emitted without a replan. The
// journal gets the due minute for both its minute and its due.
void Runner::cancelWaiting(std::map<RunId, Waiting>::iterator waiting) {
    const RunId run = waiting->first;
    const int position = positionOf(run.key);
    m_waiting.erase(waiting);
    m_record.cancel(run);
    m_actions.writeLog(cancelText(position));
    journal(RunEvent::Cancelled, {run.due, position, run.key, run.due});
    emit planChanged();
}

void Runner::tell(const QString& text) {
    // Text comes only while a run is current; otherwise it is dropped, and no notice is emitted
    // either.
    if (!m_memory.current)
        return;
    if (m_channel) {
        const RunId run = *m_memory.current;
        // Sent with postponing turned off, and under the current run's key and minute.
        m_channel->warn(
            {run.key, m_memory.currentAt.count(), text, m_memory.currentAt.start(), false});
    }
    emit notice(text);
}

void Runner::journal(RunEvent event, const PlannedRun& run, const QString& detail) {
    // The entry text is looked up by position, so run.position must name the row as it is now.
    journalRun(m_journal, m_actions, m_clock.now(), event, run.due, run.position,
               entryText(m_rows, run.position), detail);
}

void Runner::runNow(power::PowerAction action) {
    // Whether the request was refused is not passed on to the caller.
    static_cast<void>(requestAction(m_actions, schedule::actionOf(action)));
}

// The clock jumped forward (put forward, the spring's summer time, a computer that slept):
// the runs in the minutes it jumped over are not carried out late, since their minute is
// their condition, but the log says so.
void Runner::passOverSkippedRuns() {
    // Until the memory holds a last minute there is nothing to measure a jump from.
    if (!m_memory.lastMinute)
        return;
    const WallMinute from = m_memory.lastMinute->plus(1);
    const WallMinute to = WallMinute::of(m_clock.now());
    // Example: last minute 10:00 and now 10:05 give from 10:01 and to 10:05. Runs at 10:01 to
    // 10:04 are passed over, and 10:05 is left to runTick. When now is 10:01, to does not exceed
    // from and nothing happens.
    if (to <= from)
        return;
    // Rows past kMaxEntries are not looked at.
    const int end = std::min(m_rows.count(), schedule::kMaxEntries);
    for (int i = 1; i <= end; ++i) {
        const auto rule = schedule::parseWhenText(m_rows.text(i, Column::When));
        if (!rule)
            continue;
        const quintptr key = m_rows.rowKey(i);
        auto run = nextRun(*rule, key, from, m_record);
        // At most 64 runs per entry are passed over in one jump, each found from the minute after
        // the one before.
        for (int n = 0; run && run->at < to && n < 64; ++n) {
            // Each entry's run says so, also one that would have given way in its minute:
            // no run vanishes without a word.
            m_record.finish({key, run->due});
            withdraw(key);
            m_actions.writeLog(skippedText(i, run->at));
            journal(RunEvent::Skipped, {run->at, i, key, run->due});
            run = nextRun(*rule, key, run->at.plus(1), m_record);
        }
    }
    // Moving the last minute up means a second call within the same minute finds no gap.
    m_memory.lastMinute = to.plus(-1);
    refreshPlan();
}

void Runner::listChanged() {
    // The stale flag is set even before start, so check and comingRuns replan once they run.
    m_planStale = true;
    if (m_started && !m_listChanged.isActive())
        m_listChanged.start();
}

void Runner::rowGoing(quintptr key, bool edited) {
    // Every held run of the key goes, whatever its due minute.
    std::erase_if(m_waiting, [key](const auto& waiting) { return waiting.first.key == key; });
    if (edited)
        m_record.edited(key);
    else
        m_record.forget(key);
    // The warning schedule forgets the key too, so a key that comes back for another entry gets
    // fresh warnings.
    m_warnings.forget(key);
    withdraw(key);
    listChanged();
}

void Runner::refreshPlan() {
    if (!m_started)
        return;
    const QDateTime now = m_clock.now();
    m_planStale = false;
    // The minute the plan was made in is what check compares against to notice a new minute.
    m_plannedAt = WallMinute::of(now);
    // Keeps the record to the last day before this minute.
    m_record.dropBefore(m_plannedAt);
    m_plan = planRuns(m_rows, now, m_record, m_memory.runningAt(m_plannedAt, m_record));
    // A run an earlier start carried out is no next run: one in this minute (a restart
    // within it), and, once the record has been read anyway, the next power run (the clock
    // put back over it). The tick would pass both by.
    const auto carried = [this](const PlannedRun& run) {
        return m_journal->carriedOut(entryText(m_rows, run.position), run.due);
    };
    // Each pass finishes one run the journal says an earlier start carried out, then replans. It
    // stops at the first run that was not carried out, and after 8 passes. Without a journal,
    // nothing is done.
    for (int tries = 0; m_journal != nullptr && tries < 8; ++tries) {
        std::optional<PlannedRun> run;
        if (!m_plan.empty() && m_plan.front().minute == m_plannedAt && carried(m_plan.front()))
            run = m_plan.front();
        else if (m_journal->isRead())
            run = nextPowerRun();
        if (!run || !carried(*run))
            break;
        m_record.finish(run->id());
        m_plan = planRuns(m_rows, now, m_record, m_memory.runningAt(m_plannedAt, m_record));
    }
    emit planChanged();
    // Warnings are given from the fresh plan, after listeners have heard of it.
    giveWarnings(now);
}

void Runner::check() {
    if (!m_started)
        return;
    const QDateTime now = m_clock.now();
    // Each new minute moves runs that have passed out of the plan; positions in a plan
    // made before the list changed may name other entries.
    if (m_planStale || WallMinute::of(now) != m_plannedAt) {
        refreshPlan();
        return;
    }
    giveWarnings(now);
}

void Runner::giveWarnings(const QDateTime& now) {
    if (!m_channel)
        return;
    // Each warning that take returns is logged, then shown with postponing offered only when
    // canPostpone allows.
    for (const Warning& warning : m_warnings.take(m_plan, m_rows, now)) {
        m_actions.writeLog(warning.text);
        const notify::RunWarning shown{warning.run.key, warning.run.minute.count(), warning.text,
                                       warning.run.minute.start(), canPostpone(warning.run)};
        m_channel->warn(shown);
    }
}

void Runner::withdraw(quintptr key) {
    if (m_channel)
        m_channel->withdraw(key);
}

// Positions are 1-based, and 0 means no row has this key. The scan is linear over all rows.
int Runner::positionOf(quintptr key) const {
    for (int i = 1; i <= m_rows.count(); ++i) {
        if (m_rows.rowKey(i) == key)
            return i;
    }
    return 0;
}

// Checks that the key's next run from at falls exactly at at. A minute the run has since left
// gives nullopt, so an answer to an old warning does nothing.
std::optional<PlannedRun> Runner::runOf(quintptr key, WallMinute at) const {
    const int position = positionOf(key);
    if (position == 0)
        return std::nullopt;
    const auto rule = schedule::parseWhenText(m_rows.text(position, Column::When));
    if (!rule)
        return std::nullopt;
    const auto next = nextRun(*rule, key, at, m_record, m_memory.runningAt(at, m_record));
    if (!next || next->at != at)
        return std::nullopt;
    return PlannedRun{at, position, key, next->due};
}

std::optional<PlannedRun> Runner::nextRunAt(int position) const {
    // Position 0 and positions past the last row give nullopt.
    if (position < 1 || position > m_rows.count())
        return std::nullopt;
    const auto rule = schedule::parseWhenText(m_rows.text(position, Column::When));
    if (!rule)
        return std::nullopt;
    const quintptr key = m_rows.rowKey(position);
    // A run that waits for the computer to be free is the entry's next run.
    for (const auto& [run, waiting] : m_waiting) {
        if (run.key == key)
            return PlannedRun{run.due, position, key, run.due};
    }
    const WallMinute now = WallMinute::of(m_clock.now());
    // A run being carried out can still be cancelled: its requests stop.
    const auto next = nextRun(*rule, key, now, m_record, m_memory.runningAt(now, m_record));
    if (!next)
        return std::nullopt;
    return PlannedRun{next->at, position, key, next->due};
}

bool Runner::forbidden(int position, bool cancel) {
    // Only a managed row is refused, and only when the limit for that kind of request is set.
    // Position 0 is never refused here.
    if (position == 0 || !m_rows.managed(position) ||
        !(cancel ? m_managedCancelForbidden : m_managedPostponeForbidden))
        return false;
    m_actions.writeLog(QStringLiteral("項目番号=%1 は管理者の設定により%2できません")
                           .arg(QString::number(position),
                                cancel ? QStringLiteral("中止") : QStringLiteral("延期")));
    return true;
}

bool Runner::cancel(quintptr key, WallMinute at) {
    if (forbidden(positionOf(key), true))
        return false;
    // A held run is cancelled out of m_waiting; runOf would not find it, since it has no planned
    // minute.
    if (const auto waiting = m_waiting.find({key, at}); waiting != m_waiting.end()) {
        cancelWaiting(waiting);
        return true;
    }
    const auto run = runOf(key, at);
    if (!run)
        return false;
    // Returns false without logging when runOf finds no run at that minute.
    m_record.cancel(run->id());
    withdraw(key);
    m_actions.writeLog(cancelText(run->position));
    journal(RunEvent::Cancelled, *run);
    refreshPlan();
    return true;
}

void Runner::postpone(quintptr key, WallMinute at) {
    if (forbidden(positionOf(key), false))
        return;
    const auto run = runOf(key, at);
    if (!run)
        return;
    // Postponing a run being carried out would carry it out twice.
    if (m_record.finished(run->id()))
        return;
    // A minute another entry's run holds is passed by: neither run is lost.
    const auto to = m_record.postpone(run->id(), [this, key](WallMinute minute) {
        return std::any_of(m_plan.begin(), m_plan.end(), [&](const PlannedRun& planned) {
            return planned.minute == minute && planned.key != key;
        });
    });
    // nullopt once the run has been postponed kMaxPostponements times, or when it is cancelled or
    // finished.
    if (!to)
        return;
    withdraw(key);
    m_actions.writeLog(postponeText(run->position, *to));
    journal(RunEvent::Postponed, *run, text::hourMinuteText(to->minuteOfDay()));
    refreshPlan();
}

void Runner::cancelAt(int position) {
    if (const auto run = nextRunAt(position))
        cancel(run->key, run->minute);
}

void Runner::postponeAt(int position) {
    if (const auto run = nextRunAt(position))
        postpone(run->key, run->minute);
}

bool Runner::cancelNext() {
    // False when no planned run has a power action.
    if (const auto run = nextPowerRun())
        return cancel(run->key, run->minute);
    return false;
}

void Runner::postponeNext() {
    if (const auto run = nextPowerRun())
        postpone(run->key, run->minute);
}

bool Runner::canPostpone(const PlannedRun& run) const {
    // A run that waits comes when the computer is free, not at a minute.
    const bool managed = run.position <= m_rows.count() && m_rows.managed(run.position);
    return !(managed && m_managedPostponeForbidden) && !m_record.waiting(run.id()) &&
           m_record.postponements(run.id()) < RunRecord::kMaxPostponements;
}

std::optional<PlannedRun> Runner::nextPowerRun() const {
    // Goes in plan order and takes the first run whose Action text names a power action, skipping
    // positions past the list's end.
    for (const PlannedRun& run : m_plan) {
        if (run.position <= m_rows.count() &&
            schedule::actionFor(m_rows.text(run.position, Column::Action)))
            return run;
    }
    return std::nullopt;
}

QString Runner::nextRunText() const {
    const auto run = nextPowerRun();
    // The first line comes from runText. Each held run with a power action then adds a line giving
    // its due minute and its deadline.
    QString text = run ? QStringLiteral("次回: ") + runText(*run) : QStringLiteral("予定なし");
    // A run that waits for nobody to be there may still come, or not: said beside.
    for (const auto& [waitingRun, waiting] : m_waiting) {
        const int position = positionOf(waitingRun.key);
        if (position > 0 && schedule::actionFor(m_rows.text(position, Column::Action)))
            text += u'\n' + text::hourMinuteText(waitingRun.due.minuteOfDay()) + u' ' +
                    m_rows.text(position, Column::Action) +
                    QStringLiteral(" は操作が終わるのを待っています（%1 まで）")
                        .arg(text::hourMinuteText(waiting.until.minuteOfDay()));
    }
    return text;
}

QStringList Runner::comingRuns() {
    // Replans when the plan is stale or empty, which is why the method is not const.
    if (m_planStale || m_plan.empty())
        refreshPlan();
    QStringList lines;
    for (const PlannedRun& run : m_plan) {
        // Runs at positions past the list's end are left out.
        if (run.position <= m_rows.count())
            lines << runText(run) + QStringLiteral("（項目番号=%1）").arg(run.position);
    }
    return lines;
}

QString Runner::runText(const PlannedRun& run) const {
    // Today's run with the time left, counted as the warnings count them.
    const WallMinute now = WallMinute::of(m_clock.now());
    const QString what = m_rows.text(run.position, Column::Action);
    // A run on another day gets its full date and no time left.
    if (run.minute.date() != now.date())
        return text::wallMinuteText(run.minute) + u' ' + what;
    const qint64 left = text::minutesUntil(m_clock.now(), run.minute);
    const QString head = text::hourMinuteText(run.minute.minuteOfDay()) + u' ' + what;
    // left at zero or below reads as soon.
    if (left <= 0)
        return head + QStringLiteral("（まもなく）");
    // Hours appear only from 60 minutes, and minutes only when not a whole hour. Example: 75 gives
    // 1時間15分, 120 gives 2時間, and 14 gives 14分.
    return head + QStringLiteral("（あと") +
           (left >= 60 ? QString::number(left / 60) + QStringLiteral("時間") : QString()) +
           (left % 60 != 0 ? QString::number(left % 60) + u'分' : QString()) + u'）';
}

QString Runner::runNote(int position) const {
    if (position < 1 || position > m_rows.count())
        return {};
    const WallMinute now = WallMinute::of(m_clock.now());
    // Today's minutes by the time alone, as the warnings name them.
    const auto when = [now](WallMinute minute) {
        return minute.date() == now.date() ? text::hourMinuteText(minute.minuteOfDay())
                                           : text::wallMinuteText(minute);
    };
    QStringList lines;
    // One line for each held run of the entry.
    for (const auto& [run, waiting] : m_waiting) {
        if (run.key == m_rows.rowKey(position))
            lines << QStringLiteral("利用者の操作が終わるのを待っています（%1 まで）")
                         .arg(text::hourMinuteText(waiting.until.minuteOfDay()));
    }
    // The first cancelled run from this minute on, at the minute it would have come.
    if (const auto at = m_record.cancelledAt(m_rows.rowKey(position), now))
        lines << when(*at) + QStringLiteral(" の実行は今回は中止しました");
    // A next run whose minute differs from its due was moved, by postponing or by placing after a
    // wait.
    if (const auto run = nextRunAt(position); run && run->minute != run->due)
        lines << QStringLiteral("延期: ") + when(run->minute) +
                     QStringLiteral(" に実行します（予定は ") + when(run->due) +
                     QStringLiteral("）");
    return lines.join(u'\n');
}

} // namespace tovik::scheduler
