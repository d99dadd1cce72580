// The due test and one tick's walk, with a settable clock and recorded actions.
#include "scheduler/funcs.h"
#include "scheduler/tick.h"
#include "support/fakerows.h"
#include "support/fixedclock.h"
#include "support/recordingactions.h"

#include <QDir>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

using namespace tovik;
using tovik::testing::FakeRows;

namespace {

// The tick's calls, and what one tick leaves for the next.
struct Recorder : testing::RecordingActions {
    // Carried inside the Recorder so that successive ticks on the same Recorder share one memory
    // and one record. A fresh Recorder starts with neither.
    scheduler::TickMemory memory;
    scheduler::RunRecord record;
};

// The answer the recorder gives to a power request when the system does not allow it.
power::Outcome refused() {
    return power::Outcome::notDone(power::Outcome::Reason::Refused);
}

} // namespace

class TestTick : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function, so clock changes made in one test do not reach the next.
    void init() {
        // Sunday 2026/12/06 12:30:45.
        m_now = QDateTime(QDate(2026, 12, 6), QTime(12, 30, 45));
    }
    void isDue_data();
    void isDue();
    void minuteBoundaries();
    void theRoad();
    void oncePerDueMinute_data();
    void oncePerDueMinute();
    void optionsAndActions_data();
    void optionsAndActions();
    void firstDueWins();
    void failedLogSave();
    void listChangesDuringTheWalk();
    void midnight();
    void fileStatus();

private:
    // One tick over rows with r as the actions. Notices go into the same call list, so their order
    // among the other calls is checked too. The returned position is the 1-based row carried out,
    // or 0 when none was.
    int tick(const FakeRows& rows, Recorder& r) {
        return scheduler::runTick(rows, r, r.memory, m_clock, r.record,
                                  [&r](const QString& t) { r.calls << u"notice:"_qs + t; })
            .position;
    }

    testing::FixedClock m_clock;
    // A reference into the clock, so setting m_now moves the time the tick reads.
    QDateTime& m_now = m_clock.value;
};

// Now is Sunday 12:30:45. Only the minute is compared. A weekly digit 1 to 7 runs Sunday to
// Saturday with the date ignored, and digit 0 instead takes a set of day characters in 日月火水木金土
// order with no repeats.
void TestTick::isDue_data() {
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("due");
    QTest::newRow("one-off now") << u"2026/12/06 12:30:00"_qs << true;
    QTest::newRow("one-off seconds not compared") << u"2026/12/06 12:30:59"_qs << true;
    QTest::newRow("one-off minute passed") << u"2026/12/06 12:29:00"_qs << false;
    QTest::newRow("one-off other day") << u"2026/12/07 12:30:00"_qs << false;
    QTest::newRow("one-off one-digit month and day") << u"2026/12/6 12:30:00"_qs << true;
    QTest::newRow("weekly Sunday, any date") << u"毎週：1(日曜日) 1999/01/01 12:30:00"_qs << true;
    QTest::newRow("weekly Saturday") << u"毎週：7(土曜日) 2026/12/06 12:30:00"_qs << false;
    QTest::newRow("weekly wrong minute") << u"毎週：1(日曜日) 2026/12/06 12:31:00"_qs << false;
    QTest::newRow("weekly digit 0") << u"毎週：0(日曜日) 2026/12/06 12:30:00"_qs << false;
    QTest::newRow("weekly digit 8") << u"毎週：8(日曜日) 2026/12/06 12:30:00"_qs << false;
    QTest::newRow("weekly digit 9") << u"毎週：9(日曜日) 2026/12/06 12:30:00"_qs << false;
    QTest::newRow("weekly not a digit") << u"毎週：X(日曜日) 2026/12/06 12:30:00"_qs << false;
    QTest::newRow("full-width colon forces weekly") << u"2026/12/06 12:30:00 ："_qs << false;
    QTest::newRow("ASCII colon is not weekly") << u"毎週:1(日曜日) 2026/12/06 12:30:00"_qs << false;
    QTest::newRow("two blanks shift the fields") << u"2026/12/06  12:30:00"_qs << false;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("date only") << u"2026/12/06"_qs << false;
    QTest::newRow("short time") << u"2026/12/06 12:3"_qs << false;
    QTest::newRow("bad date") << u"2026/02/30 12:30:00"_qs << false;
    QTest::newRow("weekly too short") << u"毎週："_qs << false;
    QTest::newRow("weekly without time field") << u"毎週：1(日曜日) 2026/12/06"_qs << false;
    QTest::newRow("three-character weekly") << u"ab："_qs << false;
    QTest::newRow("set: weekdays, on a Sunday")
        << u"毎週：0(月火水木金) 2026/12/06 12:30:00"_qs << false;
    QTest::newRow("set: Sunday and Wednesday") << u"毎週：0(日水) 2026/12/01 12:30:00"_qs << true;
    QTest::newRow("set: every day") << u"毎週：0(日月火水木金土) 2026/12/01 12:30:00"_qs << true;
    QTest::newRow("set out of order") << u"毎週：0(月日) 2026/12/06 12:30:00"_qs << false;
    QTest::newRow("set repeated") << u"毎週：0(日日) 2026/12/06 12:30:00"_qs << false;
    QTest::newRow("set empty") << u"毎週：0() 2026/12/06 12:30:00"_qs << false;
    QTest::newRow("set glued to its date") << u"毎週：0(日)2026/12/06 12:30:00 x"_qs << false;
    // A 無操作 condition in front keeps the row due at its own minute. Zero minutes, 24:00 or a
    // second condition make it not due.
    QTest::newRow("when nobody is there")
        << u"無操作：10分 23:59まで 2026/12/06 12:30:00"_qs << true;
    QTest::newRow("when nobody is there, weekly")
        << u"無操作：5分 01:00まで 毎週：1(日曜日) 2026/12/06 12:30:00"_qs << true;
    QTest::newRow("condition of no minutes")
        << u"無操作：0分 23:59まで 2026/12/06 12:30:00"_qs << false;
    QTest::newRow("condition until 24:00")
        << u"無操作：10分 24:00まで 2026/12/06 12:30:00"_qs << false;
    QTest::newRow("condition twice")
        << u"無操作：10分 23:59まで 無操作：10分 23:59まで 2026/12/06 12:30:00"_qs << false;
    // The after-a-program form is due only when a time follows it, and then only at that time.
    QTest::newRow("after a program, waiting") << u"firefox の終了後"_qs << false;
    QTest::newRow("after a program, placed") << u"firefox の終了後 2026/12/06 12:30:00"_qs << true;
    QTest::newRow("after a process with a blank, placed")
        << u"Google Chrome（42）の終了から5分後 2026/12/06 12:30:00"_qs << true;
    QTest::newRow("after a program, placed elsewhere")
        << u"x の終了後 2026/12/06 12:31:00"_qs << false;
}

