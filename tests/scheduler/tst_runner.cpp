// The Runner over a list, a set clock and recorded actions: what it does when the clock
// jumps, a run postponed from its warning, and random sequences of what a person does.
#include "scheduler/programwaits.h"
#include "scheduler/runner.h"
#include "support/faildevice.h"
#include "support/fakeidlesource.h"
#include "support/fakerows.h"
#include "support/fixedclock.h"
#include "support/recordingactions.h"
#include "support/recordingchannel.h"
#include "support/testfiles.h"
#include "text/dateforms.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <set>

using namespace tovik;
using schedule::Column;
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
const char* const kTrayCarriedOut = "the tray names a run that runs.log alone knows carried out";
const char* const kEditedTwice = "runs.log knows a run by its entry's whole text";

using Slot = std::pair<quintptr, qint64>; // an entry's key and a minute
using Faults = std::map<const char*, QSet<QString>>;

// Random but reproducible steps of a person and the clock on a running Tovik, each checked.
struct Sequence : Rig {
    quint32 seed;
    QString path;
    Faults& known;     // faults met, by reason
    QSet<int>& events; // those runs.log has seen
    QRandomGenerator random{seed};
    int session = 0, idle = 0;   // idle: steps left with nobody acting
    qsizetype read = 0;          // runs.log lines checked
    QStringList steps;           // for a replay
    std::vector<PlannedRun> due; // seen by the step's tick in their minute, or jumped over
    std::set<Slot> never, saidGaveWay, waited; // never: cancelled, postponed away or jumped over
    testing::FakeIdleSource source{clock};
    bool present = false;                             // someone works at the computer
    std::map<RunId, std::pair<QString, int>> carried; // with the entry and the session then
    std::map<qint64, quintptr> taken;                 // minute, key
    std::optional<PlannedRun> promise;                // the tray's next run
    QString promiseText;
    bool promiseSeen = false; // a tick came in its minute

    Sequence(quint32 s, QString p, Faults& k, QSet<int>& e)
        : seed(s), path(std::move(p)), known(k), events(e) {
        source.answer = [this](const QDateTime&) {
            return idle::Reading{idle::Reading::Kind::Idle, present ? 0 : 3600, {}, {}};
        };
        restart(at(21, 50));
    }

    void seeDue(WallMinute from, WallMinute to) { // each entry's next run in [from, to)
        for (int p = 1; p <= rows.count(); ++p) {
            const auto run = runner->nextRunAt(p);
            if (run && run->minute >= from && run->minute < to)
                due.push_back(*run);
        }
    }
    void tick(const QDateTime& to) {
        clock.value = to;
        runner->check();
        seeDue(WallMinute::of(to), WallMinute::of(to).plus(1));
        runner->tick();
    }
    void restart(const QDateTime& now) {
        runner.reset();
        journal = std::make_unique<RunJournal>(path);
        start(now);
        runner->setIdleSource(&source);
        never.clear(); // cancels and postponements last until Tovik ends
        ++session;
        tick(now);
    }
    void changed() { // as the window's list model tells it, and its timer's refresh
        runner->listChanged();
        runner->refreshPlan();
    }
    QString pick(const QStringList& from) {
        return from.at(random.bounded(static_cast<int>(from.size())));
    }
    QString options() { return pick({{}, u"+SENDMAIL"_qs, u"+SAVELOG"_qs}); }
    QString when() {
        const QDateTime t = clock.value.addSecs(qint64{60} * random.bounded(-1, 8));
        const QString plain =
            pick({{}, {}, u"毎週：0(日月火水木金土) "_qs}) + t.toString(u"yyyy/MM/dd HH:mm:00"_qs);
        if (random.bounded(4) > 0)
            return plain; // now and then only when nobody is there, waiting up to half an hour
        const int until = WallMinute::of(t).plus(random.bounded(30)).minuteOfDay();
        return schedule::idleWhenText(1, until, plain);
    }
    // Another entry's run was carried out, or logged as jumped over, in the run's minute.
    bool gaveWay(const PlannedRun& run) const {
        const auto other = taken.find(run.minute.count());
        return other != taken.end() && other->second != run.key;
    }
    void note(const char* fault, const PlannedRun& run) {
        known[fault] << u"seed %1, replay line %2: 項目番号=%3"_qs.arg(seed)
                            .arg(steps.size())
                            .arg(run.position);
    }

