#include "ui/application.h"

#include "app/closesignals.h"
#include "app/settingsfiles.h"
#include "app/singleinstance.h"
#include "app/versioninfo.h"
#include "idle/idlesource.h"
#include "notify/desktopchannel.h"
#include "notify/fallbackchannel.h"
#include "notify/logline.h"
#include "notify/mailnotifier.h"
#include "power/power.h"
#include "process/processwatch.h"
#include "schedule/entrydraft.h"
#include "schedule/entrytext.h"
#include "schedule/schedulefile.h"
#include "scheduler/due.h"
#include "scheduler/programwaits.h"
#include "scheduler/runner.h"
#include "scheduler/runreport.h"
#include "scheduler/tick.h"
#include "text/clock.h"
#include "text/dateforms.h"
#include "ui/form1.h"
#include "ui/historydialog.h"
#include "ui/presenter.h"
#include "ui/translations.h"
#include "ui/trayicon.h"
#include "ui/views.h"
#include "ui/warningwindow.h"

#include <QApplication>
#include <QSessionManager>
#include <QSet>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>

namespace tovik::ui {

namespace {

// The tick's calls, over the window's log, the mail, the log file and the power backend.
class RunActions final : public scheduler::TickActions {
public:
    RunActions(Form1& form, notify::MailNotifier& mail, power::PowerBackend& power,
               const app::AppPaths& paths, const text::Clock& clock)
        : m_form(form), m_mail(mail), m_power(power), m_logFolder(paths.logFolder()),
          m_clock(clock) {}
    void yield() override { QCoreApplication::processEvents(); }
    void writeLog(const QString& message) override { m_form.WriteLog(message); }
    void sendNotificationMail(std::function<void()> sent) override {
        m_mail.SendNotificationMail({}, std::move(sent));
    }
    // The run goes on at once: this mail's server must not hold the window or the minute.
    void sendNotDoneMail(const QString& firstLine, bool carriedOut,
                         std::function<void()> sent) override {
        using Followup = notify::MailNotifier::Followup;
        // Both go out in the background. A run that goes ahead without its log waits for
        // its mail, or the action could take the mail with it; a run not done waits for
        // nothing.
        if (carriedOut) {
            m_mail.sendFollowup(firstLine, Followup::LogNotSaved, std::move(sent));
            return;
        }
        m_mail.sendFollowup(firstLine, Followup::NotDone);
        sent();
    }
    text::FileError saveLogFile() override {
        return notify::SaveLogFile(m_logFolder, logText(m_form.TXT_LOG), m_clock.now().date());
    }
    power::Outcome doExitWindows(power::PowerAction action) override {
        return win32::DoExitWindows(m_power, power::codeOf(action));
    }
    bool powerRequestAwaitingAnswer() override { return m_power.awaitingAnswer(); }
    std::optional<power::Outcome> powerRequestAnswer() override { return m_power.takeAnswer(); }

private:
    Form1& m_form;
    notify::MailNotifier& m_mail;
    power::PowerBackend& m_power;
    QString m_logFolder;
    const text::Clock& m_clock;
};

// Desktop notifications, with our own window for each warning they cannot show; our own
// window alone where there are none.
std::unique_ptr<notify::WarningChannel> warningChannel(const text::Clock& clock) {
    auto own = std::make_unique<WarningWindow>(clock);
    if (auto desktop = notify::desktopNotificationChannel())
        return std::make_unique<notify::FallbackChannel>(std::move(desktop), std::move(own));
    return own;
}

class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget& window, std::function<void()> then)
        : QObject(&window), m_window(window), m_then(std::move(then)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &m_window) {
            qApp->removeEventFilter(this);
            // After the frame is on the screen.
            QTimer::singleShot(0, this, [this] {
                m_then();
                deleteLater();
            });
        }
        return false;
    }

private:
    QWidget& m_window;
    std::function<void()> m_then;
};

// Once, as the window's close begins; a close is never refused.
class OnClose final : public QObject {
public:
    OnClose(QWidget& window, std::function<void()> then)
        : QObject(&window), m_then(std::move(then)) {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Close && m_then)
            std::exchange(m_then, nullptr)();
        return false;
    }

private:
    std::function<void()> m_then;
};

} // namespace

