// The box of CMD_IDLE: how long nobody must have used the computer, and how long to wait.
#pragma once

#include <optional>
#include <utility>

class QWidget;

namespace tovik::ui {

// Shows the box modally from the current minutes; (idle minutes, longest wait in minutes),
// nullopt when cancelled.
std::optional<std::pair<int, int>> askIdle(QWidget* parent, int idleMinutes, int wait);

} // namespace tovik::ui
