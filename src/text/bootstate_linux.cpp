#include "bootstate.h"

#include <QFile>
#include <ctime>

namespace tovik::text {

namespace {

qint64 seconds(clockid_t clock) {
    timespec t{};
    return clock_gettime(clock, &t) == 0 ? static_cast<qint64>(t.tv_sec) : -1;
}

} // namespace

BootState currentBootState(const QString& bootIdPath) {
    BootState state;
    // World-readable, and new at every boot.
    QFile id(bootIdPath.isEmpty() ? QStringLiteral("/proc/sys/kernel/random/boot_id") : bootIdPath);
    if (id.open(QIODevice::ReadOnly))
        state.boot = QString::fromLatin1(id.readAll().trimmed());
    const qint64 boottime = seconds(CLOCK_BOOTTIME);
    const qint64 monotonic = seconds(CLOCK_MONOTONIC);
    if (boottime >= 0 && monotonic >= 0)
        state.asleepSeconds = std::max<qint64>(0, boottime - monotonic);
    return state;
}

} // namespace tovik::text
