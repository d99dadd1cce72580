// The Runner over a list, a set clock and recorded actions: what it does when the clock
// jumps, and a run postponed from its warning.
#include "scheduler/runner.h"
#include "support/faildevice.h"
#include "support/fakerows.h"
#include "support/fixedclock.h"
#include "support/recordingactions.h"
#include "support/recordingchannel.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tovik;
using scheduler::RunJournal;
using text::WallMinute;

namespace {

const QDate kMonday(2026, 12, 7);

QDateTime at(int hour, int minute, int second = 0, int day = 0) {
    return QDateTime(kMonday.addDays(day), QTime(hour, minute, second));
}

struct Rig {
    testing::FakeRows rows;
    testing::RecordingActions actions;
    testing::FixedClock clock;
    testing::RecordingChannel* channel = nullptr;
    std::unique_ptr<scheduler::RunJournal> journal;
    std::unique_ptr<scheduler::Runner> runner;

    void start(const QDateTime& now) {
        clock.value = now;
        runner = std::make_unique<scheduler::Runner>(rows, actions, clock);
        runner->setJournal(journal.get());
        auto recording = std::make_unique<testing::RecordingChannel>();
        channel = recording.get();
        runner->start(std::move(recording));
    }
    // The clock runs from..to in steps, with the timer's work done by hand.
    void run(const QDateTime& from, const QDateTime& to, int step = 5) {
        for (QDateTime t = from; t <= to; t = t.addSecs(step)) {
            clock.value = t;
            runner->check();
            runner->tick();
        }
    }
};

} // namespace

class TestRunner : public QObject {
    Q_OBJECT
private slots:
    void clockJumps_data();
    void clockJumps();
    void postponedFromTheWarning();
    void mailThatWaitsHoldsTheRun();
    void journalAcrossRestarts();
    void journalFile();
};

// A run carried out is never carried out again when its wall-clock minute comes back; runs
// jumped over are logged as not carried out, and never carried out late.
void TestRunner::clockJumps_data() {
    QTest::addColumn<QDateTime>("jumpFrom");
    QTest::addColumn<QDateTime>("jumpTo");
    QTest::addColumn<int>("foundLines");
    QTest::addColumn<QStringList>("skipped");
    QTest::newRow("put back 10 minutes after both runs")
        << at(22, 2) << at(21, 52) << 2 << QStringList();
    QTest::newRow("the autumn hour again") << at(22, 2) << at(21, 2) << 2 << QStringList();
    QTest::newRow("forward over both runs")
        << at(21, 59, 50) << at(22, 2, 30) << 0
        << QStringList{
               u"項目番号=1（2026/12/07 22:00）は時刻が変わったため実行されませんでした"_qs,
               u"項目番号=2（2026/12/07 22:01）は時刻が変わったため実行されませんでした"_qs};
    QTest::newRow("forward into the second run's minute")
        << at(21, 59, 55) << at(22, 1, 5) << 1
        << QStringList{
               u"項目番号=1（2026/12/07 22:00）は時刻が変わったため実行されませんでした"_qs};
}

void TestRunner::clockJumps() {
    QFETCH(QDateTime, jumpFrom);
    QFETCH(QDateTime, jumpTo);
    QFETCH(int, foundLines);
    QFETCH(QStringList, skipped);
    Rig rig;
    rig.rows.add(u"2026/12/07 22:00:00"_qs, u"シャットダウン"_qs, u"+SENDMAIL"_qs);
    rig.rows.add(u"毎週：2(月曜日) 2026/12/07 22:01:00"_qs, u"再起動"_qs, u"+SENDMAIL"_qs);
    rig.start(at(21, 50));
    rig.run(at(21, 50), jumpFrom);
    rig.run(jumpTo, at(22, 5));
    QCOMPARE(rig.actions.calls.filter(u"実行条件が見つかりました"_qs).size(), foundLines);
    QCOMPARE(rig.actions.calls.count(u"mail"_qs), foundLines);
    QCOMPARE(rig.actions.logs().filter(u"時刻が変わったため"_qs), skipped);
    // A warning of a run jumped over is taken back.
    if (!skipped.isEmpty())
        QVERIFY(rig.channel->withdrawn.contains(rig.rows.rowKey(1)));
}

// "15分延期" moves the run by 15 minutes, with fresh warnings, at most three times; the run
// is carried out once, at its new minute, and a postpone after that does nothing.
void TestRunner::postponedFromTheWarning() {
    Rig rig;
    rig.rows.add(u"2026/12/07 22:00:00"_qs, u"シャットダウン"_qs);
    rig.start(at(21, 55));
    QCOMPARE(rig.channel->texts(),
             QStringList{u"5分後にシャットダウンします（2026/12/07 22:00、項目番号=1）"_qs});
    rig.channel->choosePostpone();
    QCOMPARE(rig.actions.logs().last(), u"項目番号=1 の実行を 22:15 に延期しました"_qs);
    QCOMPARE(rig.channel->withdrawn.size(), 1);
    rig.run(at(21, 55, 5), at(22, 14, 30));
    QVERIFY(rig.actions.requests().isEmpty());
    QCOMPARE(rig.channel->texts().mid(1),
             (QStringList{u"5分後にシャットダウンします（2026/12/07 22:15、項目番号=1）"_qs,
                          u"1分後にシャットダウンします（2026/12/07 22:15、項目番号=1）"_qs}));
    // Twice more, from the tray; the third postponement is the last the warning offers.
    rig.runner->postponeNext();
    rig.runner->postponeNext();
    QCOMPARE(rig.actions.logs().last(), u"項目番号=1 の実行を 22:45 に延期しました"_qs);
    rig.run(at(22, 14, 35), at(22, 40, 0));
    QVERIFY(!rig.channel->warnings.back().canPostpone);
    const int before = rig.actions.logs().size();
    rig.channel->choosePostpone();
    QCOMPARE(rig.actions.logs().size(), before);
    rig.run(at(22, 40, 5), at(22, 47));
    QCOMPARE(rig.actions.calls.filter(u"実行条件が見つかりました"_qs).size(), 1);
    QCOMPARE(rig.actions.requests().size(), 1); // at 22:45, and never again once taken
    const int lines = rig.actions.logs().size();
    rig.runner->postpone(rig.rows.rowKey(1), text::WallMinute(kMonday, 22 * 60 + 45));
    QCOMPARE(rig.actions.logs().size(), lines);
}

