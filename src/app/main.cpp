// Tovik: shuts down, restarts, logs off, sleeps or hibernates at the times the user scheduled.
#include "app/appfolder.h"
#include "app/commandline.h"
#include "app/singleinstance.h"
#include "app/version.h"
#include "notify/mail/keychainstore.h"
#include "power/platformbackend.h"
#include "text/clock.h"
#include "ui/application.h"

#include <QApplication>
#include <QCoreApplication>

namespace {

// A start with arguments: it ends at once, so it opens no window and needs no display.
int handArguments(int argc, char* argv[]) {
    using tovik::app::Arguments;
    const QCoreApplication core(argc, argv);
    // Read again as the system gives them (on Windows, not through the ANSI code page).
    const Arguments arguments = tovik::app::parseArguments(QCoreApplication::arguments().mid(1));
    switch (arguments.kind) {
    case Arguments::Kind::Help:
        tovik::app::printText(tovik::app::helpText(), false);
        return 0;
    case Arguments::Kind::Version:
        tovik::app::printText(QStringLiteral("Tovik %1.%2.%3")
                                  .arg(tovik::app::kVersionMajor)
                                  .arg(tovik::app::kVersionMinor)
                                  .arg(tovik::app::kVersionRevision),
                              false);
        return 0;
    case Arguments::Kind::Request:
        return tovik::app::SingleInstance::handOver(
            tovik::app::dataFolder(tovik::app::applicationFolder()).folder, arguments.request);
    case Arguments::Kind::Error:
    case Arguments::Kind::None:
        break;
    }
    tovik::app::printText(QStringLiteral("tovik: ") + arguments.error, true);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    // Before QApplication, which would want a display and take Qt's own options.
    QStringList given;
    for (int i = 1; i < argc; ++i)
        given << QString::fromLocal8Bit(argv[i]);
    if (tovik::app::parseArguments(given).kind != tovik::app::Arguments::Kind::None)
        return handArguments(argc, argv);

    QApplication app(argc, argv);
    // The real world: the system's clock, the platform's power requests, the folder of the
    // executable, the desktop's secret store for mail passwords.
    const tovik::text::SystemClock clock;
    tovik::power::PlatformBackend power;
    // The boot identity and the wtmp may be given (a rotated wtmp; the end-to-end tests).
    // Beside the program, or, for an installed copy, in the user's own data folder.
    const tovik::app::DataFolder data = tovik::app::dataFolder(tovik::app::applicationFolder());
    return tovik::ui::runTovik(app,
                               {clock, power, tovik::app::AppPaths(data.folder),
                                std::make_shared<tovik::mail::KeychainStore>(),
                                qEnvironmentVariable("TOVIK_BOOT_ID_FILE"),
                                qEnvironmentVariable("TOVIK_WTMP_FILE"), data.note, data.error});
}
