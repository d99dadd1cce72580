// The platform's half of the single instance: the lock in the application folder and the
// channel by which a second start reaches the running copy.
#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <memory>

namespace tovik::app::instance {

// Held for as long as it lives.
class Lock {
public:
    virtual ~Lock() = default;
};

enum class LockState {
    Held,          // this process is the one copy
    HeldElsewhere, // a copy runs for this folder
    Unavailable,   // no lock can be made here (a read-only folder, another user's leftover)
};

struct LockResult {
    LockState state = LockState::Unavailable;
    std::unique_ptr<Lock> lock; // set when Held
};

[[nodiscard]] LockResult lockFolder(const QString& lockPath);

// Calls onRequest on the event loop for each second start of the same user.
class Listener {
public:
    virtual ~Listener() = default;
};

enum class Channel {
    Listening,   // this process owns the name
    Shown,       // a copy of this user owns it and took the request to come to the front
    NoAnswer,    // a copy owns it but did not take the request in time
    Stranger,    // another user's process holds the name
    Unavailable, // no channel can be made
};

struct ChannelResult {
    Channel state = Channel::Unavailable;
    std::unique_ptr<Listener> listener; // set when Listening
};

// The channel's name for a folder's key: one that no other user can take where the system
// has such names.
[[nodiscard]] QString channelName(const QString& key);

// Takes the name if no copy of this user holds it, else asks that copy to come to the
// front: the name alone keeps a second copy of the user from running.
[[nodiscard]] ChannelResult claimChannel(const QString& name, std::function<void()> onRequest,
                                         std::chrono::milliseconds wait);

// Shown, NoAnswer or Stranger: how the holder of the name took the request within wait.
[[nodiscard]] Channel askToShow(const QString& name, std::chrono::milliseconds wait);

} // namespace tovik::app::instance