void TestTick::isDue() {
    QFETCH(QString, when);
    QFETCH(bool, due);
    QCOMPARE(scheduler::isDue(when, m_now), due);
}

// A one-off is due from second 0 through 59 of its minute and at no other time.
void TestTick::minuteBoundaries() {
    const QString when = u"2026/12/06 12:30:00"_qs;
    m_now.setTime(QTime(12, 30, 0));
    QVERIFY(scheduler::isDue(when, m_now));
    m_now.setTime(QTime(12, 30, 59));
    QVERIFY(scheduler::isDue(when, m_now));
    m_now.setTime(QTime(12, 31, 0));
    QVERIFY(!scheduler::isDue(when, m_now));
    m_now.setTime(QTime(12, 29, 59));
    QVERIFY(!scheduler::isDue(when, m_now));
}

// The passed 11:00 row is skipped and row 2 is carried out. Mail comes before the log save, and
// both come before the action's log line and the power request (power:1 for シャットダウン).
void TestTick::theRoad() {
    FakeRows rows;
    rows.add(u"2026/12/06 11:00:00"_qs, u"再起動"_qs);
    rows.add(u"2026/12/06 12:30:00"_qs, u"シャットダウン"_qs, u"+SENDMAIL+SAVELOG"_qs);
    Recorder r;
    QCOMPARE(tick(rows, r), 2);
    QCOMPARE(r.calls,
             (QStringList{u"log:実行条件が見つかりました。項目番号=2"_qs, u"mail"_qs, u"savelog"_qs,
                          u"log:シャットダウンを実行します。"_qs, u"power:1"_qs}));
    QCOMPARE(r.yields, 2);
}

