// Which boot of the computer this is, and how long it has slept in it: compared at the next
// start, they tell whether the computer went down or to sleep after a run.
#pragma once

#include <QString>
#include <QtGlobal>

namespace tovik::text {

struct BootState {
    QString boot;              // the boot's identity; empty when unknown
    qint64 asleepSeconds = -1; // time spent asleep since the boot; -1 when unknown

    // "boot asleepSeconds", as the record of runs keeps it.
    QString text() const { return boot + u' ' + QString::number(asleepSeconds); }
    static BootState fromText(QStringView text);
};

// The running system's: on Linux the kernel's boot_id (or the file bootIdPath) and
// CLOCK_BOOTTIME minus CLOCK_MONOTONIC; on Windows the boot time to the minute, and no sleep
// time.
BootState currentBootState(const QString& bootIdPath = {});

} // namespace tovik::text
