// The editor's choices as a value, the row they make, and the editor that commits them.
#pragma once

#include "power/poweraction.h"
#include "schedule/schedulerows.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace tovik::schedule {

enum class Pattern { OneDate, Weekly, Countdown, AfterProgram };

// A one-minute countdown one stray click away from a shutdown is too near.
inline constexpr int kCountdownStart = 30;
// An evening's run waits for the last worker of the evening, not for the night.
inline constexpr int kIdleMinutesStart = 10;
inline constexpr int kIdleWaitStart = 120;

struct EntryDraft {
    Pattern pattern = Pattern::OneDate;
    QDate date; // written also into a weekly entry
    int minuteOfDay = 0;
    // Bit 0 Sunday. One day is written with its digit and name, any other set with initials.
    unsigned weekdays = 1;
    int countdownMinutes = kCountdownStart;
    power::PowerAction action = power::PowerAction::ShutDown;
    bool sendMail = false;
    bool saveLog = false;
    // AfterProgram: the program (its every process, or the one with pid) and the minutes
    // to wait after it ended.
    QString program{};
    qint64 pid = 0;
    int afterMinutes = 0;
    // Only when nobody has used the computer for idleMinutes (0: always), waiting at most
    // idleWait minutes after the entry's minute.
    int idleMinutes = 0;
    int idleWait = kIdleWaitStart;

    bool operator==(const EntryDraft&) const = default;
};

// The fields of a row, as the list and the file hold them.
struct EntryFields {
    QString when;
    QString action;
    QString options;
};

// The row the draft makes when confirmed at `now` (a countdown counts from then).
EntryFields entryFields(const EntryDraft& draft, const QDateTime& now);

// The draft a row came from. Only rows exactly as the editor writes them come back: confirming
// an edit must not silently rewrite a line edited by hand. A countdown comes back as its date.
std::optional<EntryDraft> draftOf(const EntryFields& row);

// What 設定 does with a draft: it adds a row, or replaces the one being edited in place.
class EntryEditor final {
public:
    explicit EntryEditor(ScheduleRows& rows) : m_rows(rows) {}

    enum class Done { Added, Replaced, Gone, Full };
    struct Commit {
        Done done = Done::Added;
        int position = 0; // the row added or replaced
        quintptr key = 0; // its key
    };

    // Starts editing the entry; nullopt, and nothing being edited, for a hand-edited line.
    std::optional<EntryDraft> edit(int position);
    bool editing() const { return m_editedKey != 0; }
    void stopEditing() { m_editedKey = 0; }
    // Adds the draft, or puts it in place of the entry being edited and stops editing. Gone:
    // that entry was deleted meanwhile. Full: the list holds all it may.
    Commit commit(const EntryDraft& draft, const QDateTime& now);
    // Adds the draft whatever is being edited (a request from the command line).
    Commit add(const EntryDraft& draft, const QDateTime& now);
    // Deletes the entry (the ones behind keep their numbers); deleting the one being edited
    // ends the edit. True when that emptied the list.
    bool remove(int position);

private:
    void write(const Commit& commit, const EntryDraft& draft, const QDateTime& now);

    ScheduleRows& m_rows;
    quintptr m_editedKey = 0;
};

} // namespace tovik::schedule
