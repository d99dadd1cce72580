// The morning-after report over a record of runs, the system's record and the list: what
// became of each run since the previous start, and the runs missed while Tovik was closed.
#include "scheduler/runreport.h"
#include "support/fakerows.h"
#include "support/testfiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace tovik;
using scheduler::PowerEvent;

// Registers PowerEvent with Qt's meta-type system, which the data table's QList<PowerEvent> column
// relies on.
Q_DECLARE_METATYPE(scheduler::PowerEvent)

namespace {

// Day 0 of every row: the Monday whose 22:00 run the record lines describe. The report itself is
// made on day 1 at 07:58.
const QDate kMonday(2026, 12, 7);

// Local time, day days after kMonday. For example, at(1, 7, 57) is Tuesday 07:57:00 and at(0, 22,
// 0, 40) is Monday 22:00:40.
QDateTime at(int day, int hour, int minute, int second = 0) {
    return QDateTime(kMonday.addDays(day), QTime(hour, minute, second));
}

// A record line of the run planned for Monday 22:00.
QString line(const QString& event, const QString& boot, const QString& action,
             const QString& detail = {}) {
    // Tab-separated fields: recorded at 22:00:05, the given event word, planned for 22:00, a fixed
    // 1, the boot identity and the detail. The last field joins the entry's when, the action and
    // +SENDMAIL with commas, so every line names the same 22:00 entry.
    return u"2026/12/07 22:00:05\t"_qs + event + u"\t2026/12/07 22:00\t1\t"_qs + boot + u'\t' +
           detail + u"\t2026/12/07 22:00:00,"_qs + action + u",+SENDMAIL"_qs;
}

} // namespace

// Drives morningReport through one data-driven test: each row sets the record, the boot identity
// now, the system's power events and the last moment Tovik was seen alive.
class TestRunReport : public QObject {
    Q_OBJECT
private slots:
    void report_data();
    void report();
};