// Declared in the order they are built; the runner goes before the window, so the list
// emptied by the window's end tells it nothing.
struct Application::Parts {
    explicit Parts(const Services& services)
        : clock(services.clock), rows(form.LVW1),
          mailFields(form.TXT_MAIL_LINE, form.TXT_MAIL_BODY),
          // The user's own mail values go to e-mail.ini, whatever an administrator enforces.
          files(services.paths, rows, mailFields.own(),
                [this](const QString& m) { form.WriteLog(m); },
                {[this](const text::FileError& error) {
                     form.presenter().message(schedule::fileErrorMessage(error));
                 },
                 [this](const QString& text) { form.presenter().notice(text); }}),
          mail(mailFields, services.clock, [this](const QString& m) { form.WriteLog(m); }),
          editor(rows), actions(form, mail, services.power, services.paths, services.clock),
          journal(services.paths.logFolder() + QStringLiteral("runs.log"), text::diskDevices(),
                  [path = services.bootIdPath] { return text::currentBootState(path); }),
          runner(rows, actions, services.clock), idle(idle::platformIdleSource()),
          waits(rows, services.clock, [this](const QString& m) { form.WriteLog(m); }) {
        runner.setJournal(&journal);
        runner.setIdleSource(idle.get());
        form.setIdleUnavailable(idle->unavailableReason());
    }

    const text::Clock& clock;
    Form1 form{clock};
    ScheduleList rows;
    MailFieldsView mailFields;
    app::SettingsFiles files;
    notify::MailNotifier mail;
    schedule::EntryEditor editor;
    RunActions actions;
    scheduler::RunJournal journal;
    scheduler::Runner runner;
    // Asked only for an entry that waits for nobody to be at the computer.
    std::unique_ptr<idle::IdleSource> idle;
    scheduler::ProgramWaits waits;
    std::unique_ptr<app::LoginStart> loginStart;
    std::optional<app::Policy> policy; // the one applied
    std::unique_ptr<app::PolicyWatch> policyWatch;
    std::unique_ptr<TrayIcon> tray;
    notify::WarningChannel* words = nullptr;
    // This start, as the next one will read it; its sign of life is renewed every few
    // minutes, never at a tick.
    scheduler::Session session;
    QString sessionPath;
    QTimer alive;
    QString bootIdPath;
    QString wtmpPath;
    // Reads the record and the system's for a report; waited for at the end.
    std::unique_ptr<QThread> reader;
    std::unique_ptr<QObject> watch;
    QDateTime reportedAt; // the last report covered the runs until then
};

Application::Application(const Services& services) : m_parts(std::make_unique<Parts>(services)) {
    Parts& p = *m_parts;
    Form1& form = p.form;
    scheduler::Runner& runner = p.runner;
    p.session = {services.clock.now(), services.clock.now(), {}};
    p.sessionPath = services.paths.logFolder() + QStringLiteral("session.txt");
    p.bootIdPath = services.bootIdPath;
    p.wtmpPath = services.wtmpPath;
    p.mail.setOptions({}, services.secrets);
    p.mail.setWaitingHandler([&form] { form.closePasswordBoxSoon(); });
    form.setParts({runner, p.waits, p.editor, p.mail, p.files, p.rows});
    QObject::connect(form.TIM_MAIN, &QTimer::timeout, &p.waits, &scheduler::ProgramWaits::check);

    // An edit is saved at once; the entry replaced takes its runs' cancels and warnings
    // along, and a mail that cannot go out is known when the entry is made.
    QObject::connect(
        &form, &Form1::entryCommitted, &form,
        [&p](const schedule::EntryEditor::Commit& commit, bool withMail) {
            if (commit.done == schedule::EntryEditor::Done::Replaced) {
                p.runner.rowGoing(commit.key, true);
                p.waits.forget(commit.key);
            }
            if (const QString why = withMail ? p.mail.incompleteReason() : QString();
                !why.isEmpty())
                p.form.WriteLog(QStringLiteral("メール設定が不完全なため、この項目の"
                                               "メールは送信できません::") +
                                why);
            if (commit.done == schedule::EntryEditor::Done::Added)
                p.files.setScheduleCleared(false);
            // Kept, as the list keeps what it is given, but said at once.
            const auto rule =
                schedule::parseWhenText(p.rows.text(commit.position, schedule::Column::When));
            if (rule && !scheduler::nextDueMinute(*rule, text::WallMinute::of(p.clock.now())))
                p.form.WriteLog(QStringLiteral("項目番号=") + QString::number(commit.position) +
                                QStringLiteral(" は時刻を過ぎているため実行されません"));
            p.files.saveSchedule();
        });
    QObject::connect(&form, &Form1::entryDeleted, &form, [&p](bool emptied) {
        p.files.setScheduleCleared(emptied);
        p.files.saveSchedule();
    });
    QObject::connect(form.MNU_HELP_HISTORY, &QAction::triggered, &form, [this] { showHistory(); });
    // A mail field is saved when its editing ends: a lost display or a crash later on
    // must not take the settings with it.
    QObject::connect(&form, &Form1::mailFieldsEdited, &form, [&p] { p.files.saveMail(); });

    // The runner follows the list; a row that goes takes its runs' cancels and warnings along.
    QAbstractItemModel* model = form.LVW1->model();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, &runner,
                     &scheduler::Runner::listChanged);
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, &runner,
                     &scheduler::Runner::listChanged);
    QObject::connect(model, &QAbstractItemModel::dataChanged, &runner,
                     &scheduler::Runner::listChanged);
    QObject::connect(model, &QAbstractItemModel::modelReset, &runner,
                     &scheduler::Runner::listChanged);
    QObject::connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, &runner,
                     [&p](const QModelIndex& parent, int first, int last) {
                         if (parent.isValid())
                             return;
                         for (int i = first; i <= last; ++i) {
                             p.runner.rowGoing(p.rows.rowKey(i + 1));
                             p.waits.forget(p.rows.rowKey(i + 1));
                         }
                     });
}

