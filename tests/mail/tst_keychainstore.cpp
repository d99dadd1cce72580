// The QtKeychain store against a real Secret Service (gnome-keyring on a private session bus),
// and a send whose password comes from it.
#include "notify/mail/keychainstore.h"
#include "notify/mail/mail.h"
#include "support/dbusrig.h"
#include "support/smtprig.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

using namespace tovik::mail;
using namespace std::chrono_literals;
using tovik::testing::DBusRig;
using tovik::testsupport::SmtpRig;

namespace {

// Tests KeychainStore and the mail sender together on private buses. One case points the process
// at a bus that does not exist and expects a bounded Unavailable. Another starts gnome-keyring
// through KeyringDaemon and checks a password that is asked once, stored, read back by a fresh
// store and refused once the login collection is locked. A third runs a copy of this binary with
// --read-store beside module files made in different ways. SmtpRig counts connections and received
// messages, so each failure can be shown to send nothing, and main handles the --read-store child
// mode before running the slots.
const QString kKeyring = QStringLiteral("/usr/bin/gnome-keyring-daemon");
const QString kUser = u"tovik@example.jp"_qs;
// Mixes non-ASCII letters so the round trip through the keyring is checked beyond ASCII.
const QString kPassword = u"pässwort 秘密"_qs;

// gnome-keyring with a fresh, unlocked login keyring in a temporary home, on the rig's bus.
class KeyringDaemon final {
public:
    // Everything lives under the rig's folder, so each run gets an empty keyring and nothing
    // touches the user's home.
    explicit KeyringDaemon(const DBusRig& bus) {
        const QString home = bus.folder() + u"/home"_qs;
        const QString runtime = bus.folder() + u"/run"_qs;
        QDir().mkpath(home);
        QDir().mkpath(runtime);
        // Owner-only, the mode the XDG base directory rules require for XDG_RUNTIME_DIR.
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"HOME"_qs, home);
        env.insert(u"XDG_DATA_HOME"_qs, home + u"/.local/share"_qs);
        env.insert(u"XDG_RUNTIME_DIR"_qs, runtime);
        env.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, bus.address());
        env.remove(u"DISPLAY"_qs);
        m_process.setProcessEnvironment(env);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(bus.folder() + u"/keyring.err"_qs);
        // --unlock makes the daemon read the keyring password from standard input, which is
        // written and closed next; m_ready stays false if the daemon does not start within 10 s.
        m_process.start(kKeyring, {u"--foreground"_qs, u"--components=secrets"_qs, u"--unlock"_qs});
        if (!m_process.waitForStarted(10000))
            return;
        m_process.write("keyring-password");
        m_process.closeWriteChannel();
        QDBusConnection connection =
            QDBusConnection::connectToBus(bus.address(), u"tovik-keyring-wait"_qs);
        QElapsedTimer waited;
        waited.start();
        // Polls every 50 ms until org.freedesktop.secrets is registered, giving up after 10 s or
        // as soon as the daemon exits.
        while (waited.elapsed() < 10000 && m_process.state() == QProcess::Running) {
            if (connection.interface()->isServiceRegistered(u"org.freedesktop.secrets"_qs)) {
                m_ready = true;
                break;
            }
            QTest::qWait(50);
        }
        QDBusConnection::disconnectFromBus(u"tovik-keyring-wait"_qs);
    }
    // Asks the daemon to stop, then kills it if it has not ended within 5 s, so no daemon outlives
    // the rig's bus.
    ~KeyringDaemon() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate(); // by its PID
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    KeyringDaemon(const KeyringDaemon&) = delete;
    KeyringDaemon& operator=(const KeyringDaemon&) = delete;
    bool isReady() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

} // namespace

class TestKeychainStore final : public QObject {
    Q_OBJECT

private slots:
    // First: GLib keeps the first session bus it reaches for the rest of the process.
    void missingStoreIsBounded();
    void realSecretService();
    void unsafeModule_data();
    void unsafeModule();
};

