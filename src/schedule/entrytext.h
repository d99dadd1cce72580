// The text forms of a schedule entry's fields: when-texts, action words, option tokens.
#pragma once

#include "power/poweraction.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace tovik::schedule {

inline const QString kShutdownWord = QStringLiteral("シャットダウン");
inline const QString kRebootWord = QStringLiteral("再起動");
inline const QString kLogoffWord = QStringLiteral("ログオフ");
inline const QString kSleepWord = QStringLiteral("スリープ");
inline const QString kHibernateWord = QStringLiteral("休止状態");
inline const QString kSendMailToken = QStringLiteral("+SENDMAIL");
inline const QString kSaveLogToken = QStringLiteral("+SAVELOG");
inline const QString kWeeklyMark = QStringLiteral("：");
// A weekly entry for a set of days writes their initials, Sunday first, after the digit 0,
// which no weekday has: a reader that knows only single days never finds it due.
inline const QString kWeekdayInitials = QStringLiteral("日月火水木金土");
// "月水金" for a set (bit 0 Sunday).
QString weekdayInitials(unsigned weekdays);

// "yyyy/MM/dd HH:MM:00"
QString oneOffWhenText(const QString& date, const QString& hour, const QString& minute);
// "毎週：d(name) yyyy/MM/dd HH:MM:00"; digit 1 is Sunday.
QString weeklyWhenText(int weekdayDigit, const QString& weekdayName, const QString& date,
                       const QString& hour, const QString& minute);
// "毎週：0(月火水木金) yyyy/MM/dd HH:MM:00" for a set of weekdays (bit d-1 for digit d).
QString weekdaySetWhenText(unsigned weekdays, const QString& date, const QString& hour,
                           const QString& minute);
QString optionsText(bool sendMail, bool saveLog);

// The minutes a countdown offers: 1 to 10, then steps of 5 to 60, of 15 to 240, of 30 to 720.
const QList<int>& countdownMinutes();
// The one-off text of the first whole minute that starts at least `minutes` after press.
QString countdownWhenText(const QDateTime& press, int minutes);

// An entry that waits for a program to end lives for this run of Tovik only: a process
// means nothing after a restart. "firefox の終了後", "ffmpeg（4242）の終了から10分後"; once the
// program has ended, the one-off text of the minute its run was placed at follows after a
// space. It starts with no date, so a reader of the file never finds it due; it is never
// written there.
struct AfterProgramText {
    QString program;
    qint64 pid = 0; // 0: every process of the name
    int delayMinutes = 0;
    QString placed; // the one-off text, once placed
};
QString afterProgramText(const AfterProgramText& after);
std::optional<AfterProgramText> parseAfterProgramText(const QString& whenText);

// The condition "only when the computer is not in use" goes before the when-text:
// "無操作：10分 23:59まで 2026/12/07 22:00:00". Its fourth character is no weekday digit, so a
// reader that knows only the plain forms never finds the entry due, and keeps the line.
inline const QString kIdleMark = QStringLiteral("無操作：");
QString idleWhenText(int idleMinutes, int idleUntil, const QString& whenText);

// A when-text read back: the minute it stands for, by the rules of the tick's due test.
struct WhenRule {
    // Bit d-1 for each weekday digit d (1 Sunday .. 7 Saturday) of a weekly entry; 0 for a
    // one-off entry.
    unsigned weekdays = 0;
    QDate date; // the day of a one-off entry
    int minuteOfDay = 0;
    bool weekdaySet = false; // written with initials rather than one digit
    // Only when nobody has used keyboard or mouse for idleMinutes (0: always), waiting for
    // that at most until idleUntil (a minute of the day, the first after the entry's minute).
    int idleMinutes = 0;
    int idleUntil = 0;

    bool weekly() const { return weekdays != 0; }
    bool onWeekday(int digit) const { return (weekdays >> (digit - 1) & 1U) != 0; }
};
// nullopt for a text the tick would never find due, whatever the clock says: a weekly text
// without its digit 1 to 7 or 0 with initials in order, a one-off text whose first field is no
// date, or a time field that does not start with a two-digit hour and minute.
std::optional<WhenRule> parseWhenText(const QString& whenText);

// One row of the action table: everything that differs from one action to the next.
struct ActionWord {
    power::PowerAction action;
    QString word;     // the action word, as the entry holds it
    QString line;     // the action line written before the request
    QString verb;     // the word as it takes する or できる: "休止状態に"
    QString menuItem; // the File menu's item
    QString title;    // the File menu's question: its title and text
    QString question;
    QString choice; // the editor's button
};
// Every action, in the order of the editor's buttons and the File menu.
const std::array<ActionWord, 5>& actionTable();
// The row of an exactly matching action word; nullopt for any other text.
std::optional<ActionWord> actionFor(const QString& actionWord);
const ActionWord& actionOf(power::PowerAction action);

// The line written when the system refused the action or could not be asked:
// "再起動できませんでした::<why>", "休止状態にできませんでした::<why>".
QString refusalLine(const ActionWord& action, const QString& why);

} // namespace tovik::schedule