// The system did not end the program at once: the rest of the minute repeats only the
// request, and nothing at all while a password prompt waits. A log save that fails is tried
// again, and at the minute's last tick the action goes ahead without it. A mail promised the
// action: when it does not happen, a second mail says why, once.
void TestTick::oncePerDueMinute_data() {
    // The three lists are the calls of the first tick at :01, of each later tick (:06, :11 and
    // after the edit) and of the tick at :56.
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<bool>("awaiting");
    QTest::addColumn<bool>("declined"); // the person says no before the last tick
    QTest::addColumn<int>("saveError");
    QTest::addColumn<QStringList>("first");
    QTest::addColumn<QStringList>("later");
    QTest::addColumn<QStringList>("last");
    const QStringList found{u"mail"_qs, u"savelog"_qs};
    const QString line = u"log:再起動を実行します。"_qs;
    const QStringList power{u"power:2"_qs};
    // A request the system took is never made again: a wake within the minute stays awake.
    QTest::newRow("accepted") << false << false << false << 0
                              << found + QStringList{line, u"power:2"_qs} << QStringList()
                              << QStringList();
    const QString why = u"再起動できませんでした::システムが許可しませんでした"_qs;
    QTest::newRow("refused: one line saying why, one mail")
        << true << false << false << 0
        << found + QStringList{line, u"power:2"_qs, u"log:"_qs + why, u"notice:"_qs + why,
                               u"notdone:"_qs + why}
        << power << power;
    QTest::newRow("password prompt open")
        << false << true << false << 0 << found + QStringList{line, u"power:2"_qs} << QStringList()
        << QStringList();
    QTest::newRow("password prompt declined: said once, not asked again")
        << false << true << true << 0 << found + QStringList{line, u"power:2"_qs} << QStringList()
        << QStringList{u"log:"_qs + why, u"notice:"_qs + why, u"notdone:"_qs + why};
    // Error 61 is expected to read as ディスクの空き容量が不足しています. The later ticks only retry the save, and
    // at :56 the restart goes ahead with a notice and a logunsaved mail.
    const QString without = u"ログファイルを保存できないまま再起動を実行します"_qs;
    QTest::newRow("log save failing: tried again, then done without it")
        << false << false << false << 61
        << QStringList{u"mail"_qs, u"savelog"_qs,
                       u"log:ログファイルを保存できませんでした::61::"
                       u"ディスクの空き容量が不足しています。"_qs}
        << QStringList{u"savelog"_qs} << QStringList{u"savelog"_qs,
                                                     u"log:"_qs + without,
                                                     u"notice:"_qs + without,
                                                     u"logunsaved:"_qs + without,
                                                     line,
                                                     u"power:2"_qs};
}

void TestTick::oncePerDueMinute() {
    QFETCH(bool, refuse);
    QFETCH(bool, awaiting);
    QFETCH(bool, declined);
    QFETCH(int, saveError);
    QFETCH(QStringList, first);
    QFETCH(QStringList, later);
    QFETCH(QStringList, last);
    const auto foundAt = [](int position) {
        return u"log:実行条件が見つかりました。項目番号="_qs + QString::number(position);
    };
    FakeRows rows;
    // Row 1 is a passed 09:00 one-off, so the weekly Sunday 12:30 restart sits at position 2 until
    // row 1 is deleted.
    rows.add(u"2026/12/06 09:00:00"_qs, u"ログオフ"_qs);
    rows.add(u"毎週：1(日曜日) 2026/12/06 12:30:00"_qs, u"再起動"_qs, u"+SENDMAIL+SAVELOG"_qs);
    Recorder r;
    if (refuse)
        r.outcome = refused();
    r.saveError = text::errorFor(saveError);
    r.awaiting = awaiting; // the prompt opens with the request
    m_now.setTime(QTime(12, 30, 1));
    QCOMPARE(tick(rows, r), 2);
    QCOMPARE(r.calls, QStringList{foundAt(2)} + first);
    for (int second : {6, 11}) {
        r.calls.clear();
        m_now.setTime(QTime(12, 30, second));
        QCOMPARE(tick(rows, r), 2);
        QCOMPARE(r.calls, later);
    }
    // A row deleted above it moves the entry, but it is still the one carried out; so does
    // an edit of its options, which keeps its minute.
    rows.remove(1);
    rows.setText(1, schedule::Column::Options, u"+SAVELOG+SENDMAIL"_qs);
    // The record learns of the options edit by the row's key. The entry still counts as already
    // handled this minute, so only the later calls follow.
    r.record.edited(rows.rowKey(1));
    r.calls.clear();
    QCOMPARE(tick(rows, r), 1);
    QCOMPARE(r.calls, later);
    r.calls.clear();
    // In the declined case the prompt closes with a refusal before :56. The reason is then said on
    // the next tick, which is the minute's last.
    if (declined)
        std::tie(r.awaiting, r.answer) = std::pair(false, refused());
    m_now.setTime(QTime(12, 30, 56));
    QCOMPARE(tick(rows, r), 1);
    QCOMPARE(r.calls, last);
    // The calls are not cleared, so a further tick must add nothing for the list still to equal
    // last.
    QVERIFY(!declined || (tick(rows, r) == 1 && r.calls == last));
    // The clock put back over the minute: it is not carried out again.
    r.calls.clear();
    // Going back to 12:20 and returning to 12:30 brings the same minute round again. The memory
    // still holds it, so the tick does nothing and returns 0.
    m_now.setTime(QTime(12, 20, 0));
    tick(rows, r);
    m_now.setTime(QTime(12, 30, 20));
    QCOMPARE(tick(rows, r), 0);
    QVERIFY(r.calls.isEmpty());
    // Its next due minute, a week on, does all of it again.
    r.calls.clear();
    r.awaiting = false;
    // A week on is a new due minute. The row, now at position 1, repeats the whole first sequence.
    m_now = m_now.addDays(7);
    QCOMPARE(tick(rows, r), 1);
    QCOMPARE(r.calls, QStringList{foundAt(1)} + first);
}

