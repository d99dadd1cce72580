// The shutdowns, boots, crashes and sleeps of the Windows System event log.
#include "scheduler/systemevents.h"
#include "scheduler/systemhistory.h"

#include <QDir>
#include <windows.h>
// After windows.h, which it needs.
#include <winevt.h>

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace tovik::scheduler {

namespace {

// A query, or one record of its results: each is closed on every path.
class EventHandle {
public:
    explicit EventHandle(EVT_HANDLE handle) : m_handle(handle) {}
    ~EventHandle() {
        if (m_handle)
            EvtClose(m_handle);
    }
    EventHandle(EventHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    EventHandle& operator=(EventHandle&&) = delete;
    EventHandle(const EventHandle&) = delete;
    EventHandle& operator=(const EventHandle&) = delete;
    EVT_HANDLE get() const { return m_handle; }

private:
    EVT_HANDLE m_handle;
};

std::optional<QString> renderXml(EVT_HANDLE event) {
    DWORD bytes = 0;
    DWORD properties = 0;
    // The first call only measures.
    if (EvtRender(nullptr, event, EvtRenderEventXml, 0, nullptr, &bytes, &properties) ||
        GetLastError() != ERROR_INSUFFICIENT_BUFFER)
        return std::nullopt;
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (!EvtRender(nullptr, event, EvtRenderEventXml,
                   static_cast<DWORD>(text.size() * sizeof(wchar_t)), text.data(), &bytes,
                   &properties))
        return std::nullopt;
    return QString::fromWCharArray(text.data());
}

} // namespace

std::optional<QList<PowerEvent>> systemPowerEvents(const QDateTime& since, const QString& source) {
    const std::wstring query = systemEventQuery(since).toStdWString();
    const std::wstring path = source.isEmpty() ? std::wstring(L"System")
                                               : QDir::toNativeSeparators(source).toStdWString();
    const DWORD flags =
        static_cast<DWORD>(source.isEmpty() ? EvtQueryChannelPath : EvtQueryFilePath) |
        static_cast<DWORD>(EvtQueryForwardDirection);
    // Wine's EvtQuery does nothing and fails: unconfirmed, as anywhere the log cannot be read.
    const EventHandle results(EvtQuery(nullptr, path.c_str(), query.c_str(), flags));
    if (!results.get())
        return std::nullopt;
    QStringList records;
    std::array<EVT_HANDLE, 64> batch{};
    for (;;) {
        DWORD returned = 0;
        if (!EvtNext(results.get(), static_cast<DWORD>(batch.size()), batch.data(), INFINITE, 0,
                     &returned)) {
            if (GetLastError() == ERROR_NO_MORE_ITEMS)
                break;
            return std::nullopt;
        }
        const std::vector<EventHandle> events(batch.begin(), batch.begin() + returned);
        for (const EventHandle& event : events) {
            std::optional<QString> xml = renderXml(event.get());
            if (!xml)
                return std::nullopt;
            records.append(std::move(*xml));
        }
    }
    return powerEventsFromXml(records);
}

QString systemHistoryName() {
    return QStringLiteral("イベントログ");
}

} // namespace tovik::scheduler
