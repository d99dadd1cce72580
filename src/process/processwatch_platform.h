// Between the watch and each platform's file: the shared rules, and a wait on one process's end.
#pragma once

#include "processwatch.h"

#include <functional>
#include <memory>

namespace tovik::process::platform {

// Own first, then by name regardless of case, then by pid: the order of listProcesses.
void sortProcesses(std::vector<ProcessInfo>& processes);
// No file name is empty or longer than 255 characters, so such a name matches nothing.
bool possibleName(const QString& name);

// Keeps a wait on one process alive; the wait stops when it goes.
class EndWait {
public:
    virtual ~EndWait() = default;
};

enum class Opened {
    Waiting,  // `onEnd` runs from the event loop when the process ends
    Ended,    // the process (this pid with this start time) is already gone
    PollOnly, // no wait can be had: only isRunning can tell
};

struct EndWaitResult {
    Opened opened = Opened::PollOnly;
    std::unique_ptr<EndWait> wait;
};

EndWaitResult waitForEnd(const ProcessInfo& process, std::function<void()> onEnd);
// The same process (pid and start time) still runs.
bool isRunning(const ProcessInfo& process);

} // namespace tovik::process::platform