void TestTick::optionsAndActions_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("options");
    QTest::addColumn<QStringList>("after");
    QTest::newRow("tokens reversed: mail still first")
        << u"再起動"_qs << u"+SAVELOG+SENDMAIL"_qs
        << QStringList{u"mail"_qs, u"savelog"_qs, u"log:再起動を実行します。"_qs, u"power:2"_qs};
    QTest::newRow("lower-case token is no token")
        << u"ログオフ"_qs << u"+sendmail"_qs
        << QStringList{u"log:ログオフを実行します。"_qs, u"power:0"_qs};
    // With a trailing blank the action is not recognised. Mail is still sent, but no action line
    // or power request follows.
    QTest::newRow("unknown action word")
        << u"シャットダウン "_qs << u"+SENDMAIL"_qs << QStringList{u"mail"_qs};
    QTest::newRow("no options") << u"シャットダウン"_qs << QString()
                                << QStringList{u"log:シャットダウンを実行します。"_qs,
                                               u"power:1"_qs};
}

void TestTick::optionsAndActions() {
    QFETCH(QString, action);
    QFETCH(QString, options);
    QFETCH(QStringList, after);
    FakeRows rows;
    // The 2020 date does not matter for a weekly Sunday row at init's 12:30:45.
    rows.add(u"毎週：1(日曜日) 2020/01/01 12:30:00"_qs, action, options);
    Recorder r;
    tick(rows, r);
    QCOMPARE(r.calls, QStringList{u"log:実行条件が見つかりました。項目番号=1"_qs} + after);
}

// After the first row is deleted, the shutdown sits at position 1 and the logoff at position 2,
// all due at 12:30.
void TestTick::firstDueWins() {
    FakeRows rows;
    rows.add(u"2026/12/06 12:30:00"_qs, u"再起動"_qs);
    rows.add(u"2026/12/06 12:30:00"_qs, u"シャットダウン"_qs);
    rows.remove(1); // the found line names the position, not the number column ("2")
    rows.add(u"2026/12/06 12:30:00"_qs, u"ログオフ"_qs);
    Recorder r;
    QCOMPARE(tick(rows, r), 1);
    QCOMPARE(r.calls.first(), u"log:実行条件が見つかりました。項目番号=1"_qs);
    // The one that gives way says so, once.
    QCOMPARE(r.logs().filter(u"項目番号=2 "_qs),
             QStringList{u"項目番号=2 は項目番号=1 と同じ時刻のため実行しませんでした"_qs});
    QCOMPARE(r.requests(), QStringList{u"power:1"_qs});
    // Five seconds on, the same minute's tick must not log the give-way line again.
    m_now = m_now.addSecs(5);
    tick(rows, r);
    QCOMPARE(r.logs().filter(u"項目番号=2 "_qs).size(), 1);

    FakeRows none;
    none.add(u"2026/12/06 12:31:00"_qs, u"再起動"_qs);
    Recorder quiet;
    // A row due at 12:31 is not due at 12:30:45, so nothing at all is called.
    QCOMPARE(tick(none, quiet), 0);
    QVERIFY(quiet.calls.isEmpty());
    FakeRows empty;
    QCOMPARE(tick(empty, quiet), 0);
    QCOMPARE(quiet.yields, 1);
}

