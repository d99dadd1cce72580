#include "warnings.h"

#include "schedule/entrytext.h"
#include "text/dateforms.h"

#include <algorithm>

namespace tovik::scheduler {

QString warningText(int minutesLeft, const QString& verb, WallMinute minute, int position) {
    return QStringLiteral("%1分後に%2します（%3、項目番号=%4）")
        .arg(QString::number(minutesLeft), verb, text::wallMinuteText(minute),
             QString::number(position));
}

QString cancelText(int position) {
    return QStringLiteral("項目番号=%1 の今回の実行を中止しました").arg(position);
}

QString postponeText(int position, WallMinute to) {
    return QStringLiteral("項目番号=%1 の実行を %2 に延期しました")
        .arg(QString::number(position), text::hourMinuteText(to.minuteOfDay()));
}

QString skippedText(int position, WallMinute minute) {
    return QStringLiteral("項目番号=%1（%2）は時刻が変わったため実行されませんでした")
        .arg(QString::number(position), text::wallMinuteText(minute));
}

void WarningSchedule::forget(quintptr key) {
    std::erase_if(m_given, [key](const auto& given) { return std::get<0>(given) == key; });
}

std::vector<Warning> WarningSchedule::take(const std::vector<PlannedRun>& plan,
                                           const schedule::ScheduleRows& rows,
                                           const QDateTime& now) {
    const qint64 second = text::wallSecond(now);
    const qint64 minute = WallMinute::of(now).count();
    std::erase_if(m_given, [minute](const auto& given) { return std::get<1>(given) < minute; });

    std::vector<Warning> due;
    for (const PlannedRun& run : plan) {
        const qint64 left = run.minute.count() * 60 - second;
        if (left > qint64{m_leads.front()} * 60)
            break;
        // The run's minute has begun: the tick is carrying it out.
        if (left <= 0 || run.position > rows.count())
            continue;
        // The nearest lead time reached; one given as near or nearer says it all.
        int level = m_leads.front();
        for (const int lead : m_leads)
            level = left <= qint64{lead} * 60 ? lead : level;
        const qint64 at = run.minute.count();
        if (std::any_of(m_leads.begin(), m_leads.end(), [&](int lead) {
                return lead <= level && m_given.count({run.key, at, lead}) > 0;
            }))
            continue;
        const auto action = schedule::actionFor(rows.text(run.position, schedule::Column::Action));
        if (!action)
            continue;
        m_given.insert({run.key, at, level});
        const auto minutesLeft = static_cast<int>(text::minutesUntil(now, run.minute));
        due.push_back(
            {run, minutesLeft, warningText(minutesLeft, action->verb, run.minute, run.position)});
    }
    return due;
}

} // namespace tovik::scheduler
