// The policy on Windows: HKLM\SOFTWARE\Policies\Tovik, watched with RegNotifyChangeKeyValue.
#include "policy.h"
#include "policy_p.h"

#include <QWinEventNotifier>
#include <windows.h>

#include <cstring>
#include <vector>

namespace tovik::app {

namespace {

using policydetail::policyError;
using policydetail::Setting;

// The parent, which exists on every Windows (SOFTWARE stands in where it does not); the Tovik
// key may be made later.
const wchar_t* const kPoliciesKey = L"SOFTWARE\\Policies";
const wchar_t* const kSoftwareKey = L"SOFTWARE";
const wchar_t* const kTovikKey = L"SOFTWARE\\Policies\\Tovik";

QString source() {
    return u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Policies\\Tovik"_qs;
}

// Closes the key however the caller leaves.
class Key final {
public:
    Key() = default;
    ~Key() {
        if (m_key != nullptr)
            RegCloseKey(m_key);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    LSTATUS open(HKEY parent, const wchar_t* path, REGSAM access) {
        const LSTATUS rc = RegOpenKeyExW(parent, path, 0, access, &m_key);
        if (rc != ERROR_SUCCESS)
            m_key = nullptr;
        return rc;
    }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

QString why(LSTATUS rc) {
    return u"レジストリを読めません（エラー %1）"_qs.arg(rc);
}

// The key's values as settings of its section; REG_SZ as written, REG_DWORD as its number.
LSTATUS readValues(HKEY key, const QString& section, QList<Setting>* out, QString* bad) {
    DWORD maxName = 0;
    DWORD maxData = 0;
    LSTATUS rc = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                  nullptr, &maxName, &maxData, nullptr, nullptr);
    if (rc != ERROR_SUCCESS)
        return rc;
    std::vector<wchar_t> name(maxName + 1);
    std::vector<wchar_t> data(maxData / sizeof(wchar_t) + 2);
    for (DWORD i = 0;; ++i) {
        auto nameLength = static_cast<DWORD>(name.size());
        auto bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        DWORD type = 0;
        rc = RegEnumValueW(key, i, name.data(), &nameLength, nullptr, &type,
                           reinterpret_cast<BYTE*>(data.data()), &bytes);
        if (rc == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (rc != ERROR_SUCCESS)
            return rc; // ERROR_MORE_DATA too: it changed meanwhile, and the watch reads again
        Setting setting{section, QString::fromWCharArray(name.data(), nameLength), {}};
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            // The stored text need not end with a null, or may end with several.
            std::size_t length = bytes / sizeof(wchar_t);
            while (length > 0 && data.at(length - 1) == L'\0')
                --length;
            setting.value = QString::fromWCharArray(data.data(), static_cast<qsizetype>(length));
        } else if (type == REG_DWORD && bytes == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, data.data(), sizeof number);
            setting.value = QString::number(number);
        } else {
            *bad = u"[%1] %2 は REG_SZ か REG_DWORD で書きます"_qs.arg(section, setting.key);
            return ERROR_SUCCESS;
        }
        out->append(setting);
    }
}

} // namespace

PolicyRead readPolicy() {
    Key tovik;
    LSTATUS rc = tovik.open(HKEY_LOCAL_MACHINE, kTovikKey, KEY_READ);
    if (rc == ERROR_FILE_NOT_FOUND)
        return {};
    if (rc != ERROR_SUCCESS)
        return policyError(source(), why(rc));
    QList<Setting> settings;
    QString bad;
    // Values on the Tovik key itself lie outside any section, which the settings refuse.
    if (rc = readValues(tovik.get(), {}, &settings, &bad); rc != ERROR_SUCCESS)
        return policyError(source(), why(rc));
    for (DWORD i = 0; bad.isEmpty(); ++i) {
        wchar_t name[256]; // the longest key name is 255 characters
        DWORD length = 256;
        rc = RegEnumKeyExW(tovik.get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS)
            return policyError(source(), why(rc));
        const QString section = QString::fromWCharArray(name, length);
        if (!policydetail::isPolicySection(section))
            return policydetail::unknownSection(source(), section);
        Key sub;
        if (rc = sub.open(tovik.get(), name, KEY_READ); rc != ERROR_SUCCESS)
            return policyError(source(), why(rc));
        if (rc = readValues(sub.get(), section, &settings, &bad); rc != ERROR_SUCCESS)
            return policyError(source(), why(rc));
    }
    if (!bad.isEmpty())
        return policyError(source(), bad);
    return policydetail::policyFromSettings(settings, source());
}

struct PolicyWatch::Private {
    explicit Private(PolicyWatch* watch) : reads(watch, {}) {
        const bool opened =
            policies.open(HKEY_LOCAL_MACHINE, kPoliciesKey, KEY_NOTIFY) == ERROR_SUCCESS ||
            policies.open(HKEY_LOCAL_MACHINE, kSoftwareKey, KEY_NOTIFY) == ERROR_SUCCESS;
        if (event && opened && arm()) {
            notifier.setHandle(event.get());
            QObject::connect(&notifier, &QWinEventNotifier::activated, &notifier, [this] {
                arm();
                reads.changeSeen();
            });
            notifier.setEnabled(true);
        }
        reads.begin();
    }

    // One notification per call: armed again at each change, before the settled read.
    bool arm() {
        return RegNotifyChangeKeyValue(policies.get(), TRUE,
                                       REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET,
                                       event.get(), TRUE) == ERROR_SUCCESS;
    }

    // Auto-reset: each wait the notifier makes consumes one signal.
    UniqueHandle event{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    Key policies; // closed before the event, which ends the pending notification
    QWinEventNotifier notifier;
    policydetail::SettledReads reads;
};

PolicyWatch::PolicyWatch(QObject* parent) : QObject(parent), d(std::make_unique<Private>(this)) {}

PolicyWatch::~PolicyWatch() = default;

const PolicyRead& PolicyWatch::current() const {
    return d->reads.last();
}

} // namespace tovik::app
