// The Linux system watch's class, in a header so that moc's output stays out of the source.
#pragma once

#include "power/systemwatch.h"
#include "text/uniquefd.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace tovik::power {

// Holds a logind delay inhibitor while nothing happens, lets it go once a moment is told.
class LogindWatch final : public QObject {
    Q_OBJECT

public:
    LogindWatch(std::function<void(SystemMoment)> record, const QString& address);
    ~LogindWatch() override;
    LogindWatch(const LogindWatch&) = delete;
    LogindWatch& operator=(const LogindWatch&) = delete;

private slots:
    void prepareForShutdown(bool start);
    void prepareForSleep(bool start);
    void inhibited(const QDBusMessage& reply);
    void notInhibited();

private:
    void tell(SystemMoment moment) const;
    void tellAndLetGo(SystemMoment moment);
    void inhibit();

    std::function<void(SystemMoment)> m_record;
    QString m_name;
    QDBusConnection m_bus;
    text::UniqueFd m_inhibitor;
    bool m_asking = false;
    bool m_lettingGo = false;
};

} // namespace tovik::power
