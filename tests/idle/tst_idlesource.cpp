// The Linux idle sources: Mutter, ScreenSaver and logind mocked by dbusmock on a private bus,
// the X server's own idle time under a private Xvfb, and which session has which source.
#include "e2e/e2erig.h"
#include "idle/idlesession.h"
#include "support/dbusrig.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace tovik::idle;
using namespace Qt::StringLiterals;
using tovik::testing::DBusRig;
using Kind = Reading::Kind;

// Drives the idle-source factory against fakes: each bus case starts a fresh DBusRig, mocks
// whichever of Mutter's IdleMonitor, the ScreenSaver service and logind its data row asks for,
// takes any logind inhibitors the row lists, then builds a source from a Session whose buses both
// point at the rig and checks one Reading. The clock handed to idleSourceFor is pinned at kNowMs,
// and logind's IdleSinceHint is written relative to that same constant, so the expected seconds
// are exact. One case pauses a mock to time the fallback. Another runs a private X server to watch
// the idle count and the lazy libXss load. The last table checks sourcesOf and unavailableReason
// from session fields and a temporary library folder alone.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(SourceKind)

namespace {

// The fixed "now" shared by the clock given to idleSourceFor and the IdleSinceHint that
// startLogind writes, so a row's expected seconds come out exact.
constexpr qint64 kNowMs = 1'700'000'000'000;
const QString kMock = u"org.freedesktop.DBus.Mock"_s;
const QString kLogindPath = u"/org/freedesktop/login1"_s;

// Asks the private bus directly, as the desktop's own programs would.
QDBusMessage callOn(const DBusRig& rig, const QString& service, const QString& path,
                    const QString& interface, const QString& method, const QVariantList& args) {
    // Named by the address: a connection to an earlier case's bus would be reused otherwise.
    auto bus = QDBusConnection::connectToBus(rig.address(), u"tst-idle-"_s + rig.address());
    auto message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    // Blocks for up to 10 s; a timeout or D-Bus error comes back as an error message, which
    // callers detect by comparing the type with ReplyMessage.
    return bus.call(message, QDBus::Block, 10000);
}

// "signature|python body" as the mock's method, e.g. "t|ret = dbus.UInt64(5)".
bool mockMethod(DBusRig& rig, const QString& id, const QString& bus, const QString& path,
                const QString& interface, const QString& method, const QString& answer) {
    // Everything before the first '|' is the D-Bus signature; section(u'|', 1) with no end index
    // keeps the rest of the string, so a Python body may itself contain '|'.
    const QString signature = answer.section(u'|', 0, 0);
    return rig.startMock(id, bus, path, interface) &&
           rig.addMethod(id, interface, method, {}, signature, answer.section(u'|', 1));
}

// Mocks Mutter's GetIdletime on the core idle monitor; the answer string chooses both the reply
// signature and its body, so rows can also make it raise or return the wrong type.
bool startMutter(DBusRig& rig, const QString& answer) {
    return mockMethod(rig, u"mutter"_s, u"org.gnome.Mutter.IdleMonitor"_s,
                      u"/org/gnome/Mutter/IdleMonitor/Core"_s, u"org.gnome.Mutter.IdleMonitor"_s,
                      u"GetIdletime"_s, answer);
}

// Sends both system and session bus traffic to the rig, so no call reaches the machine's real
// buses; an empty wayland display makes it an x11 session.
Session desktopSession(const QString& desktop, const QString& wayland, const DBusRig& rig) {
    Session session;
    session.currentDesktop = desktop;
    session.waylandDisplay = wayland;
    session.sessionType = wayland.isEmpty() ? u"x11"_s : u"wayland"_s;
    session.sessionId = u"2"_s; // logind's object is then ".../session/_32"
    session.systemBus = rig.address();
    session.sessionBus = rig.address();
    return session;
}

// logind's session "2": "busy" (not idle), or idle since so many seconds before kNowMs.
bool startLogind(DBusRig& rig, const QString& state) {
    // With an empty state logind runs but has no session "2", as in the row where nothing answers.
    if (!rig.startLogind())
        return false;
    if (state.isEmpty())
        return true;
    const QString login1 = u"org.freedesktop.login1"_s;
    // Registers the session object _32 through the mock's AddSession; any non-reply fails the
    // whole setup.
    if (callOn(rig, login1, kLogindPath, kMock, u"AddSession"_s,
               {u"_32"_s, u"seat0"_s, 1000u, u"user"_s, true})
            .type() != QDBusMessage::ReplyMessage)
        return false;
    const bool idle = state != "busy"_L1;
    // For "120": (1'700'000'000'000 − 120 × 1000) ms × 1000 = 1'699'999'880'000'000 µs, two
    // minutes before kNowMs; "-3600" gives a time an hour after it, and "busy" leaves 0.
    const qulonglong sinceUs = idle ? qulonglong(kNowMs - state.toLongLong() * 1000) * 1000 : 0;
    // Sets one session property through org.freedesktop.DBus.Properties, wrapping the value in a
    // QDBusVariant so it travels as a variant.
    const auto set = [&](const QString& name, const QVariant& value) {
        return callOn(rig, login1, kLogindPath + u"/session/_32"_s,
                      u"org.freedesktop.DBus.Properties"_s, u"Set"_s,
                      {u"org.freedesktop.login1.Session"_s, name,
                       QVariant::fromValue(QDBusVariant(value))})
                   .type() == QDBusMessage::ReplyMessage;
    };
    // && stops at a failed Set, so IdleSinceHint is only written once IdleHint succeeded.
    return set(u"IdleHint"_s, idle) && set(u"IdleSinceHint"_s, sinceUs);
}

// Searches /proc/self/maps for libXss.so.1, which tells whether the library is mapped into this
// process right now.
bool libXssMapped() {
    QFile maps(u"/proc/self/maps"_s);
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libXss.so.1");
}

} // namespace

