/*
 * Finds when a parsed when-rule is next due: a one-off rule has its single minute, and a weekly
 * rule is searched day by day. isDue only tests the clock's present minute, through Funcs'
 * comparisons.
 */
#include "due.h"

#include "scheduler/funcs.h"

namespace tovik::scheduler {

std::optional<WallMinute> nextDueMinute(const schedule::WhenRule& rule, WallMinute from) {
    if (!rule.weekly()) {
        const WallMinute minute(rule.date, rule.minuteOfDay);
        return minute >= from ? std::optional(minute) : std::nullopt;
    }
    // Today and the seven days after: the eighth is today's weekday again, for a minute
    // that has passed today.
    for (qint64 day = from.day(); day <= from.day() + 7; ++day) {
        // The minute is the day index times kPerDay plus the minute of day. For a Monday 09:00
        // rule from Monday 10:00, day 0 gives a minute before from, and day 7 gives next Monday
        // 09:00.
        const WallMinute minute(day * WallMinute::kPerDay + rule.minuteOfDay);
        if (minute >= from && rule.onWeekday(minute.weekdayDigit()))
            return minute;
    }
    return std::nullopt;
}

bool isDue(const QString& whenText, const QDateTime& now) {
    const auto rule = schedule::parseWhenText(whenText);
    if (!rule || !Funcs::IsNowTime(rule->minuteOfDay, now))
        return false;
    if (!rule->weekly())
        return Funcs::IsToday(rule->date, now);
    for (int digit = 1; digit <= 7; ++digit) {
        if (rule->onWeekday(digit) && Funcs::IsTodayWeekday(digit, now))
            return true;
    }
    return false;
}

} // namespace tovik::scheduler
