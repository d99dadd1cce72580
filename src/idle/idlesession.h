// What the Linux session is (from its environment) and which idle sources it has, in order.
#pragma once

#include "idle/idlesource.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tovik::idle {

enum class SourceKind {
    Mutter,        // org.gnome.Mutter.IdleMonitor, milliseconds
    XScreenSaver,  // the X server's MIT-SCREEN-SAVER extension through libXss
    ScreenSaverMs, // org.freedesktop.ScreenSaver as KDE answers it: milliseconds
    ScreenSaverS,  // the same as the gnome-screensaver family answers it: seconds
    LogindHint,    // logind's IdleHint / IdleSinceHint of the session
};

struct Session {
    QString sessionType;     // XDG_SESSION_TYPE
    QString waylandDisplay;  // WAYLAND_DISPLAY
    QString display;         // DISPLAY
    QString currentDesktop;  // XDG_CURRENT_DESKTOP, colon-separated
    QString sessionId;       // XDG_SESSION_ID
    QStringList libraryDirs; // where libXss.so.1 is looked for
    // Empty: the standard variables at the first reading (tests give their private bus).
    QString systemBus;
    QString sessionBus;
};

// The session of this process, from its environment only.
Session currentSession();

// The sources this session has, first to ask first. Nothing is asked or loaded.
QList<SourceKind> sourcesOf(const Session& session);

// Empty when sourcesOf(session) is not empty; otherwise why, one line of Japanese.
QString unavailableReasonOf(const Session& session);

// logind's object of the session: XDG_SESSION_ID with logind's escaping ("2" -> "_32"), or
// the caller's own session when the variable is unset.
QString logindSessionPath(const QString& sessionId);

// Milliseconds since the epoch, for logind's IdleSinceHint; replaceable for tests.
using NowMs = std::function<qint64()>;

std::unique_ptr<IdleSource> idleSourceFor(const Session& session, NowMs now = {});

} // namespace tovik::idle