// systemKnown false stands for no system record at all (nullopt), which is distinct from a known
// but empty list. alive is the end of the previous session.
void TestRunReport::report_data() {
    QTest::addColumn<QStringList>("journal");
    QTest::addColumn<QString>("bootNow");
    QTest::addColumn<bool>("systemKnown");
    QTest::addColumn<QList<PowerEvent>>("system");
    QTest::addColumn<QDateTime>("alive");
    QTest::addColumn<QStringList>("expected");
    const QString shutdown = u"シャットダウン"_qs;
    // A clean overnight stop: down at 22:00:40, up at Tuesday 07:57. Its first time also serves as
    // the alive moment in the missed rows, which falls before the 23:00 entry.
    const QList<PowerEvent> clean{{PowerEvent::Shutdown, at(0, 22, 0, 40)},
                                  {PowerEvent::Boot, at(1, 7, 57)}};
    // Closed after the list's entry at 23:00, which is then not missed.
    const QDateTime closedAt = at(0, 23, 30);
    // The boot identity changed from A 0 to B 0 and the system record has both ends. The line
    // therefore gives all three times and names the source passed in the input.
    QTest::newRow("carried out, confirmed")
        << QStringList{line(u"実行"_qs, u"A 0"_qs, shutdown), line(u"受理"_qs, u"A 0"_qs, shutdown)}
        << u"B 0"_qs << true << clean << closedAt
        << QStringList{u"前日 22:00 のシャットダウン：22:00:05 に実行され、22:00:40 に停止し、"
                       u"07:57 に起動しました（wtmp）"_qs};
    // The refusal's detail text is carried into the parentheses unchanged. The boot identity stays
    // A 0.
    QTest::newRow("refused")
        << QStringList{line(u"実行"_qs, u"A 0"_qs, shutdown),
                       line(u"拒否"_qs, u"A 0"_qs, shutdown, u"システムが許可しませんでした"_qs)}
        << u"A 0"_qs << true << QList<PowerEvent>() << closedAt
        << QStringList{
               u"前日 22:00 のシャットダウン：実行されませんでした（システムが許可しませんで"
               u"した）"_qs};
    // Accepted, but the boot identity is unchanged and nothing was recorded, so the report says
    // the computer did not stop.
    QTest::newRow("accepted, not down")
        << QStringList{line(u"実行"_qs, u"A 0"_qs, shutdown), line(u"受理"_qs, u"A 0"_qs, shutdown)}
        << u"A 0"_qs << true << QList<PowerEvent>() << closedAt
        << QStringList{u"前日 22:00 のシャットダウン：22:00:05 に要求しましたが、コンピューターは停"
                       u"止しませんでした"_qs};
    QTest::newRow("cancelled") << QStringList{line(u"中止"_qs, u"A 0"_qs, shutdown)} << u"A 0"_qs
                               << true << QList<PowerEvent>() << closedAt
                               << QStringList{u"前日 22:00 のシャットダウン：中止されました"_qs};
    // A boot at 22:05 with no shutdown before it. The boot time falls on the day before the
    // report, so it is given with the 前日 prefix.
    QTest::newRow("crash: a boot without a shutdown")
        << QStringList{line(u"実行"_qs, u"A 0"_qs, u"再起動"_qs)} << u"B 0"_qs << true
        << QList<PowerEvent>{{PowerEvent::Boot, at(0, 22, 5)}} << closedAt
        << QStringList{
               u"前日 22:00 の再起動：22:00:05 に実行されましたが、停止の記録がないまま 前日 "
               u"22:05 に起動しました（電源断または異常終了。wtmp）"_qs};
    // Without a system record, the changed boot identity alone tells of the restart, so no time is
    // given.
    QTest::newRow("unconfirmed")
        << QStringList{line(u"実行"_qs, u"A 0"_qs, u"再起動"_qs)} << u"B 0"_qs << false
        << QList<PowerEvent>() << closedAt
        << QStringList{
               u"前日 22:00 の再起動：22:00:05 に実行され、その後コンピューターは再起動しまし"
               u"た（時刻は未確認）"_qs};
    // What Tovik itself saw the system do, where the system's record says nothing.
    const QString down = u"2026/12/07 22:00:50\t停止\t2026/12/07 22:00\t0\tA 0\t\t"_qs;
    // Tovik's own 停止 line at 22:00:50 supplies the time when going down began. The line credits
    // Tovik's record, not the system's.
    QTest::newRow("unconfirmed, seen going down")
        << QStringList{line(u"実行"_qs, u"A 0"_qs, u"再起動"_qs), down} << u"B 0"_qs << false
        << QList<PowerEvent>() << closedAt
        << QStringList{u"前日 22:00 の再起動：22:00:05 に実行され、22:00:50 に停止を始め、その後"
                       u"コンピューターは再起動しました（Tovik の記録）"_qs};
    // The boot identity is the same before and after, yet the system record spans 22:00:30 to
    // 07:30:30. That is 9 h 30 min, giving the 570 minutes.
    QTest::newRow("sleep without the kernel's time: the system's record")
        << QStringList{line(u"実行"_qs, u"W -1"_qs, u"スリープ"_qs)} << u"W -1"_qs << true
        << QList<PowerEvent>{{PowerEvent::Sleep, at(0, 22, 0, 30)},
                             {PowerEvent::Wake, at(1, 7, 30, 30)}}
        << closedAt
        << QStringList{u"前日 22:00 のスリープ：22:00:05 に実行され、その後 570 分スリープしていま"
                       u"した（wtmp）"_qs};
    // A 報告 line for the same run means an earlier report already told it. Nothing is reported, so
    // mail is false and told is empty.
    QTest::newRow("told by an earlier report")
        << QStringList{line(u"実行"_qs, u"A 0"_qs, shutdown),
                       line(u"報告"_qs, u"A 0"_qs, shutdown, u"中止されました"_qs)}
        << u"A 0"_qs << true << QList<PowerEvent>() << closedAt << QStringList();
    // No system events. Here the expected 540 minutes matches the 32400 between the identities'
    // second numbers, taken as seconds.
    QTest::newRow("sleep and wake")
        << QStringList{line(u"実行"_qs, u"A 100"_qs, u"スリープ"_qs)} << u"A 32500"_qs << true
        << QList<PowerEvent>() << closedAt
        << QStringList{
               u"前日 22:00 のスリープ：22:00:05 に実行され、その後 540 分スリープしていまし"
               u"た"_qs};
    // The list's entry at 23:00 came while the computer was off, or while Tovik was closed.
    const QString missed = u"前日 23:00 のシャットダウン：実行されませんでした（"_qs;
    // The journal is empty, so only the list's 23:00 entry is judged. The system record shows the
    // machine down from 22:00:40 to 07:57, which covers 23:00.
    QTest::newRow("missed while off")
        << QStringList() << u"B 0"_qs << true << clean << clean[0].at
        << QStringList{missed + u"コンピューターが停止していました。wtmp）"_qs};
    // Same alive moment, but no system events and the same boot identity, so the gap is put down
    // to Tovik being closed.
    QTest::newRow("missed while closed")
        << QStringList() << u"A 0"_qs << true << QList<PowerEvent>() << clean[0].at
        << QStringList{missed + u"Tovik が起動していませんでした）"_qs};
    // Last seen alive at Tuesday 09:00, after the report's own now of 07:58. No entry lies
    // between, so nothing is reported.
    QTest::newRow("clock set back") << QStringList() << u"A 0"_qs << true << QList<PowerEvent>()
                                    << at(1, 9, 0) << QStringList();
}

