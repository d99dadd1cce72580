// The watch over every own process of a name, or one pid, on each platform's wait and look-up.
#include "processwatch.h"
#include "processwatch_platform.h"

#include <QTimer>
#include <algorithm>
#include <set>
#include <utility>

namespace tovik::process {

namespace platform {

void sortProcesses(std::vector<ProcessInfo>& processes) {
    std::sort(processes.begin(), processes.end(), [](const ProcessInfo& a, const ProcessInfo& b) {
        if (a.own != b.own)
            return a.own;
        if (const int byName = a.name.compare(b.name, Qt::CaseInsensitive); byName != 0)
            return byName < 0;
        return a.pid < b.pid;
    });
}

bool possibleName(const QString& name) {
    return !name.isEmpty() && name.size() <= 255;
}

} // namespace platform

namespace {

// A pid with its start time: one process, never a later one that got the number.
using Key = std::pair<qint64, qint64>;
Key keyOf(const ProcessInfo& process) {
    return {process.pid, process.startTime};
}

} // namespace

struct ProcessWatch::Private {
    struct Watched {
        ProcessInfo info;
        std::unique_ptr<platform::EndWait> wait; // none: only check() can tell
        bool gone = false;
    };

    ProcessWatch* q;
    Target target;
    std::vector<Watched> watched;
    std::set<Key> seen;
    bool active = false; // started, and ended() not yet emitted
    bool settlePending = false;

    bool byPid() const { return target.pid > 0; }

    std::vector<ProcessInfo> ownOfName() const {
        std::vector<ProcessInfo> found;
        for (ProcessInfo& p : listProcesses())
            if (p.own && nameMatches(p, target.name))
                found.push_back(std::move(p));
        return found;
    }

    void watch(const ProcessInfo& info) {
        const Key key = keyOf(info);
        if (!seen.insert(key).second)
            return;
        platform::EndWaitResult result = platform::waitForEnd(info, [this, key] { markGone(key); });
        if (result.opened != platform::Opened::Ended)
            watched.push_back({info, std::move(result.wait)});
    }

    void markGone(const Key& key) {
        for (Watched& w : watched)
            if (!w.gone && keyOf(w.info) == key)
                w.gone = true;
        scheduleSettle();
    }

    // Always from the event loop: a wait is not dropped inside its own notification, and
    // ended() never comes from inside start() or check().
    void scheduleSettle() {
        if (std::exchange(settlePending, true))
            return;
        QTimer::singleShot(0, q, [this] {
            settlePending = false;
            settle();
        });
    }

    void settle() {
        if (!active)
            return;
        std::erase_if(watched, [](const Watched& w) { return w.gone; });
        if (!watched.empty())
            return;
        if (!byPid()) {
            // One of the name that started meanwhile is waited for too.
            const std::size_t known = seen.size();
            for (const ProcessInfo& p : ownOfName())
                watch(p);
            if (!watched.empty())
                return;
            if (seen.size() != known) { // new ones, ended already: look once more
                scheduleSettle();
                return;
            }
        }
        active = false;
        emit q->ended(); // last: a receiver may delete the watch
    }
};

ProcessWatch::ProcessWatch(Target target, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>()) {
    d->q = this;
    d->target = std::move(target);
}

ProcessWatch::~ProcessWatch() = default;

ProcessWatch::Start ProcessWatch::start() {
    d->watched.clear();
    d->seen.clear();
    d->active = false;
    if (d->byPid()) {
        const std::optional<ProcessInfo> process = processById(d->target.pid);
        if (!process)
            return Start::NoneRunning;
        if (!process->own)
            return Start::NotOwn;
        d->watch(*process);
    } else {
        const std::vector<ProcessInfo> found = d->ownOfName();
        if (found.empty())
            return Start::NoneRunning;
        for (const ProcessInfo& p : found)
            d->watch(p);
    }
    d->active = true;
    if (d->watched.empty()) // all ended between the list and their waits
        d->scheduleSettle();
    const bool polled = std::any_of(d->watched.begin(), d->watched.end(),
                                    [](const Private::Watched& w) { return !w.wait; });
    return polled ? Start::Polling : Start::Watching;
}

void ProcessWatch::check() {
    if (!d->active)
        return;
    for (Private::Watched& w : d->watched) {
        if (!w.gone && !w.wait && !platform::isRunning(w.info)) {
            w.gone = true;
            d->scheduleSettle();
        }
    }
}

int ProcessWatch::remaining() const {
    return static_cast<int>(std::count_if(d->watched.begin(), d->watched.end(),
                                          [](const Private::Watched& w) { return !w.gone; }));
}

const Target& ProcessWatch::target() const {
    return d->target;
}

} // namespace tovik::process