void TestTick::failedLogSave() {
    FakeRows rows;
    rows.add(u"2026/12/06 12:30:00"_qs, u"シャットダウン"_qs, u"+SAVELOG"_qs);
    Recorder r;
    // Error 76 is expected to read パスが見つかりません. At :45 the failed save stops the shutdown.
    r.saveError = text::errorFor(76);
    tick(rows, r);
    QCOMPARE(
        r.calls,
        (QStringList{u"log:実行条件が見つかりました。項目番号=1"_qs, u"savelog"_qs,
                     u"log:ログファイルを保存できませんでした::76::パスが見つかりません。"_qs}));
    // A mail that took long: the save fails with the minute nearly out, or over, so the
    // action goes ahead then instead of waiting for a tick the minute will not have.
    for (const int second : {58, 63}) {
        FakeRows slow;
        slow.add(u"2026/12/06 12:30:00"_qs, u"シャットダウン"_qs, u"+SENDMAIL+SAVELOG"_qs);
        Recorder late;
        late.saveError = r.saveError;
        // The mail is held, so the tick at :40 stops before the log save. Running the held
        // continuation at :58 or at 12:31:03 does the save, and its failure there lets the
        // shutdown go ahead.
        late.holdMail = true;
        m_now.setTime(QTime(12, 30, 40));
        tick(slow, late);
        m_now = m_now.addSecs(second - 40);
        late.holdMail = false;
        late.held.front()();
        QCOMPARE(late.requests(), QStringList{u"power:1"_qs});
    }
}

void TestTick::listChangesDuringTheWalk() {
    // Deleted during a yield: the walk stops at the new end instead of reading past it.
    FakeRows rows;
    for (int i = 0; i < 3; ++i)
        rows.add(u"2026/12/06 09:00:00"_qs, u"再起動"_qs);
    Recorder r;
    // On the second yield rows 3 and 2 vanish. The walk must then end at the single remaining row,
    // and the yield count stays at two.
    r.onYield = [&] {
        if (r.yields == 2) {
            rows.remove(3);
            rows.remove(2);
        }
    };
    QCOMPARE(tick(rows, r), 0);
    QCOMPARE(r.yields, 2);

    // Added during the walk: left for the next tick.
    FakeRows grow;
    grow.add(u"2026/12/06 09:00:00"_qs, u"再起動"_qs);
    Recorder g;
    // Every yield adds a due row. The tick returns 0, and a fresh Recorder then finds the first
    // added row at position 2.
    g.onYield = [&] { grow.add(u"2026/12/06 12:30:00"_qs, u"再起動"_qs); };
    QCOMPARE(tick(grow, g), 0);
    Recorder next;
    QCOMPARE(tick(grow, next), 2);
}

void TestTick::midnight() {
    FakeRows rows;
    rows.add(u"2026/12/07 00:00:00"_qs, u"再起動"_qs);
    rows.add(u"毎週：2(月曜日) 2026/12/06 00:00:00"_qs, u"ログオフ"_qs);
    // Two seconds before Monday, neither row is due. Three seconds into Monday, the one-off dated
    // 12/07 at 00:00 is carried out.
    m_now = QDateTime(QDate(2026, 12, 6), QTime(23, 59, 58));
    Recorder before;
    QCOMPARE(tick(rows, before), 0);
    m_now = QDateTime(QDate(2026, 12, 7), QTime(0, 0, 3));
    Recorder after;
    QCOMPARE(tick(rows, after), 1);
    // With the one-off gone, the weekly Monday row dated 12/06 is due all the same, and its logoff
    // is requested as power:0.
    rows.remove(1);
    Recorder weekly;
    QCOMPARE(tick(rows, weekly), 1);
    QCOMPARE(weekly.calls.last(), u"power:0"_qs);
}

void TestTick::fileStatus() {
    QTemporaryDir dir;
    // Both a missing file and a directory of that name give 10, while an existing empty file gives
    // 0.
    QCOMPARE(Funcs::FileStatus(dir.filePath(u"schedule.ini"_qs)), 10);
    QVERIFY(QDir(dir.path()).mkdir(u"schedule.ini"_qs));
    QCOMPARE(Funcs::FileStatus(dir.filePath(u"schedule.ini"_qs)), 10);
    QFile f(dir.filePath(u"e-mail.ini"_qs));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.close();
    QCOMPARE(Funcs::FileStatus(dir.filePath(u"e-mail.ini"_qs)), 0);
    // On Windows a system file counts as missing, as a hidden one does.
    if (QSysInfo::productType() == u"windows"_qs) {
        // attrib +s gives the file the Windows system attribute, and its exit code must be 0.
        QCOMPARE(
            QProcess::execute(u"attrib"_qs, {u"+s"_qs, QDir::toNativeSeparators(f.fileName())}), 0);
        QCOMPARE(Funcs::FileStatus(f.fileName()), 10);
    }
}

QTEST_GUILESS_MAIN(TestTick)
#include "tst_tick.moc"
