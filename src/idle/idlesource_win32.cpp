// The idle time on Windows: GetLastInputInfo against GetTickCount.
#include "idle/idlesource.h"
#include "idle/lastinput.h"

#include <windows.h>

namespace tovik::idle {

namespace {

// Power requests (a video, a presentation) are not read here: the API that lists them needs
// administrator rights, so a Windows reading is the input time alone.
class Win32IdleSource final : public IdleSource {
public:
    Reading read() override {
        LASTINPUTINFO info{};
        info.cbSize = sizeof(info);
        if (!::GetLastInputInfo(&info))
            return {};
        // The input time first: input between the two calls then makes it only 0, never a wrap.
        const qint64 ms = idleMilliseconds(info.dwTime, ::GetTickCount());
        Reading reading;
        reading.kind = Reading::Kind::Idle;
        reading.idleSeconds = ms / 1000;
        reading.source = QStringLiteral("GetLastInputInfo");
        return reading;
    }

    QString unavailableReason() const override { return {}; }
};

} // namespace

std::unique_ptr<IdleSource> platformIdleSource() {
    return std::make_unique<Win32IdleSource>();
}

} // namespace tovik::idle