void TestKeychainStore::missingStoreIsBounded() {
    DBusRig bus;
    QVERIFY2(bus.isReady(), qPrintable(bus.errorString()));
    // Both process-wide bus addresses point at a bus that is not there, so the lookup can only
    // fail.
    bus.setProcessAddresses(bus.missingBusAddress(), bus.missingBusAddress());
    // 2 s is the store's limit; the elapsed check below allows one extra second.
    KeychainStore store(u"Tovik test"_qs, 2s);
    QElapsedTimer clock;
    clock.start();
    const auto lookup = store.read(secretKey(kUser, u"localhost"_qs));
    QCOMPARE(lookup.status, SecretStore::Status::Unavailable);
    QVERIFY(!lookup.detail.isEmpty());
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

    // A scheduled send says so in its line and does not go on the wire.
    SmtpRig rig;
    rig.setTls(SmtpRig::Tls::StartTls);
    rig.setLogin(kUser, kPassword);
    QVERIFY2(rig.start(), qPrintable(rig.errorString()));
    SendOptions options;
    options.caFile = rig.caFile();
    options.secrets = &store;
    const Outcome outcome =
        sendNotification({u"smtp://"_qs + kUser + u"@localhost:"_qs + QString::number(rig.port()),
                          u"kanri@example.jp"_qs, kUser, u"s"_qs, u"b"_qs},
                         QDateTime::currentDateTime(), options);
    QVERIFY(outcome && outcome->kind == FailureKind::Password);
    QVERIFY2(outcome->description.startsWith(u"パスワードの保管場所"_qs),
             qPrintable(outcome->description));
    // Zero connections show the send stopped before dialing the server.
    QCOMPARE(rig.connectionCount(), 0);
}

void TestKeychainStore::realSecretService() {
    if (!QFile::exists(kKeyring))
        QSKIP("gnome-keyring is not installed (scripts/install-deps.sh)");
    DBusRig bus;
    QVERIFY2(bus.isReady(), qPrintable(bus.errorString()));
    KeyringDaemon keyring(bus);
    QVERIFY2(keyring.isReady(), "gnome-keyring-daemon did not come up on the private bus");

    SmtpRig rig;
    rig.setTls(SmtpRig::Tls::StartTls);
    rig.setLogin(kUser, kPassword);
    QVERIFY2(rig.start(), qPrintable(rig.errorString()));
    const QString key = secretKey(kUser, u"localhost"_qs);
    KeychainStore store(u"Tovik test"_qs, 10s);
    // A fresh keyring holds nothing yet, so the first read is NotFound, not an error.
    QCOMPARE(store.read(key).status, SecretStore::Status::NotFound);

    // The test button: asked once, stored in the keyring, sent.
    SendOptions options;
    options.caFile = rig.caFile();
    options.secrets = &store;
    int asked = 0;
    // Counts calls: the send must ask exactly once and store the answer.
    options.askPassword = [&asked](const QString&, const QString&) {
        ++asked;
        return std::optional(kPassword);
    };
    const Message message{u"smtp://"_qs + kUser + u"@localhost:"_qs + QString::number(rig.port()),
                          u"kanri@example.jp"_qs, kUser, u"件名"_qs, u"本文"_qs};
    QCOMPARE(logMessage(sendNotification(message, QDateTime::currentDateTime(), options)),
             kSentText);
    QCOMPARE(asked, 1);

    // A scheduled send, with a store of its own as after a restart, finds it there.
    KeychainStore later(u"Tovik test"_qs, 10s);
    const auto lookup = later.read(key);
    QCOMPARE(lookup.status, SecretStore::Status::Found);
    QCOMPARE(lookup.password, kPassword);
    SendOptions scheduled;
    scheduled.caFile = rig.caFile();
    scheduled.secrets = &later;
    QCOMPARE(logMessage(sendNotification(message, QDateTime::currentDateTime(), scheduled)),
             kSentText);
    const auto received = rig.messages();
    // One message from the first send and one from the scheduled send that used the stored
    // password.
    QCOMPARE(received.size(), 2);
    QCOMPARE(received[1].login, kUser);

    // Locked again (as after a screen lock), nobody there to type the keyring's password:
    // the scheduled send gives up in bounded time and says why, and sends nothing.
    {
        // Locks the login collection through the Secret Service's own Lock method; the block
        // destroys the connection object before disconnectFromBus.
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), u"lock"_qs);
        QDBusMessage lock = QDBusMessage::createMethodCall(
            u"org.freedesktop.secrets"_qs, u"/org/freedesktop/secrets"_qs,
            u"org.freedesktop.Secret.Service"_qs, u"Lock"_qs);
        lock << QVariant::fromValue(QList<QDBusObjectPath>{
            QDBusObjectPath(u"/org/freedesktop/secrets/collection/login"_qs)});
        const QDBusMessage reply = connection.call(lock);
        QVERIFY2(reply.type() == QDBusMessage::ReplyMessage, qPrintable(reply.errorMessage()));
    }
    QDBusConnection::disconnectFromBus(u"lock"_qs);
    // A new store with a 2 s limit; the 4 s check leaves room for the send around it.
    KeychainStore locked(u"Tovik test"_qs, 2s);
    scheduled.secrets = &locked;
    QElapsedTimer clock;
    clock.start();
    const Outcome outcome = sendNotification(message, QDateTime::currentDateTime(), scheduled);
    QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(outcome && outcome->kind == FailureKind::Password);
    QVERIFY2(outcome->description.contains(u"ロック"_qs), qPrintable(outcome->description));
    // Still two messages: the locked read sent nothing.
    QCOMPARE(rig.messages().size(), 2);
}

