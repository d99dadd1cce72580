/*
 * Reads and writes the session file, builds the report shown at start, and folds the run journal
 * into history rows. morningReport first collects the runs the journal marks as Reported, so they
 * are never told twice. It then tells each journal run between the previous start and now, using
 * Writer to phrase it. After that it tells the due minutes of each schedule row that fell while
 * Tovik was not running and that no journal line covers, taking the reason from the system's power
 * record. Every run it tells goes into Report::told, so the caller can record it as reported.
 */
#include "runreport.h"

#include "schedule/entrytext.h"
#include "scheduler/due.h"
#include "scheduler/tick.h"
#include "text/cp932.h"
#include "text/dateforms.h"
#include "text/textlines.h"

#include <map>
#include <set>

namespace tovik::scheduler {

using schedule::Column;

namespace {

// More missed runs of one entry than this are summed up in one line.
constexpr int kMissedLinesPerEntry = 3;

// Today's time shows alone, yesterday's gets the 前日 prefix, and anything older gets its full date.
QString whenText(const QDateTime& at, const QDate& today) {
    // hourMinuteText takes minutes since midnight, so 22:05 is passed as 22 * 60 + 5 = 1325.
    QString time = text::hourMinuteText(at.time().hour() * 60 + at.time().minute());
    if (at.date() == today)
        return time;
    if (at.date() == today.addDays(-1))
        return QStringLiteral("前日 ") + time;
    return text::dateText(at.date()) + u' ' + time;
}

// "22:00 のシャットダウン：".
QString head(WallMinute planned, const QString& word, const QDate& today) {
    return whenText(planned.start(), today) + QStringLiteral(" の") + word + u'：';
}

// The word of the entry's action, from "when,action,options" of a when-text without commas.
std::optional<schedule::ActionWord> actionOf(const QString& entry) {
    // Takes the field between the last two commas, so for "a,b,c" it returns the action word of
    // "b". Text with fewer than two commas gives no usable field.
    return schedule::actionFor(entry.section(u',', -2, -2));
}

// Holds a reference to the ReportInput, so it must not outlive it; "today" is the date of
// input.now.
class Writer {
public:
    Writer(const ReportInput& input) : m_in(input), m_today(input.now.date()) {}

    // afterwards: what the system told Tovik after the run (its going down or to sleep, and its
    // waking), from the record.
    QString carriedOut(const RunJournal::Line& run, const schedule::ActionWord& action,
                       const RunJournal::Line* answer, const RunJournal::Line* down,
                       const RunJournal::Line* wake) const {
        const QString start = head(run.planned, action.word, m_today);
        // A Refused answer is reported as such, whatever the boot and power records show.
        if (answer != nullptr && answer->event == RunEvent::Refused)
            return start + QStringLiteral("実行されませんでした（") + answer->detail + u'）';
        const QString done =
            start + text::longTimeText(run.at.time()) + QStringLiteral(" に実行され");
        // A different boot ID now than at the run means the computer started again since then. An
        // empty ID on either side leaves that unknown.
        const bool bootKnown = !m_in.boot.boot.isEmpty() && !run.system.boot.isEmpty();
        const bool rebooted = bootKnown && m_in.boot.boot != run.system.boot;
        using power::PowerAction;
        switch (action.action) {
        case PowerAction::ShutDown:
        case PowerAction::Restart:
            // Here there is no system record, so the stop time comes from Tovik's own SystemDown
            // or SystemSleep line.
            if (rebooted && !m_in.system && down != nullptr)
                return done + u'、' + text::longTimeText(down->at.time()) +
                       QStringLiteral(" に停止を始め、その後コンピューターは再起動しました（Tovik "
                                      "の記録）");
            if (rebooted)
                return done + afterReboot(run.at);
            // The boot is known and unchanged, so the shutdown or restart did not take place.
            if (bootKnown)
                return start + text::longTimeText(run.at.time()) +
                       QStringLiteral(" に要求しましたが、コンピューターは停止しませんでした");
            if (down != nullptr)
                return done + u'、' + text::longTimeText(down->at.time()) +
                       QStringLiteral(" に停止を始めました（Tovik の記録）");
            return done + QStringLiteral("ました（停止は未確認）");
        case PowerAction::Sleep:
        case PowerAction::Hibernate:
            return asleep(run, action, done, rebooted, bootKnown, down, wake);
        case PowerAction::LogOff:
            // LogOff has no after-effect to confirm and gets the plain ending.
            break;
        }
        return done + QStringLiteral("ました");
    }