    QString step() { // what went wrong, if anything
        const QDateTime was = clock.value;
        const int count = rows.count();
        if (random.bounded(30) == 0)
            present = !present;
        const int position = count > 0 ? random.bounded(1, count + 1) : 1;
        // Now and then nobody acts for a while: postponed runs come too.
        const int roll = idle > 0 ? 0 : random.bounded(100);
        idle = roll >= 65 && roll < 67 ? random.bounded(12, 360) : std::max(0, idle - 1);
        const bool plain = roll < 67; // the clock moves on, nobody acts
        const qsizetype before = actions.calls.size();
        QString did = u"tick"_qs;
        std::optional<Slot> moved; // the run a cancel or a postponement names
        due.clear();
        if (plain) {
            tick(was.addSecs(5));
        } else if (roll < 71) {
            const int by =
                random.bounded(4) > 0 ? random.bounded(-600, 600) : random.bounded(-86400, 86400);
            const WallMinute to = WallMinute::of(was.addSecs(by));
            seeDue(WallMinute::of(was).plus(1), to);
            std::erase_if(taken, [to](const auto& t) { return t.first >= to.count(); });
            tick(was.addSecs(by));
            did = u"clock moved by %1 s"_qs.arg(by);
        } else if (roll < 74) {
            restart(was);
            did = u"restarted"_qs;
        } else if (roll < 93 && count > 0 && (roll >= 82 || count == 6)) {
            const quintptr key = rows.rowKey(position);
            if (roll < 90)
                rows.setText(position, roll < 86 ? Column::Options : Column::When,
                             roll < 86 ? options() : when());
            did = (roll < 90 ? u"edited %1 to "_qs : u"deleted %1 "_qs).arg(position) +
                  scheduler::entryText(rows, position);
            runner->rowGoing(key, roll < 90);
            if (roll >= 90)
                rows.remove(position);
            changed();
            std::erase_if(never, [key](const Slot& slot) { return slot.first == key; });
        } else if (roll < 82) {
            const QString option = options(); // in the order the sequences were first drawn
            const QString action =
                pick({u"シャットダウン"_qs, u"再起動"_qs, u"ログオフ"_qs, u"なにもしない"_qs});
            rows.add(when(), action, option);
            did = u"added "_qs + scheduler::entryText(rows, count + 1);
            changed();
        } else { // from the list's pop-up menu, the tray or the warning
            const int kind = random.bounded(6);
            const bool cancel = kind % 2 == 0;
            const auto& warnings = channel->warnings;
            if (const auto run = kind < 2 ? runner->nextRunAt(position) : runner->nextPowerRun();
                kind < 4 && run)
                moved = Slot{run->key, run->minute.count()};
            else if (kind >= 4 && !warnings.empty())
                moved = Slot{warnings.back().key, warnings.back().minute};
            const QString how[] = {u"At %1"_qs.arg(position), u"Next"_qs, u" from the warning"_qs};
            did = (cancel ? u"cancel"_qs : u"postpone"_qs) + how[kind / 2];
            if (kind < 2)
                cancel ? runner->cancelAt(position) : runner->postponeAt(position);
            else if (kind < 4)
                cancel ? static_cast<void>(runner->cancelNext()) : runner->postponeNext();
            else if (moved)
                cancel ? channel->chooseCancel() : channel->choosePostpone();
        }
        const WallMinute now = WallMinute::of(clock.value);
        if (plain && !steps.isEmpty() && steps.last().endsWith(u"tick"_qs))
            steps.removeLast(); // ticks in a row make one line
        steps << clock.value.toString(u"MM/dd HH:mm:ss "_qs) + did;
        const QStringList calls = actions.calls.mid(before);
        // A postponement may be refused; a cancel must hold.
        if (moved &&
            (did.startsWith(u"cancel"_qs) || !calls.filter(u"に延期しました"_qs).isEmpty()))
            never.insert(*moved);

        // runs.log names each run carried out by its entry and due minute.
        int found = 0;
        std::optional<PlannedRun> requested; // a run with a power action
        const auto lines = RunJournal::readFile(path, text::diskDevices()).lines;
        for (const RunJournal::Line& line : lines.mid(std::exchange(read, lines.size()))) {
            events << static_cast<int>(line.event);
            const int p = line.position;
            const PlannedRun run{now, p, p <= rows.count() ? rows.rowKey(p) : 0, line.planned};
            if (line.event != scheduler::RunEvent::CarriedOut)
                continue;
            ++found;
            if (never.contains({run.key, now.count()}))
                return u"a cancelled, postponed or jumped run was carried out"_qs;
            const auto [done, fresh] = carried.try_emplace(run.id(), line.entry, session);
            if (!fresh && (done->second.first == line.entry || done->second.second == session))
                return u"a run was carried out twice"_qs;
            if (!fresh)
                note(kEditedTwice, run);
            done->second = {line.entry, session};
            taken[now.count()] = run.key;
            if (schedule::actionFor(rows.text(p, Column::Action)))
                requested = run;
        }
        if (calls.filter(u"log:実行条件が見つかりました"_qs).size() != found ||
            calls.filter(u"power:"_qs).size() != (requested ? 1 : 0))
            return u"the log and the requests disagree with runs.log"_qs;
        if (!calls.filter(u"log:0分後"_qs).isEmpty())
            return u"a warning said 0分後"_qs;

        // A run seen due in its minute, or jumped over, was carried out (by this start or an
        // earlier one) or logged; in list order, as the first of a minute is the one carried out.
        static const QRegularExpression said(u"^log:項目番号=(\\d+)\\D.*同じ時刻のため"_qs);
        static const QRegularExpression waits(u"^log:項目番号=(\\d+) は.*実行を待ちます$"_qs);
        for (const QString& call : calls) {
            if (const auto match = said.match(call); match.hasMatch())
                saidGaveWay.insert({rows.rowKey(match.captured(1).toInt()), now.count()});
            if (const auto match = waits.match(call); match.hasMatch())
                waited.insert({rows.rowKey(match.captured(1).toInt()), now.count()});
        }
        for (const PlannedRun& run : due) {
            const QString entry = scheduler::entryText(rows, run.position);
            const auto same = [&](const auto& c) {
                return c.first.due == run.due &&
                       (c.first.key == run.key || c.second.first == entry);
            };
            if (run.minute != now)
                never.insert({run.key, run.minute.count()});
            if (waited.contains({run.key, run.minute.count()}))
                continue; // it waits for nobody to be there, and said so
            if (calls.contains(u"log:"_qs + scheduler::skippedText(run.position, run.minute))) {
                taken.try_emplace(run.minute.count(), run.key);
            } else if (std::ranges::none_of(carried, same) &&
                       !saidGaveWay.contains({run.key, now.count()})) {
                if (!gaveWay(run))
                    return u"a run went unlogged at "_qs + text::wallMinuteText(run.minute);
                note(run.minute == now ? kGaveWay : kJumpedGaveWay, run);
            }
        }

        // The tray named the run carried out next, unless someone acted in between.
        const bool passed = promise && promise->minute < now;
        if (plain && passed && promiseSeen) {
            if (carried.contains(promise->id()) && carried.at(promise->id()).second != session)
                note(kTrayCarriedOut, *promise);
            else
                return u"the tray named a run that passed: "_qs + promiseText;
        } else if (plain && requested && !passed) {
            const QString text = rows.text(requested->position, Column::Action);
            if (!promise || promise->id() != requested->id() || !promiseText.contains(text))
                return u"the tray said "_qs + promiseText + u", then "_qs + text;
        }
        promiseSeen = promiseSeen || (promise && promise->minute == now);
        // A run that began to wait, or was placed when nobody was there, changes what comes.
        if (!plain || found > 0 || passed || !calls.filter(u"待"_qs).isEmpty() ||
            !calls.filter(u"に実行します"_qs).isEmpty())
            std::tie(promise, promiseText, promiseSeen) =
                std::tuple(runner->nextPowerRun(), runner->nextRunText(), false);
        // The record keeps a run for a day.
        const qint64 dayAgo = now.plus(-WallMinute::kPerDay).count();
        std::erase_if(never, [dayAgo](const Slot& slot) { return slot.second < dayAgo; });
        for (auto& [run, entry] : carried)
            entry.second = run.due.count() < dayAgo ? 0 : entry.second;
        return {};
    }
};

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
    void waitsForAProgram();
    void waitsForTheComputerToBeFree_data();
    void waitsForTheComputerToBeFree();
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
    QCOMPARE(rig.runner->runNote(1), u"延期: 22:21 に実行します（予定は 22:05）"_qs);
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
    QCOMPARE(first.runner->runNote(2), u"22:10 の実行は今回は中止しました\n延期: 2026/12/14 22:25 "
                                       u"に実行します（予定は 2026/12/14 22:10）"_qs);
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
    full.journal = std::make_unique<scheduler::RunJournal>(dir.filePath(u"new.log"_qs), refusing);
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
    Faults known;
    QSet<int> events;
    for (quint32 seed = 1; seed <= 20; ++seed) {
        Sequence sequence(seed, dir.filePath(u"runs%1.log"_qs.arg(seed)), known, events);
        for (int i = 0; i < 400; ++i) {
            if (const QString problem = sequence.step(); !problem.isEmpty())
                QFAIL(qPrintable(problem + u"; seed %1:\n  "_qs.arg(seed) +
                                 sequence.steps.join(u"\n  "_qs)));
        }
    }
    for (const auto event : {scheduler::RunEvent::CarriedOut, scheduler::RunEvent::Cancelled,
                             scheduler::RunEvent::Postponed, scheduler::RunEvent::Skipped})
        QVERIFY(events.contains(static_cast<int>(event)));
    for (const auto& [fault, runs] : known) {
        QEXPECT_FAIL("", fault, Continue);
        QVERIFY2(runs.isEmpty(), qPrintable(QStringList(runs.values()).join(u'\n')));
    }
}

