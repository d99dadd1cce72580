// The idle sources of a Linux session: logind's inhibitors, then Mutter, the X server, the
// desktop's ScreenSaver service and logind's idle hint, as the session has them.
#include "idle/idlesession.h"
#include "idle/xscreensaver.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QVariantMap>

#include <optional>

using namespace Qt::StringLiterals;

namespace tovik::idle {

namespace {

// Every question is bounded: a desktop service that hangs costs one second of a reading.
constexpr int kCallTimeoutMs = 1000;
// Longer than anybody is away; more means a broken source.
constexpr qint64 kYearMs = 366LL * 24 * 60 * 60 * 1000;

const QString kLogind = u"org.freedesktop.login1"_s;

// Accepts 0 through kYearMs inclusive. A negative value, or anything past a year, gives nullopt,
// so that source answers Unknown and the next source is asked.
std::optional<qint64> plausibleMs(qint64 ms) {
    if (ms < 0 || ms > kYearMs)
        return std::nullopt;
    return ms;
}

// Truncates to whole seconds. For example, 1999 ms gives idleSeconds 1 and 999 ms gives 0.
Reading idleReading(qint64 ms, const QString& source) {
    Reading reading;
    reading.kind = Reading::Kind::Idle;
    reading.idleSeconds = ms / 1000;
    reading.source = source;
    return reading;
}

// A connection of its own per bus, made at the first question and kept while it lives.
class Bus final {
public:
    Bus(QDBusConnection::BusType type, QString address, QString name)
        : m_type(type), m_address(std::move(address)), m_name(std::move(name)) {}
    // Qt shares named connections process-wide, so each Bus must carry a name no other Bus uses,
    // or this would cut off another instance's connection.
    ~Bus() { QDBusConnection::disconnectFromBus(m_name); }
    Bus(const Bus&) = delete;
    Bus& operator=(const Bus&) = delete;

    // The reply, or an error message when no bus or no answer in time.
    QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                      const QString& method, const QVariantList& arguments = {}) {
        // Without a bus, the caller gets an error message, which isReply rejects just like a
        // timeout.
        if (!connected())
            return QDBusMessage::createError(QDBusError::Disconnected, QString());
        auto message = QDBusMessage::createMethodCall(service, path, interface, method);
        message.setArguments(arguments);
        return m_connection->call(message, QDBus::Block, kCallTimeoutMs);
    }

private:
    // Reconnects whenever the connection is absent or has dropped. The stale named connection is
    // removed first, because connectToBus with a name already in use returns that old connection.
    bool connected() {
        if (m_connection && m_connection->isConnected())
            return true;
        QDBusConnection::disconnectFromBus(m_name);
        // libdbus reads the standard variables once per process; read them here instead.
        const QString address = !m_address.isEmpty() ? m_address
                                : m_type == QDBusConnection::SystemBus
                                    ? qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS")
                                    : qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        // An empty address, given or from the environment, falls back to Qt's standard bus of that
        // type.
        m_connection = address.isEmpty() ? QDBusConnection::connectToBus(m_type, m_name)
                                         : QDBusConnection::connectToBus(address, m_name);
        return m_connection->isConnected();
    }

    QDBusConnection::BusType m_type;
    QString m_address;
    QString m_name;
    std::optional<QDBusConnection> m_connection;
};

// The signature must match exactly. A reply of any other shape counts as no answer, so the value
// casts below never see an unexpected type.
bool isReply(const QDBusMessage& reply, QLatin1StringView signature) {
    return reply.type() == QDBusMessage::ReplyMessage && reply.signature() == signature;
}

class LinuxIdleSource final : public IdleSource {
public:
    LinuxIdleSource(Session session, NowMs now)
        : m_session(std::move(session)), m_now(std::move(now)) {
        // The object's address makes the connection names unique per instance. Two sources alive
        // in one process then never share or disconnect each other's bus.
        const QString tag = QString::number(reinterpret_cast<quintptr>(this));
        m_system.emplace(QDBusConnection::SystemBus, m_session.systemBus,
                         u"tovik-idle-system-"_s + tag);
        m_sessionBus.emplace(QDBusConnection::SessionBus, m_session.sessionBus,
                             u"tovik-idle-session-"_s + tag);
        // Only logindHint reads the clock. An empty NowMs falls back to wall-clock milliseconds
        // since the epoch.
        if (!m_now)
            m_now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    }

    Reading read() override {
        // Inhibitors are asked on every reading and win over any idle time. A session playing a
        // video reads as Present even after an hour without input.
        if (Reading present = inhibitors(); present.kind == Reading::Kind::Present)
            return present;
        if (!m_sources)
            m_sources = sourcesOf(m_session); // at the first reading, not when built
        // The first source that answers decides the reading. Later sources are asked only when
        // earlier ones return Unknown.
        for (const SourceKind kind : *m_sources) {
            Reading reading = ask(kind);
            if (reading.kind != Reading::Kind::Unknown)
                return reading;
        }
        // Every source failed, so the default Unknown reading is returned.
        return {};
    }

    QString unavailableReason() const override { return unavailableReasonOf(m_session); }

private:
    Reading ask(SourceKind kind) {
        switch (kind) {
        case SourceKind::Mutter:
            return mutter();
        case SourceKind::XScreenSaver:
            return xscreensaver();
        case SourceKind::ScreenSaverMs:
            // The same ScreenSaver call answers in milliseconds or in seconds depending on the
            // desktop. The factor turns its value into milliseconds: 1 for milliseconds, 1000 for
            // seconds.
            return screensaver(1);
        case SourceKind::ScreenSaverS:
            return screensaver(1000);
        case SourceKind::LogindHint:
            return logindHint();
        }
        // Reached only for a SourceKind value not listed above; it reads as Unknown.
        return {};
    }

