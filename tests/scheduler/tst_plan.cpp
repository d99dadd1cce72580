// The plan of coming runs, the cancels and postponements of single runs and the warnings
// drawn from the plan.
#include "scheduler/plan.h"
#include "scheduler/tick.h"
#include "scheduler/warnings.h"
#include "support/fakerows.h"
#include "support/fixedclock.h"
#include "support/recordingactions.h"
#include "text/dateforms.h"

#include <QTest>

using namespace tovik;
using tovik::testing::FakeRows;

namespace {

// Monday 2026/12/07.
const QDate kMonday(2026, 12, 7);

// Builds a local wall-clock time on the given day.
QDateTime at(const QDate& day, int hour, int minute, int second = 0) {
    return QDateTime(day, QTime(hour, minute, second));
}

// "2026/12/07 22:00 #3" for each planned run, the first few only.
QStringList shown(const std::vector<scheduler::PlannedRun>& runs, int first = 4) {
    // position is the row's 1-based place in the list. Listing only the first runs keeps the
    // expected lists short.
    QStringList out;
    for (const auto& run : runs) {
        if (out.size() == first)
            break;
        out << text::wallMinuteText(run.minute) + QStringLiteral(" #") +
                   QString::number(run.position);
    }
    return out;
}

QStringList texts(const std::vector<scheduler::Warning>& warnings) {
    QStringList out;
    for (const auto& w : warnings)
        out << w.text;
    return out;
}

// Minutes since midnight, so 22:00 is 1320.
text::WallMinute wm(const QDate& day, int hour, int minute) {
    return text::WallMinute(day, hour * 60 + minute);
}

} // namespace

class TestPlan : public QObject {
    Q_OBJECT
private slots:
    void plan_data();
    void plan();
    void planAgreesWithTheTick_data();
    void planAgreesWithTheTick();
    void cancelledRunGivesWayToTheNext();
    void cancelFollowsTheEntryWhenRowsAboveGo();
    void cancelSkipsOneMinuteOnly();
    void postponed_data();
    void postponed();
    void warnings();
    void entryAddedCloseToItsMinute();
    void cancelledWarningMovesToTheNextEntry();
    void keyOfADeletedRowComesBack();
};

void TestPlan::plan_data() {
    QTest::addColumn<QStringList>("whens");
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("one-off later today")
        << QStringList{u"2026/12/07 22:00:00"_qs} << at(kMonday, 9, 0)
        << QStringList{u"2026/12/07 22:00 #1"_qs};
    // A one-off at 08:59 has passed by 09:00, so it has no run.
    QTest::newRow("one-off passed")
        << QStringList{u"2026/12/07 08:59:00"_qs} << at(kMonday, 9, 0) << QStringList{};
    // At 09:00:59 the 09:00 run is still planned.
    QTest::newRow("one-off in the current minute")
        << QStringList{u"2026/12/07 09:00:00"_qs} << at(kMonday, 9, 0, 59)
        << QStringList{u"2026/12/07 09:00 #1"_qs};
    // A weekly entry ignores its date: the 2020 date still gives Wednesday 2026/12/09, the first
    // Wednesday after Monday the 7th.
    QTest::newRow("weekly, later this week")
        << QStringList{u"毎週：4(水曜日) 2020/01/01 22:30:00"_qs} << at(kMonday, 9, 0)
        << QStringList{u"2026/12/09 22:30 #1"_qs};
    // Monday 08:00 has passed at 09:00, so the next run falls a week later.
    QTest::newRow("weekly, today but passed: next week")
        << QStringList{u"毎週：2(月曜日) 2026/12/07 08:00:00"_qs} << at(kMonday, 9, 0)
        << QStringList{u"2026/12/14 08:00 #1"_qs};
    // Runs are sorted by minute, and each keeps its list position.
    QTest::newRow("in time order, not list order")
        << QStringList{u"2026/12/08 00:01:00"_qs, u"毎週：2(月曜日) 2026/12/07 23:59:00"_qs,
                       u"2026/12/07 23:58:00"_qs}
        << at(kMonday, 23, 57, 30)
        << QStringList{u"2026/12/07 23:58 #3"_qs, u"2026/12/07 23:59 #2"_qs,
                       u"2026/12/08 00:01 #1"_qs};
    // At Saturday 23:59:10 the Saturday 23:58 run has passed, so Sunday's run comes first and
    // Saturday's moves to the 19th.
    QTest::newRow("week roll-over: Saturday night to Sunday")
        << QStringList{u"毎週：1(日曜日) 2026/12/07 00:00:00"_qs,
                       u"毎週：7(土曜日) 2026/12/07 23:58:00"_qs}
        << at(QDate(2026, 12, 12), 23, 59, 10)
        << QStringList{u"2026/12/13 00:00 #1"_qs, u"2026/12/19 23:58 #2"_qs};
    // All three entries fall in the 12:00 minute once seconds are set aside, and only the first in
    // the list is planned.
    QTest::newRow("two entries in one minute: the first in the list")
        << QStringList{u"2026/12/07 12:00:00"_qs, u"毎週：2(月曜日) 2026/12/01 12:00:00"_qs,
                       u"2026/12/07 12:00:30"_qs}
        << at(kMonday, 9, 0) << QStringList{u"2026/12/07 12:00 #1"_qs};
    // Each text is malformed in one way: a digit past 7, a one-digit hour, a 32nd day, no time, no
    // date, hour 24, an empty text, or trailing text.
    QTest::newRow("texts the tick never finds due")
        << QStringList{u"毎週：8(日曜日) 2026/12/07 12:00:00"_qs,
                       u"2026/12/07 9:30:00"_qs,
                       u"2026/12/32 12:00:00"_qs,
                       u"2026/12/07"_qs,
                       u"毎週：2(月曜日) 12:00:00"_qs,
                       u"2026/12/07 24:00:00"_qs,
                       u""_qs,
                       u"2026/12/07 12:00:00 ："_qs}
        << at(kMonday, 9, 0) << QStringList{};
}

