// The morning-after report: at start, one line for each run since the previous start (what
// became of it and what confirms it), and for each run missed while Tovik was not running.
#pragma once

#include "schedule/schedulerows.h"
#include "scheduler/runjournal.h"
#include "scheduler/systemhistory.h"
#include "text/bootstate.h"
#include "text/fileio.h"

#include <QDateTime>
#include <QStringList>
#include <optional>

namespace tovik::scheduler {

// One start of Tovik as the next start sees it: when it began, when it was last seen running
// (written every few minutes and at the close, never at a tick) and its boot.
struct Session {
    QDateTime started;
    QDateTime alive;
    QString boot;
};

// log/session.txt: the three on three lines.
std::optional<Session> readSession(const QString& path);
text::FileError writeSession(const QString& path, const Session& session);

struct ReportInput {
    QList<RunJournal::Line> journal;
    std::optional<Session> previous;         // none: the first start, so nothing is reported
    text::BootState boot;                    // this start's
    std::optional<QList<PowerEvent>> system; // since the previous start; none: unconfirmed
    QString systemName;
    QDateTime now; // this start
};

struct Report {
    QStringList lines;
    bool mail = false; // a reported entry asks for mail
};

Report morningReport(const ReportInput& input, const schedule::ScheduleRows& rows);

} // namespace tovik::scheduler
