// The one place of wiring: the window, the widget-free objects its handlers forward to, the
// tick's actions, the desktop's additions and the close requests. main(), the start-up
// benchmark and the window tests all build Tovik through here.
#pragma once

#include "app/commandline.h"
#include "app/policy.h"

#include "app/appfolder.h"
#include "app/loginstart.h"
#include "notify/mail/secretstore.h"
#include "notify/warningchannel.h"
#include "power/systemwatch.h"
#include "scheduler/runreport.h"

#include <functional>
#include <memory>

class QApplication;
class QGuiApplication;
class QWidget;

namespace tovik::power {
class PowerBackend;
}
namespace tovik::text {
class Clock;
}
namespace tovik::scheduler {
class Runner;
}
namespace tovik::notify {
class MailNotifier;
}
namespace tovik::app {
class CloseSignals;
}

namespace tovik::ui {

class Form1;
class TrayIcon;

// The outside world; main() hands in the real one, tests their own. It outlives Tovik.
struct Services {
    const text::Clock& clock;
    power::PowerBackend& power;
    app::AppPaths paths;
    // Where mail passwords are kept; without one a send that must log in fails and says so.
    std::shared_ptr<mail::SecretStore> secrets = {};
    // The system's records the report reads; empty: the system's own.
    QString bootIdPath = {};
    QString wtmpPath = {};
    // Why the files are not beside the program, and why their folder could not be made.
    QString folderNote = {};
    QString folderError = {};
};

class Application final {
public:
    // Builds and connects everything; the window is not loaded yet (Form_Load).
    explicit Application(const Services& services);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    Form1& form();
    scheduler::Runner& runner();
    notify::MailNotifier& mail();
    // Present once connectDesktop made it.
    TrayIcon* tray();

    // Once the window is on the screen: the runner's warnings go to channel and, with
    // withTray, the tray shows over the window.
    void connectDesktop(std::unique_ptr<notify::WarningChannel> channel,
                        std::unique_ptr<app::LoginStart> loginStart, bool withTray);
    // The morning-after report, to the log, as a notification and by mail, once the record
    // and the system's are read on a thread of their own; from then on this start leaves
    // word for the next one, notes when the system goes down or to sleep, and reports again
    // after each wake.
    void reportLastRuns();
    // The history window over the record of runs.
    void showHistory();
    // A request handed over from the command line: an entry made as the editor makes it,
    // the next run cancelled, or the coming runs listed.
    app::Reply handleRequest(const app::Request& request);
    // The administrator's policy: their entries above the user's own, what users may do with
    // them. A policy that cannot be read keeps the last one and says why.
    void applyPolicy(const app::PolicyRead& read);
    // The policy applied, and from now on each settled change of it at once.
    void watchPolicy();
    // A session that ends, or a termination signal, closes the window the normal way, so
    // the files are saved; also when it comes during start-up.
    void closeOnRequests(QGuiApplication& app, app::CloseSignals& closeSignals);

private:
    void noteSystem(power::SystemMoment moment);
    // Reads the record and the system's on a thread, then tells the runs since
    // previous->started, as of now, and calls then.
    void report(std::optional<scheduler::Session> previous, const QDateTime& now,
                std::function<void()> then);

    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

// Runs Tovik over the services until the window closes; the exit code. beforeLoad, when
// given, sees the window just before it loads its files.
int runTovik(QApplication& app, const Services& services,
             const std::function<void(Form1&)>& beforeLoad = {});

// Calls then once, at the window's first paint: what it starts must not delay the first
// frame.
void afterFirstPaint(QWidget& window, std::function<void()> then);

} // namespace tovik::ui