void TestPlan::plan() {
    QFETCH(QStringList, whens);
    QFETCH(QDateTime, now);
    QFETCH(QStringList, expected);
    FakeRows rows;
    for (const QString& when : whens)
        rows.add(when, u"シャットダウン"_qs);
    // The empty braces mean no cancels or postponements.
    QCOMPARE(shown(scheduler::planRuns(rows, now, {})), expected);
}

// Wherever the plan says a run falls in the current minute, the tick finds that entry due,
// and the other way round.
void TestPlan::planAgreesWithTheTick_data() {
    QTest::addColumn<QString>("when");
    // Each text differs slightly from the accepted forms, so plan and tick must agree on the edge
    // cases as well.
    const QStringList whens = {u"2026/12/07 09:00:00"_qs,
                               u"2026/12/7 09:00:59"_qs,
                               u"2026/12/07 09:00"_qs,
                               u"2026/12/07 09:0"_qs,
                               u"2026/12/07  09:00:00"_qs,
                               u"毎週：2(月曜日) 2026/12/07 09:00:00"_qs,
                               u"毎週：2 x 09:00:00"_qs,
                               u"毎週：1(日曜日) 2026/12/07 09:00:00"_qs,
                               u"毎週：0(日曜日) 2026/12/07 09:00:00"_qs,
                               u"毎週：2(月曜日)  09:00:00"_qs,
                               u"2026/12/07 09:00:00 extra"_qs,
                               u"2026-12-07 09:00:00"_qs,
                               u"2026/12/07 0900:00"_qs,
                               u"毎週："_qs};
    for (const QString& when : whens)
        QTest::newRow(qPrintable(when)) << when;
}

void TestPlan::planAgreesWithTheTick() {
    QFETCH(QString, when);
    FakeRows rows;
    rows.add(when, u"シャットダウン"_qs);
    // Checks the start of the minute, its last second and the next minute, so both entering and
    // leaving the minute are compared.
    for (const QDateTime& now : {at(kMonday, 9, 0, 0), at(kMonday, 9, 0, 59), at(kMonday, 9, 1)}) {
        const auto runs = scheduler::planRuns(rows, now, {});
        // A run counts as now only when the earliest planned run falls in now's wall minute.
        const bool plannedNow = !runs.empty() && runs.front().minute == text::WallMinute::of(now);
        QCOMPARE(plannedNow, scheduler::isDue(when, now));
    }
}

