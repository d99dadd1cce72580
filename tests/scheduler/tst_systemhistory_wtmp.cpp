// The system's shutdowns and boots from a wtmp file the test writes as the system does.
#include "scheduler/systemhistory.h"
#include "text/bootstate.h"

#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <utmpx.h>

using namespace tovik;
using scheduler::PowerEvent;

class TestWtmp : public QObject {
    Q_OBJECT
private slots:
    void wtmp();
};

// systemPowerEvents reads a wtmp-format file at a given path, and currentBootState takes its boot
// identity from the same file when given one.
void TestWtmp::wtmp() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"wtmp"_qs);
    // Before the file exists, the result is an empty optional, not an empty list.
    QVERIFY(!scheduler::systemPowerEvents({}, path));
    QFile file(path);
    // The file first holds only a boot-identity line for currentBootState. It is then truncated so
    // that the records follow.
    QVERIFY(file.open(QIODevice::WriteOnly) && file.write("boot-42\n") > 0); // updwtmpx appends
    file.close();
    // The boot identity from a file of the test's choosing.
    QCOMPARE(text::currentBootState(path).boot, u"boot-42"_qs);
    QVERIFY(file.resize(0));
    const QDateTime t(QDate(2026, 12, 7), QTime(22, 0, 40));
    // Each call appends one utmpx record through updwtmpx. Copying at most the size minus one
    // keeps the zero-initialised record's terminating zero.
    const auto add = [&path](short type, const char* user, const QDateTime& when) {
        utmpx record{};
        record.ut_type = type;
        std::strncpy(record.ut_user, user, sizeof record.ut_user - 1);
        std::strncpy(record.ut_line, "~", sizeof record.ut_line - 1);
        record.ut_tv.tv_sec = static_cast<decltype(record.ut_tv.tv_sec)>(when.toSecsSinceEpoch());
        updwtmpx(QFile::encodeName(path).constData(), &record);
    };
    // A boot a day earlier, a user login, a shutdown run level at t and a boot nine hours later.
    // Read from one hour before t, only the last two come back: the older boot is before the start
    // and the login is no power event.
    add(BOOT_TIME, "reboot", t.addDays(-1));
    add(USER_PROCESS, "taro", t.addSecs(-60));
    add(RUN_LVL, "shutdown", t);
    add(BOOT_TIME, "reboot", t.addSecs(9 * 3600));
    const auto events = scheduler::systemPowerEvents(t.addSecs(-3600), path);
    QVERIFY(events);
    QCOMPARE(*events, (QList<PowerEvent>{{PowerEvent::Shutdown, t},
                                         {PowerEvent::Boot, t.addSecs(9 * 3600)}}));
}

QTEST_GUILESS_MAIN(TestWtmp)
#include "tst_systemhistory_wtmp.moc"
