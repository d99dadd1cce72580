/*
 * Builds the three-line summary of a schedule entry (when, action, options) from the row's texts
 * and the current time, and tells whether a one-off entry's minute is already behind. whenInWords
 * parses the when-text with parseWhenText and picks after-program, unreadable, weekly, passed,
 * countdown-near or plain-date wording. For an after-program entry it recurses once to describe
 * the placed minute.
 */
#include "entrydescription.h"

#include "schedule/entrytext.h"
#include "text/dateforms.h"
#include "text/wallminute.h"

#include <QDateTime>
#include <QStringList>
#include <QTimeZone>
#include <utility>

namespace tovik::schedule {

namespace {

// "毎日", "平日", "土日", "毎週 水曜日", "毎週 月水金".
QString daysInWords(const WhenRule& rule) {
    // Masks over WhenRule's bit d-1 for digit d: 0x3E is bits 1 to 5, Monday to Friday, and 0x41
    // is bits 0 and 6, Sunday and Saturday; any other set falls through to the per-day text.
    constexpr unsigned kEveryDay = 0x7F;
    constexpr unsigned kWeekdays = 0x3E;
    constexpr unsigned kWeekend = 0x41;
    if (rule.weekdays == kEveryDay)
        return QStringLiteral("毎日");
    if (rule.weekdays == kWeekdays)
        return QStringLiteral("平日");
    if (rule.weekdays == kWeekend)
        return QStringLiteral("土日");
    QString days;
    int count = 0;
    for (int digit = 1; digit <= 7; ++digit) {
        if (rule.onWeekday(digit)) {
            days += kWeekdayInitials.at(digit - 1);
            // A single-digit weekly rule has exactly one bit, so its lone initial is replaced by
            // the full weekday name; a set keeps its initials even when it holds one day.
            if (++count == 1 && !rule.weekdaySet)
                days = text::weekdayNames().at(digit - 1);
        }
    }
    return QStringLiteral("毎週 ") + days;
}

bool passed(const WhenRule& rule, const QDateTime& now) {
    // Weekly rules repeat and never count as passed; a one-off entry passes once its wall minute
    // is earlier than now's.
    return !rule.weekly() &&
           text::WallMinute(rule.date, rule.minuteOfDay) < text::WallMinute::of(now);
}

QString whenInWords(const QString& whenText, const QDateTime& now) {
    // Waiting for a program, then at the minute placed after its end.
    if (auto after = whenText.contains(u'終') ? parseAfterProgramText(whenText) : std::nullopt) {
        // The placed part is taken out so that afterProgramText writes only the wait, and the
        // recursive call then describes the placed one-off text.
        const QString placed = std::exchange(after->placed, QString());
        const QString waits = afterProgramText(*after);
        return placed.isEmpty() ? waits : waits + QStringLiteral(" → ") + whenInWords(placed, now);
    }
    const auto rule = parseWhenText(whenText);
    if (!rule)
        return whenText + QStringLiteral("（この日時では実行されません）");
    const QString time = text::hourMinuteText(rule->minuteOfDay);
    if (rule->weekly())
        return daysInWords(*rule) + u' ' + time;
    QString date = text::dateText(rule->date) + u' ' + time;
    if (passed(*rule, now))
        return date + QStringLiteral("（時刻を過ぎたため実行されません）");
    // Minutes left, counted as the warnings count them; no state needed, and it stays true
    // while it counts down.
    const qint64 left = text::minutesUntil(now, text::WallMinute(rule->date, rule->minuteOfDay));
    // A countdown's minutes end within a minute: rounded up, the longest shows one more.
    if (left >= 1 && left <= countdownMinutes().last() + 1)
        return QString::number(left) + QStringLiteral("分後（") + time + QStringLiteral("）");
    return date;
}

QString actionInWords(const QString& actionWord) {
    // Only an exact word leads to a power request.
    if (actionFor(actionWord))
        return actionWord;
    return QStringLiteral("なし（電源操作は行いません）");
}

QString optionsInWords(const QString& optionsText) {
    QStringList words;
    if (optionsText.contains(kSendMailToken))
        words << QStringLiteral("メール送信");
    if (optionsText.contains(kSaveLogToken))
        words << QStringLiteral("ログ保存");
    return words.isEmpty() ? QStringLiteral("なし") : words.join(QStringLiteral("、"));
}

} // namespace

QString entryDescription(const QString& whenText, const QString& actionWord,
                         const QString& optionsText, const QDateTime& now) {
    return QStringLiteral("実行日: ") + whenInWords(whenText, now) + QStringLiteral("\n行動: ") +
           actionInWords(actionWord) + QStringLiteral("\nオプション: ") +
           optionsInWords(optionsText);
}

bool hasPassed(const QString& whenText, const QDateTime& now) {
    const auto rule = parseWhenText(whenText);
    return rule && passed(*rule, now);
}

} // namespace tovik::schedule
