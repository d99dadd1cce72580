// The platform's half of the single instance: the lock in the application folder and the
// channel by which a second start reaches the running copy.
#pragma once

#include <QByteArray>
#include <QString>
#include <QtEndian>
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

// Keeps the channel's name and hands each second start's message to OnMessage.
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
    Absent,      // nobody holds the name (exchange only)
};

// Who sent a message: the same user, or another one by name (and id).
struct Caller {
    bool sameUser = false;
    QString who;
};

// Takes the reply's bytes; once the second start has gone, they go nowhere.
using Answer = std::function<void(const QByteArray& reply)>;

// On the event loop, for each second start: an empty message asks for the window (and
// takes no answer), any other is a request to answer at once or later.
using OnMessage =
    std::function<void(const Caller& caller, const QByteArray& message, Answer answer)>;

// Longer messages are dropped: a request is a few lines, a list of runs a few hundred.
inline constexpr qsizetype kMaxMessage = qsizetype{1} << 20;
// How long a listener keeps a caller that has not finished: longer than any caller waits.
inline constexpr std::chrono::seconds kCallerLimit{30};

// A message on the wire: its length in four bytes (big-endian), then its bytes.
inline QByteArray frame(const QByteArray& message) {
    QByteArray bytes(4, '\0');
    qToBigEndian(static_cast<quint32>(message.size()), bytes.data());
    return bytes + message;
}

// The length of the message at the start of buffer, -1 while it is incomplete, -2 when it
// is too long to take.
inline qsizetype framedLength(const QByteArray& buffer) {
    if (buffer.size() < 4)
        return -1;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > quint32{kMaxMessage})
        return -2;
    return buffer.size() - 4 >= qsizetype{length} ? qsizetype{length} : -1;
}

struct ChannelResult {
    Channel state = Channel::Unavailable;
    std::unique_ptr<Listener> listener; // set when Listening
};

// The channel's name for a folder's key: one that no other user can take where the system
// has such names.
[[nodiscard]] QString channelName(const QString& key);

// Takes the name if no copy of this user holds it, else asks that copy to come to the
// front: the name alone keeps a second copy of the user from running.
[[nodiscard]] ChannelResult claimChannel(const QString& name, OnMessage onMessage,
                                         std::chrono::milliseconds wait);

// Shown, NoAnswer or Stranger: how the holder of the name took the request within wait.
[[nodiscard]] Channel askToShow(const QString& name, std::chrono::milliseconds wait);

struct Exchange {
    Channel state = Channel::Absent; // Shown when answered
    QByteArray reply;
};

// Sends message to the holder of name and waits for the answer: connectWait for someone to
// listen (Absent when nobody does), then replyWait for the answer (NoAnswer). Blocks; needs
// no event loop.
[[nodiscard]] Exchange exchange(const QString& name, const QByteArray& message,
                                std::chrono::milliseconds connectWait,
                                std::chrono::milliseconds replyWait);

} // namespace tovik::app::instance
