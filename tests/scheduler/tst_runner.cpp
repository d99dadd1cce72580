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
#include <QTemporaryDir>
#include <QTest>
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

// Faults of today's code the sequences find, which are to be fixed.
constexpr const char* kGaveWay = "an entry that gives way to another in its minute is not logged";
constexpr const char* kJumpedGaveWay =
    "of entries in one minute jumped over, only the first is logged";
constexpr const char* kTrayGaveWay =
    "the tray names an entry that gives way to a run in its minute";
constexpr const char* kEditedTwice = "runs.log knows a run by its entry's whole text";

// A reproducible sequence of what a person and the clock do to a running Tovik, checked after
// each step: step() says what went wrong, replay() how to get there again.
class Sequence {
public:
    Sequence(quint32 seed, QString path) : m_seed(seed), m_random(seed), m_path(std::move(path)) {
        restart(at(21, 50));
    }
    QString step();
    QString replay() const { return u"seed %1:\n  "_qs.arg(m_seed) + m_steps.join(u"\n  "_qs); }
    std::map<const char*, QStringList> known; // faults known today, by their reason
    std::map<QString, int> events; // journal words, so that a sequence is seen to test something

private:
    scheduler::Runner& runner() const { return *m_rig.runner; }
    // The clock moves and the timers do their work; the runs due now are noted first.
    void tick(const QDateTime& to) {
        m_rig.clock.value = to;
        runner().check();
        for (int p = 1; p <= m_rig.rows.count(); ++p) {
            if (const auto run = runner().nextRunAt(p); run && run->minute == WallMinute::of(to))
                m_due.push_back(*run);
        }
        runner().tick();
    }
    void restart(const QDateTime& now) {
        m_rig.runner.reset();
        m_rig.journal = std::make_unique<RunJournal>(m_path, text::diskDevices(),
                                                     [] { return text::BootState{}; });
        m_rig.start(now);
        m_cancelled.clear(); // cancels last until Tovik ends
        tick(now);
    }
    QString when() {
        const QString minute = m_rig.clock.value.addSecs(60 * m_random.bounded(-1, 8))
                                   .toString(u"yyyy/MM/dd HH:mm:00"_qs);
        return m_random.bounded(3) == 0 ? u"毎週：0(日月火水木金土) "_qs + minute : minute;
    }
    QString options() {
        return QStringList{{}, u"+SENDMAIL"_qs, u"+SAVELOG"_qs, u"+SENDMAIL+SAVELOG"_qs}.at(
            m_random.bounded(4));
    }
    // The entry's row goes, or is edited: its cancels go with it.
    void going(quintptr key, bool edited) {
        runner().listChanged();
        runner().rowGoing(key, edited);
        std::erase_if(m_cancelled, [key](const RunId& run) { return run.key == key; });
    }
    std::vector<RunJournal::Line> newLines() {
        QFile file(m_path);
        if (!file.open(QIODevice::ReadOnly) || !file.seek(m_read))
            return {};
        const QByteArray bytes = file.readAll();
        m_read += bytes.size();
        std::vector<RunJournal::Line> lines;
        for (const QString& line : text::decodeCp932(bytes).split(u"\r\n"_qs, Qt::SkipEmptyParts)) {
            const QStringList f = line.split(u'\t');
            lines.push_back({{},
                             {},
                             WallMinute::of(QDateTime::fromString(f.at(2), u"yyyy/MM/dd HH:mm"_qs)),
                             f.at(3).toInt(),
                             {},
                             f.at(1),
                             f.mid(6).join(u'\t')});
        }
        return lines;
    }
    // The entries that said they gave way to another in their minute.
    static QList<int> gaveWayLines(const QStringList& calls) {
        static const QRegularExpression line(u"^log:項目番号=(\\d+)\\D.*同じ時刻のため"_qs);
        QList<int> positions;
        for (const QString& call : calls) {
            if (const auto match = line.match(call); match.hasMatch())
                positions << match.captured(1).toInt();
        }
        return positions;
    }
    void note(const char* fault, const PlannedRun& run) {
        known[fault] << u"seed %1 step %2: "_qs.arg(m_seed).arg(m_steps.size()) + describe(run);
    }
    QString describe(const PlannedRun& run) const {
        return u"項目番号=%1 at %2 (due %3)"_qs.arg(QString::number(run.position),
                                                    text::wallMinuteText(run.minute),
                                                    text::wallMinuteText(run.due));
    }

