// CPU of an event loop reading the X server's idle time at every tick (--no-read: baseline).
// Usage: bench_idle <seconds> <tick-ms> [--no-read]; DISPLAY names the server; one JSON line.
#include "idle/idlesession.h"
#include "processclock.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <seconds> <tick-ms> [--no-read]\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    const int tickMs = std::atoi(argv[2]);
    const bool reads = !(argc > 3 && std::strcmp(argv[3], "--no-read") == 0);
    QCoreApplication app(argc, argv);

    // An X11 session without a desktop service: the X server is the one source that answers.
    tovik::idle::Session session = tovik::idle::currentSession();
    session.sessionType = u"x11"_s;
    session.waylandDisplay.clear();
    session.currentDesktop = u"i3"_s;
    // Never the machine's own buses: startup.py points both at a socket that does not exist.
    session.systemBus = qEnvironmentVariable("DBUS_SYSTEM_BUS_ADDRESS");
    session.sessionBus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
    if (!session.systemBus.startsWith("unix:path="_L1) ||
        !session.sessionBus.startsWith("unix:path="_L1)) {
        std::fprintf(stderr, "both bus addresses must be private unix paths\n");
        return 2;
    }
    if (tovik::idle::sourcesOf(session) !=
        QList<tovik::idle::SourceKind>{tovik::idle::SourceKind::XScreenSaver}) {
        std::fprintf(stderr, "no X screen saver source (DISPLAY, libXss.so.1)\n");
        return 1;
    }
    const auto source = tovik::idle::idleSourceFor(session);

    // The first reading loads libXss and opens the display: timed apart, before the window.
    double firstMs = 0;
    if (reads) {
        const double t0 = bench::wallSeconds();
        const tovik::idle::Reading first = source->read();
        firstMs = (bench::wallSeconds() - t0) * 1000;
        if (first.kind != tovik::idle::Reading::Kind::Idle || first.source != "XScreenSaver"_L1) {
            std::fprintf(stderr, "the X server gave no idle time\n");
            return 1;
        }
    }

    bool measuring = false;
    bool failed = false;
    qint64 lastIdle = 0;
    std::vector<double> readMs;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (!reads)
            return;
        const double t0 = bench::wallSeconds();
        const tovik::idle::Reading reading = source->read();
        const double ms = (bench::wallSeconds() - t0) * 1000;
        if (reading.kind != tovik::idle::Reading::Kind::Idle)
            failed = true;
        lastIdle = reading.idleSeconds;
        if (measuring)
            readMs.push_back(ms);
    });
    tick.start(tickMs);

    double wall0 = 0;
    double cpu0 = 0;
    // Past the start: the measured window holds only the waiting loop.
    QTimer::singleShot(1000, [&] {
        measuring = true;
        wall0 = bench::wallSeconds();
        cpu0 = bench::cpuSeconds();
        QTimer::singleShot(static_cast<int>(seconds * 1000), [] { QCoreApplication::quit(); });
    });
    QCoreApplication::exec();
    const double wall = bench::wallSeconds() - wall0;
    const double cpu = bench::cpuSeconds() - cpu0;
    if (failed) {
        std::fprintf(stderr, "a reading gave no idle time\n");
        return 1;
    }

    std::printf("{\"reads\": %zu, \"tick_ms\": %d, \"seconds\": %.3f, \"cpu_seconds\": %.6f, "
                "\"percent_of_core\": %.4f, \"read_ms_median\": %.4f, \"first_read_ms\": %.3f, "
                "\"last_idle_seconds\": %lld}\n",
                readMs.size(), tickMs, wall, cpu, 100.0 * cpu / wall, median(readMs), firstMs,
                static_cast<long long>(lastIdle));
    return 0;
}
