// The Runner over a list, a set clock and recorded actions: what it does when the clock
// jumps, and a run postponed from its warning.
#include "scheduler/runner.h"
#include "support/faildevice.h"
#include "support/fakerows.h"
#include "support/fixedclock.h"
#include "support/recordingactions.h"
#include "support/recordingchannel.h"
#include "support/testfiles.h"
#include "text/dateforms.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <array>
#include <map>
#include <set>

using namespace tovik;
using scheduler::PlannedRun;
using scheduler::RunId;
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

// Faults of today's code that the sequences meet, each to be fixed.
const char* const kGaveWay = "an entry made due after its minute's run began gives way unlogged";
const char* const kJumpedGaveWay = "of entries in one minute jumped over only the first is logged";
const char* const kTrayGaveWay = "the tray names an entry that gives way to a run in its minute";
const char* const kTrayCarriedOut = "the tray names a run that runs.log alone knows carried out";
const char* const kEditedTwice = "runs.log knows a run by its entry's whole text";

// Reproducible random steps of a person and the clock on a running Tovik: step() says what
// went wrong, replay() how to get there.
class Sequence {
public:
    Sequence(quint32 seed, QString path) : m_seed(seed), m_random(seed), m_path(std::move(path)) {
        restart(at(21, 50));
    }
    QString step();
    QString replay() const { return u"seed %1:\n  "_qs.arg(m_seed) + m_steps.join(u"\n  "_qs); }
    std::map<const char*, QSet<QString>> known; // faults met, by reason
    std::array<int, 10> events{};               // runs.log lines, by event

private:
    scheduler::Runner& runner() const { return *m_rig.runner; }
    // Each entry's next run, when it falls in [from, to).
    std::vector<PlannedRun> runsIn(WallMinute from, WallMinute to) const {
        std::vector<PlannedRun> runs;
        for (int p = 1; p <= m_rig.rows.count(); ++p) {
            const auto run = runner().nextRunAt(p);
            if (run && run->minute >= from && run->minute < to)
                runs.push_back(*run);
        }
        return runs;
    }
    void tick(const QDateTime& to) {
        m_rig.clock.value = to;
        runner().check();
        m_due = runsIn(WallMinute::of(to), WallMinute::of(to).plus(1));
        runner().tick();
    }
    void restart(const QDateTime& now) {
        m_rig.runner.reset();
        m_rig.journal = std::make_unique<RunJournal>(m_path);
        m_rig.start(now);
        m_cancelled.clear(); // cancels last until Tovik ends
        tick(now);
    }
    QString pick(const QStringList& from) { return from.at(m_random.bounded(int(from.size()))); }
    QString when() {
        const QDateTime t = m_rig.clock.value.addSecs(60 * m_random.bounded(-1, 8));
        return pick({{}, {}, u"毎週：0(日月火水木金土) "_qs}) +
               t.toString(u"yyyy/MM/dd HH:mm:00"_qs);
    }
    QString options() {
        return pick({{}, u"+SENDMAIL"_qs, u"+SAVELOG"_qs, u"+SENDMAIL+SAVELOG"_qs});
    }
    // The list model's signals, as the window sends them, and the list timer's refresh.
    void going(int position, bool edited) {
        const quintptr key = m_rig.rows.rowKey(position);
        runner().rowGoing(key, edited);
        std::erase_if(m_cancelled, [key](const RunId& run) { return run.key == key; });
        if (!edited)
            m_rig.rows.remove(position);
    }
    void note(const char* fault, const PlannedRun& run) {
        known[fault] << u"seed %1 step %2: "_qs.arg(m_seed).arg(m_steps.size()) + describe(run);
    }
    QString describe(const PlannedRun& run) const {
        return u"項目番号=%1 at %2, due %3"_qs.arg(QString::number(run.position),
                                                   text::wallMinuteText(run.minute),
                                                   text::wallMinuteText(run.due));
    }
    // Another entry's run was carried out in the run's minute.
    bool gaveWay(const PlannedRun& run) const {
        const auto other = m_carriedAt.find(run.minute.count());
        return other != m_carriedAt.end() && other->second != run.key;
    }