class TestIdleSource : public QObject {
    Q_OBJECT

private slots:
    // The columns after inhibitors are the expected kind, whole idle seconds and source name, the
    // name being empty when nothing answers.
    void busSources_data() {
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("mutter");         // "signature|body", empty: no service
        QTest::addColumn<QString>("screensaver");    // the same
        QTest::addColumn<QString>("logind");         // "", "busy" or seconds idle
        QTest::addColumn<QStringList>("inhibitors"); // "what|who|why|mode"
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("source");

        // 90500 ms is expected as 90 s, so the fraction of a second is dropped, not rounded.
        const QString ms90 = u"u|ret = dbus.UInt32(90500)"_s;
        const QString s90 = u"u|ret = dbus.UInt32(90)"_s;
        const QString huge = u"u|ret = dbus.UInt32(4000000000)"_s; // 46 days in ms; 126 years in s
        // Mutter, ScreenSaver and logind all answer; the expected 90 s from Mutter shows Mutter is
        // asked before the others.
        QTest::newRow("GNOME: Mutter first, in ms")
            << u"ubuntu:GNOME"_s << u"wayland-0"_s << u"t|ret = dbus.UInt64(90500)"_s << s90
            << u"120"_s << QStringList() << Kind::Idle << qint64{90} << u"Mutter"_s;
        // Here and in the next two rows Mutter is present but its answer is not used, so the
        // reading falls through to logind's 120 s.
        QTest::newRow("GNOME: Mutter errs, logind")
            << u"GNOME"_s << u"wayland-0"_s
            << u"t|raise dbus.exceptions.DBusException('gone', name='org.gnome.Mutter.Err')"_s
            << QString() << u"120"_s << QStringList() << Kind::Idle << qint64{120} << u"logind"_s;
        QTest::newRow("GNOME: Mutter's wrong type, logind")
            << u"GNOME"_s << QString() << u"s|ret = '90500'"_s << QString() << u"120"_s
            << QStringList() << Kind::Idle << qint64{120} << u"logind"_s;
        // 400 days is 34'560'000'000 ms; the row expects this value to be passed over like an
        // error.
        QTest::newRow("GNOME: Mutter's 400 days, logind")
            << u"GNOME"_s << QString() << u"t|ret = dbus.UInt64(400 * 86400000)"_s << QString()
            << u"120"_s << QStringList() << Kind::Idle << qint64{120} << u"logind"_s;
        // logind reachable with IdleHint false gives an Idle reading of 0 s from logind, not
        // Unknown.
        QTest::newRow("GNOME: logind not idle")
            << u"GNOME"_s << QString() << QString() << QString() << u"busy"_s << QStringList()
            << Kind::Idle << qint64{0} << u"logind"_s;
        // IdleSinceHint lies an hour after kNowMs; instead of a negative idle time the row expects
        // Unknown with no source.
        QTest::newRow("GNOME: logind idle since a later time")
            << u"GNOME"_s << QString() << QString() << QString() << u"-3600"_s << QStringList()
            << Kind::Unknown << qint64{0} << QString();
        QTest::newRow("GNOME: nothing answers")
            << u"GNOME"_s << QString() << QString() << QString() << QString() << QStringList()
            << Kind::Unknown << qint64{0} << QString();
        // KDE on X11 reads GetSessionIdleTime as milliseconds: 90500 becomes 90 s.
        QTest::newRow("KDE on X11: ScreenSaver in ms")
            << u"KDE"_s << QString() << QString() << ms90 << QString() << QStringList()
            << Kind::Idle << qint64{90} << u"ScreenSaver"_s;
        // 4'000'000'000 ms divided by 1000 is 4'000'000 s, which this row expects to be accepted.
        QTest::newRow("KDE on X11: 46 days in ms")
            << u"KDE"_s << QString() << QString() << huge << QString() << QStringList()
            << Kind::Idle << qint64{4000000} << u"ScreenSaver"_s;
        // KDE on Wayland gets no source although ScreenSaver and logind both answer.
        QTest::newRow("KDE on Wayland: never asked")
            << u"KDE"_s << u"wayland-0"_s << QString() << ms90 << u"120"_s << QStringList()
            << Kind::Unknown << qint64{0} << QString();
        // Xfce reads the same method as seconds, so 90 stays 90.
        QTest::newRow("Xfce: ScreenSaver in seconds")
            << u"XFCE"_s << QString() << QString() << s90 << QString() << QStringList()
            << Kind::Idle << qint64{90} << u"ScreenSaver"_s;
        // Read as seconds, 4'000'000'000 is about 126 years; the row expects Unknown rather than
        // this value.
        QTest::newRow("MATE: 126 years in seconds")
            << u"MATE"_s << QString() << QString() << huge << QString() << QStringList()
            << Kind::Unknown << qint64{0} << QString();
        // A D-Bus error from the only source leaves the reading Unknown, with no logind answer to
        // fall back on.
        QTest::newRow("Xfce: ScreenSaver errs")
            << u"XFCE"_s << QString() << QString()
            << u"u|raise dbus.exceptions.DBusException('no', name='org.freedesktop.DBus.Error.NotSupported')"_s
            << QString() << QStringList() << Kind::Unknown << qint64{0} << QString();
        // Delay-mode and shutdown-only inhibitors leave the ScreenSaver reading as it is; only the
        // idle block in the last row turns a reading into Present.
        QTest::newRow("a delay inhibitor is no presence")
            << u"XFCE"_s << QString() << QString() << s90 << QString()
            << QStringList{u"shutdown:sleep|Tovik|実行記録を書き込みます|delay"_s} << Kind::Idle
            << qint64{90} << u"ScreenSaver"_s;
        QTest::newRow("a shutdown block is no presence")
            << u"XFCE"_s << QString() << QString() << s90 << QString()
            << QStringList{u"shutdown|apt|更新中|block"_s} << Kind::Idle << qint64{90}
            << u"ScreenSaver"_s;
        // Mutter would report 900 s, but mpv's idle block wins: kind Present, source logind, and a
        // holder of who plus why in full-width parentheses.
        QTest::newRow("an idle block means present")
            << u"GNOME"_s << QString() << u"t|ret = dbus.UInt64(900000)"_s << QString() << QString()
            << QStringList{u"shutdown|Tovik|x|delay"_s, u"idle:sleep|mpv|動画を再生中|block"_s}
            << Kind::Present << qint64{0} << u"logind"_s;
    }

