#include "systemhistory.h"

namespace tovik::scheduler {

// The System event log is not read yet: the report says "unconfirmed" rather than guess.
std::optional<QList<PowerEvent>> systemPowerEvents(const QDateTime&, const QString&) {
    return std::nullopt;
}

QString systemHistoryName() {
    return QStringLiteral("イベントログ");
}

} // namespace tovik::scheduler