Application::~Application() {
    if (m_parts->reader)
        m_parts->reader->wait();
}

Form1& Application::form() {
    return m_parts->form;
}

scheduler::Runner& Application::runner() {
    return m_parts->runner;
}

notify::MailNotifier& Application::mail() {
    return m_parts->mail;
}

TrayIcon* Application::tray() {
    return m_parts->tray.get();
}

app::Reply Application::handleRequest(const app::Request& request) {
    Parts& p = *m_parts;
    using Kind = app::Request::Kind;
    if (request.kind == Kind::List) {
        QStringList runs = p.runner.comingRuns();
        // Entries that wait for a program have no minute yet: they come last.
        for (int i = 1; i <= p.rows.count(); ++i) {
            const QString when = p.rows.text(i, schedule::Column::When);
            if (const auto after = schedule::parseAfterProgramText(when);
                after && after->placed.isEmpty())
                runs << when + u' ' + p.rows.text(i, schedule::Column::Action) +
                            QStringLiteral("（項目番号=%1）").arg(i);
        }
        return {true, runs.isEmpty() ? QStringLiteral("予定なし") : runs.join(u'\n')};
    }
    if (request.kind == Kind::CancelNext) {
        if (!p.runner.nextPowerRun())
            return {false, QStringLiteral("中止できる予定がありません")};
        const QString next = p.runner.nextRunText();
        if (!p.runner.cancelNext())
            return {false, QStringLiteral("管理者の設定により、次の実行は中止できません")};
        return {true, next + QStringLiteral(" を中止しました")};
    }
    if (p.policy && p.policy->ownEntries == app::Allowed::Forbidden)
        return {false, QStringLiteral("管理者の設定により、項目を追加できません")};
    schedule::EntryDraft draft;
    draft.action = request.action;
    draft.sendMail = request.sendMail;
    draft.saveLog = request.saveLog;
    const QDateTime now = p.clock.now();
    std::unique_ptr<process::ProcessWatch> watch;
    if (request.inMinutes > 0) {
        draft.pattern = schedule::Pattern::Countdown;
        draft.countdownMinutes = request.inMinutes;
    } else if (request.at) {
        // Today, or tomorrow once the minute has begun: a run without its warning is no run
        // anyone asked for.
        draft.minuteOfDay = request.at->hour() * 60 + request.at->minute();
        draft.date = now.date();
        if (text::WallMinute(draft.date, draft.minuteOfDay) <= text::WallMinute::of(now))
            draft.date = draft.date.addDays(1);
    } else {
        auto begun = scheduler::ProgramWaits::begin({request.afterProgram, request.afterPid});
        if (!begun.refusal.isEmpty())
            return {false, begun.refusal};
        draft.pattern = schedule::Pattern::AfterProgram;
        draft.program = begun.target.name;
        draft.pid = request.afterPid;
        watch = std::move(begun.watch);
    }
    if (request.idleMinutes > 0) {
        draft.idleMinutes = request.idleMinutes;
        if (request.idleUntil) {
            const auto rule = schedule::parseWhenText(schedule::entryFields(draft, now).when);
            const int until = request.idleUntil->hour() * 60 + request.idleUntil->minute();
            draft.idleWait = (until - (rule ? rule->minuteOfDay : 0) + 1440) % 1440;
        }
    }
    const auto commit = p.editor.add(draft, now);
    if (commit.done == schedule::EntryEditor::Done::Full)
        return {false, QStringLiteral("スケジュールは %1 件までです。これ以上追加できません")
                           .arg(schedule::kMaxEntries)};
    const QString entry = p.rows.text(commit.position, schedule::Column::When) + u' ' +
                          p.rows.text(commit.position, schedule::Column::Action);
    p.form.WriteLog(QStringLiteral("コマンドラインから項目番号=%1 を追加しました（%2）")
                        .arg(QString::number(commit.position), entry));
    emit p.form.entryCommitted(commit, draft.sendMail);
    if (watch)
        p.waits.adopt(commit.key, std::move(watch));
    return {true, QStringLiteral("項目番号=%1 を追加しました: %2")
                      .arg(QString::number(commit.position), entry)};
}

