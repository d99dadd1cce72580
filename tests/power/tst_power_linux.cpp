// The Linux backend against a private bus: dbusmock's logind and mocked session managers.
#include "power/power.h"
#include "power/reasontext.h"
#include "power/systemwatch.h"
#include "support/busguard.h"
#include "support/dbusrig.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using tovik::testing::DBusRig;
using SessionManager = DBusRig::SessionManager;

Q_DECLARE_METATYPE(SessionManager)

namespace {

// Generous against a loaded machine, still far below the bus's own 25 s default.
constexpr qint64 kPromptMs = 5000;

// Identifier of the logind mock within the rig, passed to sync() and calls() to flush and read
// that mock's call log.
const QString kLogind = QStringLiteral("logind");

// Shut down and restart are never requested without their Can* question first.
bool requestedNothing(const QStringList& calls) {
    // Matches by prefix because the log records each action with its argument, such as "PowerOff
    // True". The "CanPowerOff" and "CanReboot" questions do not start with either word, so asking
    // them alone still counts as nothing requested.
    for (const QString& call : calls) {
        if (call.startsWith(QLatin1String("PowerOff")) || call.startsWith(QLatin1String("Reboot")))
            return false;
    }
    return true;
}

const QString kManager = u"org.freedesktop.login1.Manager"_qs;

// Only builds the message, addressed to logind's well-known name and object path; the caller sends
// it on whichever connection it chooses.
QDBusMessage toLogind(const QString& interface, const QString& method) {
    return QDBusMessage::createMethodCall(u"org.freedesktop.login1"_qs,
                                          u"/org/freedesktop/login1"_qs, interface, method);
}

// From logind's side: the inhibitors whose descriptor someone still holds open.
int liveInhibitors(const QDBusConnection& bus) {
    // A blocking call. Any error or unexpected reply shape gives -1, which can never equal a count
    // a test waits for, so a broken query fails the comparison instead of passing as zero.
    const QDBusMessage reply = bus.call(toLogind(kManager, u"ListInhibitors"_qs));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return -1;
    // Counts the entries without decoding them: each asVariant() call consumes one element of the
    // array, so the loop runs once per inhibitor.
    const auto list = reply.arguments().constFirst().value<QDBusArgument>();
    int count = 0;
    list.beginArray();
    for (; !list.atEnd(); ++count)
        list.asVariant();
    list.endArray();
    return count;
}

} // namespace

// Each test gets a fresh rig and backend from init(), so one test's mocks, addresses and call logs
// never carry into the next.
class TestPowerLinux : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<DBusRig> m_rig;

    // Outcome of the most recent timedRequest(). A later answer from an interactive action is not
    // stored here; it comes from m_backend->takeAnswer().
    tovik::power::Outcome m_outcome;
    std::unique_ptr<tovik::testing::GuardedBackend> m_backend;

    // Runs the request, keeps its outcome and returns how long it took.
    qint64 timedRequest(int code) {
        QElapsedTimer timer;
        timer.start();
        // Codes across this file: 0 log off, 1 shut down, 2 restart, 3 sleep, 4 hibernate. Each
        // action code matches its question's index in logindActions().
        m_outcome = win32::DoExitWindows(*m_backend, code);
        return timer.elapsed();
    }