// An entry that waits for a program gets its minute once every process of the name has
// ended, one minute and its delay ahead, and is then warned and carried out as any other run.
// Nothing waits for a program that does not run.
void TestRunner::waitsForAProgram() {
    if (QSysInfo::kernelType() != u"linux"_qs)
        QSKIP("the processes here are Linux ones; tst_processwatch_win32 watches Windows'");
    QTemporaryDir dir;
    const QString name = u"tovik-waits-for-me"_qs; // longer than the kernel keeps
    QVERIFY(QFile::link(u"/bin/sleep"_qs, dir.filePath(name)));
    std::array<QProcess, 2> jobs;
    for (QProcess& job : jobs) {
        job.start(dir.filePath(name), {u"30"_qs});
        QVERIFY(job.waitForStarted());
    }
    Rig rig;
    rig.rows.add(name + u" の終了から2分後"_qs, u"シャットダウン"_qs);
    rig.start(at(21, 58, 40));
    scheduler::ProgramWaits waits(rig.rows, rig.clock,
                                  [&rig](const QString& m) { rig.actions.writeLog(m); });
    QVERIFY(!scheduler::ProgramWaits::begin({u"tovik-runs-nowhere"_qs, 0}).refusal.isEmpty());
    auto begun = scheduler::ProgramWaits::begin({name, 0});
    QVERIFY2(begun.watch, qPrintable(begun.refusal));
    waits.adopt(rig.rows.rowKey(1), std::move(begun.watch));
    QVERIFY(waits.describe(rig.rows.rowKey(1)).contains(u"残り 2 個"_qs));
    jobs[0].kill();
    QVERIFY(jobs[0].waitForFinished());
    QTest::qWait(200);
    QCOMPARE(rig.rows.text(1, Column::When), name + u" の終了から2分後"_qs);
    jobs[1].kill();
    QTRY_COMPARE(rig.rows.text(1, Column::When), name + u" の終了から2分後 2026/12/07 22:02:00"_qs);
    rig.runner->listChanged();
    rig.runner->refreshPlan();
    QCOMPARE(rig.channel->warnings.size(), std::size_t{1});
    rig.run(at(21, 58, 45), at(22, 2, 10));
    QCOMPARE(rig.actions.requests(), QStringList{u"power:1"_qs});
}

