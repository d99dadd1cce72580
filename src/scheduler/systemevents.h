// The power events of the Windows System event log, read from its records as XML.
#pragma once

#include "scheduler/systemhistory.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

namespace tovik::scheduler {

// The event log query (XPath) that selects the records powerEventsFromXml reads, written at
// or after since.
QString systemEventQuery(const QDateTime& since);

// The power events the records tell, oldest first. The log tells one moment several times (a
// shutdown by User32, the event log service and the kernel; a crash by the event log and
// Kernel-Power at the next start): each moment comes out once, with the reason User32 gives.
// A crash is at the time the system went down where the log tells it, else when the next start
// recorded it. Records of other sources, or without their ID or time, are left out.
QList<PowerEvent> powerEventsFromXml(const QStringList& records);

} // namespace tovik::scheduler
