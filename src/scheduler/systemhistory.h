// The system's own record of when it went down and came up, read without privileges: what
// confirms, at the next start, what became of a shutdown or a restart.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace tovik::scheduler {

struct PowerEvent {
    // Crash: the system came up after going down without a clean shutdown (a power cut, a
    // hang), where the record says so itself; elsewhere a Boot without a Shutdown before it.
    enum Kind { Shutdown, Boot, Crash, Sleep, Wake };
    PowerEvent() = default;
    PowerEvent(Kind k, QDateTime when, QString why = {})
        : kind(k), at(std::move(when)), detail(std::move(why)) {}
    Kind kind = Boot;
    QDateTime at;   // local time
    QString detail; // what the record says of why, where it does (Windows: who shut it down)
    bool operator==(const PowerEvent&) const = default;
};

// The shutdowns and boots the system recorded at or after since, oldest first; nullopt when
// its record cannot be read, so that nothing is guessed. On Linux source is a wtmp file
// (empty: /var/log/wtmp); Windows has none here yet.
std::optional<QList<PowerEvent>> systemPowerEvents(const QDateTime& since,
                                                   const QString& source = {});

// The name the report gives the source.
QString systemHistoryName();

} // namespace tovik::scheduler
