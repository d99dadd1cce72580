/*
 * Compares a date, a minute of the day and a weekday digit with a clock reading, and tells an
 * ordinary visible file from anything else at a path.
 */
#include "funcs.h"

#include "text/fileio.h"
#include "text/wallminute.h"

#include <QFileInfo>

namespace tovik::Funcs {

bool IsToday(const QDate& date, const QDateTime& now) {
    return date.isValid() && date == now.date();
}

bool IsNowTime(int minuteOfDay, const QDateTime& now) {
    // Seconds are ignored: at 14:05:59 this gives 14 * 60 + 5 = 845, which matches a rule for
    // 14:05.
    return minuteOfDay == now.time().hour() * 60 + now.time().minute();
}

bool IsTodayWeekday(int weekday, const QDateTime& now) {
    return weekday == text::weekdayDigit(now.date());
}

int FileStatus(const QString& path) {
    const QFileInfo info(path);
    return info.isFile() && !info.isHidden() && !text::isSystemFile(path) ? kFileExists
                                                                          : kFileMissing;
}

} // namespace tovik::Funcs
