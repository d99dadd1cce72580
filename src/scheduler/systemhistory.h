// The system's own record of when it went down and came up, read without privileges: what
// confirms, at the next start, what became of a shutdown or a restart.
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace tovik::scheduler {

struct PowerEvent {
    enum Kind { Shutdown, Boot } kind = Boot;
    QDateTime at; // local time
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
