// Windows' idle time from two tick counts, across the signed boundary and the 49.7-day wrap.
#include "idle/lastinput.h"

#include <QTest>

namespace {
// Checks idleMilliseconds on pairs of 32-bit tick counts, last input and now, including pairs
// where now has wrapped past 2^32 (kWrap) and sits below last.
constexpr qint64 kDayMs = 24LL * 60 * 60 * 1000;
constexpr quint64 kWrap = 1ULL << 32;
} // namespace

class TestLastInput : public QObject {
    Q_OBJECT

private slots:
    void idleMilliseconds_data() {
        QTest::addColumn<quint32>("last");
        QTest::addColumn<quint32>("now");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("a minute") << 1000u << 61000u << qint64{60000};
        QTest::newRow("input this tick") << 123456u << 123456u << qint64{0};
        // 0x80000100 − 0x7FFFFF00 = 0x200, that is 512 ms, although now crosses the sign bit.
        QTest::newRow("across 24.9 days (signed overflow)")
            << 0x7FFFFF00u << 0x80000100u << qint64{0x200};
        QTest::newRow("across the 49.7-day wrap") << quint32(kWrap - 1000) << 500u << qint64{1500};
        QTest::newRow("30 days idle across the wrap")
            << quint32(kWrap - 10 * kDayMs) << quint32(20 * kDayMs) << 30 * kDayMs;
        // now one below last means a full wrap less one: 4'294'967'295 ms.
        QTest::newRow("longest measurable") << 1u << 0u << qint64{0xFFFFFFFF};
    }
    void idleMilliseconds() {
        QFETCH(quint32, last);
        QFETCH(quint32, now);
        QFETCH(qint64, expected);
        QCOMPARE(tovik::idle::idleMilliseconds(last, now), expected);
    }
};

QTEST_GUILESS_MAIN(TestLastInput)
#include "tst_lastinput.moc"