// The run's mail waits behind another send (the test button's password box): the run goes on
// only when it has gone, in its order, and no tick meanwhile asks for the action.
void TestRunner::mailThatWaitsHoldsTheRun() {
    Rig rig;
    rig.rows.add(u"2026/12/07 22:00:00"_qs, u"再起動"_qs, u"+SENDMAIL+SAVELOG"_qs);
    rig.actions.holdMail = true;
    rig.start(at(21, 59, 55));
    rig.run(at(22, 0), at(22, 0, 30));
    QCOMPARE(rig.actions.calls.last(), u"mail"_qs);
    QCOMPARE(rig.actions.held.size(), std::size_t{1});
    rig.actions.holdMail = false;
    rig.actions.held.front()();
    QCOMPARE(
        rig.actions.calls.mid(rig.actions.calls.indexOf(u"mail"_qs)),
        (QStringList{u"mail"_qs, u"savelog"_qs, u"log:再起動を実行します。"_qs, u"power:2"_qs}));
    rig.run(at(22, 0, 35), at(22, 0, 40));
    QCOMPARE(rig.actions.requests().size(), 1);
}

// A run carried out is carried out by no later start, restarted within its minute or with
// the clock brought back; the journal keeps what became of each run. A journal that cannot
// be written stops nothing and is mentioned once.
void TestRunner::journalAcrossRestarts() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"runs.log"_qs);
    const auto start = [&path](Rig& rig, const QDateTime& now) {
        rig.rows.add(u"2026/12/07 22:00:00"_qs, u"再起動"_qs, u"+SENDMAIL"_qs);
        rig.rows.add(u"毎週：2(月曜日) 2026/12/07 22:10:00"_qs, u"シャットダウン"_qs);
        rig.journal = std::make_unique<scheduler::RunJournal>(path);
        rig.start(now);
    };
    Rig first;
    start(first, at(21, 59, 55));
    first.run(at(22, 0), at(22, 0, 10));
    first.runner->cancelAt(2);
    first.runner->postponeAt(2);
    QCOMPARE(first.actions.requests().size(), 1);
    for (const QDateTime& from : {at(22, 0, 20), at(21, 58)}) {
        Rig again;
        start(again, from);
        again.run(from, at(22, 1));
        QCOMPARE(again.actions.calls.filter(u"実行条件"_qs), QStringList());
    }
    QStringList events;
    for (const QString& line : text::decodeCp932(testing::readBytes(path)).split(u"\r\n"_qs))
        events << line.section(u'\t', 1, 3);
    QCOMPARE(events, (QStringList{u"実行\t2026/12/07 22:00\t1"_qs, u"受理\t2026/12/07 22:00\t1"_qs,
                                  u"中止\t2026/12/07 22:10\t2"_qs, u"延期\t2026/12/14 22:10\t2"_qs,
                                  QString()}));

    Rig full;
    full.rows.add(u"2026/12/07 22:00:00"_qs, u"再起動"_qs);
    full.rows.add(u"2026/12/07 22:01:00"_qs, u"再起動"_qs);
    const testing::FailingDevices refusing(testing::FailingDevices::Failure::OpenWrite, EACCES);
    full.journal = std::make_unique<scheduler::RunJournal>(path, refusing);
    full.start(at(21, 59, 55));
    full.run(at(22, 0), at(22, 1, 5));
    QCOMPARE(full.actions.logs().filter(u"再起動を実行します。"_qs).size(), 2);
    QCOMPARE(full.actions.logs().filter(u"実行記録を保存できませんでした::"_qs).size(), 1);
}

// What an earlier start wrote is read past damage; a file grown too large keeps its last days.
void TestRunner::journalFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(u"runs.log"_qs);
    const QString entry = u"2026/12/07 22:00:00,再起動,"_qs;
    const QString old =
        u"2026/01/01 0:00:00\t実行\t2026/01/01 00:00\t1\tb 0\t\t"_qs + entry + u"\r\n"_qs;
    QString text = old.repeated(RunJournal::kMaxBytes / old.size() + 1) + u"壊れた行\r\n"_qs +
                   u"2026/12/07 22:00:05\t実行\t2026/12/07 22:00\t1\tb 0\t\t"_qs + entry;
    QVERIFY(testing::writeBytes(path, text::encodeCp932(text)));
    scheduler::RunJournal journal(path);
    QVERIFY(journal.carriedOut(entry, WallMinute(kMonday, 22 * 60)));
    QVERIFY(!journal.carriedOut(entry, WallMinute(kMonday, 22 * 60 + 1)));
    QCOMPARE(testing::readBytes(path).count("\r\n"), 1);
    QCOMPARE(journal.damagedLines(), 1);
    QVERIFY(
        !journal
             .write(at(22, 1), scheduler::RunEvent::Cancelled, WallMinute::of(at(22, 1)), 1, entry)
             .failed());
    QCOMPARE(journal.lines().size(), 2); // what this start writes counts too
}

QTEST_GUILESS_MAIN(TestRunner)
#include "tst_runner.moc"
