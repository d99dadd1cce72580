// How long nobody has used the keyboard or the mouse, from the desktop's own sources, and
// whether a program holds the computer awake (a video, a presentation).
#pragma once

#include <QString>
#include <memory>

namespace tovik::idle {

struct Reading {
    enum class Kind {
        Idle,    // idleSeconds is how long nobody has used keyboard or mouse
        Present, // a program holds an idle or sleep inhibitor: holder says who
        Unknown, // no source answered this time
    };
    Kind kind = Kind::Unknown;
    qint64 idleSeconds = 0;
    QString holder; // "mpv（動画を再生中）"
    QString source; // the source that answered, for the log ("Mutter", "XScreenSaver"…)
};

class IdleSource {
public:
    virtual ~IdleSource() = default;
    // One reading: inhibitors first, then the first source of this session that answers.
    // Each call is bounded (1 s); nothing is loaded or asked before the first call.
    virtual Reading read() = 0;
    // Empty when this session has a source; otherwise why not, one line of Japanese. Decided
    // from what the session is (its environment, which libraries exist), without asking.
    virtual QString unavailableReason() const = 0;
};

// The sources of this platform and session.
std::unique_ptr<IdleSource> platformIdleSource();

} // namespace tovik::idle
