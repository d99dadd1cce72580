// The idle time from two tick counts.
#include "idle/lastinput.h"

namespace tovik::idle {

qint64 idleMilliseconds(quint32 lastInputTick, quint32 nowTick) {
    // Modulo 2^32 by the type itself; a signed difference goes wrong after 24.9 days of uptime.
    const quint32 elapsed = nowTick - lastInputTick;
    return static_cast<qint64>(elapsed);
}

} // namespace tovik::idle