void TestPlan::cancelledRunGivesWayToTheNext() {
    FakeRows rows;
    rows.add(u"毎週：2(月曜日) 2026/12/07 22:00:00"_qs, u"シャットダウン"_qs);
    rows.add(u"2026/12/07 22:00:00"_qs, u"再起動"_qs);
    const QDateTime now = at(kMonday, 21, 0);
    scheduler::RunRecord cancels;
    // Cancelling row 1's 22:00 run hands that minute to row 2, and row 1 comes back a week later.
    cancels.cancel({rows.rowKey(1), wm(kMonday, 22, 0)});
    QCOMPARE(shown(scheduler::planRuns(rows, now, cancels)),
             (QStringList{u"2026/12/07 22:00 #2"_qs, u"2026/12/14 22:00 #1"_qs}));
}

void TestPlan::cancelFollowsTheEntryWhenRowsAboveGo() {
    FakeRows rows;
    rows.add(u"2026/12/07 21:30:00"_qs, u"ログオフ"_qs);
    rows.add(u"2026/12/07 22:00:00"_qs, u"シャットダウン"_qs);
    rows.add(u"2026/12/07 22:00:00"_qs, u"再起動"_qs);
    scheduler::RunRecord cancels;
    // The cancel names the entry by its key, not by its position.
    cancels.cancel({rows.rowKey(3), wm(kMonday, 22, 0)});
    // After this removal the restart moves from position 3 to position 2.
    rows.remove(1);
    // The shutdown, now at position 1, is not the one cancelled; the restart now at 2 is.
    const auto runs = scheduler::planRuns(rows, at(kMonday, 21, 0), cancels);
    QCOMPARE(shown(runs), QStringList{u"2026/12/07 22:00 #1"_qs});
    // With both one-offs cancelled at their only minute, nothing is planned.
    cancels.cancel({rows.rowKey(1), wm(kMonday, 22, 0)});
    QCOMPARE(shown(scheduler::planRuns(rows, at(kMonday, 21, 0), cancels)), QStringList{});
}

void TestPlan::cancelSkipsOneMinuteOnly() {
    FakeRows rows;
    rows.add(u"毎週：2(月曜日) 2026/12/07 22:00:00"_qs, u"シャットダウン"_qs);
    scheduler::RunRecord record;
    record.cancel({rows.rowKey(1), wm(kMonday, 22, 0)});
    testing::RecordingActions actions;
    scheduler::TickMemory memory;
    // Ticks just before 22:00, at its start, near its end, and inside the next Monday's 22:00
    // minute.
    for (const QDateTime& now : {at(kMonday, 21, 59, 58), at(kMonday, 22, 0, 0),
                                 at(kMonday, 22, 0, 55), at(kMonday.addDays(7), 22, 0, 5)}) {
        scheduler::runTick(rows, actions, memory, testing::FixedClock(now), record);
    }
    // Nothing in the cancelled minute; next Monday as always.
    QCOMPARE(actions.requests(), QStringList{u"power:1"_qs});
}

// "15分延期": the run moves by 15 minutes each time, three times at most, and happens once
// at its new minute; the other entries keep theirs. A row deleted or edited forgets it.
void TestPlan::postponed_data() {
    // times is how often postpone is called; change says what happens to the rows or the record
    // afterwards.
    QTest::addColumn<int>("times");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("plan");
    QTest::addColumn<QString>("ranAt");
    // One postpone moves 22:00 to 22:15, after row 3's run at 22:10.
    QTest::newRow("postponed once")
        << 1 << QString() << QStringList{u"2026/12/07 22:10 #3"_qs, u"2026/12/07 22:15 #2"_qs}
        << u"22:15"_qs;
    // The fourth postpone is refused: 3 × 15 = 45 minutes gives 22:45.
    QTest::newRow("postponed thrice, and no more")
        << 4 << QString() << QStringList{u"2026/12/07 22:10 #3"_qs, u"2026/12/07 22:45 #2"_qs}
        << u"22:45"_qs;
    QTest::newRow("a row above deleted: it stays with its entry")
        << 1 << u"delete above"_qs
        << QStringList{u"2026/12/07 22:10 #2"_qs, u"2026/12/07 22:15 #1"_qs} << u"22:15"_qs;
    // After two postpones, forget returns the run to 22:00, ahead of row 3.
    QTest::newRow("the entry replaced: forgotten")
        << 2 << u"forget"_qs << QStringList{u"2026/12/07 22:00 #2"_qs, u"2026/12/07 22:10 #3"_qs}
        << u"22:00"_qs;
}

