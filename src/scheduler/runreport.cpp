#include "runreport.h"

#include "schedule/entrytext.h"
#include "scheduler/due.h"
#include "scheduler/tick.h"
#include "text/cp932.h"
#include "text/dateforms.h"
#include "text/textlines.h"

#include <set>

namespace tovik::scheduler {

using schedule::Column;

namespace {

// More missed runs of one entry than this are summed up in one line.
constexpr int kMissedLinesPerEntry = 3;

QString whenText(const QDateTime& at, const QDate& today) {
    const QString time = text::hourMinuteText(at.time().hour() * 60 + at.time().minute());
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
    return schedule::actionFor(entry.section(u',', -2, -2));
}

class Writer {
public:
    Writer(const ReportInput& input) : m_in(input), m_today(input.now.date()) {}

    QString carriedOut(const RunJournal::Line& run, const schedule::ActionWord& action,
                       const RunJournal::Line* answer) const {
        const QString start = head(run.planned, action.word, m_today);
        if (answer != nullptr && answer->event == RunEvent::Refused)
            return start + QStringLiteral("実行されませんでした（") + answer->detail + u'）';
        const QString done =
            start + text::longTimeText(run.at.time()) + QStringLiteral(" に実行され");
        const bool bootKnown = !m_in.boot.boot.isEmpty() && !run.system.boot.isEmpty();
        const bool rebooted = bootKnown && m_in.boot.boot != run.system.boot;
        using power::PowerAction;
        switch (action.action) {
        case PowerAction::ShutDown:
        case PowerAction::Restart:
            if (rebooted)
                return done + afterReboot(run.at);
            if (bootKnown)
                return start + text::longTimeText(run.at.time()) +
                       QStringLiteral(" に要求しましたが、コンピューターは停止しませんでした");
            return done + QStringLiteral("ました（停止は未確認）");
        case PowerAction::Sleep:
        case PowerAction::Hibernate:
            if (rebooted)
                return done + QStringLiteral("、その後コンピューターは再起動しました");
            if (bootKnown && run.system.asleepSeconds >= 0 && m_in.boot.asleepSeconds >= 0) {
                const qint64 minutes = (m_in.boot.asleepSeconds - run.system.asleepSeconds) / 60;
                const bool sleep = action.action == PowerAction::Sleep;
                if (minutes > 0)
                    return done + QStringLiteral("、その後 ") + QString::number(minutes) +
                           QStringLiteral(" 分") + action.word +
                           (sleep ? QStringLiteral("していました") : QStringLiteral("でした"));
                return done + QStringLiteral("ましたが、") + action.verb +
                       (sleep ? QStringLiteral("しませんでした")
                              : QStringLiteral("なりませんでした"));
            }
            return done + QStringLiteral("ました（") + action.word + QStringLiteral("は未確認）");
        case PowerAction::LogOff:
            break;
        }
        return done + QStringLiteral("ました");
    }

    QString missedReason(WallMinute minute) const {
        const QDateTime at = minute.start();
        if (m_in.system) {
            QDateTime down;
            for (const PowerEvent& e : *m_in.system) {
                if (e.kind == PowerEvent::Shutdown && e.at <= at)
                    down = e.at;
                else if (e.kind == PowerEvent::Boot && down.isValid() && e.at > at)
                    return QStringLiteral("コンピューターが停止していました。") + m_in.systemName;
                else if (e.kind == PowerEvent::Boot)
                    down = {};
            }
        }
        return QStringLiteral("Tovik が起動していませんでした");
    }

private:
    // What the system's record shows after the request: a clean shutdown and the next boot,
    // a boot with no shutdown before it (power lost, or a crash), or nothing to go by.
    QString afterReboot(const QDateTime& requested) const {
        if (!m_in.system)
            return QStringLiteral("、その後コンピューターは再起動しました（時刻は未確認）");
        QDateTime down;
        for (const PowerEvent& e : *m_in.system) {
            if (e.at < requested)
                continue;
            if (e.kind == PowerEvent::Shutdown && !down.isValid())
                down = e.at;
            if (e.kind == PowerEvent::Boot && down.isValid())
                return u'、' + text::longTimeText(down.time()) + QStringLiteral(" に停止し、") +
                       whenText(e.at, m_today) + QStringLiteral(" に起動しました（") +
                       m_in.systemName + u'）';
            if (e.kind == PowerEvent::Boot)
                return QStringLiteral("ましたが、停止の記録がないまま ") + whenText(e.at, m_today) +
                       QStringLiteral(" に起動しました（電源断または異常終了。") + m_in.systemName +
                       u'）';
        }
        return QStringLiteral("、その後コンピューターは再起動しました（") + m_in.systemName +
               QStringLiteral("に記録なし）");
    }

