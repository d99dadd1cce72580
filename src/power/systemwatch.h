// The moments the system goes down, falls asleep and wakes, told while there is still time
// to write them down.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

namespace tovik::power {

enum class SystemMoment { GoingDown, FallingAsleep, Woke };

// Calls record on the main thread at each moment. While record runs for GoingDown or
// FallingAsleep the system waits (a logind delay inhibitor on Linux, the session-end and
// suspend messages on Windows), so that a line written then is on disk before the power goes;
// the wait is let go as soon as record returns. The watch ends with the object returned; where
// nothing can be watched it watches nothing. busAddress: the system bus (empty: the usual).
std::unique_ptr<QObject> watchSystem(std::function<void(SystemMoment)> record,
                                     const QString& busAddress = {});

} // namespace tovik::power
