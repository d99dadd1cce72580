#include "systemhistory.h"

#include <QFile>
#include <utmpx.h>

#include <cstring>

namespace tovik::scheduler {

namespace {

// glibc's utmpx reading keeps one open file for the process; this closes it on every path.
class UtmpxFile {
public:
    explicit UtmpxFile(const QByteArray& path) { m_ok = utmpxname(path.constData()) == 0; }
    ~UtmpxFile() { endutxent(); }
    UtmpxFile(const UtmpxFile&) = delete;
    UtmpxFile& operator=(const UtmpxFile&) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

} // namespace

std::optional<QList<PowerEvent>> systemPowerEvents(const QDateTime& since, const QString& source) {
    const QString path = source.isEmpty() ? QStringLiteral("/var/log/wtmp") : source;
    // utmpxname would not tell a missing file from an empty one.
    if (!QFile::exists(path) || !QFile(path).open(QIODevice::ReadOnly))
        return std::nullopt;
    UtmpxFile file(QFile::encodeName(path));
    if (!file.ok())
        return std::nullopt;
    setutxent();
    QList<PowerEvent> events;
    while (const utmpx* record = getutxent()) {
        // A boot writes a BOOT_TIME record; a clean shutdown a RUN_LVL record by "shutdown".
        PowerEvent::Kind kind;
        if (record->ut_type == BOOT_TIME)
            kind = PowerEvent::Boot;
        else if (record->ut_type == RUN_LVL &&
                 std::strncmp(record->ut_user, "shutdown", sizeof record->ut_user) == 0)
            kind = PowerEvent::Shutdown;
        else
            continue;
        const QDateTime at = QDateTime::fromSecsSinceEpoch(record->ut_tv.tv_sec);
        if (at >= since)
            events.append({kind, at});
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const PowerEvent& a, const PowerEvent& b) { return a.at < b.at; });
    return events;
}

QString systemHistoryName() {
    return QStringLiteral("wtmp");
}

} // namespace tovik::scheduler
