// One running copy per application folder: a second start shows the first and exits, or
// hands it one request from the command line.
#pragma once

#include "app/commandline.h"

#include <QObject>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

namespace tovik::app {

namespace instance {
class Lock;
class Listener;
struct Caller;
} // namespace instance

class SingleInstance final : public QObject {
    Q_OBJECT

public:
    // folder: the application folder; copies in other folders are independent.
    explicit SingleInstance(const QString& folder);
    ~SingleInstance() override;

    // True when this process is now the one copy for the folder. False when another copy
    // runs there: it has been asked to come to the front (or, when it cannot be reached,
    // a line on standard error says so), and this one must end without touching any file.
    // Where the folder takes no lock (a read-only folder), the channel alone decides.
    bool acquire();

    // What the process ends with after acquire() was false: 0 when the running copy came to
    // the front, 1 when a line on standard error said why not.
    int exitCode() const { return m_exitCode; }

    // The running copy's answer to a request from a second start of the same user, called on
    // the event loop. Requests that came before it was set are answered now, in order.
    void setRequestHandler(std::function<Reply(const Request&)> handler);

    // For a start with arguments: hands request to the copy that runs for folder, starting
    // one (this program, without arguments) when none does. Prints the answer (the taken
    // request's text on standard output, the refusal's on standard error) and returns the
    // exit code: 0 taken, 2 refused or not answered. Blocks; needs no event loop.
    static int handOver(const QString& folder, const Request& request);

    // The lock in the folder and the name of the running copy's channel, for tests.
    QString lockFilePath() const { return m_lockPath; }
    QString serverName() const { return m_name; }

signals:
    // A second start asked for the window.
    void activationRequested();
    // A process of another user sent a request; it was refused. who: the user's name and ids.
    void foreignRequestRefused(const QString& who);

private:
    using Answer = std::function<void(const QByteArray& reply)>;
    struct Pending {
        Request request;
        Answer answer;
    };
    void take(const instance::Caller& caller, const QByteArray& message, Answer answer);

    QString m_name;
    QString m_lockPath;
    int m_exitCode = 0;
    std::unique_ptr<instance::Lock> m_lock;
    std::unique_ptr<instance::Listener> m_listener;
    std::function<Reply(const Request&)> m_handler;
    std::deque<Pending> m_pending;
};

} // namespace tovik::app