    // Walks the power events in order, keeping the last Shutdown (or Sleep) at or before the
    // minute. A Boot (or Wake) after the minute then proves the computer was off (or asleep)
    // across it. For example, Shutdown 21:50 then Boot 07:00 covers 22:00. A Boot before the
    // minute clears the kept time. Without any such span, or without a record, Tovik itself is
    // blamed.
    QString missedReason(WallMinute minute) const {
        const QDateTime at = minute.start();
        if (m_in.system) {
            QDateTime down;
            QDateTime asleep;
            for (const PowerEvent& e : *m_in.system) {
                if (e.kind == PowerEvent::Shutdown && e.at <= at)
                    down = e.at;
                else if (e.kind == PowerEvent::Boot && down.isValid() && e.at > at)
                    return QStringLiteral("コンピューターが停止していました。") + m_in.systemName;
                else if (e.kind == PowerEvent::Boot)
                    down = {};
                else if (e.kind == PowerEvent::Sleep && e.at <= at)
                    asleep = e.at;
                else if (e.kind == PowerEvent::Wake && asleep.isValid() && e.at > at)
                    return QStringLiteral("コンピューターがスリープしていました。") +
                           m_in.systemName;
                else if (e.kind == PowerEvent::Wake)
                    asleep = {};
            }
        }
        return QStringLiteral("Tovik が起動していませんでした");
    }

private:
    // Tries its sources in order: a reboot, then the kernel's sleep counters, then the system
    // record, then Tovik's own down and wake lines. The first that applies gives the answer.
    QString asleep(const RunJournal::Line& run, const schedule::ActionWord& action,
                   const QString& done, bool rebooted, bool bootKnown, const RunJournal::Line* down,
                   const RunJournal::Line* wake) const {
        const bool sleep = action.action == power::PowerAction::Sleep;
        // Minutes are truncated, so a sleep of 59 seconds counts as 0 and is reported as not
        // having happened.
        const auto slept = [&](qint64 minutes, const QString& source) {
            if (minutes <= 0)
                return done + QStringLiteral("ましたが、") + action.verb +
                       (sleep ? QStringLiteral("しませんでした")
                              : QStringLiteral("なりませんでした"));
            return done + QStringLiteral("、その後 ") + QString::number(minutes) +
                   QStringLiteral(" 分") + action.word +
                   (sleep ? QStringLiteral("していました") : QStringLiteral("でした")) + source;
        };
        if (rebooted)
            return done + QStringLiteral("、その後コンピューターは再起動しました");
        // Both counters come from the same boot here, because a reboot has already returned above.
        // For example, 1200 s at the run and 4800 s now give (4800 - 1200) / 60 = 60 minutes.
        if (bootKnown && run.system.asleepSeconds >= 0 && m_in.boot.asleepSeconds >= 0)
            return slept((m_in.boot.asleepSeconds - run.system.asleepSeconds) / 60, {});
        // Without the kernel's sleep time: the system's own record, then Tovik's.
        if (m_in.system) {
            QDateTime from;
            for (const PowerEvent& e : *m_in.system) {
                // Only events at or after the request count. The first Sleep among them is paired
                // with the next Wake.
                if (e.at < run.at)
                    continue;
                if (e.kind == PowerEvent::Sleep && !from.isValid())
                    from = e.at;
                else if (e.kind == PowerEvent::Wake && from.isValid())
                    return slept(from.secsTo(e.at) / 60,
                                 QStringLiteral("（") + m_in.systemName + u'）');
            }
        }
        if (down != nullptr && wake != nullptr)
            return slept(down->at.secsTo(wake->at) / 60, QStringLiteral("（Tovik の記録）"));
        return done + QStringLiteral("ました（") + action.word + QStringLiteral("は未確認）");
    }

