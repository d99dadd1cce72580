// The box of CMD_PROGRAM: the running program to wait for, and how long after its end.
#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace tovik::ui {

struct ProgramChoice {
    QString name; // every process of this name, or the process with pid
    qint64 pid = 0;
    int afterMinutes = 0;
};

// Shows the box modally over the user's running programs, from current; nullopt when
// cancelled or when nothing was named.
std::optional<ProgramChoice> askProgram(QWidget* parent, const ProgramChoice& current);

} // namespace tovik::ui
