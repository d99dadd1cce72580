// The history window: the last runs, newest first, with what became of each.
#pragma once

#include "scheduler/runreport.h"

class QWidget;

namespace tovik::ui {

// Shows rows in a window of its own over parent, not modal; a second call while it is open
// brings it to the front with the rows renewed.
void showHistory(QWidget& parent, const QList<scheduler::HistoryRow>& rows);

} // namespace tovik::ui
