// The system watch on Windows: the session-end and power messages that reach the program's windows.
#include "power/systemwatch.h"

#include <QAbstractNativeEventFilter>
#include <QByteArray>
#include <QCoreApplication>

#include <optional>
#include <utility>

#include <windows.h>

namespace tovik::power {

namespace {

// Windows waits while the window procedure runs, so the moment is told from inside it.
class MessageWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit MessageWatch(std::function<void(SystemMoment)> record) : m_record(std::move(record)) {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->installNativeEventFilter(this);
    }

    ~MessageWatch() override {
        if (QCoreApplication* app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    MessageWatch(const MessageWatch&) = delete;
    MessageWatch& operator=(const MessageWatch&) = delete;

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override {
        Q_UNUSED(result);
        // Sent messages only: a posted one would come again as windows_dispatcher_MSG.
        if (eventType != "windows_generic_MSG" || message == nullptr)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        switch (msg->message) {
        case WM_ENDSESSION:
            // WM_QUERYENDSESSION only asks; this one says whether the session really ends.
            if (msg->wParam == TRUE)
                tell(SystemMoment::GoingDown);
            break;
        case WM_POWERBROADCAST:
            switch (msg->wParam) {
            case PBT_APMSUSPEND:
                tell(SystemMoment::FallingAsleep);
                break;
            // Automatic comes on every wake, ResumeSuspend too when a person woke it.
            case PBT_APMRESUMEAUTOMATIC:
            case PBT_APMRESUMESUSPEND:
                tell(SystemMoment::Woke);
                break;
            default:
                break;
            }
            break;
        default:
            break;
        }
        // Qt still sees every message: its own session handling needs WM_ENDSESSION.
        return false;
    }

private:
    // Every top-level window gets the same broadcast, and a wake comes twice: one moment in
    // a row is told once.
    void tell(SystemMoment moment) {
        if (m_last == moment)
            return;
        m_last = moment;
        if (m_record)
            m_record(moment);
    }

    std::function<void(SystemMoment)> m_record;
    std::optional<SystemMoment> m_last;
};

} // namespace

std::unique_ptr<QObject> watchSystem(std::function<void(SystemMoment)> record,
                                     const QString& busAddress) {
    Q_UNUSED(busAddress); // no bus on Windows
    return std::make_unique<MessageWatch>(std::move(record));
}

} // namespace tovik::power
