// One mail at a time: a send asked for while another is under way waits for it. Mails nobody
// waits for go one at a time on a thread of their own.
#pragma once

#include "notify/mail/mail.h"

#include <QDateTime>
#include <QObject>
#include <deque>
#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QThread;
QT_END_NAMESPACE

namespace tovik::mail {

// The test button's password box and the secret store run the event loop in the middle of a
// send, and a tick may ask for the scheduled mail there. That one must not start inside the
// first: it waits, and goes out right after it, in the order asked.
class Sender final {
public:
    using Done = std::function<void(const Outcome&)>;

    Sender();
    // Waits for the background send under way, within its own time limits; those not yet
    // begun are dropped.
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Sends now, or after the sends under way and those asked for before; done is given the
    // outcome once this mail has been sent or has failed.
    void send(Message message, QDateTime date, SendOptions options, Done done);
    // Returns at once: a mail nobody waits for goes out on a thread of its own, so that a slow
    // server holds neither the window nor the tick. Such mails go one after another, each
    // begun from this thread's event loop while no send above is under way. Its password is
    // read from the store there, since the store may need this thread; nobody is asked for
    // one. done runs there too.
    void sendInBackground(Message message, QDateTime date, SendOptions options, Done done);
    // A send is under way (possibly waiting for its password box or the store).
    bool busy() const { return m_busy; }

private:
    struct Request {
        Message message;
        QDateTime date;
        SendOptions options;
        Done done;
    };
    void startBackgroundSoon();
    void startBackground();
    void backgroundDone(const Outcome& outcome);

    std::deque<Request> m_waiting;
    std::deque<Request> m_background;
    bool m_busy = false;
    // From the store's read before a background send until its done has run.
    bool m_backgroundBusy = false;
    Done m_backgroundDone;
    // The worker posts its outcome to it; one left at the end goes with it.
    QObject m_context;
    std::unique_ptr<QThread> m_worker;
};

} // namespace tovik::mail
