/*
 * Keeps one process watch for each entry that waits for a program, keyed by the row's key rather
 * than its position, so rows may move meanwhile. begin checks the target and starts a watch before
 * the entry exists. adopt then gives that watch to the entry's key and ties its ended signal to
 * it. When the program ends, ended drops the watch, finds the row by key and writes a placed
 * minute once.
 */
#include "programwaits.h"

#include "schedule/entrytext.h"
#include "text/dateforms.h"

#include <QStringList>
#include <algorithm>

namespace tovik::scheduler {

using schedule::Column;

ProgramWaits::ProgramWaits(schedule::ScheduleRows& rows, const text::Clock& clock, Log log)
    : m_rows(rows), m_clock(clock), m_log(std::move(log)) {}

ProgramWaits::~ProgramWaits() = default;

ProgramWaits::Begun ProgramWaits::begin(const process::Target& target) {
    using Start = process::ProcessWatch::Start;
    Begun begun;
    const QString name = target.pid != 0 ? QString::number(target.pid) : target.name;
    // The length rule applies only to a target given by name; a target given by number skips it.
    if (target.pid == 0 && (target.name.isEmpty() || target.name.size() > 255)) {
        begun.refusal =
            QStringLiteral("プログラム名は 1 文字以上 255 文字以下で指定してください。");
        return begun;
    }
    begun.target = target;
    // A number is looked up once so the target carries the running process's name; when none is
    // found, the given name stays.
    if (target.pid != 0) {
        if (const auto running = process::processById(target.pid))
            begun.target.name = running->name;
    }
    auto watch = std::make_unique<process::ProcessWatch>(begun.target);
    switch (watch->start()) {
    case Start::NoneRunning:
        begun.refusal =
            target.pid != 0
                ? QStringLiteral("プロセス番号 %1 のプロセスは動いていません。").arg(name)
                : QStringLiteral("「%1」という名前のプログラムは動いていません。"
                                 "動いているプログラムを選んでください。")
                      .arg(name);
        return begun;
    case Start::NotOwn:
        begun.refusal = QStringLiteral("プロセス番号 %1 は別のユーザーのプロセスです。").arg(name);
        return begun;
    case Start::Polling:
        begun.polled = true;
        break;
    case Start::Watching:
        break;
    }
    begun.watch = std::move(watch);
    return begun;
}

void ProgramWaits::adopt(quintptr key, std::unique_ptr<process::ProcessWatch> watch) {
    // The lambda carries the key, not a position, so ended can find the row after rows before it
    // came and went.
    connect(watch.get(), &process::ProcessWatch::ended, this, [this, key] { ended(key); });
    m_watches[key] = std::move(watch);
}

void ProgramWaits::forget(quintptr key) {
    const auto it = m_watches.find(key);
    if (it == m_watches.end())
        return;
    // It may be the one whose signal is being delivered.
    it->second.release()->deleteLater();
    // The slot is empty after release, so erasing it frees nothing; the watch is deleted later by
    // the event loop.
    m_watches.erase(it);
}

void ProgramWaits::check() {
    for (const auto& [key, watch] : m_watches)
        watch->check();
}

QString ProgramWaits::describe(quintptr key) const {
    const auto it = m_watches.find(key);
    if (it == m_watches.end())
        return {};
    const process::Target& target = it->second->target();
    const QString what =
        target.pid != 0 ? QStringLiteral("%1（プロセス番号 %2）").arg(target.name).arg(target.pid)
                        : QStringLiteral("%1 のすべてのプロセス").arg(target.name);
    return QStringLiteral("%1 の終了を待っています（残り %2 個）")
        .arg(what)
        .arg(it->second->remaining());
}

QString ProgramWaits::pending() const {
    QStringList names;
    for (int p = 1; p <= m_rows.count(); ++p) {
        if (m_watches.count(m_rows.rowKey(p)) > 0)
            names << m_rows.text(p, Column::When);
    }
    return names.join(QStringLiteral("、"));
}

std::vector<ProgramWaits::Choice>
ProgramWaits::choices(const std::vector<process::ProcessInfo>& processes) {
    // The list comes with the user's own first, grouped by name.
    std::vector<Choice> list;
    // Stops at the first process that is not the user's, relying on the user's own coming first.
    for (auto it = processes.begin(); it != processes.end() && it->own;) {
        const auto end = std::find_if(it, processes.end(), [&it](const process::ProcessInfo& p) {
            return !p.own || p.name != it->name;
        });
        const auto count = end - it;
        const auto brief = [](const QString& detail) {
            // A detail of 61 characters becomes its first 59 plus an ellipsis, 60 in all; 60 or
            // fewer stay whole.
            return detail.size() > 60 ? detail.left(59) + QChar(u'…') : detail;
        };
        // A single process is offered as the whole program (number 0); several get an
        // all-processes line first, then one line each with its number.
        if (count == 1) {
            list.push_back({it->name + QStringLiteral(" — ") + brief(it->detail), {it->name, 0}});
        } else {
            list.push_back({QStringLiteral("%1（%2 個のプロセスすべて）").arg(it->name).arg(count),
                            {it->name, 0}});
            for (; it != end; ++it)
                list.push_back({QStringLiteral("%1 [%2] %3")
                                    .arg(it->name, QString::number(it->pid), brief(it->detail)),
                                {it->name, it->pid}});
        }
        it = end;
    }
    return list;
}

void ProgramWaits::ended(quintptr key) {
    forget(key);
    int position = 0;
    // The loop ends at the first row whose key matches; position 0 means no row has the key any
    // more.
    for (int p = 1; p <= m_rows.count() && position == 0; ++p)
        position = m_rows.rowKey(p) == key ? p : 0;
    if (position == 0)
        return;
    auto after = schedule::parseAfterProgramText(m_rows.text(position, Column::When));
    // A text that is no longer an after-program wait, or one already placed, is left as it is.
    if (!after || !after->placed.isEmpty())
        return;
    // The first whole minute at least one minute ahead, so that the warning comes first and
    // can still be answered.
    after->placed = schedule::countdownWhenText(m_clock.now(), 1 + after->delayMinutes);
    m_rows.setText(position, Column::When, schedule::afterProgramText(*after));
    const auto action = schedule::actionFor(m_rows.text(position, Column::Action));
    m_log(QStringLiteral("項目番号=%1 の %2 が終了しました。%3 に%4します")
              .arg(QString::number(position), after->program, after->placed.mid(11, 5),
                   action ? action->verb : QStringLiteral("実行")));
}

} // namespace tovik::scheduler
