// Idle CPU of an event loop that waits for the end of the given processes (none: the baseline).
// Usage: bench_watch <seconds> [pid...]; prints one JSON line.
#include "process/processwatch.h"
#include "processclock.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <vector>

int main(int argc, char* argv[]) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seconds> [pid...]\n", argv[0]);
        return 2;
    }
    const double seconds = std::atof(argv[1]);
    QCoreApplication app(argc, argv);

    std::vector<std::unique_ptr<tovik::process::ProcessWatch>> watches;
    for (int i = 2; i < argc; ++i) {
        auto watch = std::make_unique<tovik::process::ProcessWatch>(
            tovik::process::Target{{}, std::atoll(argv[i])});
        // Anything but a pidfd wait would not be the case measured.
        if (watch->start() != tovik::process::ProcessWatch::Start::Watching) {
            std::fprintf(stderr, "pid %s is not watched without a poll\n", argv[i]);
            return 1;
        }
        watches.push_back(std::move(watch));
    }
    // As the running copy does: a one-second tick that looks at each watch.
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        for (const auto& watch : watches)
            watch->check();
    });
    tick.start(1000);

    double wall0 = 0;
    double cpu0 = 0;
    // Past the start: the measured window holds only the idle loop.
    QTimer::singleShot(1000, [&] {
        wall0 = bench::wallSeconds();
        cpu0 = bench::cpuSeconds();
        QTimer::singleShot(static_cast<int>(seconds * 1000), [] { QCoreApplication::quit(); });
    });
    QCoreApplication::exec();
    const double wall = bench::wallSeconds() - wall0;
    const double cpu = bench::cpuSeconds() - cpu0;

    int remaining = 0;
    for (const auto& watch : watches)
        remaining += watch->remaining();
    std::printf("{\"watches\": %zu, \"remaining\": %d, \"seconds\": %.3f, \"cpu_seconds\": %.6f, "
                "\"percent_of_core\": %.4f}\n",
                watches.size(), remaining, wall, cpu, 100.0 * cpu / wall);
    return 0;
}
