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
    // A run the report told of, to be noted in the record so that no later report tells it
    // again.
    struct Told {
        WallMinute planned;
        int position = 0;
        QString entry;
        QString text;
    };
    QStringList lines;
    QList<Told> told;
    bool mail = false; // a reported entry asks for mail
};

// Runs the record already reported are left out; so are missed minutes when previous->alive
// is input.now (a report after a wake, with Tovik running all the while).
Report morningReport(const ReportInput& input, const schedule::ScheduleRows& rows);

// The history window's lines: one for each run the record holds, newest first.
struct HistoryRow {
    WallMinute planned;
    QString action;
    QString outcome; // the report's word where a start has told it, else the record's
    bool operator==(const HistoryRow&) const = default;
};
QList<HistoryRow> runHistory(const QList<RunJournal::Line>& lines, qsizetype most = 500);

} // namespace tovik::scheduler