    quint32 m_seed;
    QRandomGenerator m_random;
    QString m_path;
    Rig m_rig;
    QStringList m_steps;
    qsizetype m_read = 0;          // runs.log lines checked
    std::vector<PlannedRun> m_due; // seen by the step's tick in their minute
    std::set<RunId> m_cancelled;
    std::map<RunId, QString> m_carried; // with the entry then
    std::set<std::pair<QString, qint64>> m_doneEntries;
    std::map<qint64, quintptr> m_carriedAt;              // minute, key
    std::set<std::pair<qint64, quintptr>> m_saidGaveWay; // minute, key
    std::optional<PlannedRun> m_promise;                 // the tray's next run
    QString m_promiseText;
    bool m_promiseSeen = false; // a tick came in its minute
};

QString Sequence::step() {
    const QDateTime was = m_rig.clock.value;
    const int count = m_rig.rows.count();
    const int position = count > 0 ? m_random.bounded(1, count + 1) : 1;
    const int roll = m_random.bounded(100);
    const bool plain = roll < 65; // the clock moves on, nobody acts
    const qsizetype before = m_rig.actions.calls.size();
    std::vector<PlannedRun> jumpedOver;
    QString did = u"tick"_qs;
    m_due.clear();
    if (plain) {
        tick(was.addSecs(5));
    } else if (roll < 69) {
        const int by = pick({u"-1"_qs, u"1"_qs}).toInt() *
                       m_random.bounded(1, m_random.bounded(2) == 0 ? 600 : 86400);
        const WallMinute to = WallMinute::of(was.addSecs(by));
        jumpedOver = runsIn(WallMinute::of(was).plus(1), to);
        std::erase_if(m_carriedAt, [to](const auto& c) { return c.first >= to.count(); });
        tick(was.addSecs(by));
        did = u"clock moved by %1 s"_qs.arg(by);
    } else if (roll < 72) {
        const int down = m_random.bounded(3) == 0 ? m_random.bounded(1, 600) : 0;
        restart(was.addSecs(down));
        did = u"restarted after %1 s"_qs.arg(down);
    } else if (roll < 91 && count > 0 && (roll >= 80 || count == 6)) {
        const bool edited = roll < 88;
        if (edited)
            m_rig.rows.setText(position,
                               roll < 84 ? schedule::Column::Options : schedule::Column::When,
                               roll < 84 ? options() : when());
        did = (edited ? u"edited %1 to "_qs : u"deleted %1 "_qs).arg(position) +
              scheduler::entryText(m_rig.rows, position);
        going(position, edited);
        runner().listChanged();
        runner().refreshPlan();
    } else if (roll < 80) {
        m_rig.rows.add(
            when(), pick({u"シャットダウン"_qs, u"再起動"_qs, u"ログオフ"_qs, u"なにもしない"_qs}),
            options());
        did = u"added "_qs + scheduler::entryText(m_rig.rows, count + 1);
        runner().listChanged();
        runner().refreshPlan();
    } else {
        const int kind = m_random.bounded(6);
        const bool cancel = kind % 2 == 0;
        did = (cancel ? u"cancel"_qs : u"postpone"_qs) +
              QStringList{u"At %1"_qs.arg(position), u"Next"_qs, u" from the warning"_qs}.at(kind /
                                                                                             2);
        if (kind / 2 == 0)
            cancel ? runner().cancelAt(position) : runner().postponeAt(position);
        else if (kind / 2 == 1)
            cancel ? runner().cancelNext() : runner().postponeNext();
        else if (!m_rig.channel->warnings.empty())
            cancel ? m_rig.channel->chooseCancel() : m_rig.channel->choosePostpone();
    }
    const WallMinute now = WallMinute::of(m_rig.clock.value);
    if (plain && !m_steps.isEmpty() && m_steps.last().endsWith(u"tick"_qs))
        m_steps.removeLast(); // ticks in a row make one line
    m_steps << m_rig.clock.value.toString(u"MM/dd HH:mm:ss "_qs) + did;

    // (a) and (b), from what runs.log says of this step.
    const QStringList calls = m_rig.actions.calls.mid(before);
    const auto doneBefore = m_doneEntries;
    int found = 0;
    int requested = 0;
    std::optional<PlannedRun> carried; // with a power action
    const auto lines = RunJournal::readFile(m_path, text::diskDevices()).lines;
    for (const RunJournal::Line& line : lines.mid(std::exchange(m_read, lines.size()))) {
        ++events.at(static_cast<std::size_t>(line.event));
        const int p = line.position;
        const PlannedRun run{now, p, p <= m_rig.rows.count() ? m_rig.rows.rowKey(p) : 0,
                             line.planned};
        if (line.event == scheduler::RunEvent::Cancelled)
            m_cancelled.insert(run.id());
        if (line.event != scheduler::RunEvent::CarriedOut)
            continue;
        ++found;
        if (m_cancelled.contains(run.id()))
            return u"(a) a cancelled run was carried out: "_qs + describe(run);
        const auto [done, fresh] = m_carried.try_emplace(run.id(), line.entry);
        if (!fresh && done->second == line.entry)
            return u"(b) carried out twice: "_qs + describe(run);
        if (!fresh)
            note(kEditedTwice, run);
        done->second = line.entry;
        m_doneEntries.insert({line.entry, run.due.count()});
        m_carriedAt[now.count()] = run.key;
        if (schedule::actionFor(m_rig.rows.text(p, schedule::Column::Action))) {
            ++requested;
            carried = run;
        }
    }
    if (calls.filter(u"log:実行条件が見つかりました"_qs).size() != found ||
        calls.filter(u"power:"_qs).size() != requested)
        return u"the log and the requests disagree with runs.log"_qs;
    if (!calls.filter(u"log:0分後"_qs).isEmpty())
        return u"a warning said 0分後"_qs;

    // (c) a run a tick saw in its minute was carried out, by this start or an earlier one, or
    // said why not; so was one whose minute the clock jumped over.
    static const QRegularExpression saidGaveWay(u"^log:項目番号=(\\d+)\\D.*同じ時刻のため"_qs);
    QList<int> said;
    for (const QString& call : calls) {
        if (const auto match = saidGaveWay.match(call); match.hasMatch())
            said << match.captured(1).toInt();
    }
    for (const int p : said)
        m_saidGaveWay.insert({now.count(), m_rig.rows.rowKey(p)});
    for (const PlannedRun& run : m_due) {
        if (!m_carried.contains(run.id()) &&
            !doneBefore.contains(
                {scheduler::entryText(m_rig.rows, run.position), run.due.count()}) &&
            !m_saidGaveWay.contains({run.minute.count(), run.key})) {
            if (!gaveWay(run))
                return u"(c) passed unlogged: "_qs + describe(run);
            note(kGaveWay, run);
        }
    }
    for (const PlannedRun& run : jumpedOver) {
        if (!calls.contains(u"log:"_qs + scheduler::skippedText(run.position, run.minute)) &&
            !said.contains(run.position)) {
            if (calls.filter(u"（"_qs + text::wallMinuteText(run.minute) + u"）は時刻が変わった"_qs)
                    .isEmpty())
                return u"(c) jumped over unlogged: "_qs + describe(run);
            note(kJumpedGaveWay, run);
        }
    }

    // (c2) the tray named the run carried out next, unless someone acted in between.
    if (plain && carried) {
        const QString text = u"次回: "_qs + text::wallMinuteText(now) + u' ' +
                             m_rig.rows.text(carried->position, schedule::Column::Action);
        if (!m_promise || m_promise->id() != carried->id() || m_promise->minute != now ||
            m_promiseText != text)
            return u"(c2) the tray said "_qs + m_promiseText + u"; carried out "_qs +
                   describe(*carried);
    } else if (plain && m_promiseSeen && m_promise->minute < now) {
        if (m_carried.contains(m_promise->id()))
            note(kTrayCarriedOut, *m_promise);
        else if (gaveWay(*m_promise))
            note(kTrayGaveWay, *m_promise);
        else
            return u"(c2) the tray named a run that passed: "_qs + describe(*m_promise);
    }
    m_promiseSeen = m_promiseSeen || (m_promise && m_promise->minute == now);
    if (!plain || found > 0 || (m_promise && m_promise->minute < now)) {
        m_promise = runner().nextPowerRun();
        m_promiseText = runner().nextRunText();
        m_promiseSeen = false;
    }
    // The record keeps a run for a day.
    std::erase_if(m_cancelled,
                  [now](const RunId& run) { return run.due < now.plus(-WallMinute::kPerDay); });
    return {};
}

} // namespace

