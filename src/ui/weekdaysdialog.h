// The box of CMD_WEEKDAYS: any set of weekdays, one check box a day.
#pragma once

#include <optional>

class QWidget;

namespace tovik::ui {

// Shows the box modally with current ticked (bit 0 Sunday); the set chosen, nullopt when
// cancelled.
std::optional<unsigned> askWeekdays(QWidget* parent, unsigned current);

} // namespace tovik::ui
