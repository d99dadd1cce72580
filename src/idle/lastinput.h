// The idle time from Windows' tick counts, which wrap every 49.7 days.
#pragma once

#include <QtGlobal>

namespace tovik::idle {

// Milliseconds from the last input's tick to now's, both GetTickCount values: unsigned 32-bit
// arithmetic, so a wrap between the two still gives the true distance.
qint64 idleMilliseconds(quint32 lastInputTick, quint32 nowTick);

} // namespace tovik::idle
