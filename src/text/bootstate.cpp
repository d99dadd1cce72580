#include "bootstate.h"

namespace tovik::text {

BootState BootState::fromText(QStringView text) {
    const qsizetype space = text.lastIndexOf(u' ');
    if (space < 0)
        return {};
    bool ok = false;
    const qint64 asleep = text.sliced(space + 1).toLongLong(&ok);
    return {text.first(space).toString(), ok ? asleep : -1};
}

} // namespace tovik::text
