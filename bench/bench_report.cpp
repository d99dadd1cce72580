// The report's cost: what the window's thread does with a year of record, what the reader
// thread does with it and with a 50 MB wtmp, and what idle ticks write (nothing).
#include "benchsupport.h"
#include "scheduler/runreport.h"
#include "scheduler/systemhistory.h"
#include "support/fakerows.h"
#include "text/cp932.h"
#include "text/dateforms.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>
#include <utmpx.h>

using namespace tovik;

namespace {

const QDateTime kNow(QDate(2026, 12, 7), QTime(7, 58));

// A year of nightly shutdowns, each carried out, accepted and reported, with the system's
// going down between: about what a year of use writes.
QString yearOfRecord() {
    QString text;
    for (int day = 365; day >= 1; --day) {
        const QDate date = kNow.date().addDays(-day);
        const QString when = text::dateText(date) + QStringLiteral(" 22:00");
        const QString entry = QStringLiteral("毎週：0(日月火水木金土) 2026/01/01 22:00:00,"
                                             "シャットダウン,+SENDMAIL");
        const QString boot = QStringLiteral("\t1\tboot%1 0\t").arg(day);
        text += when + QStringLiteral(":05\t実行\t") + when + boot + u'\t' + entry +
                QStringLiteral("\r\n");
        text += when + QStringLiteral(":05\t受理\t") + when + boot + u'\t' + entry +
                QStringLiteral("\r\n");
        text += when + QStringLiteral(":09\t停止\t") + when + QStringLiteral("\t0\tboot") +
                QString::number(day) + QStringLiteral(" 0\t\t\r\n");
        text += text::dateText(date.addDays(1)) + QStringLiteral(" 7:58:00\t報告\t") + when + boot +
                QStringLiteral("22:00:05 に実行され、停止しました\t") + entry +
                QStringLiteral("\r\n");
    }
    return text;
}

QString writeRecord(const QTemporaryDir& dir) {
    const QString path = dir.filePath(QStringLiteral("runs.log"));
    bench::writeFile(path, text::encodeCp932(yearOfRecord()));
    return path;
}

// What the window's thread does once the reader is done: take the lines, write the report
// over 100 entries, and, when asked, the history window's rows.
void BM_ReportOnWindowThread(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeRecord(dir);
    testing::FakeRows rows;
    for (int i = 0; i < 100; ++i)
        rows.add(QStringLiteral("毎週：%1(曜日) 2026/01/01 %2:%3:00")
                     .arg(1 + i % 7)
                     .arg(i % 24, 2, 10, QChar(u'0'))
                     .arg(i % 60, 2, 10, QChar(u'0')),
                 QStringLiteral("シャットダウン"));
    const auto contents = scheduler::RunJournal::readFile(path, text::diskDevices());
    const scheduler::Session previous{kNow.addDays(-1), kNow.addSecs(-9 * 3600), {}};
    qsizetype lines = 0;
    for (auto _ : state) {
        scheduler::RunJournal journal(path);
        journal.adopt(contents);
        const auto report = scheduler::morningReport(
            {journal.lines(), previous, {}, QList<scheduler::PowerEvent>{}, {}, kNow}, rows);
        const auto history = scheduler::runHistory(journal.lines());
        lines = report.lines.size() + history.size();
        benchmark::DoNotOptimize(lines);
    }
    state.counters["record_lines"] = static_cast<double>(contents.lines.size());
}

void BM_ReadRecordOnReaderThread(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = writeRecord(dir);
    for (auto _ : state)
        benchmark::DoNotOptimize(scheduler::RunJournal::readFile(path, text::diskDevices()));
}

// 50 MB of logins with a boot every so often, as a busy server's wtmp.
void BM_ReadWtmpOnReaderThread(benchmark::State& state) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wtmp"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return state.SkipWithError("cannot write the wtmp");
    const qint64 count = 50'000'000 / static_cast<qint64>(sizeof(utmpx));
    for (qint64 i = 0; i < count; ++i) {
        utmpx record{};
        record.ut_type = i % 500 == 0 ? BOOT_TIME : USER_PROCESS;
        record.ut_tv.tv_sec =
            static_cast<decltype(record.ut_tv.tv_sec)>(kNow.toSecsSinceEpoch() - (count - i) * 60);
        file.write(reinterpret_cast<const char*>(&record), sizeof record);
    }
    file.close();
    qsizetype events = 0;
    for (auto _ : state) {
        const auto read = scheduler::systemPowerEvents(kNow.addDays(-2), path);
        events = read ? read->size() : -1;
        benchmark::DoNotOptimize(events);
    }
    state.counters["wtmp_MB"] = static_cast<double>(QFileInfo(path).size()) / 1e6;
}

// A minute of ticks over 100 entries of which none is due: the record and the session file
// must get no byte from them.
void BM_IdleTicksWrite(benchmark::State& state) {
    bench::BenchWindow window;
    bench::writeFile(window.file(QStringLiteral("schedule.ini")), bench::makeScheduleBytes(100));
    window.form().Form_Load();
    const QDir log(window.file(QStringLiteral("log")));
    const auto written = [&log] {
        qint64 bytes = 0;
        for (const QFileInfo& file : log.entryInfoList(QDir::Files))
            bytes += file.size();
        return bytes;
    };
    const qint64 before = written();
    for (auto _ : state) {
        for (int tick = 0; tick < 12; ++tick)
            window.form().TIM_MAIN_Timer();
    }
    state.counters["bytes_written"] = static_cast<double>(written() - before);
}

} // namespace

BENCHMARK(BM_ReportOnWindowThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadRecordOnReaderThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadWtmpOnReaderThread)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_IdleTicksWrite)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

int main(int argc, char** argv) {
    return bench::runBenchmarks(argc, argv);
}