    // What the system's record shows after the request: a clean shutdown and the next boot,
    // a boot with no shutdown before it (power lost, or a crash), or nothing to go by.
    QString afterReboot(const QDateTime& requested) const {
        if (!m_in.system)
            return QStringLiteral("、その後コンピューターは再起動しました（時刻は未確認）");
        QDateTime down;
        for (const PowerEvent& e : *m_in.system) {
            if (e.at < requested)
                continue;
            // Because down is cleared here, the check below reports this Crash as an unclean start
            // at the crash's time.
            if (e.kind == PowerEvent::Crash && down.isValid())
                down = {}; // it went down again, not cleanly, before it came up
            if (e.kind == PowerEvent::Shutdown && !down.isValid())
                down = e.at;
            if (e.kind == PowerEvent::Boot && down.isValid())
                return u'、' + text::longTimeText(down.time()) + QStringLiteral(" に停止し、") +
                       whenText(e.at, m_today) + QStringLiteral(" に起動しました（") +
                       m_in.systemName + u'）';
            if (e.kind == PowerEvent::Boot || e.kind == PowerEvent::Crash)
                return QStringLiteral("ましたが、停止の記録がないまま ") + whenText(e.at, m_today) +
                       QStringLiteral(" に起動しました（電源断または異常終了。") + m_in.systemName +
                       u'）';
        }
        // The record holds no boot after the request.
        return QStringLiteral("、その後コンピューターは再起動しました（") + m_in.systemName +
               QStringLiteral("に記録なし）");
    }

