// The policy on Windows: values under HKLM\SOFTWARE\Policies\Tovik read back, and changes told.
#include "app/policy.h"

#include <QSignalSpy>
#include <QTest>
#include <windows.h>

using namespace tovik;

namespace policytest {

QString describe(const app::PolicyRead& read);
void compareRead(const app::PolicyRead& read, const QString& expected);

// HKLM is written only in a private Wine prefix, never on a real Windows.
static bool underWine() {
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// An int as REG_DWORD, anything else as REG_SZ; the key is made when missing.
static bool setValue(const QString& subkey, const QString& name, const QVariant& value) {
    const std::wstring key = L"SOFTWARE\\Policies\\Tovik\\" + subkey.toStdWString();
    const DWORD number = value.toUInt();
    const std::wstring text = value.toString().toStdWString();
    const bool isNumber = value.typeId() == QMetaType::Int;
    return RegSetKeyValueW(HKEY_LOCAL_MACHINE, key.c_str(), name.toStdWString().c_str(),
                           isNumber ? REG_DWORD : REG_SZ,
                           isNumber ? static_cast<const void*>(&number) : text.c_str(),
                           isNumber ? sizeof number
                                    : static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
}

static void removeTovik() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\Tovik");
}

void read_data() {
    QTest::addColumn<QString>("subkey");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("an entry") << "Schedule"
                              << "Entry2" << QVariant(u"2026/12/07 23:00:00,シャットダウン,"_qs)
                              << "2026/12/07 23:00:00,シャットダウン,";
    QTest::newRow("a DWORD boolean") << "Schedule"
                                     << "AllowCancel" << QVariant(0) << "cancel-";
    QTest::newRow("an unknown subkey") << "Mial"
                                       << "Server" << QVariant(u"x"_qs) << "![Mial]";
}

void read() {
    QFETCH(QString, subkey);
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    if (!underWine())
        QSKIP("writes HKLM: only in a private Wine prefix");
    removeTovik();
    QVERIFY(setValue(subkey, name, value));
    const app::PolicyRead read = app::readPolicy();
    removeTovik();
    compareRead(read, expected);
    QVERIFY(!read.policy || read.policy->source.endsWith(u"\\Policies\\Tovik"_qs));
}

void liveChanges_data() {
    QTest::addColumn<QStringList>("minutes"); // written in turn; empty: the key removed
    QTest::newRow("made, rewritten, removed") << QStringList{u"10"_qs, u"3"_qs, QString()};
}

void liveChanges() {
    QFETCH(QStringList, minutes);
    if (!underWine())
        QSKIP("writes HKLM: only in a private Wine prefix");
    removeTovik();
    app::PolicyWatch watch;
    QSignalSpy spy(&watch, &app::PolicyWatch::changed);
    QStringList expected;
    for (const QString& m : minutes) {
        if (m.isEmpty())
            removeTovik();
        else
            QVERIFY(setValue(u"Warnings"_qs, u"Minutes"_qs, m));
        expected << (m.isEmpty() ? u"none"_qs : u"min"_qs + m);
        QTRY_COMPARE_WITH_TIMEOUT(spy.size(), expected.size(), 5000);
        QCOMPARE(describe(spy.last().at(0).value<app::PolicyRead>()), expected.last());
    }
    QTest::qWait(600); // settled: nothing more comes
    QCOMPARE(spy.size(), expected.size());
}

} // namespace policytest
