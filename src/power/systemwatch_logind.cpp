// The system watch on Linux: logind's shutdown and sleep signals, held off by a delay inhibitor.
#include "power/systemwatch_logind.h"

#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <utility>

namespace tovik::power {

namespace {

const QString kLogind = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");
// Nothing waits for the answer, so a slow logind costs nothing but a later inhibitor.
constexpr int kInhibitTimeoutMs = 10000;

QDBusConnection connectToBus(const QString& address, const QString& name) {
    // libdbus reads the variable once per process; a test's private bus may come later.
    const QString system =
        address.isEmpty() ? qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS") : address;
    return system.isEmpty() ? QDBusConnection::connectToBus(QDBusConnection::SystemBus, name)
                            : QDBusConnection::connectToBus(system, name);
}

} // namespace

LogindWatch::LogindWatch(std::function<void(SystemMoment)> record, const QString& address)
    : m_record(std::move(record)),
      m_name(QStringLiteral("tovik-power-watch-%1").arg(reinterpret_cast<quintptr>(this))),
      m_bus(connectToBus(address, m_name)) {
    if (!m_bus.isConnected())
        return;
    // By logind's name, so no other peer can make us let go; the match stays while logind is
    // away and holds again once it is back.
    m_bus.connect(kLogind, kLogindPath, kManager, QStringLiteral("PrepareForShutdown"), this,
                  SLOT(prepareForShutdown(bool)));
    m_bus.connect(kLogind, kLogindPath, kManager, QStringLiteral("PrepareForSleep"), this,
                  SLOT(prepareForSleep(bool)));
    inhibit();
}

// The inhibitor closes with its holder; the connection goes once nothing refers to it.
LogindWatch::~LogindWatch() {
    QDBusConnection::disconnectFromBus(m_name);
}

void LogindWatch::prepareForShutdown(bool start) {
    if (start)
        tellAndLetGo(SystemMoment::GoingDown);
    else
        inhibit(); // the shutdown was called off
}

void LogindWatch::prepareForSleep(bool start) {
    if (start) {
        tellAndLetGo(SystemMoment::FallingAsleep);
        return;
    }
    tell(SystemMoment::Woke);
    inhibit();
}

// A slot of its own rather than a watcher: the answer, and the descriptor it carries, are
// gone once this returns, so closing ours is enough for logind.
void LogindWatch::inhibited(const QDBusMessage& reply) {
    m_asking = false;
    const auto inhibitor = reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
    // An answer that comes after the moment would hold logind up until its own limit.
    if (!m_lettingGo && inhibitor.isValid())
        m_inhibitor.reset(::fcntl(inhibitor.fileDescriptor(), F_DUPFD_CLOEXEC, 0));
}

// No logind, or it refused: the moments are still told.
void LogindWatch::notInhibited() {
    m_asking = false;
}

void LogindWatch::tell(SystemMoment moment) const {
    if (m_record)
        m_record(moment);
}

// logind goes on once every delay inhibitor is closed.
void LogindWatch::tellAndLetGo(SystemMoment moment) {
    tell(moment);
    m_lettingGo = true;
    m_inhibitor.reset();
}

void LogindWatch::inhibit() {
    m_lettingGo = false;
    if (m_inhibitor || m_asking || !m_bus.isConnected())
        return;
    auto call =
        QDBusMessage::createMethodCall(kLogind, kLogindPath, kManager, QStringLiteral("Inhibit"));
    call << QStringLiteral("shutdown:sleep") << QStringLiteral("Tovik")
         << u"実行記録を書き込みます"_qs << QStringLiteral("delay");
    m_asking = m_bus.callWithCallback(call, this, SLOT(inhibited(QDBusMessage)),
                                      SLOT(notInhibited()), kInhibitTimeoutMs);
}

std::unique_ptr<QObject> watchSystem(std::function<void(SystemMoment)> record,
                                     const QString& busAddress) {
    return std::make_unique<LogindWatch>(std::move(record), busAddress);
}

} // namespace tovik::power
