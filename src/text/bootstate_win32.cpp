#include "bootstate.h"

#include <QDateTime>
#include <windows.h>

namespace tovik::text {

// The tick count runs on through sleep, so the boot time it gives stays the same until the
// next boot; to the minute, as the two readings are not taken at once.
BootState currentBootState(const QString&) {
    const QDateTime booted =
        QDateTime::currentDateTimeUtc().addMSecs(-static_cast<qint64>(GetTickCount64()));
    return {booted.toString(QStringLiteral("yyyyMMddHHmm")), -1};
}

} // namespace tovik::text
