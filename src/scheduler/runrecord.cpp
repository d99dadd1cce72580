/*
 * Keeps one State per run in a map ordered by RunId, first by key, then by due minute. Writes
 * create the state through operator[]. The single-run queries use find, so asking never adds a
 * run. A move is stored as minutes after the due minute, so the run keeps its name and always
 * happens at due plus moved. The key-wide operations walk the one key's run of entries, and
 * dropBefore keeps the map to a day behind the latest minute.
 */
#include "runrecord.h"

#include <limits>

namespace tovik::scheduler {

std::optional<WallMinute> RunRecord::postpone(const RunId& run,
                                              const std::function<bool(WallMinute)>& taken) {
    // operator[] creates the run's state even when the postponement is refused, so untouched turns
    // false for it.
    State& state = m_runs[run];
    if (state.postponements >= kMaxPostponements || state.cancelled || state.finished)
        return std::nullopt;
    ++state.postponements;
    // Moves build on the earlier ones. Example: due 22:00 goes to 22:15, then to 22:30. If taken
    // pushed the first to 22:16, the second goes to 22:31.
    WallMinute to = run.due.plus(state.moved + kPostponeMinutes);
    // Bounded: a day of taken minutes is no list a person makes.
    for (int i = 0; taken && taken(to) && i < WallMinute::kPerDay; ++i)
        to = to.plus(1);
    // The offset is kept rather than the minute itself, since the RunId's due minute never
    // changes.
    state.moved = to.count() - run.due.count();
    return to;
}

int RunRecord::postponements(const RunId& run) const {
    const auto it = m_runs.find(run);
    return it == m_runs.end() ? 0 : it->second.postponements;
}

bool RunRecord::cancelled(const RunId& run) const {
    const auto it = m_runs.find(run);
    return it != m_runs.end() && it->second.cancelled;
}

std::optional<WallMinute> RunRecord::cancelledAt(quintptr key, WallMinute from) const {
    std::optional<WallMinute> first;
    // Starts at the key's first run from minute zero and stops where the key changes. It keeps the
    // earliest cancelled minute at or after from, counting each move.
    for (auto it = m_runs.lower_bound({key, WallMinute(0)});
         it != m_runs.end() && it->first.key == key; ++it) {
        const WallMinute at = it->first.due.plus(it->second.moved);
        if (it->second.cancelled && at >= from && (!first || at < *first))
            first = at;
    }
    return first;
}

bool RunRecord::waiting(const RunId& run) const {
    const auto it = m_runs.find(run);
    return it != m_runs.end() && it->second.waiting;
}

void RunRecord::place(const RunId& run, WallMinute at) {
    State& state = m_runs[run];
    state.waiting = false;
    // A placed run keeps its name and gets the offset from its due minute, like a postponement.
    state.moved = at.count() - run.due.count();
}

bool RunRecord::finished(const RunId& run) const {
    const auto it = m_runs.find(run);
    return it != m_runs.end() && it->second.finished;
}

void RunRecord::forEachPostponed(quintptr key, const std::optional<RunId>& except,
                                 const std::function<void(const RunId&, WallMinute)>& visit) const {
    for (auto it = m_runs.lower_bound({key, WallMinute(std::numeric_limits<qint64>::min())});
         it != m_runs.end() && it->first.key == key; ++it) {
        const State& state = it->second;
        // Unmoved and cancelled runs are passed by, and finished ones too unless they are except.
        if (state.moved == 0 || state.cancelled || (state.finished && it->first != except))
            continue;
        visit(it->first, it->first.due.plus(state.moved));
    }
}

void RunRecord::forget(quintptr key) {
    std::erase_if(m_runs, [key](const auto& run) { return run.first.key == key; });
}

void RunRecord::edited(quintptr key) {
    // Unfinished runs of the key go first. Each finished one that stays is then reset to finished
    // alone, with no cancel, wait or move.
    std::erase_if(m_runs,
                  [key](const auto& run) { return run.first.key == key && !run.second.finished; });
    for (auto& [run, state] : m_runs) {
        if (run.key == key)
            state = {false, true, false, 0, 0};
    }
}

void RunRecord::dropBefore(WallMinute minute) {
    const WallMinute oldest = minute.plus(-WallMinute::kPerDay);
    std::erase_if(m_runs, [oldest](const auto& run) {
        // A run is judged by the minute it happens in. Example: dropping before 08:00 removes runs
        // before the day before's 08:00, while one moved from 07:50 to 08:05 on that day stays.
        return run.first.due.plus(run.second.moved) < oldest;
    });
}

} // namespace tovik::scheduler