void TestPlan::postponed() {
    QFETCH(int, times);
    QFETCH(QString, change);
    QFETCH(QStringList, plan);
    QFETCH(QString, ranAt);
    FakeRows rows;
    rows.add(u"2026/12/07 21:30:00"_qs, u"ログオフ"_qs);
    rows.add(u"毎週：2(月曜日) 2026/12/07 22:00:00"_qs, u"シャットダウン"_qs);
    rows.add(u"2026/12/07 22:10:00"_qs, u"再起動"_qs);
    // The postponement is tied to the key, so it follows the entry when its position changes.
    const quintptr key = rows.rowKey(2);
    scheduler::RunRecord record;
    for (int i = 0; i < times; ++i)
        static_cast<void>(record.postpone({key, wm(kMonday, 22, 0)}));
    if (change == u"delete above"_qs)
        rows.remove(1);
    if (change == u"forget"_qs)
        record.forget(key);
    // Planned from 21:56, with only the first two runs listed.
    QCOMPARE(shown(scheduler::planRuns(rows, at(kMonday, 21, 56), record), 2), plan);
    testing::RecordingActions actions;
    scheduler::TickMemory memory;
    QStringList ran;
    // Ticks every 5 seconds for about an hour. ran records each tick that logged the shutdown, so
    // a run repeated within its minute would appear twice.
    for (QDateTime now = at(kMonday, 21, 59); now < at(kMonday, 23, 0); now = now.addSecs(5)) {
        actions.calls.clear();
        static_cast<void>(
            scheduler::runTick(rows, actions, memory, testing::FixedClock(now), record));
        // In this setup only row 2's shutdown logs this line.
        if (actions.calls.contains(u"log:シャットダウンを実行します。"_qs))
            ran << now.time().toString(u"HH:mm"_qs);
    }
    QCOMPARE(ran, QStringList{ranAt});
}

void TestPlan::warnings() {
    FakeRows rows;
    rows.add(u"2026/12/07 22:00:00"_qs, u"シャットダウン"_qs);
    // An action the schedule does not know gets no warning.
    rows.add(u"2026/12/07 22:10:00"_qs, u"なにもしない"_qs);
    // This run shares row 1's minute, so row 1 takes it and row 3 is never warned.
    rows.add(u"毎週：2(月曜日) 2026/12/07 22:00:00"_qs, u"再起動"_qs);
    rows.add(u"2026/12/07 22:02:00"_qs, u"休止状態"_qs);
    scheduler::WarningSchedule schedule;
    QStringList seen;
    // Every second from 6 minutes before the minute to well into it.
    for (QDateTime now = at(kMonday, 21, 54); now <= at(kMonday, 22, 12); now = now.addSecs(1)) {
        // take returns only warnings not given before, so calling it every second yields each
        // warning once.
        const auto due = schedule.take(scheduler::planRuns(rows, now, {}), rows, now);
        for (const auto& w : due)
            seen << now.time().toString(u"HH:mm:ss"_qs) + u' ' + w.text;
    }
    // The default leads are 5 and 1 minutes, each given on the whole minute: 21:55 and 21:59 for
    // 22:00, and 21:57 and 22:01 for 22:02.
    QCOMPARE(seen, (QStringList{
                       u"21:55:00 5分後にシャットダウンします（2026/12/07 22:00、項目番号=1）"_qs,
                       u"21:57:00 5分後に休止状態にします（2026/12/07 22:02、項目番号=4）"_qs,
                       u"21:59:00 1分後にシャットダウンします（2026/12/07 22:00、項目番号=1）"_qs,
                       u"22:01:00 1分後に休止状態にします（2026/12/07 22:02、項目番号=4）"_qs}));
    // An administrator's lead times: 10, 3 and 1 minutes.
    scheduler::WarningSchedule office;
    office.setLeads({10, 3, 1});
    QStringList given;
    for (QDateTime now = at(kMonday, 21, 45); now < at(kMonday, 22, 0); now = now.addSecs(1))
        for (const auto& w : office.take(scheduler::planRuns(rows, now, {}), rows, now))
            given << now.time().toString(u"HH:mm"_qs) + u' ' + QString::number(w.run.position);
    // 10 minutes ahead gives 21:50 for 22:00 and 21:52 for 22:02. 3 minutes ahead gives 21:57 and
    // 21:59. 1 minute ahead gives 21:59 for row 1, while row 4's 22:01 lies past the loop's end.
    QCOMPARE(given, (QStringList{u"21:50 1"_qs, u"21:52 4"_qs, u"21:57 1"_qs, u"21:59 1"_qs,
                                 u"21:59 4"_qs}));
}