    // Order matters: rig, then logind (always started), then the optional mocks and inhibitors,
    // and only then the source, so every service exists when read() asks.
    void busSources() {
        QFETCH(QString, desktop);
        QFETCH(QString, wayland);
        QFETCH(QString, mutter);
        QFETCH(QString, screensaver);
        QFETCH(QString, logind);
        QFETCH(QStringList, inhibitors);
        QFETCH(Kind, kind);
        QFETCH(qint64, seconds);
        QFETCH(QString, source);

        DBusRig rig;
        QVERIFY2(rig.isReady(), qPrintable(rig.errorString()));
        QVERIFY2(startLogind(rig, logind), qPrintable(rig.errorString()));
        if (!mutter.isEmpty())
            QVERIFY2(startMutter(rig, mutter), qPrintable(rig.errorString()));
        if (!screensaver.isEmpty())
            QVERIFY2(mockMethod(rig, u"screensaver"_s, u"org.freedesktop.ScreenSaver"_s,
                                u"/org/freedesktop/ScreenSaver"_s, u"org.freedesktop.ScreenSaver"_s,
                                u"GetSessionIdleTime"_s, screensaver),
                     qPrintable(rig.errorString()));
        QList<QDBusUnixFileDescriptor> held; // each inhibitor lasts while its descriptor is open
        for (const QString& inhibitor : inhibitors) {
            // Fields in order what, who, why, mode, matching the argument order of logind's
            // Inhibit.
            const QStringList f = inhibitor.split(u'|');
            const QDBusMessage reply =
                callOn(rig, u"org.freedesktop.login1"_s, kLogindPath,
                       u"org.freedesktop.login1.Manager"_s, u"Inhibit"_s, {f[0], f[1], f[2], f[3]});
            QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
            held << reply.arguments().value(0).value<QDBusUnixFileDescriptor>();
        }

        // The second argument is the clock; pinning it makes the logind rows' 120 s read exactly
        // 120.
        const auto idle =
            idleSourceFor(desktopSession(desktop, wayland, rig), [] { return kNowMs; });
        const Reading reading = idle->read();
        QCOMPARE(reading.kind, kind);
        QCOMPARE(reading.idleSeconds, seconds);
        QCOMPARE(reading.source, source);
        // The holder text is only expected for Present readings and must be empty for every other
        // row.
        QCOMPARE(reading.holder, kind == Kind::Present ? u"mpv（動画を再生中）"_s : QString());
    }