void TestRunReport::report() {
    QFETCH(QStringList, journal);
    QFETCH(QString, bootNow);
    QFETCH(bool, systemKnown);
    QFETCH(QList<PowerEvent>, system);
    QFETCH(QDateTime, alive);
    QFETCH(QStringList, expected);
    QTemporaryDir dir;
    const QString path = dir.filePath(u"runs.log"_qs);
    // The record is written CP932-encoded with CRLF line ends, and then read back through
    // RunJournal.
    QVERIFY(testing::writeBytes(path, text::encodeCp932(journal.join(u"\r\n"_qs))));
    scheduler::RunJournal record(path);
    testing::FakeRows rows;
    // The single list entry: weekly on Monday at 23:00. It is the entry the missed rows report,
    // and closedAt (23:30) passes it.
    rows.add(u"毎週：2(月曜日) 2026/12/07 23:00:00"_qs, u"シャットダウン"_qs);
    // The previous session started Monday 08:00 with boot A and ended at the row's alive moment.
    // The report's now is Tuesday 07:58.
    const scheduler::ReportInput input{record.lines(),
                                       scheduler::Session{at(0, 8, 0), alive, u"A"_qs},
                                       text::BootState::fromText(bootNow),
                                       systemKnown ? std::optional(system) : std::nullopt,
                                       u"wtmp"_qs,
                                       at(1, 7, 58)};
    const scheduler::Report report = scheduler::morningReport(input, rows);
    QCOMPARE(report.lines, expected);
    // Mail goes out only when there is a record and something to say. The missed rows have an
    // empty journal, so they send none.
    QCOMPARE(report.mail, !journal.isEmpty() && !expected.isEmpty());
    // Every reported line is also returned in told.
    QCOMPARE(report.told.size(), expected.size());
    // The first start of all reports nothing.
    QVERIFY(scheduler::morningReport({record.lines(), std::nullopt, {}, {}, {}, at(1, 7, 58)}, rows)
                .lines.isEmpty());
}

QTEST_GUILESS_MAIN(TestRunReport)
#include "tst_runreport.moc"
