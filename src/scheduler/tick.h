// One scheduler tick: find the first due entry and carry it out.
#pragma once

#include "power/power.h"
#include "schedule/entrytext.h"
#include "schedule/schedulerows.h"
#include "scheduler/due.h"
#include "scheduler/runjournal.h"
#include "scheduler/runrecord.h"
#include "text/clock.h"
#include "text/fileio.h"

#include <QDateTime>
#include <QString>
#include <functional>
#include <optional>
#include <set>

namespace tovik::scheduler {

// TIM_MAIN's interval: the last tick of a minute starts in its last this many seconds.
inline constexpr int kTickSeconds = 5;

// What the tick calls into; the start-up routine provides it over the log, the mail, the files
// and the power backend.
class TickActions {
public:
    virtual ~TickActions() = default;
    virtual void yield() = 0;
    virtual void writeLog(const QString& message) = 0;
    // The run goes on only when sent is called, so its order stays: found line, mail, log
    // save, action. The notification mail calls it once it has gone or failed (later when it
    // had to wait for a send under way); a second mail at once, or, when the run goes ahead
    // all the same (carriedOut), once it has gone, so the action does not take it along.
    virtual void sendNotificationMail(std::function<void()> sent) = 0;
    // The second mail of a run that did not happen; firstLine says why.
    // carriedOut: the run went ahead all the same (its log could not be saved).
    virtual void sendNotDoneMail(const QString& firstLine, bool carriedOut,
                                 std::function<void()> sent) = 0;
    [[nodiscard]] virtual text::FileError saveLogFile() = 0;
    // Asks the system for the power action.
    [[nodiscard]] virtual power::Outcome doExitWindows(power::PowerAction action) = 0;
    // True while an earlier request still waits for the person's answer (a password prompt).
    virtual bool powerRequestAwaitingAnswer() = 0;
    // The person's answer to that request, once, when it has come.
    virtual std::optional<power::Outcome> powerRequestAnswer() = 0;
};

// What the tick remembers from one tick to the next: the run it is carrying out, whose
// later ticks in the same minute only repeat its power request (the mail, the log save and
// the lines happen once), and the minute of the last tick.
struct TickMemory {
    std::optional<WallMinute> lastMinute;
    std::optional<RunId> current;
    WallMinute currentAt;
    QString entry;              // the run's when-text, action word and options
    bool saveFailed = false;    // its log save failed: later ticks try the save again, quietly
    bool settled = false;       // the system took its request, or the person answered: never again
    std::set<quintptr> gaveWay; // entries that gave way to it, each said once
    bool mailed = false;        // it sent the notification mail
    bool notDoneMailed = false;
    bool mailWaiting = false; // its mail waits behind another send: no tick starts meanwhile

    // The run still being carried out at this minute, unless it was cancelled meanwhile.
    std::optional<RunId> runningAt(WallMinute minute, const RunRecord& record) const {
        if (!current || lastMinute != currentAt || minute != currentAt ||
            record.cancelled(*current))
            return std::nullopt;
        return current;
    }
};

struct TickResult {
    int position = 0;                // the entry found due, 0 when none was
    std::optional<RunId> carriedOut; // set when this tick carried out a run afresh
};

// What the person at the screen should learn at once about the run being carried out.
using Notice = std::function<void(const QString& text)>;

// Walks the list in order and carries out the first entry whose next run is now. The
// clock is read once per entry, as the walk may take long. Runs carried out go into the
// record, and into the journal, which an earlier start may have written: so they never
// happen twice.
// Asked, for a due run at its own minute whose entry runs only when nobody uses the computer,
// whether the run must wait; true: the record holds it and the walk goes on.
using Hold = std::function<bool(int position, const schedule::WhenRule& rule, const RunId& run)>;

TickResult runTick(const schedule::ScheduleRows& rows, TickActions& actions, TickMemory& memory,
                   const text::Clock& clock, RunRecord& record, const Notice& notice = {},
                   RunJournal* journal = nullptr, const Hold& hold = {});

// The entry as the file holds it: "when,action,options".
QString entryText(const schedule::ScheduleRows& rows, int position);

// Adds the event to the journal, if there is one; the log says once that it cannot be kept.
void journalRun(RunJournal* journal, TickActions& actions, const QDateTime& at, RunEvent event,
                WallMinute planned, int position, const QString& entry, const QString& detail = {});

// Writes the action line and asks the system for the action, as the tick and the File menu
// do; when the system did not take it, the refusal line is written and returned.
std::optional<QString> requestAction(TickActions& actions, const schedule::ActionWord& action);

} // namespace tovik::scheduler