// Only the owner's own module loads; a copy of this test beside each one reads through it.
void TestKeychainStore::unsafeModule_data() {
    // made names how the module file beside the copied binary is created; only "copy" is expected
    // to load.
    QTest::addColumn<QString>("made");
    QTest::newRow("owner's copy") << u"copy"_qs;
    QTest::newRow("FIFO") << u"fifo"_qs;
    QTest::newRow("link to the module") << u"link"_qs;
    QTest::newRow("group-writable copy") << u"group"_qs;
    QTest::newRow("another user's copy") << u"nobody"_qs;
}

void TestKeychainStore::unsafeModule() {
    QFETCH(QString, made);
    QTemporaryDir dir;
    const QString real = QCoreApplication::applicationDirPath() + u"/tovik-keychain.so"_qs;
    const QString module = dir.filePath(u"tovik-keychain.so"_qs);
    const QString program = dir.filePath(u"tst_keychainstore"_qs);
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    // Each setup step may need what the host lacks, such as mkfifo, links or a chown to uid 65534,
    // which an unprivileged user generally cannot do, so any failed step skips the row instead of
    // failing it.
    if ((made == u"fifo"   ? QProcess::execute(u"mkfifo"_qs, {module}) != 0
         : made == u"link" ? !QFile::link(real, module)
                           : !QFile::copy(real, module)) ||
        (made == u"group" && QProcess::execute(u"chmod"_qs, {u"g+w"_qs, module}) != 0) ||
        (made == u"nobody" && QProcess::execute(u"chown"_qs, {u"65534"_qs, module}) != 0))
        QSKIP("no FIFOs, links or other owners here");
    QProcess child; // on a bus that is not there, never the desktop's keyring
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_qs, u"unix:path="_qs + dir.filePath(u"no-bus"_qs));
    child.setProcessEnvironment(env);
    child.start(program, {u"--read-store"_qs});
    // Waits up to 10 s; the kill that follows does nothing harmful if the child already ended.
    const bool ended = child.waitForFinished(10000);
    child.kill(); // by its PID, should it have stalled
    const QString detail = QString::fromUtf8(child.readAllStandardOutput());
    // The child prints the read's detail; the load-refusal text must appear for every row but
    // "copy" and must not appear for it.
    QVERIFY2(ended && detail.contains(u"を読み込めません"_qs) == (made != u"copy"),
             qPrintable(detail));
}

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Child mode prints the detail of reading key "k" and exits with 1 only if writing to stdout
    // fails.
    if (app.arguments().value(1) == u"--read-store"_qs) // the copy in unsafeModule
        return std::fputs(KeychainStore(u"Tovik test"_qs).read(u"k"_qs).detail.toUtf8().constData(),
                          stdout) < 0;
    TestKeychainStore test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_keychainstore.moc"