// A run that waits while someone works: it goes when nobody has used the computer for its
// minutes (after a warning), or not at all past its latest time, and the safe side is
// "someone is there". At 22:05 someone may act on the waiting run.
void TestRunner::waitsForTheComputerToBeFree_data() {
    using Kind = idle::Reading::Kind;
    QTest::addColumn<Kind>("kind");     // what the source answers
    QTest::addColumn<int>("activeTo");  // until when (minutes past 22:00) someone works
    QTest::addColumn<QString>("act");   // at 22:05: cancel, postpone, or move the clock
    QTest::addColumn<QString>("ranAt"); // the minute of the request, or none
    QTest::addColumn<QString>("said");
    QTest::newRow("idle at its minute") << Kind::Idle << -20 << u""_qs << u"22:00"_qs << u""_qs;
    QTest::newRow("active, then idle") << Kind::Idle << 10 << u""_qs << u"22:21"_qs
                                       << u"利用者の操作がなくなったため、22:21 に実行します"_qs;
    QTest::newRow("active past the latest time")
        << Kind::Idle << 60 << u""_qs << u""_qs << u"22:30 までに利用者の操作が終わらなかった"_qs;
    QTest::newRow("no source answers")
        << Kind::Unknown << -20 << u""_qs << u""_qs << u"読み取れないため"_qs;
    QTest::newRow("a player holds the screen")
        << Kind::Present << -20 << u""_qs << u""_qs << u"mpv が画面を使っているため"_qs;
    QTest::newRow("cancelled while waiting") << Kind::Idle << 10 << u"cancel"_qs << u""_qs
                                             << u"項目番号=1 の今回の実行を中止しました"_qs;
    QTest::newRow("postponed while waiting: it still waits")
        << Kind::Idle << 10 << u"postpone"_qs << u"22:21"_qs << u""_qs;
    QTest::newRow("the clock jumps past the latest time")
        << Kind::Idle << 60 << u"jump"_qs << u""_qs << u"までに利用者の操作が終わらなかった"_qs;
}

