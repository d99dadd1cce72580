// The process list and the watch on Windows, against copies of this program that only sleep.
#include "process/processwatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <windows.h>

using namespace tovik::process;
using namespace Qt::StringLiterals;
using Start = ProcessWatch::Start;

// Runs copies of this test program, under a name unique to this run, as the processes to list and
// watch.
class TestProcessWatchWin32 : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Name and full path of the copied program; for example, "tvk4321.exe" when this test has pid
    // 4321.
    QString m_name, m_program; // a name no other process on the machine has
    std::vector<std::unique_ptr<QProcess>> m_children;

    QProcess& start() {
        auto& child = *m_children.emplace_back(std::make_unique<QProcess>());
        // The "--sleep" argument is handled at the top of main(), so the copy only sleeps and
        // never runs the tests.
        child.start(m_program, {u"--sleep"_s, u"30"_s});
        child.waitForStarted();
        return child;
    }
    static void end(QProcess& child) {
        child.kill();
        child.waitForFinished();
    }

private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        m_name = "tvk"_L1 + QString::number(QCoreApplication::applicationPid()) + ".exe"_L1;
        m_program = m_dir.filePath(m_name);
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), m_program));
    }
    void cleanup() {
        for (auto& child : m_children)
            end(*child);
        m_children.clear();
    }

    void listsAStartedChildAsOwn() {
        const qint64 pid = start().processId();
        const std::vector<ProcessInfo> all = listProcesses();
        const auto it = std::find_if(all.begin(), all.end(), [&](auto& p) { return p.pid == pid; });
        QVERIFY(it != all.end());
        QCOMPARE(it->name, m_name);
        QVERIFY(it->own && it->startTime > 0);
        // Compared case-insensitively against the native path, because path case on Windows can
        // differ between sources.
        QCOMPARE(it->detail.toLower(), QDir::toNativeSeparators(m_program).toLower());
        QCOMPARE(processById(pid)->startTime, it->startTime);
    }

    void startsAndEndsOnce_data() {
        QTest::addColumn<QString>("asked"); // none: by pid
        QTest::addColumn<bool>("endedFirst");
        QTest::addColumn<Start>("started");
        // The name without its four-character ".exe".
        const QString base = m_name.chopped(4);
        QTest::newRow("by pid") << QString() << false << Start::Watching;
        QTest::newRow("by name") << m_name << false << Start::Watching;
        // By name, case does not matter and the ".exe" may be left off.
        QTest::newRow("by name, other case") << base.toUpper() << false << Start::Watching;
        QTest::newRow(".EXE") << base + ".EXE"_L1 << false << Start::Watching;
        QTest::newRow("a pid that has ended") << QString() << true << Start::NoneRunning;
        QTest::newRow("a name that has ended") << m_name << true << Start::NoneRunning;
    }
    void startsAndEndsOnce() {
        QFETCH(QString, asked);
        QFETCH(bool, endedFirst);
        QFETCH(Start, started);
        QProcess& child = start();
        const qint64 pid = child.processId();
        // The process is ended before the watch starts, so neither the pid nor the name should be
        // found.
        if (endedFirst)
            end(child);
        ProcessWatch watch(asked.isEmpty() ? Target{{}, pid} : Target{asked, 0});
        QSignalSpy ended(&watch, &ProcessWatch::ended);
        QCOMPARE(watch.start(), started);
        QTest::qWait(100); // never from start(), never before the end
        QCOMPARE(ended.count(), 0);
        if (started != Start::Watching)
            return;
        end(child);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
        watch.check();
        QTest::qWait(100);
        QCOMPARE(ended.count(), 1);
    }

    void waitsForEveryProcessOfTheName() {
        QProcess& first = start();
        QProcess& second = start();
        ProcessWatch watch({m_name});
        QSignalSpy ended(&watch, &ProcessWatch::ended);
        QCOMPARE(watch.start(), Start::Watching);
        QCOMPARE(watch.remaining(), 2);
        end(first);
        // One of the two has ended, but the watch must keep waiting for the other.
        QTRY_COMPARE(watch.remaining(), 1);
        QTest::qWait(100);
        QCOMPARE(ended.count(), 0);
        end(second);
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 10000);
    }
};

// The "--sleep" check comes before QCoreApplication is created, so the sleeping copies never build
// an application or run any test.
int main(int argc, char** argv) {
    // The copy the tests start: it sleeps and is killed.
    if (argc == 3 && std::strcmp(argv[1], "--sleep") == 0) {
        ::Sleep(static_cast<DWORD>(std::atoi(argv[2])) * 1000);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestProcessWatchWin32 test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_processwatch_win32.moc"