void TestPlan::entryAddedCloseToItsMinute() {
    FakeRows rows;
    scheduler::WarningSchedule schedule;
    const QDateTime now = at(kMonday, 21, 57, 40);
    // With no rows nothing is warned, so the leads already passed are not counted as given.
    QVERIFY(schedule.take(scheduler::planRuns(rows, now, {}), rows, now).empty());
    // The entry is added with 2 min 20 s to go. The 5-minute lead has passed, so one warning comes
    // at once, its minutes rounded up to 3.
    rows.add(u"2026/12/07 22:00:00"_qs, u"ログオフ"_qs);
    QCOMPARE(texts(schedule.take(scheduler::planRuns(rows, now, {}), rows, now)),
             QStringList{u"3分後にログオフします（2026/12/07 22:00、項目番号=1）"_qs});
    const QDateTime later = now.addSecs(20);
    // Twenty seconds later nothing is repeated.
    QVERIFY(schedule.take(scheduler::planRuns(rows, later, {}), rows, later).empty());
    const QDateTime last = at(kMonday, 21, 59, 30);
    // With 30 s left the 1-minute lead fires.
    QCOMPARE(texts(schedule.take(scheduler::planRuns(rows, last, {}), rows, last)),
             QStringList{u"1分後にログオフします（2026/12/07 22:00、項目番号=1）"_qs});
}

void TestPlan::cancelledWarningMovesToTheNextEntry() {
    FakeRows rows;
    rows.add(u"2026/12/07 22:00:00"_qs, u"シャットダウン"_qs);
    rows.add(u"2026/12/07 22:00:00"_qs, u"再起動"_qs);
    scheduler::RunRecord cancels;
    scheduler::WarningSchedule schedule;
    QDateTime now = at(kMonday, 21, 55);
    QCOMPARE(texts(schedule.take(scheduler::planRuns(rows, now, cancels), rows, now)),
             QStringList{u"5分後にシャットダウンします（2026/12/07 22:00、項目番号=1）"_qs});
    now = now.addSecs(30);
    // Once row 1's run is cancelled, row 2 takes 22:00. Never warned before, it gets the 5-minute
    // warning at once: 4.5 minutes left, rounded up to 5.
    cancels.cancel({rows.rowKey(1), wm(kMonday, 22, 0)});
    QCOMPARE(texts(schedule.take(scheduler::planRuns(rows, now, cancels), rows, now)),
             QStringList{u"5分後に再起動します（2026/12/07 22:00、項目番号=2）"_qs});
}

// The window's keys are item addresses, which a new row may get again after a delete.
void TestPlan::keyOfADeletedRowComesBack() {
    FakeRows rows;
    rows.add(u"2026/12/07 22:00:00"_qs, u"シャットダウン"_qs);
    scheduler::WarningSchedule schedule;
    const QDateTime now = at(kMonday, 21, 56);
    // A single planned run at 22:00, position 1, key 42.
    const std::vector<scheduler::PlannedRun> plan{{wm(kMonday, 22, 0), 1, 42, wm(kMonday, 22, 0)}};
    QCOMPARE(schedule.take(plan, rows, now).size(), std::size_t{1});
    // The same key and minute are not warned twice.
    QVERIFY(schedule.take(plan, rows, now).empty());
    // forget clears what was warned for key 42, so a new row given that key is warned again; 21:56
    // to 22:00 reads as 4 minutes.
    schedule.forget(42);
    QCOMPARE(texts(schedule.take(plan, rows, now)),
             QStringList{u"4分後にシャットダウンします（2026/12/07 22:00、項目番号=1）"_qs});
}

QTEST_GUILESS_MAIN(TestPlan)
#include "tst_plan.moc"