private slots:
    void init() {
        m_backend = std::make_unique<tovik::testing::GuardedBackend>();
        m_rig = std::make_unique<DBusRig>();
        // Stops the test at once with the rig's own error text when its private bus or logind mock
        // could not be brought up.
        QVERIFY2(m_rig->isReady(), qPrintable(m_rig->errorString()));
    }
    void cleanup() {
        // Tears down in the reverse order of init(): the rig first, then the backend.
        m_rig.reset();
        m_backend.reset();
    }

    // Each row is an action code, the answer its Can* question gets, the exact logind call log,
    // and the expected refusal text. "challenge" must send the action with True and "yes" with
    // False. "no", "na" and any other answer must stop after the question.
    void logindActions_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("refusal"); // what the log will say, empty when asked
        const QString offQuery = QStringLiteral("CanPowerOff");
        const QString rebootQuery = QStringLiteral("CanReboot");
        const QString sleepQuery = QStringLiteral("CanSuspend");
        const QString hibernateQuery = QStringLiteral("CanHibernate");
        // The same refusal text is expected for every answer that forbids the action, including
        // the unrecognised "maybe".
        const QString refused = u"システムが許可しませんでした"_qs;
        QTest::newRow("shut down, yes")
            << 1 << "yes" << QStringList{offQuery, QStringLiteral("PowerOff False")} << QString();
        QTest::newRow("shut down, challenge")
            << 1 << "challenge" << QStringList{offQuery, QStringLiteral("PowerOff True")}
            << QString();
        QTest::newRow("shut down, no") << 1 << "no" << QStringList{offQuery} << refused;
        QTest::newRow("shut down, na") << 1 << "na" << QStringList{offQuery} << refused;
        QTest::newRow("shut down, unknown answer")
            << 1 << "maybe" << QStringList{offQuery} << refused;
        QTest::newRow("restart, yes")
            << 2 << "yes" << QStringList{rebootQuery, QStringLiteral("Reboot False")} << QString();
        QTest::newRow("restart, challenge")
            << 2 << "challenge" << QStringList{rebootQuery, QStringLiteral("Reboot True")}
            << QString();
        QTest::newRow("restart, no") << 2 << "no" << QStringList{rebootQuery} << refused;
        QTest::newRow("restart, na") << 2 << "na" << QStringList{rebootQuery} << refused;
        QTest::newRow("sleep, yes")
            << 3 << "yes" << QStringList{sleepQuery, QStringLiteral("Suspend False")} << QString();
        QTest::newRow("sleep, challenge")
            << 3 << "challenge" << QStringList{sleepQuery, QStringLiteral("Suspend True")}
            << QString();
        QTest::newRow("sleep, no") << 3 << "no" << QStringList{sleepQuery} << refused;
        QTest::newRow("hibernate, challenge")
            << 4 << "challenge" << QStringList{hibernateQuery, QStringLiteral("Hibernate True")}
            << QString();
        QTest::newRow("hibernate, no") << 4 << "no" << QStringList{hibernateQuery} << refused;
    }
    void logindActions() {
        QFETCH(int, code);
        QFETCH(QString, answer);
        QFETCH(QStringList, expected);
        QFETCH(QString, refusal);
        // Every other question answered too, so asking the wrong one would still find a
        // "yes" or "challenge" and show up as the wrong call.
        const QString other =
            answer == QLatin1String("yes") ? QStringLiteral("challenge") : QStringLiteral("yes");
        // Indexed by action code, so entry 0 is an empty placeholder and the loop starts at 1. For
        // example, code 2 with "no" gives CanReboot "no" and the other three questions "yes".
        const QStringList queries{QString(), QStringLiteral("CanPowerOff"),
                                  QStringLiteral("CanReboot"), QStringLiteral("CanSuspend"),
                                  QStringLiteral("CanHibernate")};
        QVariantMap answers;
        for (int i = 1; i < queries.size(); ++i)
            answers[queries[i]] = i == code ? answer : other;
        QVERIFY(m_rig->startLogind(answers));

        // The whole request, including the Can* question, must come back well inside the prompt
        // bound.
        QVERIFY(timedRequest(code) < kPromptMs);
        // Sent before DoExitWindows returned: no waiting needed, only the mock's own turn.
        QVERIFY(m_rig->sync(kLogind));
        QCOMPARE(m_rig->calls(kLogind), expected);
        // The outcome is done exactly when no refusal is expected. When it is done, reasonText()
        // must give an empty string.
        QCOMPARE(m_outcome.done(), refusal.isEmpty());
        QCOMPARE(tovik::power::reasonText(m_outcome.reason), refusal);
    }

    // While polkit asks the person for a password, later ticks must not ask again; once
    // the answer is in, they may.
    void interactiveRequestIsAwaited() {
        // "challenge" makes the backend send PowerOff with interactive set to True.
        QVERIFY(m_rig->startLogind({{QStringLiteral("CanPowerOff"), QStringLiteral("challenge")}}));
        // Replaces PowerOff with a method that takes the boolean and replies only after two
        // seconds, as a waiting password prompt would.
        QVERIFY(m_rig->addMethod(kLogind, QStringLiteral("org.freedesktop.login1.Manager"),
                                 QStringLiteral("PowerOff"), QStringLiteral("b"), QString(),
                                 QStringLiteral("import time; time.sleep(2)")));
        QVERIFY(timedRequest(1) < kPromptMs);
        // The request already counts as done even though logind's reply is still outstanding.
        QVERIFY(m_outcome.done());
        QVERIFY(m_backend->awaitingAnswer());
        // The ten-second limit leaves room beyond the mock's two-second sleep.
        QTRY_VERIFY_WITH_TIMEOUT(!m_backend->awaitingAnswer(), 10000);
        QVERIFY(m_backend->takeAnswer()->done());
        QVERIFY(!m_backend->takeAnswer()); // given once
    }

    // An error from the action itself is a refusal: a verb logind cannot carry out, and the
    // password prompt declined, whose answer comes later.
    void actionErrorsAreRefusals() {
        // Suspend is sent straight away after "yes". PowerOff goes interactive after "challenge",
        // so its error arrives only as a later answer.
        QVERIFY(m_rig->startLogind(
            {{u"CanSuspend"_qs, u"yes"_qs}, {u"CanPowerOff"_qs, u"challenge"_qs}}));
        // Both verbs reply with the same D-Bus error, so the only difference between them is when
        // the refusal is reported.
        for (const QString& verb : {u"Suspend"_qs, u"PowerOff"_qs})
            QVERIFY(m_rig->addMethod(kLogind, kManager, verb, u"b"_qs, {},
                                     u"raise dbus.exceptions.DBusException('no', name="
                                     "'org.freedesktop.login1.SleepVerbNotSupported')"_qs));
        QVERIFY(timedRequest(3) < kPromptMs);
        // The immediate error is reported in the outcome itself, with a reason text different from
        // the refusal for a forbidden action.
        QCOMPARE(tovik::power::reasonText(m_outcome.reason), u"システムが実行できませんでした"_qs);
        // The interactive request first reports done; the refusal comes through takeAnswer() once
        // the error reply arrives.
        QVERIFY(timedRequest(1) < kPromptMs && m_outcome.done());
        QTRY_VERIFY_WITH_TIMEOUT(!m_backend->awaitingAnswer(), 10000);
        QCOMPARE(m_backend->takeAnswer()->reason, tovik::power::Outcome::Reason::Refused);
    }

    // logind waits at each moment until it is told, and no longer; waking takes a new wait.
    void systemWatchHoldsLogindWhileTelling() {
        QVERIFY(m_rig->startLogind());
        // A separate named connection on the rig's bus. It drives the mock's signals and counts
        // inhibitors without going through the code under test.
        const QDBusConnection control =
            QDBusConnection::connectToBus(m_rig->address(), u"tovik-test-control"_qs);
        // Sends the signal, then waits until logind holds that many inhibitors.
        const auto tell = [&](const QString& name, bool start, int held) {
            // The mock's EmitSignal takes the interface, signal name, signature and argument list;
            // here it sends one boolean.
            auto call = toLogind(u"org.freedesktop.DBus.Mock"_qs, u"EmitSignal"_qs);
            call << kManager << name << u"b"_qs
                 << QVariantList{QVariant::fromValue(QDBusVariant(start))};
            // Succeeds only if the signal was sent and logind's live inhibitor count then reaches
            // `held`. This confirms the watch has released or retaken its inhibitor before the
            // next step.
            return control.call(call).type() == QDBusMessage::ReplyMessage &&
                   QTest::qWaitFor([&] { return liveInhibitors(control) == held; });
        };
        // Each moment with the number of inhibitors logind still waited for meanwhile.
        QStringList told;
        auto watch = tovik::power::watchSystem(
            [&](tovik::power::SystemMoment moment) {
                // The moment's value indexes this word list: 0 "down", 1 "asleep", 2 "woke". The
                // live inhibitor count during the callback is appended, so "asleep1" means logind
                // was still held while the moment was told.
                told << u"down asleep woke"_qs.split(u' ').at(static_cast<int>(moment)) +
                            QString::number(liveInhibitors(control));
            },
            m_rig->address());
        // The watch takes one delay inhibitor as soon as it starts.
        QTRY_COMPARE(liveInhibitors(control), 1);
        // Going to sleep releases the inhibitor, but only after the callback. The count drops to 0
        // while the log reads "asleep1".
        QVERIFY(tell(u"PrepareForSleep"_qs, true, 0));
        QTRY_COMPARE(told, QStringList{u"asleep1"_qs});
        // On waking, the callback runs before a new inhibitor is taken ("woke0"), and the count
        // then returns to 1.
        QVERIFY(tell(u"PrepareForSleep"_qs, false, 1));
        QVERIFY(tell(u"PrepareForShutdown"_qs, true, 0));
        QCOMPARE(told, (QStringList{u"asleep1"_qs, u"woke0"_qs, u"down1"_qs}));
        // A shutdown called off holds logind again; a wake then asks for no second inhibitor
        // (sent after logind's answer, so it is held), and the one held goes with the watch.
        QVERIFY(tell(u"PrepareForShutdown"_qs, false, 1));
        QVERIFY(tell(u"PrepareForSleep"_qs, false, 1));
        // This wake is logged while the inhibitor is already held, and the count stays at 1.
        QTRY_COMPARE(told.mid(3), QStringList{u"woke1"_qs});
        watch.reset();
        // Destroying the watch closes its descriptor, so logind lists no inhibitors.
        QTRY_COMPARE(liveInhibitors(control), 0);
        QVERIFY(m_rig->sync(kLogind));
        // Exactly three Inhibit calls: at start, after the first wake and after the cancelled
        // shutdown. The second wake takes none.
        QCOMPARE(m_rig->calls(kLogind).filter(QRegularExpression(u"^Inhibit "_qs)),
                 QStringList(3, u"Inhibit \"shutdown:sleep\" \"Tovik\" "
                                "\"実行記録を書き込みます\" \"delay\""_qs));
    }

    void canQueryFails_data() {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("query");
        QTest::newRow("shut down") << 1 << "CanPowerOff";
        QTest::newRow("restart") << 2 << "CanReboot";
    }
    void canQueryFails() {
        QFETCH(int, code);
        QFETCH(QString, query);
        QVERIFY(m_rig->startLogind());
        // The question itself fails with AccessDenied, declared with no arguments and a string
        // reply, like the real Can* methods.
        QVERIFY(
            m_rig->addMethod(kLogind, QStringLiteral("org.freedesktop.login1.Manager"), query,
                             QString(), QStringLiteral("s"),
                             QStringLiteral("raise dbus.exceptions.DBusException('refused', "
                                            "name='org.freedesktop.DBus.Error.AccessDenied')")));

        QVERIFY(timedRequest(code) < kPromptMs);
        QCOMPARE(tovik::power::reasonText(m_outcome.reason),
                 u"システムから応答がありませんでした"_qs);
        QVERIFY(m_rig->sync(kLogind));
        const QStringList calls = m_rig->calls(kLogind);
        // The joined call log is printed on failure to show what was actually sent.
        QVERIFY2(calls.contains(query), qPrintable(calls.join(QLatin1Char('|'))));
        // A failed question must never be treated as permission.
        QVERIFY2(requestedNothing(calls), qPrintable(calls.join(QLatin1Char('|'))));
    }

    // A logind that takes the question and never answers in time.
    void silentLogindIsBounded() {
        QVERIFY(m_rig->startLogind());
        QVERIFY(m_rig->addMethod(kLogind, QStringLiteral("org.freedesktop.login1.Manager"),
                                 QStringLiteral("CanPowerOff"), QString(), QStringLiteral("s"),
                                 QStringLiteral("import time; time.sleep(8); ret = 'yes'")));
        QVERIFY(timedRequest(1) < kPromptMs);
        // The mock is still asleep; its log only shows the question by now.
        QCOMPARE(m_rig->calls(kLogind), QStringList{QStringLiteral("CanPowerOff")});
    }

    void noBusAtAll_data() {
        QTest::addColumn<int>("code");
        QTest::newRow("log off") << 0;
        QTest::newRow("shut down") << 1;
        QTest::newRow("restart") << 2;
    }
    void noBusAtAll() {
        QFETCH(int, code);
        // Both the system and session addresses point at a bus that does not exist.
        m_rig->setProcessAddresses(m_rig->missingBusAddress(), m_rig->missingBusAddress());
        QVERIFY(timedRequest(code) < kPromptMs);
        // Log off reports the session bus and the other actions report the system bus, which shows
        // which bus each action connects to.
        QCOMPARE(tovik::power::reasonText(m_outcome.reason),
                 code == 0 ? u"セッションバスに接続できませんでした"_qs
                           : u"システムバスに接続できませんでした"_qs);
    }

    // Each desktop's session manager gets its own log-off call, with the arguments expected in its
    // log.
    void logOff_data() {
        QTest::addColumn<SessionManager>("desktop");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("GNOME") << SessionManager::Gnome << QStringList{QStringLiteral("Logout 1")};
        QTest::newRow("KDE Plasma")
            << SessionManager::KdeShutdown << QStringList{QStringLiteral("logout")};
        QTest::newRow("older KDE Plasma")
            << SessionManager::KdeKsmserver << QStringList{QStringLiteral("logout 0 0 0")};
        QTest::newRow("Xfce") << SessionManager::Xfce
                              << QStringList{QStringLiteral("Logout False True")};
    }
    void logOff() {
        QFETCH(SessionManager, desktop);
        QFETCH(QStringList, expected);
        QVERIFY(m_rig->startLogind());
        QVERIFY2(m_rig->startSessionManager(desktop), qPrintable(m_rig->errorString()));
        // The rig identifier for this desktop's mock, used to flush and read its call log.
        const QString id = DBusRig::sessionManagerId(desktop);

        QVERIFY(timedRequest(0) < kPromptMs);
        // Both mocks are synced before the logs are read, so a call still in transit cannot be
        // missed.
        QVERIFY(m_rig->sync(id));
        QVERIFY(m_rig->sync(kLogind));
        QCOMPARE(m_rig->calls(id), expected);
        // Log off never goes to logind, whose TerminateSession would be forced.
        QCOMPARE(m_rig->calls(kLogind), QStringList());
    }

    void logOffWithoutSessionManagerRequestsNothing() {
        QVERIFY(m_rig->startLogind());
        // Only logind is running, so no session manager answers the log-off request.
        QVERIFY(timedRequest(0) < kPromptMs);
        QCOMPARE(tovik::power::reasonText(m_outcome.reason),
                 u"ログオフを受け付けるセッションマネージャーが見つかりませんでした"_qs);
        QVERIFY(m_rig->sync(kLogind));
        QCOMPARE(m_rig->calls(kLogind), QStringList());
    }

    // Two desktops' managers on one bus: exactly one log off, to the first in the table.
    void logOffWithTwoSessionManagers() {
        QVERIFY(m_rig->startLogind());
        // Xfce is started before GNOME, so the choice of GNOME cannot come from which manager
        // appeared on the bus first.
        QVERIFY(m_rig->startSessionManager(SessionManager::Xfce));
        QVERIFY(m_rig->startSessionManager(SessionManager::Gnome));
        QVERIFY(timedRequest(0) < kPromptMs);
        QVERIFY(m_outcome.done());
        const QString gnome = DBusRig::sessionManagerId(SessionManager::Gnome);
        const QString xfce = DBusRig::sessionManagerId(SessionManager::Xfce);
        QVERIFY(m_rig->sync(gnome));
        QVERIFY(m_rig->sync(xfce));
        QCOMPARE(m_rig->calls(gnome), QStringList{QStringLiteral("Logout 1")});
        QCOMPARE(m_rig->calls(xfce), QStringList());
    }

    void shutDownNeverGoesToTheSessionManager() {
        // The shut down request is refused by its question, and that outcome is deliberately not
        // checked.
        QVERIFY(m_rig->startLogind({{QStringLiteral("CanPowerOff"), QStringLiteral("no")}}));
        QVERIFY(m_rig->startSessionManager(SessionManager::Gnome));
        win32::DoExitWindows(*m_backend, 1);
        const QString gnome = DBusRig::sessionManagerId(SessionManager::Gnome);
        // Even a refused shut down must leave the session manager untouched.
        QVERIFY(m_rig->sync(gnome));
        QCOMPARE(m_rig->calls(gnome), QStringList());
    }

    // The guard: a bus outside the rig's folder is refused before anything is asked,
    // even when it would lead to a live logind.
    void guardRefusesForeignBuses_data() {
        QTest::addColumn<QString>("system");
        QTest::addColumn<QString>("session");
        // The values "rig" and "link" are tokens that resolve() turns into addresses; any other
        // value is used as written.
        QTest::newRow("session bus elsewhere")
            << "rig" << QStringLiteral("unix:path=/nonexistent/tovik-test-bus");
        QTest::newRow("session bus unset") << "rig" << QString();
        // The system bus address is a symlink outside the rig's folder that leads to the rig's
        // real socket, so a lookup that followed it would reach a live logind.
        QTest::newRow("system bus through a link outside") << "link"
                                                           << "rig";
        QTest::newRow("abstract socket") << "unix:abstract=tovik"
                                         << "rig";
    }
    void guardRefusesForeignBuses() {
        QFETCH(QString, system);
        QFETCH(QString, session);
        QVERIFY(m_rig->startLogind());

        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        const QString link = outside.filePath(QStringLiteral("bus"));
        // Made for every row but used only by the "link" row. It points at the socket file inside
        // the rig's folder.
        QVERIFY(QFile::link(m_rig->folder() + QStringLiteral("/bus"), link));
        const auto resolve = [&](const QString& value) {
            if (value == QLatin1String("rig"))
                return m_rig->address();
            if (value == QLatin1String("link"))
                return QStringLiteral("unix:path=") + link;
            return value;
        };
        m_rig->setProcessAddresses(resolve(system), resolve(session));

        // The guard must log a warning starting with this text; the test fails if none is seen.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^tovik test bus guard")));
        QVERIFY(!win32::DoExitWindows(*m_backend, 1).done());
        QVERIFY(m_rig->sync(kLogind));
        // Nothing reached logind, so the refusal came before any question was sent.
        QCOMPARE(m_rig->calls(kLogind), QStringList());
    }
};

// The tests need an event loop but no GUI application.
QTEST_GUILESS_MAIN(TestPowerLinux)
#include "tst_power_linux.moc"