    // A block-mode idle or sleep inhibitor: somebody watches a video, gives a talk…
    // Delay inhibitors (Tovik's own among them) only hold a shutdown for a moment.
    Reading inhibitors() {
        const QDBusMessage reply =
            m_system->call(kLogind, u"/org/freedesktop/login1"_s,
                           u"org.freedesktop.login1.Manager"_s, u"ListInhibitors"_s);
        // Each entry is (what, who, why, mode, uid, pid), read in that order below.
        if (!isReply(reply, "a(ssssuu)"_L1))
            return {};
        const auto list = reply.arguments().constFirst().value<QDBusArgument>();
        list.beginArray();
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            // "what" is a colon-separated list such as "shutdown:sleep:idle", so the check matches
            // on the parts rather than the whole string.
            const QStringList whats = what.split(u':');
            if (mode != "block"_L1 || !(whats.contains("idle"_L1) || whats.contains("sleep"_L1)))
                continue;
            Reading reading;
            reading.kind = Reading::Kind::Present;
            // Holder is the holder's name, with its reason in full-width parentheses when one is
            // given.
            reading.holder = why.isEmpty() ? who : who + u'（' + why + u'）';
            reading.source = u"logind"_s;
            return reading;
        }
        list.endArray();
        return {};
    }

    Reading mutter() {
        const QDBusMessage reply = m_sessionBus->call(
            u"org.gnome.Mutter.IdleMonitor"_s, u"/org/gnome/Mutter/IdleMonitor/Core"_s,
            u"org.gnome.Mutter.IdleMonitor"_s, u"GetIdletime"_s);
        if (!isReply(reply, "t"_L1))
            return {};
        const qulonglong ms = reply.arguments().constFirst().toULongLong();
        // Compared while still unsigned. A huge uint64 would otherwise turn negative when cast to
        // qint64.
        if (ms > static_cast<qulonglong>(kYearMs))
            return {};
        return idleReading(static_cast<qint64>(ms), u"Mutter"_s);
    }

    Reading xscreensaver() {
        // Created on the first XScreenSaver reading and kept, so libX11 and libXss are loaded at
        // most once per object.
        if (!m_x11)
            m_x11 = std::make_unique<XScreenSaver>(m_session.display.toLocal8Bit());
        const std::optional<qint64> ms = m_x11->idleMilliseconds();
        if (!ms || !plausibleMs(*ms))
            return {};
        return idleReading(*ms, u"XScreenSaver"_s);
    }

    Reading screensaver(qint64 msPerUnit) {
        const QDBusMessage reply =
            m_sessionBus->call(u"org.freedesktop.ScreenSaver"_s, u"/org/freedesktop/ScreenSaver"_s,
                               u"org.freedesktop.ScreenSaver"_s, u"GetSessionIdleTime"_s);
        if (!isReply(reply, "u"_L1))
            return {};
        // The uint32 value is widened before it is multiplied, so even 4294967295 × 1000 fits. For
        // example, 600 seconds becomes 600000 ms.
        const qint64 ms = static_cast<qint64>(reply.arguments().constFirst().toUInt()) * msPerUnit;
        if (!plausibleMs(ms))
            return {};
        return idleReading(ms, u"ScreenSaver"_s);
    }

    // IdleHint says whether the desktop counts the session idle; IdleSinceHint (µs since the
    // epoch) when that last changed.
    Reading logindHint() {
        const QDBusMessage reply = m_system->call(kLogind, logindSessionPath(m_session.sessionId),
                                                  u"org.freedesktop.DBus.Properties"_s, u"GetAll"_s,
                                                  {u"org.freedesktop.login1.Session"_s});
        if (!isReply(reply, "a{sv}"_L1))
            return {};
        const auto properties =
            qdbus_cast<QVariantMap>(reply.arguments().constFirst().value<QDBusArgument>());
        const QVariant hint = properties.value(u"IdleHint"_s);
        const QVariant since = properties.value(u"IdleSinceHint"_s);
        // A missing property gives an invalid QVariant. It fails this type check as well, and the
        // reading falls through as Unknown.
        if (hint.metaType().id() != QMetaType::Bool ||
            since.metaType().id() != QMetaType::ULongLong)
            return {};
        if (!hint.toBool())
            return idleReading(0, u"logind"_s); // in use, for as long as the desktop tells
        const qulonglong sinceUs = since.toULongLong();
        // A zero timestamp (never set) or one in the future is rejected. For example, sinceUs
        // 5000000000 is 5000000 ms, and with now at 5090000 ms the result is 90000 ms, or 90 s.
        if (sinceUs == 0 || sinceUs / 1000 > static_cast<qulonglong>(m_now()))
            return {};
        const std::optional<qint64> ms = plausibleMs(m_now() - static_cast<qint64>(sinceUs / 1000));
        return ms ? idleReading(*ms, u"logind"_s) : Reading{};
    }

    Session m_session;
    NowMs m_now;
    // Decided at the first reading from the session and cached; it is never recomputed for this
    // object.
    std::optional<QList<SourceKind>> m_sources;
    // These are optional only so the constructor can emplace them once the per-instance tag is
    // known.
    std::optional<Bus> m_system;
    std::optional<Bus> m_sessionBus;
    std::unique_ptr<XScreenSaver> m_x11;
};

} // namespace

// The session and clock are passed in rather than read from the process, so any Session value can
// be turned into a source.
std::unique_ptr<IdleSource> idleSourceFor(const Session& session, NowMs now) {
    return std::make_unique<LinuxIdleSource>(session, std::move(now));
}

std::unique_ptr<IdleSource> platformIdleSource() {
    return idleSourceFor(currentSession());
}

} // namespace tovik::idle
