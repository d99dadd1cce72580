// The Windows source itself: GetLastInputInfo answers, and the session always has it.
#include "idle/idlesource.h"

#include <QTest>

#include <windows.h>

using Kind = tovik::idle::Reading::Kind;

class TestIdleSourceWin32 : public QObject {
    Q_OBJECT

private slots:
    void readsTheLastInput() {
        const auto source = tovik::idle::platformIdleSource();
        QVERIFY(source->unavailableReason().isEmpty());
        const tovik::idle::Reading reading = source->read();
        QCOMPARE(reading.kind, Kind::Idle);
        QCOMPARE(reading.source, QStringLiteral("GetLastInputInfo"));
        QVERIFY(reading.idleSeconds >= 0);
        // No input can be older than the machine's uptime.
        QVERIFY(reading.idleSeconds <= static_cast<qint64>(::GetTickCount64() / 1000));
    }
};

QTEST_GUILESS_MAIN(TestIdleSourceWin32)
#include "tst_idlesource_win32.moc"
