// The process list and the watch against real processes: children, orphans, zombies, names
// the kernel cuts, pids that are gone.
#include "process/processwatch.h"
#include "process/processwatch_platform.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>
#include <unistd.h>

using namespace tovik::process;
using namespace Qt::StringLiterals;
using Start = ProcessWatch::Start;

// Runs real processes under private symlinked names and checks the list and the watch against
// them.
class TestProcessWatch : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Held through unique_ptr so references returned by start() stay valid as the vector grows.
    std::vector<std::unique_ptr<QProcess>> m_children;
    std::vector<ProcessInfo> m_started; // children or not: ended at cleanup while still they

    // A name of our own for /bin/sleep, so no other process on the machine answers to it.
    QString program(const QString& name) {
        QString path = m_dir.filePath(name);
        QFile::link(u"/bin/sleep"_s, path);
        return path;
    }
    // Each child runs sleep for 30 seconds under the given name and is killed at cleanup.
    QProcess& start(const QString& name) {
        auto& child = m_children.emplace_back(std::make_unique<QProcess>());
        child->start(program(name), {u"30"_s});
        child->waitForStarted();
        return *child;
    }
    static void end(QProcess& child) {
        child.kill();
        child.waitForFinished();
    }
    // Runs `script` with $0 the program named `name`; the script prints the pid to watch.
    qint64 launch(const QString& script, const QString& name) {
        if (script.isEmpty())
            return 0x7fffffff; // above any pid_max
        auto& sh = *m_children.emplace_back(std::make_unique<QProcess>());
        // The program path is passed as $0, so the script runs the named link through "$0".
        sh.start(u"/bin/sh"_s, {u"-c"_s, script, program(name)});
        sh.waitForReadyRead();
        // Only the first line is read. The script must print the pid before anything else that
        // could block.
        return sh.readLine().trimmed().toLongLong();
    }
    // The test's own pid makes the name unique to this run; for example, "tvkls" in process 1234
    // becomes "tvkls1234".
    static QString unique(const char* stem) {
        return QString::fromLatin1(stem) + QString::number(::getpid());
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        // Another user's process runs a program from here too.
        QVERIFY(QFile::setPermissions(m_dir.path(),
                                      QFile::permissions(m_dir.path()) | QFile::ExeOther));
    }
    void cleanup() {
        // Kills a recorded process only if its pid still has the same start time, so a pid reused
        // by some other process is never killed.
        for (const ProcessInfo& p : m_started)
            if (const auto now = processById(p.pid); now && now->startTime == p.startTime)
                ::kill(static_cast<pid_t>(p.pid), SIGKILL);
        m_started.clear();
        for (auto& child : m_children)
            end(*child);
        m_children.clear();
    }

    void listsOwnProcessesFirstWithTheirNames() {
        const QString name = unique("tvkls");
        const qint64 pid = start(name).processId();
        const std::vector<ProcessInfo> all = listProcesses();
        const auto it = std::find_if(all.begin(), all.end(), [&](auto& p) { return p.pid == pid; });
        QVERIFY(it != all.end());
        // Name and program both show the link's name, not "sleep". The detail is the full command
        // line with its argument.
        QCOMPARE(QStringList({it->name, it->program, it->detail}),
                 QStringList({name, name, program(name) + " 30"_L1}));
        QVERIFY(it->own && it->startTime > 0);
        QCOMPARE(processById(pid)->startTime, it->startTime);
        // processById() must not find the calling process itself.
        QVERIFY(!processById(::getpid()));
        // The list's order must be own processes first, then case-insensitive by name.
        QVERIFY(std::is_sorted(all.begin(), all.end(), [](auto& a, auto& b) {
            return a.own != b.own ? a.own : a.name.compare(b.name, Qt::CaseInsensitive) < 0;
        }));
    }

    void matchesNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("matches");
        // `cut` is 15 characters and `whole` is 17.
        const QString cut = u"abcdefghijklmno"_s, whole = cut + "pq"_L1, tooLong(256, u'a');
        QTest::newRow("same") << u"sleep"_s << u"sleep"_s << u"sleep"_s << true;
        QTest::newRow("case counts") << u"sleep"_s << u"sleep"_s << u"Sleep"_s << false;
        QTest::newRow("argv[0]") << u"job.sh"_s << u"sh"_s << u"sh"_s << true;
        QTest::newRow("cut by the kernel") << whole << whole << cut << true;
        // The process's 15-character name counts as a cut of a longer asked name that begins with
        // it.
        QTest::newRow("longer than the cut") << cut << u"x"_s << whole << true;
        // With only 14 characters, the process name cannot be a cut, so the prefix no longer
        // matches.
        QTest::newRow("longer, no cut") << cut.chopped(1) << u"x"_s << whole << false;
        QTest::newRow("empty") << QString() << QString() << QString() << false;
        QTest::newRow("over 255") << tooLong << tooLong << tooLong << false;
    }
    void matchesNames() {
        QFETCH(QString, name);
        QFETCH(QString, program);
        QFETCH(QString, asked);
        QTEST(nameMatches(ProcessInfo{1, name, {}, 1, true, program}, asked), "matches");
    }

    void startsAndEndsOnce_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("asked"); // none: by pid
        QTest::addColumn<Start>("started");
        const QString name = unique("tvkone"), longName = unique("tovik-long-probe-");
        // The shell prints its own pid and then becomes the named program, so that pid is the one
        // watched.
        const QString child = u"echo $$; exec \"$0\" 30"_s;
        // The shell prints the background child's pid and exits, leaving the child without its
        // parent.
        const QString orphan = u"\"$0\" 30 >/dev/null & echo $!"_s;
        // Its parent never reaps it.
        const QString zombie = u"\"$0\" 30 >/dev/null & echo $!; exec /bin/sleep 30"_s;
        // The printed pid belongs to a process that has already ended and been reaped.
        const QString ended = u"\"$0\" 0 & p=$!; wait; echo $p"_s;
        // Runs as uid and gid 65534, so the process is not the tester's own.
        const QString nobody =
            u"echo $$; exec setpriv --reuid=65534 --regid=65534 --clear-groups \"$0\" 30"_s;
        const auto row = [](const char* tag, const QString& script, const QString& name,
                            const QString& asked, Start started) {
            QTest::newRow(tag) << script << name << asked << started;
        };
        row("child, by name", child, name, name, Start::Watching);
        row("child, by pid", child, name, {}, Start::Watching);
        row("orphan, by name", orphan, name, name, Start::Watching);
        row("orphan, by pid", orphan, name, {}, Start::Watching);
        row("left a zombie", zombie, name, name, Start::Watching);
        row("long name, whole", child, longName, longName, Start::Watching);
        row("long name, cut", child, longName, longName.left(15), Start::Watching);
        row("no process of the name", {}, name, name, Start::NoneRunning);
        row("a pid that has ended", ended, name, {}, Start::NoneRunning);
        row("a pid never used", {}, name, {}, Start::NoneRunning);
        // By pid, the process is found but reported as not own. By name, another user's process is
        // not matched at all.
        row("another user's pid", nobody, name, {}, Start::NotOwn);
        row("another user's name", nobody, name, name, Start::NoneRunning);
    }
    void startsAndEndsOnce() {
        QFETCH(QString, script);
        QFETCH(QString, name);
        QFETCH(QString, asked);
        QFETCH(Start, started);
        // Dropping to another user with setpriv needs root.
        if (script.contains("setpriv"_L1) && ::getuid() != 0)
            QSKIP("only root starts a process as another user");
        const qint64 pid = launch(script, name);
        // exec'd: a loaded machine may take its time
        QTRY_VERIFY_WITH_TIMEOUT(!processById(pid) || processById(pid)->name == name, 20000);
        if (const auto p = processById(pid))
            m_started.push_back(*p);
        ProcessWatch watch(asked.isEmpty() ? Target{{}, pid} : Target{asked, 0});
        QSignalSpy ended(&watch, &ProcessWatch::ended);
        QCOMPARE(watch.start(), started);
        QTest::qWait(100); // never from start(), never before the end
        QCOMPARE(ended.count(), 0);
        if (started != Start::Watching)
            return;
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
        // A further check after the end must not emit ended a second time.
        watch.check();
        QTest::qWait(100);
        QCOMPARE(ended.count(), 1);
    }

    void waitsForEveryProcessOfTheName() {
        const QString name = unique("tvkmany");
        QProcess& first = start(name);
        QProcess& second = start(name);
        ProcessWatch watch({name});
        QSignalSpy ended(&watch, &ProcessWatch::ended);
        QCOMPARE(watch.start(), Start::Watching);
        QCOMPARE(watch.remaining(), 2);
        end(first);
        QTRY_COMPARE_WITH_TIMEOUT(watch.remaining(), 1, 20000);
        // Started while `second` still runs, so it must be picked up by the same watch.
        QProcess& third = start(name); // before the last one ends
        end(second);
        QTest::qWait(300);
        QCOMPARE(ended.count(), 0);
        // The count stays at one and ended is not sent: the third process, started after the watch
        // began, is still being waited for.
        QCOMPARE(watch.remaining(), 1);
        end(third);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
    }

    // Ended between the list and the wait: the pid gone, or given to a newcomer.
    void aProcessGoneBeforeItsWaitHasEnded() {
        QProcess& child = start(unique("tvkrace"));
        const ProcessInfo listed = *processById(child.processId());
        ProcessInfo earlier = listed;
        // Same pid, earlier start time: this must be treated as a process that ended, not as the
        // one still running under that pid.
        earlier.startTime -= 1;
        QCOMPARE(platform::waitForEnd(earlier, [] {}).opened, platform::Opened::Ended);
        QVERIFY(!platform::isRunning(earlier) && platform::isRunning(listed));
        end(child);
        QCOMPARE(platform::waitForEnd(listed, [] {}).opened, platform::Opened::Ended);
        QVERIFY(!platform::isRunning(listed));
    }
};

QTEST_GUILESS_MAIN(TestProcessWatch)
#include "tst_processwatch.moc"