    // A service that keeps its name but never answers costs one bounded second, then the next.
    void silentServiceIsSkippedInASecond() {
        DBusRig rig;
        QVERIFY2(rig.isReady(), qPrintable(rig.errorString()));
        QVERIFY2(startLogind(rig, u"120"_s), qPrintable(rig.errorString()));
        QVERIFY2(startMutter(rig, u"t|ret = dbus.UInt64(5000)"_s), qPrintable(rig.errorString()));
        // Pausing keeps the mock's bus name but stops its replies, so GetIdletime has to time out
        // instead of failing fast.
        QVERIFY(rig.pauseMock(u"mutter"_s, true));
        const auto idle = idleSourceFor(desktopSession(u"GNOME"_s, {}, rig), [] { return kNowMs; });
        QElapsedTimer timer;
        timer.start();
        const Reading reading = idle->read();
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(reading.source, u"logind"_s);
        QCOMPARE(reading.idleSeconds, qint64{120});
        // The lower bound shows the wait really happened; the upper bound fails any wait much
        // longer than one second.
        QVERIFY2(elapsed >= 900 && elapsed < 3000, qPrintable(QString::number(elapsed)));
        // Unpauses the mock before the rig is torn down at the end of the scope.
        rig.pauseMock(u"mutter"_s, false);
    }

    // The X server's own count grows while nobody moves the mouse and drops when it moves;
    // libXss is not in the process before the first reading.
    void xscreensaverUnderXvfb() {
        // Both programs are needed: Xvfb for the server and xdotool to move its pointer.
        if (!QFile::exists(u"/usr/bin/Xvfb"_s) || !QFile::exists(u"/usr/bin/xdotool"_s))
            QSKIP("Xvfb or xdotool is missing (install-deps.sh installs xvfb and xdotool)");
        tovik::e2e::XServer server;
        QVERIFY2(server.start(), qPrintable(server.errorString()));
        const auto moveMouse = [&server](int x) {
            return server.xdotool({u"mousemove"_s, QString::number(x), u"10"_s}).exitCode == 0;
        };
        // Starts from the real session and overrides only what decides the source: x11, no
        // Wayland, a desktop with no bus source, and the private server's display.
        Session session = currentSession();
        session.sessionType = u"x11"_s;
        session.waylandDisplay.clear();
        session.currentDesktop = u"i3"_s;
        session.display = server.display();
        // Inhibitors are asked first: never of the machine's own bus, even run by hand.
        session.systemBus = session.sessionBus = u"unix:path=/nonexistent/tovik-idle-bus"_s;
        // For i3 on X11 the X server's screensaver count is the only source.
        QCOMPARE(sourcesOf(session), QList<SourceKind>{SourceKind::XScreenSaver});

        const auto idle = idleSourceFor(session);
        // Building the source must not load libXss; the check after the first read shows it is
        // loaded by then.
        QVERIFY(!libXssMapped());
        QVERIFY(moveMouse(100));
        // 2.3 s without input, so the whole-second count is at least 2.
        QThread::msleep(2300);
        const Reading before = idle->read();
        QVERIFY(libXssMapped());
        QCOMPARE(before.kind, Kind::Idle);
        QCOMPARE(before.source, u"XScreenSaver"_s);
        QVERIFY2(before.idleSeconds >= 2, qPrintable(QString::number(before.idleSeconds)));
        QVERIFY(moveMouse(300));
        // Moving the pointer resets the server's count, so the next read is 0 s.
        QCOMPARE(idle->read().idleSeconds, qint64{0});
    }

