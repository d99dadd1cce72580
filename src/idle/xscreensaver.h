// The X server's idle time through libXss, loaded with dlopen at the first reading.
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>
#include <optional>

namespace tovik::idle {

class XScreenSaver final {
public:
    explicit XScreenSaver(QByteArray display);
    ~XScreenSaver();
    XScreenSaver(const XScreenSaver&) = delete;
    XScreenSaver& operator=(const XScreenSaver&) = delete;

    // Milliseconds since the last input on the display; none when libX11, libXss, the display
    // or its extension is missing.
    std::optional<qint64> idleMilliseconds();

private:
    struct Api;
    QByteArray m_display;
    std::unique_ptr<Api> m_api; // loaded at the first reading
    bool m_tried = false;
};

} // namespace tovik::idle
