// Which idle sources a Linux session has, decided from its environment and files alone.
#include "idle/idlesession.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace tovik::idle {

namespace {

bool hasDesktop(const Session& session, QLatin1StringView name) {
    const QStringList desktops = session.currentDesktop.split(u':', Qt::SkipEmptyParts);
    return std::any_of(desktops.begin(), desktops.end(), [name](const QString& desktop) {
        return desktop.compare(name, Qt::CaseInsensitive) == 0;
    });
}

bool isWayland(const Session& session) {
    return !session.waylandDisplay.isEmpty() ||
           session.sessionType.compare("wayland"_L1, Qt::CaseInsensitive) == 0;
}

// Under XWayland the X server sees input to X windows only, so never with WAYLAND_DISPLAY.
bool isX11(const Session& session) {
    return !isWayland(session) && !session.display.isEmpty();
}

bool hasXss(const Session& session) {
    return std::any_of(
        session.libraryDirs.begin(), session.libraryDirs.end(),
        [](const QString& dir) { return QFileInfo::exists(dir + "/libXss.so.1"_L1); });
}

QString desktopName(const Session& session) {
    if (hasDesktop(session, "KDE"_L1))
        return u"KDE Plasma"_s;
    const QString first = session.currentDesktop.section(u':', 0, 0);
    return first.isEmpty() ? u"不明なデスクトップ"_s : first;
}

} // namespace

Session currentSession() {
    Session session;
    session.sessionType = qEnvironmentVariable("XDG_SESSION_TYPE");
    session.waylandDisplay = qEnvironmentVariable("WAYLAND_DISPLAY");
    session.display = qEnvironmentVariable("DISPLAY");
    session.currentDesktop = qEnvironmentVariable("XDG_CURRENT_DESKTOP");
    session.sessionId = qEnvironmentVariable("XDG_SESSION_ID");
    session.libraryDirs = qEnvironmentVariable("LD_LIBRARY_PATH").split(u':', Qt::SkipEmptyParts);
    const QString arch = QStringLiteral(TOVIK_LIBRARY_ARCHITECTURE);
    if (!arch.isEmpty())
        session.libraryDirs << "/usr/lib/"_L1 + arch << "/lib/"_L1 + arch;
    session.libraryDirs << u"/usr/local/lib"_s << u"/usr/lib64"_s << u"/usr/lib"_s;
    return session;
}

QList<SourceKind> sourcesOf(const Session& session) {
    QList<SourceKind> sources;
    const bool gnome = hasDesktop(session, "GNOME"_L1);
    if (gnome)
        sources << SourceKind::Mutter;
    if (isX11(session) && hasXss(session))
        sources << SourceKind::XScreenSaver;
    // Only where the unit is known. KDE's screen locker answers KIdleTime's milliseconds and
    // refuses on Wayland; MATE's and Xfce's savers, forks of gnome-screensaver, answer seconds.
    if (hasDesktop(session, "KDE"_L1) && !isWayland(session))
        sources << SourceKind::ScreenSaverMs;
    else if (hasDesktop(session, "XFCE"_L1) || hasDesktop(session, "MATE"_L1))
        sources << SourceKind::ScreenSaverS;
    // gnome-session keeps logind's idle hint; elsewhere it may never change from "not idle".
    if (gnome)
        sources << SourceKind::LogindHint;
    return sources;
}

QString unavailableReasonOf(const Session& session) {
    if (!sourcesOf(session).isEmpty())
        return {};
    if (isWayland(session))
        return u"この画面環境（Wayland の %1）では操作のない時間を読み取れません"_s.arg(
            desktopName(session));
    if (isX11(session))
        return u"libXss.so.1 が見つからないため、操作のない時間を読み取れません（libxss1 を入れてください）"_s;
    return u"画面のあるセッションではないため、操作のない時間を読み取れません"_s;
}

QString logindSessionPath(const QString& sessionId) {
    if (sessionId.isEmpty())
        return u"/org/freedesktop/login1/session/auto"_s;
    // logind's own escaping: letters kept, digits kept but the first, the rest as _xx.
    QString path = u"/org/freedesktop/login1/session/"_s;
    const QByteArray id = sessionId.toUtf8();
    for (qsizetype i = 0; i < id.size(); ++i) {
        const char c = id.at(i);
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool digit = i > 0 && c >= '0' && c <= '9';
        if (letter || digit)
            path += QLatin1Char(c);
        else
            path += u'_' + QString::number(static_cast<uchar>(c), 16).rightJustified(2, u'0');
    }
    return path;
}

} // namespace tovik::idle
