#include "entrytext.h"

#include "text/dateforms.h"
#include "text/wallminute.h"

#include <QRegularExpression>

namespace tovik::schedule {

namespace {

int digit(QChar c) {
    const char16_t u = c.unicode();
    return u >= u'0' && u <= u'9' ? u - u'0' : -1;
}

// The due test compares the first five characters with the clock's "hh:mm", so only a
// two-digit hour 00-23, a colon and a two-digit minute 00-59 can ever match.
std::optional<int> minuteOfDay(QStringView timeText) {
    if (timeText.size() < 5 || timeText.at(2) != u':')
        return std::nullopt;
    const int h1 = digit(timeText.at(0));
    const int h2 = digit(timeText.at(1));
    const int m1 = digit(timeText.at(3));
    const int m2 = digit(timeText.at(4));
    if (h1 < 0 || h2 < 0 || m1 < 0 || m2 < 0)
        return std::nullopt;
    const int hour = h1 * 10 + h2;
    const int minute = m1 * 10 + m2;
    if (hour > 23 || minute > 59)
        return std::nullopt;
    return hour * 60 + minute;
}

// Field n of the text cut at every single space, as QString::split would give it.
std::optional<QStringView> field(QStringView text, int n) {
    qsizetype start = 0;
    for (int i = 0; i < n; ++i) {
        const qsizetype space = text.indexOf(u' ', start);
        if (space < 0)
            return std::nullopt;
        start = space + 1;
    }
    const qsizetype end = text.indexOf(u' ', start);
    return text.mid(start, end < 0 ? text.size() - start : end - start);
}

// The set written after "毎週：0": "(月火水木金)", initials in Sunday-first order, each once.
// Anything else (out of order, repeated, empty, unknown) is no set at all.
unsigned weekdaySet(QStringView text) {
    if (text.size() < 3 || text.front() != u'(')
        return 0;
    const qsizetype close = text.indexOf(u')');
    if (close < 2 || close + 1 >= text.size() || text.at(close + 1) != u' ')
        return 0;
    unsigned set = 0;
    int last = -1;
    for (const QChar c : text.sliced(1, close - 1)) {
        const auto index = static_cast<int>(kWeekdayInitials.indexOf(c));
        if (index <= last)
            return 0;
        last = index;
        set |= 1U << index;
    }
    return set;
}

// An entry with the idle condition: the entry's own rule, with the condition. An unreadable
// number is no rule at all, so a hand-edited condition never runs without its check.
std::optional<WhenRule> idleRule(const QString& whenText) {
    static const QRegularExpression form(
        QStringLiteral("^無操作：([1-9][0-9]{0,2})分 ([0-9]{2}):([0-9]{2})まで (.+)$"));
    const auto match = form.match(whenText);
    const int hour = match.captured(2).toInt();
    const int minute = match.captured(3).toInt();
    if (!match.hasMatch() || hour > 23 || minute > 59 ||
        match.capturedView(4).startsWith(kIdleMark))
        return std::nullopt;
    auto rule = parseWhenText(match.captured(4));
    if (rule) {
        rule->idleMinutes = match.captured(1).toInt();
        rule->idleUntil = hour * 60 + minute;
    }
    return rule;
}

// The placed minute of an entry that waited for a program; checked only where the text is
// no clock entry, so the clock entries of a long list pay nothing for it.
std::optional<WhenRule> afterProgramRule(const QString& whenText) {
    if (!whenText.contains(u'終'))
        return std::nullopt;
    const auto after = parseAfterProgramText(whenText);
    if (!after || after->placed.isEmpty())
        return std::nullopt;
    return parseWhenText(after->placed);
}

} // namespace

QString idleWhenText(int idleMinutes, int idleUntil, const QString& whenText) {
    return kIdleMark + QString::number(idleMinutes) + QStringLiteral("分 ") +
           text::hourMinuteText(idleUntil) + QStringLiteral("まで ") + whenText;
}

QString afterProgramText(const AfterProgramText& after) {
    QString text = after.program;
    text += after.pid != 0 ? QChar(u'（') + QString::number(after.pid) + QChar(u'）')
                           : QStringLiteral(" ");
    text += after.delayMinutes > 0
                ? QStringLiteral("の終了から") + QString::number(after.delayMinutes) +
                      QStringLiteral("分後")
                : QStringLiteral("の終了後");
    return after.placed.isEmpty() ? text : text + u' ' + after.placed;
}

std::optional<AfterProgramText> parseAfterProgramText(const QString& whenText) {
    static const QRegularExpression form(
        QStringLiteral("^(.+?)(?: |（([1-9][0-9]{0,9})）)の終了(?:後|から([1-9][0-9]{0,2})分後)"
                       "(?: ([0-9]{4}/[0-9]{2}/[0-9]{2} [0-9]{2}:[0-9]{2}:00))?$"));
    const auto match = form.match(whenText);
    if (!match.hasMatch())
        return std::nullopt;
    return AfterProgramText{match.captured(1), match.captured(2).toLongLong(),
                            match.captured(3).toInt(), match.captured(4)};
}

QString weekdayInitials(unsigned weekdays) {
    QString initials;
    for (int i = 0; i < 7; ++i) {
        if ((weekdays >> i & 1U) != 0)
            initials += kWeekdayInitials.at(i);
    }
    return initials;
}

QString weekdaySetWhenText(unsigned weekdays, const QString& date, const QString& hour,
                           const QString& minute) {
    return QStringLiteral("毎週：0(") + weekdayInitials(weekdays) + QStringLiteral(") ") +
           oneOffWhenText(date, hour, minute);
}

QString oneOffWhenText(const QString& date, const QString& hour, const QString& minute) {
    return date + u' ' + hour + u':' + minute + QStringLiteral(":00");
}

QString weeklyWhenText(int weekdayDigit, const QString& weekdayName, const QString& date,
                       const QString& hour, const QString& minute) {
    return QStringLiteral("毎週：") + QString::number(weekdayDigit) + u'(' + weekdayName +
           QStringLiteral(") ") + oneOffWhenText(date, hour, minute);
}

QString optionsText(bool sendMail, bool saveLog) {
    QString text;
    if (sendMail)
        text += kSendMailToken;
    if (saveLog)
        text += kSaveLogToken;
    return text;
}

std::optional<WhenRule> parseWhenText(const QString& whenText) {
    WhenRule rule;
    std::optional<QStringView> timeText;
    // The mark is one character: a character search is several times quicker than a
    // text search, and the lists run to 32 767 entries.
    if (whenText.contains(kWeeklyMark.front())) {
        if (whenText.size() < 4)
            return std::nullopt;
        const int weekday = digit(whenText.at(3));
        if (weekday == 0 && whenText.startsWith(QStringLiteral("毎週：0("))) {
            rule.weekdays = weekdaySet(QStringView(whenText).sliced(4));
            rule.weekdaySet = true;
        } else if (weekday >= 1 && weekday <= 7) {
            rule.weekdays = 1U << (weekday - 1);
        }
        if (rule.weekdays == 0)
            return whenText.startsWith(kIdleMark) ? idleRule(whenText) : afterProgramRule(whenText);
        timeText = field(whenText, 2);
    } else {
        const auto date = text::parseDateText(*field(whenText, 0));
        if (!date)
            return afterProgramRule(whenText);
        rule.date = *date;
        timeText = field(whenText, 1);
    }
    const auto minute = timeText ? minuteOfDay(*timeText) : std::nullopt;
    if (!minute)
        return std::nullopt;
    rule.minuteOfDay = *minute;
    return rule;
}

const QList<int>& countdownMinutes() {
    static const QList<int> minutes = [] {
        QList<int> list;
        for (int m = 1; m <= 720; m += m < 10 ? 1 : m < 60 ? 5 : m < 240 ? 15 : 30)
            list << m;
        return list;
    }();
    return minutes;
}

QString countdownWhenText(const QDateTime& press, int minutes) {
    // The minutes pass in real time, also across a clock change; the wall second they end
    // on, rounded up to the next minute's start, is what is stored.
    const qint64 second = text::wallSecond(press.addSecs(qint64{minutes} * 60));
    const text::WallMinute minute((second + 59) / 60);
    return oneOffWhenText(text::dateText(minute.date()), text::twoDigits(minute.minuteOfDay() / 60),
                          text::twoDigits(minute.minuteOfDay() % 60));
}

const std::array<ActionWord, 5>& actionTable() {
    using power::PowerAction;
    static const std::array<ActionWord, 5> table = [] {
        const auto row = [](PowerAction action, const QString& word, const QString& verb,
                            QChar key) {
            return ActionWord{action,
                              word,
                              word + u"を実行します。"_qs,
                              verb,
                              word + u"(&"_qs + key + u')',
                              word + u"確認"_qs,
                              word + u"を実行します。よろしいですか？"_qs,
                              verb + u"する(&"_qs + key + u')'};
        };
        return std::array<ActionWord, 5>{
            row(PowerAction::ShutDown, kShutdownWord, kShutdownWord, u'S'),
            row(PowerAction::Restart, kRebootWord, kRebootWord, u'R'),
            row(PowerAction::LogOff, kLogoffWord, kLogoffWord, u'L'),
            // Letters no original control of the first page and no menu title uses (Alt+H
            // is the Help menu, Alt+P the pattern box).
            row(PowerAction::Sleep, kSleepWord, kSleepWord, u'U'),
            // A state, not an act: "休止状態にする", "休止状態にできませんでした".
            row(PowerAction::Hibernate, kHibernateWord, kHibernateWord + u'に', u'I')};
    }();
    return table;
}

std::optional<ActionWord> actionFor(const QString& actionWord) {
    for (const ActionWord& row : actionTable()) {
        if (row.word == actionWord)
            return row;
    }
    return std::nullopt;
}

const ActionWord& actionOf(power::PowerAction action) {
    for (const ActionWord& row : actionTable()) {
        if (row.action == action)
            return row;
    }
    return actionTable().front();
}

QString refusalLine(const ActionWord& action, const QString& why) {
    return action.verb + QStringLiteral("できませんでした::") + why;
}

} // namespace tovik::schedule