    // Each row gives session fields and whether a placeholder libXss.so.1 exists, then the
    // expected ordered source list and a fragment of the reason, which is empty when sources are
    // found.
    void sessionSources_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("desktop");
        QTest::addColumn<bool>("xss"); // libXss.so.1 in the library folder
        QTest::addColumn<QList<SourceKind>>("sources");
        QTest::addColumn<QString>("reason"); // a part of it

        using S = SourceKind;
        // GNOME on Wayland lists Mutter then logind; on Xorg XScreenSaver sits between them.
        QTest::newRow("GNOME on Wayland")
            << u"wayland"_s << u"wayland-0"_s << u":0"_s << u"GNOME"_s << true
            << QList<S>{S::Mutter, S::LogindHint} << QString();
        QTest::newRow("GNOME on Xorg")
            << u"x11"_s << QString() << u":0"_s << u"ubuntu:GNOME"_s << true
            << QList<S>{S::Mutter, S::XScreenSaver, S::LogindHint} << QString();
        QTest::newRow("KDE on Xorg") << u"x11"_s << QString() << u":0"_s << u"KDE"_s << true
                                     << QList<S>{S::XScreenSaver, S::ScreenSaverMs} << QString();
        // An XWayland DISPLAY does not give KDE on Wayland the X source.
        QTest::newRow("KDE on Wayland (XWayland's DISPLAY)")
            << u"wayland"_s << u"wayland-0"_s << u":1"_s << u"KDE"_s << true << QList<S>{}
            << u"Wayland の KDE Plasma"_s;
        // With no session type, Xfce still gets the seconds variant of ScreenSaver even though a
        // wayland display is set.
        QTest::newRow("Xfce, Wayland set, no type")
            << QString() << u"wayland-1"_s << u":0"_s << u"XFCE"_s << true
            << QList<S>{S::ScreenSaverS} << QString();
        // Without the library file there is no X source, and the reason names the package libxss1.
        QTest::newRow("i3 without libXss")
            << u"x11"_s << QString() << u":0"_s << u"i3"_s << false << QList<S>{} << u"libxss1"_s;
        QTest::newRow("sway") << u"wayland"_s << u"wayland-1"_s << QString() << u"sway"_s << true
                              << QList<S>{} << u"Wayland の sway"_s;
        QTest::newRow("a text console") << u"tty"_s << QString() << QString() << QString() << true
                                        << QList<S>{} << u"画面のあるセッションではない"_s;
    }
    void sessionSources() {
        QFETCH(QString, type);
        QFETCH(QString, wayland);
        QFETCH(QString, display);
        QFETCH(QString, desktop);
        QFETCH(bool, xss);
        QFETCH(QList<SourceKind>, sources);
        QFETCH(QString, reason);

        // An empty file named libXss.so.1 is all the folder holds; the rows expect sourcesOf to go
        // by its presence.
        QTemporaryDir libraries;
        QVERIFY(libraries.isValid());
        if (xss) {
            QFile library(libraries.filePath(u"libXss.so.1"_s));
            QVERIFY(library.open(QIODevice::WriteOnly));
        }
        // Members not taken from the row are left empty, except the sixth, which lists the
        // temporary folder as its only entry.
        const Session session{type, wayland, display, desktop, {}, {libraries.path()}, {}, {}};
        QCOMPARE(sourcesOf(session), sources);
        const QString why = idleSourceFor(session)->unavailableReason();
        // An empty expected fragment demands no reason at all; otherwise the reason must contain
        // the fragment.
        QVERIFY2(reason.isEmpty() ? why.isEmpty() : why.contains(reason), qPrintable(why));
    }
};

QTEST_GUILESS_MAIN(TestIdleSource)
#include "tst_idlesource.moc"