class TestRunner : public QObject {
    Q_OBJECT
private slots:
    void clockJumps_data();
    void clockJumps();
    void postponedFromTheWarning();
    void postponedOntoAnotherRun();
    void mailThatWaitsHoldsTheRun();
    void journalAcrossRestarts();
    void journalFile();
    void randomSequences();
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
    QTest::newRow("put back 23 hours: still remembered")
        << at(22, 2) << at(23, 2, 0, -1) << 2 << QStringList();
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

// A postponement that lands on another entry's minute moves on to the next free one: both
// runs are carried out.
void TestRunner::postponedOntoAnotherRun() {
    Rig rig;
    rig.rows.add(u"2026/12/07 22:05:00"_qs, u"シャットダウン"_qs);
    rig.rows.add(u"2026/12/07 22:20:00"_qs, u"再起動"_qs);
    rig.start(at(22, 0));
    rig.runner->postponeAt(1);
    QCOMPARE(rig.actions.logs().last(), u"項目番号=1 の実行を 22:21 に延期しました"_qs);
    rig.run(at(22, 0, 5), at(22, 22));
    QCOMPARE(rig.actions.requests(), (QStringList{u"power:2"_qs, u"power:1"_qs}));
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

// Random but reproducible sequences of edits, deletes, cancels and postponements from every
// place, clock jumps and restarts: no cancelled run is carried out, none twice, none passes
// unlogged while Tovik runs, and the tray names the run carried out next.
void TestRunner::randomSequences() {
    QTemporaryDir dir;
    std::map<const char*, QSet<QString>> known;
    std::array<int, 10> events{};
    for (quint32 seed = 1; seed <= 20; ++seed) {
        Sequence sequence(seed, dir.filePath(u"runs%1.log"_qs.arg(seed)));
        for (int i = 0; i < 200; ++i) {
            const QString problem = sequence.step();
            if (!problem.isEmpty())
                qInfo().noquote() << sequence.replay();
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        for (const auto& [fault, runs] : sequence.known)
            known[fault] += runs;
        for (std::size_t i = 0; i < events.size(); ++i)
            events.at(i) += sequence.events.at(i);
    }
    // Every kind of run was met.
    for (const auto event : {scheduler::RunEvent::CarriedOut, scheduler::RunEvent::Cancelled,
                             scheduler::RunEvent::Postponed, scheduler::RunEvent::Skipped})
        QVERIFY(events.at(static_cast<std::size_t>(event)) > 0);
    for (const auto& [fault, runs] : known) {
        QEXPECT_FAIL("", fault, Continue);
        QVERIFY2(runs.isEmpty(), qPrintable(QStringList(runs.values()).join(u'\n')));
    }
}

QTEST_GUILESS_MAIN(TestRunner)
#include "tst_runner.moc"
