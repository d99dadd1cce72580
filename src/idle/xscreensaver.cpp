// libX11 and libXss through dlopen: the program links neither, and loads them only when asked.
#include "idle/xscreensaver.h"

#include <dlfcn.h>
#include <utility>

namespace tovik::idle {

namespace {

// The few Xlib types used, as libX11 and libXss define them (their headers are not needed).
struct Display;
using Window = unsigned long;
using Status = int;
struct XScreenSaverInfo {
    Window window;
    int state;
    int kind;
    unsigned long tilOrSince;
    unsigned long idle; // milliseconds since the last input
    unsigned long eventMask;
};

class Library final {
public:
    explicit Library(const char* name) : m_handle(::dlopen(name, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (m_handle)
            ::dlclose(m_handle);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;
    explicit operator bool() const { return m_handle != nullptr; }

    template <typename F> F symbol(const char* name) const {
        // dlsym's void* to a function pointer: the one cast POSIX gives for it.
        return m_handle ? reinterpret_cast<F>(::dlsym(m_handle, name)) : nullptr;
    }

private:
    void* m_handle;
};

} // namespace

struct XScreenSaver::Api {
    Library x11{"libX11.so.6"};
    Library xss{"libXss.so.1"};
    Display* (*openDisplay)(const char*) = x11.symbol<Display* (*)(const char*)>("XOpenDisplay");
    int (*closeDisplay)(Display*) = x11.symbol<int (*)(Display*)>("XCloseDisplay");
    Window (*rootWindow)(Display*) = x11.symbol<Window (*)(Display*)>("XDefaultRootWindow");
    int (*xfree)(void*) = x11.symbol<int (*)(void*)>("XFree");
    int (*queryExtension)(Display*, int*, int*) =
        xss.symbol<int (*)(Display*, int*, int*)>("XScreenSaverQueryExtension");
    XScreenSaverInfo* (*allocInfo)() = xss.symbol<XScreenSaverInfo* (*)()>("XScreenSaverAllocInfo");
    Status (*queryInfo)(Display*, Window, XScreenSaverInfo*) =
        xss.symbol<Status (*)(Display*, Window, XScreenSaverInfo*)>("XScreenSaverQueryInfo");

    bool complete() const {
        return openDisplay && closeDisplay && rootWindow && xfree && queryExtension && allocInfo &&
               queryInfo;
    }
};

XScreenSaver::XScreenSaver(QByteArray display) : m_display(std::move(display)) {}

XScreenSaver::~XScreenSaver() = default;

std::optional<qint64> XScreenSaver::idleMilliseconds() {
    if (!m_tried) {
        m_tried = true;
        auto api = std::make_unique<Api>();
        if (api->complete())
            m_api = std::move(api);
    }
    if (!m_api)
        return std::nullopt;
    const Api& api = *m_api;

    // A connection per reading: one kept open would end the program (Xlib's I/O error
    // handler exits) when the X server goes away between readings.
    const auto closeDisplay = [&api](Display* d) { api.closeDisplay(d); };
    const std::unique_ptr<Display, decltype(closeDisplay)> display(
        api.openDisplay(m_display.isEmpty() ? nullptr : m_display.constData()), closeDisplay);
    int event = 0;
    int error = 0;
    if (!display || !api.queryExtension(display.get(), &event, &error))
        return std::nullopt;
    const auto freeInfo = [&api](XScreenSaverInfo* info) { api.xfree(info); };
    const std::unique_ptr<XScreenSaverInfo, decltype(freeInfo)> info(api.allocInfo(), freeInfo);
    if (!info || !api.queryInfo(display.get(), api.rootWindow(display.get()), info.get()))
        return std::nullopt;
    return static_cast<qint64>(info->idle);
}

} // namespace tovik::idle