void Application::applyPolicy(const app::PolicyRead& read) {
    Parts& p = *m_parts;
    if (!read.error.isEmpty()) {
        p.form.WriteLog(QStringLiteral("管理者の設定を読めないため、これまでの設定のままです::") +
                        read.error);
        return;
    }
    const app::Policy policy = read.policy.value_or(app::Policy{});
    const bool first = !p.policy;
    if (!first && *p.policy == policy)
        return;
    p.policy = policy;
    p.rows.setManaged(policy.entries);
    p.form.setOwnEntriesAllowed(policy.ownEntries != app::Allowed::Forbidden);
    p.runner.setManagedLimits(policy.cancel == app::Allowed::Forbidden,
                              policy.postpone == app::Allowed::Forbidden);
    p.runner.setWarningLeads(policy.warningMinutes.value_or(QList<int>{}));
    p.mailFields.setEnforced(policy.mail);
    if (!read.policy) {
        if (!first)
            p.form.WriteLog(QStringLiteral("管理者の設定がなくなりました"));
        return;
    }
    p.form.WriteLog(QStringLiteral("管理者の設定を適用しました（%1、管理された項目 %2 件）")
                        .arg(policy.source)
                        .arg(policy.entries.size()));
    // Both run by the rule of the first in the list; the user learns why theirs gives way.
    const QSet<QString> managed(policy.entries.begin(), policy.entries.end());
    for (int i = static_cast<int>(policy.entries.size()) + 1; i <= p.rows.count(); ++i) {
        if (managed.contains(scheduler::entryText(p.rows, i)))
            p.form.WriteLog(QStringLiteral("項目番号=%1 は管理者が設定した項目と同じです").arg(i));
    }
}

void Application::watchPolicy() {
    Parts& p = *m_parts;
    p.policyWatch = std::make_unique<app::PolicyWatch>();
    QObject::connect(p.policyWatch.get(), &app::PolicyWatch::changed, &p.form,
                     [this](const app::PolicyRead& read) { applyPolicy(read); });
    applyPolicy(p.policyWatch->current());
}