    const ReportInput& m_in;
    QDate m_today;
};

} // namespace

// Needs at least three lines, and the first two must both parse as dates. The boot line may be
// empty, and any further lines are ignored.
std::optional<Session> readSession(const QString& path) {
    QByteArray bytes;
    if (text::readWholeFile(path, bytes).failed())
        return std::nullopt;
    const QStringList lines = text::splitLines(text::decodeCp932(bytes));
    if (lines.size() < 3)
        return std::nullopt;
    Session session{text::parseGeneralDate(lines.at(0)), text::parseGeneralDate(lines.at(1)),
                    lines.at(2)};
    if (!session.started.isValid() || !session.alive.isValid())
        return std::nullopt;
    return session;
}

// Writes CP932 text with CRLF line ends, the same three lines readSession reads.
text::FileError writeSession(const QString& path, const Session& session) {
    const QString text = text::generalDateText(session.started) + QLatin1String(text::kCrLf) +
                         text::generalDateText(session.alive) + QLatin1String(text::kCrLf) +
                         session.boot + QLatin1String(text::kCrLf);
    return text::replaceFile(path, text::encodeCp932(text));
}

Report morningReport(const ReportInput& input, const schedule::ScheduleRows& rows) {
    Report report;
    // Without a previous session this is the first start, so the report is empty.
    if (!input.previous)
        return report;
    const Writer writer(input);
    const QDateTime since = input.previous->started;
    const auto& lines = input.journal;
    // Keyed by planned minute and entry text. Besides the runs already reported, it gains each run
    // told below, so only the first line of a run inside the window is told.
    std::set<std::pair<qint64, QString>> known; // runs the record speaks of
    for (const RunJournal::Line& line : lines) {
        if (line.event == RunEvent::Reported)
            known.emplace(line.planned.count(), line.entry);
    }
    const auto tell = [&](WallMinute planned, int position, const QString& entry,
                          const QString& text, bool mail) {
        report.lines << text;
        // The text kept is everything after the first full-width colon, that is the outcome
        // without the time and action word.
        report.told.append({planned, position, entry, text.section(u'：', 1)});
        report.mail = report.mail || mail;
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const RunJournal::Line& line = lines.at(i);
        // Only journal lines from the previous start up to, but not including, now.
        if (line.at < since || line.at >= input.now)
            continue;
        const auto action = actionOf(line.entry);
        if (!action || !known.emplace(line.planned.count(), line.entry).second)
            continue;
        QString text;
        if (line.event == RunEvent::CarriedOut) {
            const RunJournal::Line* answer = nullptr;
            const RunJournal::Line* down = nullptr;
            const RunJournal::Line* wake = nullptr;
            // Scans forward for the run's own Accepted or Refused answer, the first down or sleep
            // line, and a wake after that down, and stops once the wake is found. A line taken as
            // the answer is not also taken as down.
            for (qsizetype j = i + 1; j < lines.size() && wake == nullptr; ++j) {
                const auto& next = lines.at(j);
                if (answer == nullptr && next.planned == line.planned && next.entry == line.entry &&
                    (next.event == RunEvent::Accepted || next.event == RunEvent::Refused))
                    answer = &next;
                else if (down == nullptr && (next.event == RunEvent::SystemDown ||
                                             next.event == RunEvent::SystemSleep))
                    down = &next;
                else if (down != nullptr && next.event == RunEvent::SystemWake)
                    wake = &next;
            }
            text = writer.carriedOut(line, *action, answer, down, wake);
        } else if (line.event == RunEvent::Cancelled) {
            text = head(line.planned, action->word, input.now.date()) +
                   QStringLiteral("中止されました");
        } else if (line.event == RunEvent::Skipped) {
            text = head(line.planned, action->word, input.now.date()) +
                   QStringLiteral("時刻が変わったため実行されませんでした");
        } else {
            // Any other event frees the key again, so a later line of the same run, such as its
            // execution after a postponement, is still told.
            known.erase({line.planned.count(), line.entry}); // a postponed run ends later
            continue;
        }
        // The entry's last comma field holds its options.
        tell(line.planned, line.position, line.entry, text,
             line.entry.section(u',', -1).contains(schedule::kSendMailToken));
    }

    // The minutes that passed while Tovik was not running; a clock set back has none.
    const WallMinute from = WallMinute::of(input.previous->alive).plus(1);
    const WallMinute to = WallMinute::of(input.now);
    for (int p = 1; p <= rows.count() && from < to; ++p) {
        const auto rule = schedule::parseWhenText(rows.text(p, Column::When));
        const auto action = schedule::actionFor(rows.text(p, Column::Action));
        if (!rule || !action)
            continue;
        const QString entry = entryText(rows, p);
        QList<WallMinute> missed;
        // Each search starts one minute after the previous due minute, so every due minute before
        // now is visited once.
        for (auto due = nextDueMinute(*rule, from); due && *due < to;
             due = nextDueMinute(*rule, due->plus(1))) {
            if (!known.contains({due->count(), entry}))
                missed << *due;
        }
        if (missed.isEmpty())
            continue;
        const bool mail = rows.text(p, Column::Options).contains(schedule::kSendMailToken);
        // Only the newest kMissedLinesPerEntry are told; five missed minutes give three lines plus
        // "ほかに 2 回". That summary line is not added to told.
        const qsizetype shown = std::min<qsizetype>(missed.size(), kMissedLinesPerEntry);
        for (const WallMinute& minute : missed.last(shown))
            tell(minute, p, entry,
                 head(minute, action->word, input.now.date()) +
                     QStringLiteral("実行されませんでした（") + writer.missedReason(minute) + u'）',
                 mail);
        if (missed.size() > shown)
            report.lines << QStringLiteral("項目番号=") + QString::number(p) +
                                QStringLiteral(" はほかに ") +
                                QString::number(missed.size() - shown) +
                                QStringLiteral(" 回実行されませんでした");
    }
    return report;
}

// Rows are ordered by planned minute count, then entry text. Walking them backwards gives newest
// first, stopping at most rows.
QList<HistoryRow> runHistory(const QList<RunJournal::Line>& lines, qsizetype most) {
    std::map<std::pair<qint64, QString>, HistoryRow> runs;
    std::set<std::pair<qint64, QString>> reported;
    for (const RunJournal::Line& line : lines) {
        const auto action = actionOf(line.entry);
        const std::pair key{line.planned.count(), line.entry};
        // After a Reported line, later lines of that run no longer change its outcome.
        if (!action || reported.contains(key))
            continue;
        QString& outcome =
            runs.try_emplace(key, HistoryRow{line.planned, action->word, {}}).first->second.outcome;
        switch (line.event) {
        case RunEvent::CarriedOut:
            outcome = text::longTimeText(line.at.time()) + QStringLiteral(" に実行しました");
            break;
        case RunEvent::Accepted:
            // Appended to what is already there, normally the execution time.
            outcome += QStringLiteral("（システムが受理）");
            break;
        case RunEvent::Refused:
            outcome = QStringLiteral("実行されませんでした（") + line.detail + u'）';
            break;
        case RunEvent::Cancelled:
            outcome = QStringLiteral("中止されました");
            break;
        case RunEvent::Postponed:
            outcome = line.detail + QStringLiteral(" に延期されました");
            break;
        case RunEvent::Skipped:
            outcome = QStringLiteral("時刻が変わったため実行されませんでした");
            break;
        case RunEvent::Reported:
            outcome = line.detail; // what a start learned afterwards is the last word
            reported.insert(key);
            break;
        case RunEvent::SystemDown:
        case RunEvent::SystemSleep:
        case RunEvent::SystemWake:
            break;
        }
    }
    QList<HistoryRow> rows;
    for (auto it = runs.rbegin(); it != runs.rend() && rows.size() < most; ++it)
        rows.append(it->second);
    return rows;
}

} // namespace tovik::scheduler
