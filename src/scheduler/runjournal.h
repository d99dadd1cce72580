// log/runs.log: one line for each thing that became of a run, kept beside the day's log
// files. It outlives the program, so a run carried out is never carried out again by a
// later start in the same minute, or when the clock brings its minute back.
#pragma once

#include "text/bootstate.h"
#include "text/fileio.h"
#include "text/wallminute.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>
#include <set>
#include <utility>

namespace tovik::scheduler {

using text::WallMinute;

// Each line: the moment, the event, the planned minute, the entry's position, the boot and
// its sleep time then, a detail and the entry as the file holds it ("when,action,options"),
// separated by tabs; CP932, CR LF.
enum class RunEvent {
    CarriedOut, // 実行: the run began (found line, mail, log save, request follow)
    Accepted,   // 受理: the system took the power request
    Refused,    // 拒否: it did not; the detail says why
    Cancelled,  // 中止: 今回は中止
    Postponed,  // 延期: the detail is the new time
    Skipped,    // 時刻変更: the clock jumped over its minute
    // What the system did next, as it told Tovik while there was time to write it down; these
    // lines name no entry.
    SystemDown,  // 停止: the system began to shut down or restart
    SystemSleep, // 休眠: it began to sleep or hibernate
    SystemWake,  // 復帰: it woke
    Reported,    // 報告: the report at a start told this run's end; the detail is what it said
};

class RunJournal final {
public:
    // Past this size the file is cut back to its last kKeepDays days when it is next read.
    static constexpr qint64 kMaxBytes = qint64{1024} * 1024;
    static constexpr int kKeepDays = 90;

    // One line read back.
    struct Line {
        QDateTime at;
        RunEvent event = RunEvent::CarriedOut;
        WallMinute planned;
        int position = 0;
        text::BootState system;
        QString detail;
        QString entry;
    };

    // The file as read, apart from the journal: it may be read on another thread.
    struct Contents {
        QList<Line> lines;
        int damaged = 0;      // lines that could not be read, not counting blank ones
        QByteArray compacted; // the file cut back, when it had grown too large
        bool compact = false;
    };
    static Contents readFile(const QString& path, const text::FileDevices& devices);

    explicit RunJournal(
        QString path, const text::FileDevices& devices = text::diskDevices(),
        std::function<text::BootState()> bootState = [] { return text::currentBootState(); })
        : m_path(std::move(path)), m_devices(devices), m_bootState(std::move(bootState)) {}

    // Adds one line. The error the first time the file cannot be written, so that the log
    // says it once; the run goes on all the same.
    [[nodiscard]] text::FileError write(const QDateTime& at, RunEvent event, WallMinute planned,
                                        int position, const QString& entry,
                                        const QString& detail = {});
    // True when a run of this entry at this due minute was carried out, by this start or an
    // earlier one. The file is read at the first question only: most starts never ask.
    bool carriedOut(const QString& entry, WallMinute due);
    // Every line, what earlier starts wrote and this one since, oldest first.
    const QList<Line>& lines();
    // Takes what was read elsewhere, unless the file was read here already meanwhile.
    void adopt(Contents contents);
    // Whether the file has been read (by a question, or adopted), so that asking costs nothing.
    bool isRead() const { return m_read; }
    // Lines of the file that could not be read.
    int damagedLines() const { return m_damaged; }
    QString path() const { return m_path; }

    static QString eventWord(RunEvent event);

private:
    void read();

    QString m_path;
    const text::FileDevices& m_devices;
    std::function<text::BootState()> m_bootState;
    QList<Line> m_lines;
    bool m_read = false;
    bool m_failed = false;
    int m_damaged = 0;
    bool m_wroteUnread = false;
    std::set<std::pair<qint64, QString>> m_carriedOut; // due minute, when-text and action
};

} // namespace tovik::scheduler