void Application::connectDesktop(std::unique_ptr<notify::WarningChannel> channel,
                                 std::unique_ptr<app::LoginStart> loginStart, bool withTray) {
    Parts& p = *m_parts;
    Form1& form = p.form;
    scheduler::Runner& runner = p.runner;
    p.loginStart = std::move(loginStart);
    p.words = channel.get();
    // The runs a close ends are not ended without a word.
    new OnClose(form, [&runner, &waits = p.waits, words = channel.get()] {
        const QString waiting = waits.pending();
        if (words != nullptr && (runner.nextPowerRun() || !waiting.isEmpty()))
            words->tell(QStringLiteral("予定が残っています。Tovik を終了したため実行されません") +
                        (waiting.isEmpty() ? QString() : QChar(u'（') + waiting + QChar(u'）')));
    });
    // A scheduled mail that failed is told on the desktop too.
    p.mail.setFailureHandler([words = channel.get()](const QString& line) { words->tell(line); });
    runner.start(std::move(channel));
    if (!withTray)
        return;
    p.tray = std::make_unique<TrayIcon>(form, p.loginStart->isEnabled());
    TrayIcon& tray = *p.tray;
    QObject::connect(&tray, &TrayIcon::showWindowRequested, &form, &Form1::bringToFront);
    QObject::connect(&tray, &TrayIcon::cancelNextRequested, &runner,
                     &scheduler::Runner::cancelNext);
    QObject::connect(&tray, &TrayIcon::postponeNextRequested, &runner,
                     &scheduler::Runner::postponeNext);
    QObject::connect(&tray, &TrayIcon::loginStartToggled, &form, [&p](bool on) {
        app::LoginStart& loginStart = *p.loginStart;
        const QString error =
            on ? loginStart.enable(QCoreApplication::applicationFilePath()) : loginStart.disable();
        if (!error.isEmpty()) {
            p.form.WriteLog(error);
            p.tray->setLoginStartChecked(loginStart.isEnabled());
            return;
        }
        p.form.WriteLog(on ? QStringLiteral("ログイン時に起動するように設定しました")
                           : QStringLiteral("ログイン時の起動を解除しました"));
    });
    QObject::connect(&tray, &TrayIcon::quitRequested, &form, &QWidget::close);
    QObject::connect(&tray, &TrayIcon::historyRequested, &form, [this] { showHistory(); });
    // The tray's cancel names the run it cancels: one word for cancel everywhere.
    const auto showNextRun = [&p] {
        const auto run = p.runner.nextPowerRun();
        const QDate today = p.clock.now().date();
        const QString when = run && run->minute.date() == today
                                 ? text::hourMinuteText(run->minute.minuteOfDay())
                             : run ? text::wallMinuteText(run->minute)
                                   : QString();
        p.tray->setNextRun(p.runner.nextRunText(),
                           run ? when + QStringLiteral(" の") +
                                     p.rows.text(run->position, schedule::Column::Action) +
                                     QStringLiteral("を中止")
                               : QString());
    };
    QObject::connect(&runner, &scheduler::Runner::planChanged, &tray, showNextRun);
    QObject::connect(&runner, &scheduler::Runner::notice, &tray, &TrayIcon::showMessage);
    showNextRun();
}

void Application::reportLastRuns() {
    Parts& p = *m_parts;
    // Read before this start's first sign of life replaces it.
    const auto previous = scheduler::readSession(p.sessionPath);
    report(previous, p.session.started, [this] {
        Parts& p = *m_parts;
        if (const int damaged = p.journal.damagedLines(); damaged > 0)
            p.form.WriteLog(QStringLiteral("実行記録（runs.log）の ") + QString::number(damaged) +
                            QStringLiteral(" 行は読めないため飛ばしました"));
        const auto stillAlive = [&p] {
            p.session.alive = p.clock.now();
            static_cast<void>(scheduler::writeSession(p.sessionPath, p.session));
        };
        stillAlive();
        p.alive.setInterval(std::chrono::minutes(10));
        QObject::connect(&p.alive, &QTimer::timeout, &p.form, stillAlive);
        p.alive.start();
        new OnClose(p.form, stillAlive);
        p.watch = power::watchSystem([this](power::SystemMoment moment) { noteSystem(moment); });
    });
}

void Application::noteSystem(power::SystemMoment moment) {
    Parts& p = *m_parts;
    using power::SystemMoment;
    using scheduler::RunEvent;
    const QDateTime now = p.clock.now();
    const RunEvent event = moment == SystemMoment::GoingDown       ? RunEvent::SystemDown
                           : moment == SystemMoment::FallingAsleep ? RunEvent::SystemSleep
                                                                   : RunEvent::SystemWake;
    static_cast<void>(p.journal.write(now, event, text::WallMinute::of(now), 0, {}));
    if (moment != SystemMoment::Woke) {
        // The minutes from here on pass while Tovik is not running.
        p.session.alive = now;
        static_cast<void>(scheduler::writeSession(p.sessionPath, p.session));
        return;
    }
    // After the first ticks, which note the minutes slept through, the sleep's runs are told.
    QTimer::singleShot(std::chrono::seconds(15), &p.form, [this] {
        Parts& p = *m_parts;
        if (p.reader && p.reader->isRunning())
            return;
        const QDateTime now = p.clock.now();
        report(scheduler::Session{p.reportedAt, now, p.session.boot}, now, {});
    });
}