void TestRunner::waitsForTheComputerToBeFree() {
    QFETCH(idle::Reading::Kind, kind);
    QFETCH(int, activeTo);
    QFETCH(QString, act);
    QFETCH(QString, ranAt);
    QFETCH(QString, said);
    Rig rig;
    rig.rows.add(u"無操作：10分 22:30まで 2026/12/07 22:00:00"_qs, u"シャットダウン"_qs,
                 u"+SENDMAIL"_qs);
    testing::FakeIdleSource idle(rig.clock);
    idle.answer = [&](const QDateTime& now) {
        const qint64 idleFor = at(22, 0).addSecs(activeTo * 60).secsTo(now);
        return idle::Reading{kind, std::max<qint64>(0, idleFor), u"mpv"_qs, {}};
    };
    rig.start(at(21, 59, 50));
    rig.runner->setIdleSource(&idle);
    QString ran;
    int ticks = 0;
    const auto runUntil = [&](const QDateTime& to) {
        for (; rig.clock.value <= to; rig.clock.value = rig.clock.value.addSecs(5), ++ticks) {
            rig.runner->check();
            rig.runner->tick();
            if (ran.isEmpty() && !rig.actions.requests().isEmpty())
                ran = rig.clock.value.toString(u"HH:mm"_qs);
        }
    };
    runUntil(at(22, 5));
    if (act == u"cancel"_qs)
        rig.runner->cancelAt(1);
    else if (act == u"postpone"_qs)
        rig.runner->postponeAt(1);
    else if (act == u"jump"_qs)
        rig.clock.value = at(22, 45);
    if (ranAt.isEmpty() && act.isEmpty())
        QVERIFY(
            rig.runner->nextRunText().contains(u"操作が終わるのを待っています（22:30 まで）"_qs));
    runUntil(at(22, 50));
    QCOMPARE(ran, ranAt);
    QVERIFY(rig.actions.requests().size() <= 1);
    QVERIFY2(rig.actions.logs().join(u'\n').contains(said),
             qPrintable(rig.actions.logs().join(u'\n')));
    // A run that never came is mailed as such; one cancelled is not.
    QCOMPARE(rig.actions.calls.filter(u"notdone:"_qs).isEmpty(),
             !ranAt.isEmpty() || act == u"cancel"_qs);
    // Only a run that waits asks the source, once a tick.
    QVERIFY(idle.reads >= 1 && idle.reads <= ticks);
}

QTEST_GUILESS_MAIN(TestRunner)
#include "tst_runner.moc"