    const ReportInput& m_in;
    QDate m_today;
};

} // namespace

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

text::FileError writeSession(const QString& path, const Session& session) {
    const QString text = text::generalDateText(session.started) + QLatin1String(text::kCrLf) +
                         text::generalDateText(session.alive) + QLatin1String(text::kCrLf) +
                         session.boot + QLatin1String(text::kCrLf);
    return text::replaceFile(path, text::encodeCp932(text));
}

Report morningReport(const ReportInput& input, const schedule::ScheduleRows& rows) {
    Report report;
    if (!input.previous)
        return report;
    const Writer writer(input);
    const QDateTime since = input.previous->started;
    std::set<std::pair<qint64, QString>> known; // runs the journal speaks of
    const auto& lines = input.journal;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const RunJournal::Line& line = lines.at(i);
        if (line.at < since || line.at >= input.now)
            continue;
        const auto action = actionOf(line.entry);
        if (!action || !known.emplace(line.planned.count(), line.entry).second)
            continue;
        QString text;
        if (line.event == RunEvent::CarriedOut) {
            const RunJournal::Line* answer = nullptr;
            for (qsizetype j = i + 1; j < lines.size() && answer == nullptr; ++j) {
                const auto& next = lines.at(j);
                if (next.planned == line.planned && next.entry == line.entry &&
                    (next.event == RunEvent::Accepted || next.event == RunEvent::Refused))
                    answer = &next;
            }
            text = writer.carriedOut(line, *action, answer);
        } else if (line.event == RunEvent::Cancelled) {
            text = head(line.planned, action->word, input.now.date()) +
                   QStringLiteral("中止されました");
        } else if (line.event == RunEvent::Skipped) {
            text = head(line.planned, action->word, input.now.date()) +
                   QStringLiteral("時刻が変わったため実行されませんでした");
        } else {
            known.erase({line.planned.count(), line.entry}); // a postponed run ends later
            continue;
        }
        report.lines << text;
        report.mail =
            report.mail || line.entry.section(u',', -1).contains(schedule::kSendMailToken);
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
        for (auto due = nextDueMinute(*rule, from); due && *due < to;
             due = nextDueMinute(*rule, due->plus(1))) {
            if (!known.contains({due->count(), entry}))
                missed << *due;
        }
        if (missed.isEmpty())
            continue;
        const qsizetype shown = std::min<qsizetype>(missed.size(), kMissedLinesPerEntry);
        for (const WallMinute& minute : missed.last(shown))
            report.lines << head(minute, action->word, input.now.date()) +
                                QStringLiteral("実行されませんでした（") +
                                writer.missedReason(minute) + u'）';
        if (missed.size() > shown)
            report.lines << QStringLiteral("項目番号=") + QString::number(p) +
                                QStringLiteral(" はほかに ") +
                                QString::number(missed.size() - shown) +
                                QStringLiteral(" 回実行されませんでした");
        report.mail =
            report.mail || rows.text(p, Column::Options).contains(schedule::kSendMailToken);
    }
    return report;
}

} // namespace tovik::scheduler