void Application::report(std::optional<scheduler::Session> previous, const QDateTime& now,
                         std::function<void()> then) {
    Parts& p = *m_parts;
    p.reportedAt = now;
    if (!previous) {
        // The first start of all has nothing to tell, and nothing large to read.
        if (then)
            then();
        return;
    }
    // A year of record or a large wtmp must not hold the window: read on a thread of its own.
    struct Read {
        scheduler::RunJournal::Contents journal;
        text::BootState boot;
        std::optional<QList<scheduler::PowerEvent>> system;
    };
    auto read = std::make_shared<Read>();
    p.reader.reset(QThread::create([read, journal = p.journal.path(), boot = p.bootIdPath,
                                    wtmp = p.wtmpPath, since = previous->started] {
        read->journal = scheduler::RunJournal::readFile(journal, text::diskDevices());
        read->boot = text::currentBootState(boot);
        read->system = scheduler::systemPowerEvents(since, wtmp);
    }));
    QObject::connect(
        p.reader.get(), &QThread::finished, &p.form,
        [this, read, previous, now, then = std::move(then)] {
            Parts& p = *m_parts;
            p.journal.adopt(std::move(read->journal));
            const scheduler::Report report =
                scheduler::morningReport({p.journal.lines(), previous, read->boot, read->system,
                                          scheduler::systemHistoryName(), now},
                                         p.rows);
            for (const QString& line : report.lines)
                p.form.WriteLog(line);
            if (!report.lines.isEmpty() && p.words != nullptr)
                p.words->tell(report.lines.join(u'\n'));
            if (report.mail)
                p.mail.sendReport(report.lines);
            p.reportedAt = now;
            for (const auto& told : report.told)
                static_cast<void>(p.journal.write(p.clock.now(), scheduler::RunEvent::Reported,
                                                  told.planned, told.position, told.entry,
                                                  told.text));
            p.session.boot = read->boot.boot;
            if (then)
                then();
        },
        Qt::QueuedConnection);
    p.reader->start(QThread::LowPriority);
}

void Application::showHistory() {
    Parts& p = *m_parts;
    ui::showHistory(p.form, scheduler::runHistory(p.journal.lines()));
}

void Application::closeOnRequests(QGuiApplication& app, app::CloseSignals& closeSignals) {
    Form1& form = m_parts->form;
    QObject::connect(&closeSignals, &app::CloseSignals::closeRequested, &form,
                     &Form1::requestClose);
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &form,
                     [&form](QSessionManager&) { form.requestClose(); });
}

int runTovik(QApplication& app, const Services& services,
             const std::function<void(Form1&)>& beforeLoad) {
    QApplication::setApplicationName(app::kApplicationTitle);
    installJapaneseTranslations(app);

    // A second copy in the same folder would overwrite the first one's edits at close and
    // carry out every entry twice: it shows the running window instead and ends.
    app::SingleInstance instance(services.paths.folder());
    if (!instance.acquire())
        return instance.exitCode();

    Application tovik(services);
    Form1& form = tovik.form();
    QObject::connect(&instance, &app::SingleInstance::activationRequested, &form,
                     &Form1::bringToFront);
    app::CloseSignals closeSignals;
    tovik.closeOnRequests(app, closeSignals);

    if (beforeLoad)
        beforeLoad(form);
    form.Form_Load();
    if (!services.folderNote.isEmpty())
        form.WriteLog(services.folderNote);
    form.show();
    if (!services.folderError.isEmpty())
        form.presenter().message(services.folderError);
    // The policy, warnings, the tray and start at login come after the first paint: an
    // office's thousand managed entries or asking the bus for a notification service and a
    // tray take a moment, and the first tick is five seconds away.
    afterFirstPaint(form, [&] {
        tovik.watchPolicy();
        tovik.connectDesktop(warningChannel(services.clock), app::platformLoginStart(),
                             QSystemTrayIcon::isSystemTrayAvailable());
        tovik.reportLastRuns();
        // Requests wait until the list is loaded and the plan runs.
        instance.setRequestHandler(
            [&tovik](const app::Request& request) { return tovik.handleRequest(request); });
    });
    QObject::connect(
        &instance, &app::SingleInstance::foreignRequestRefused, &form, [&form](const QString& who) {
            form.WriteLog(QStringLiteral("別のユーザーからの要求を断りました（") + who + u'）');
        });

    return QApplication::exec();
}

void afterFirstPaint(QWidget& window, std::function<void()> then) {
    qApp->installEventFilter(new FirstPaint(window, std::move(then)));
}

} // namespace tovik::ui
