// The Linux system watch's class, in a header so that moc's output stays out of the source.
#pragma once

#include "power/systemwatch.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace tovik::power {

// Owns a file descriptor and closes it.
class UniqueFd final {
public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    void reset(int fd = -1);
    explicit operator bool() const { return m_fd >= 0; }

private:
    int m_fd;
};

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
    UniqueFd m_inhibitor;
    bool m_asking = false;
    bool m_lettingGo = false;
};

} // namespace tovik::power