    quint32 m_seed;
    QRandomGenerator m_random;
    QString m_path;
    Rig m_rig;
    QStringList m_steps;
    qint64 m_read = 0;
    std::vector<PlannedRun> m_due; // seen by this step's tick in their minute
    std::set<RunId> m_cancelled;
    std::map<RunId, QString> m_carried;                  // with the entry then
    std::set<std::pair<QString, qint64>> m_doneEntries;  // as the journal knows them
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
    const qsizetype before = m_rig.actions.calls.size();
    std::vector<PlannedRun> jumpedOver;
    std::optional<PlannedRun> target; // the run a cancel or postponement names
    QString did;
    m_due.clear();
    if (roll < 65) {
        tick(was.addSecs(5));
        did = u"tick"_qs;
    } else if (roll < 69) {
        const int by = (m_random.bounded(2) == 0 ? -1 : 1) *
                       m_random.bounded(1, m_random.bounded(2) == 0 ? 600 : 86400);
        const WallMinute from = WallMinute::of(was);
        const WallMinute to = WallMinute::of(was.addSecs(by));
        for (int p = 1; p <= count; ++p) {
            if (const auto run = runner().nextRunAt(p);
                run && run->minute > from && run->minute < to)
                jumpedOver.push_back(*run);
        }
        std::erase_if(m_carriedAt, [to](const auto& c) { return c.first >= to.count(); });
        tick(was.addSecs(by));
        did = u"clock moved by %1 s"_qs.arg(by);
    } else if (roll < 72) {
        const int down = m_random.bounded(3) == 0 ? m_random.bounded(1, 600) : 0;
        restart(was.addSecs(down));
        did = u"restarted after %1 s"_qs.arg(down);
    } else if (roll < 80 && count < 6) {
        static const QStringList actions{u"シャットダウン"_qs, u"再起動"_qs, u"ログオフ"_qs,
                                         u"なにもしない"_qs};
        m_rig.rows.add(when(), actions.at(m_random.bounded(4)), options());
        runner().listChanged();
        did = u"added "_qs + scheduler::entryText(m_rig.rows, count + 1);
    } else if (roll < 88 && count > 0) {
        m_rig.rows.setText(position, roll < 84 ? schedule::Column::Options : schedule::Column::When,
                           roll < 84 ? options() : when());
        going(m_rig.rows.rowKey(position), true);
        did = u"edited %1 to "_qs.arg(position) + scheduler::entryText(m_rig.rows, position);
    } else if (roll < 91 && count > 0) {
        going(m_rig.rows.rowKey(position), false);
        m_rig.rows.remove(position);
        did = u"deleted %1"_qs.arg(position);
    } else {
        const int kind = m_random.bounded(6);
        const bool cancel = kind % 2 == 0;
        const int from = kind / 2;
        did = (cancel ? u"cancel"_qs : u"postpone"_qs) +
              QStringList{u"At %1"_qs.arg(position), u"Next"_qs, u" from the warning"_qs}.at(from);
        if (from == 0) {
            target = runner().nextRunAt(position);
            cancel ? runner().cancelAt(position) : runner().postponeAt(position);
        } else if (from == 1) {
            target = runner().nextPowerRun();
            cancel ? runner().cancelNext() : runner().postponeNext();
        } else if (!m_rig.channel->warnings.empty()) {
            cancel ? m_rig.channel->chooseCancel() : m_rig.channel->choosePostpone();
        }
    }
    // The list's timer, by hand: the plan follows the list.
    runner().refreshPlan();
    const bool plain = roll < 65;
    const WallMinute now = WallMinute::of(m_rig.clock.value);
    // Ticks in a row make one line, to keep the replay short.
    if (plain && !m_steps.isEmpty() && m_steps.last().endsWith(u"tick"_qs))
        m_steps.removeLast();
    m_steps << m_rig.clock.value.toString(u"MM/dd HH:mm:ss "_qs) + did;
    const QStringList calls = m_rig.actions.calls.mid(before);
    const auto knownEntries = m_doneEntries;
    int carriedOut = 0;
    int powerRuns = 0;
    std::optional<PlannedRun> carriedPower;
    for (const RunJournal::Line& line : newLines()) {
        ++events[line.detail];
        const PlannedRun run{now, line.position,
                             line.position <= m_rig.rows.count() ? m_rig.rows.rowKey(line.position)
                                                                 : 0,
                             line.planned};
        if (line.detail == u"実行"_qs) {
            ++carriedOut;
            if (m_cancelled.contains(run.id()))
                return u"(a) carried out though cancelled: "_qs + describe(run);
            const auto [done, fresh] = m_carried.try_emplace(run.id(), line.entry);
            if (!fresh && done->second == line.entry)
                return u"(b) carried out twice: "_qs + describe(run);
            if (!fresh)
                note(kEditedTwice, run);
            done->second = line.entry;
            m_doneEntries.insert({line.entry, run.due.count()});
            m_carriedAt[now.count()] = run.key;
            if (schedule::actionFor(m_rig.rows.text(run.position, schedule::Column::Action))) {
                ++powerRuns;
                carriedPower = run;
            }
        } else if (line.detail == u"中止"_qs || line.detail == u"延期"_qs) {
            if (target && (target->position != run.position || target->due != run.due))
                return u"hit another run than "_qs + describe(*target);
            if (line.detail == u"中止"_qs)
                m_cancelled.insert(run.id());
        }
    }
    if (calls.filter(u"log:実行条件が見つかりました"_qs).size() != carriedOut ||
        calls.filter(u"power:"_qs).size() != powerRuns)
        return u"the found lines and requests do not match the journal"_qs;
    if (!calls.filter(u"log:0分後"_qs).isEmpty())
        return u"a warning said 0分後"_qs;
    const QList<int> gaveWay = gaveWayLines(calls);
    for (const int position : gaveWay)
        m_saidGaveWay.insert({now.count(), m_rig.rows.rowKey(position)});
    // (c) each run a tick saw in its minute was carried out, done by an earlier start, or logged.
    for (const PlannedRun& run : m_due) {
        if (m_carried.contains(run.id()) ||
            knownEntries.contains(
                {scheduler::entryText(m_rig.rows, run.position), run.due.count()}) ||
            m_saidGaveWay.contains({run.minute.count(), run.key}))
            continue;
        const auto other = m_carriedAt.find(run.minute.count());
        if (other == m_carriedAt.end() || other->second == run.key)
            return u"(c) passed unlogged: "_qs + describe(run);
        note(kGaveWay, run);
    }
    for (const PlannedRun& run : jumpedOver) {
        if (calls.contains(u"log:"_qs + scheduler::skippedText(run.position, run.minute)) ||
            gaveWay.contains(run.position))
            continue;
        if (calls.filter(u"（"_qs + text::wallMinuteText(run.minute) + u"）は時刻が変わった"_qs)
                .isEmpty())
            return u"(c) jumped over unlogged: "_qs + describe(run);
        note(kJumpedGaveWay, run);
    }
    // (c2) the tray named the run carried out next, unless someone acted in between.
    if (plain && carriedPower)
        ++events[u"#c2 carried"_qs];
    if (plain && !carriedPower && m_promise && m_promiseSeen && m_promise->minute < now)
        ++events[u"#c2 passed"_qs];
    events[u"#due"_qs] += int(m_due.size());
    events[u"#jumped"_qs] += int(jumpedOver.size());
    events[u"#target"_qs] += target ? 1 : 0;
    if (plain && carriedPower) {
        const QString text = u"次回: "_qs + text::wallMinuteText(now) + u' ' +
                             m_rig.rows.text(carriedPower->position, schedule::Column::Action);
        if (!m_promise || m_promise->id() != carriedPower->id() || m_promise->minute != now ||
            m_promiseText != text)
            return u"(c2) the tray said "_qs + m_promiseText + u", carried out "_qs +
                   describe(*carriedPower);
    } else if (plain && m_promise && m_promiseSeen && m_promise->minute < now) {
        const auto other = m_carriedAt.find(m_promise->minute.count());
        if (other == m_carriedAt.end() || other->second == m_promise->key)
            return u"(c2) the tray named a run that passed: "_qs + describe(*m_promise);
        note(kTrayGaveWay, *m_promise);
    }
    m_promiseSeen = m_promiseSeen || (m_promise && m_promise->minute == now);
    if (!plain || carriedOut > 0 || (m_promise && m_promise->minute < now)) {
        m_promise = runner().nextPowerRun();
        m_promiseText = runner().nextRunText();
        m_promiseSeen = false;
    }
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
    std::map<const char*, QStringList> known;
    std::map<QString, int> events;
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
        for (const auto& [word, n] : sequence.events)
            events[word] += n;
    }
    for (auto& [w, n] : events)
        qInfo() << w << n;
    for (const QString& word : {u"実行"_qs, u"中止"_qs, u"延期"_qs, u"時刻変更"_qs})
        QVERIFY2(events[word] > 0, qPrintable(word));
    for (const auto& [fault, runs] : known) {
        QEXPECT_FAIL("", fault, Continue);
        QVERIFY2(runs.isEmpty(), qPrintable(runs.join(u'\n')));
    }
}

QTEST_GUILESS_MAIN(TestRunner)
#include "tst_runner.moc"
