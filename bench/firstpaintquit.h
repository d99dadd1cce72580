// Quits the application at the first paint event of a window or anything in it; the frame
// being painted is finished before the event loop sees the quit. The CLOCK_MONOTONIC time and
// the process's CPU time by then go to standard output, so the caller can time the window's
// appearance apart from the teardown that follows.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <ctime>

namespace bench {

class FirstPaintQuit final : public QObject {
public:
    // afterQueued: quit once the work the program queued at that paint is done, not at once.
    explicit FirstPaintQuit(QWidget* window, bool afterQueued = false)
        : m_window(window), m_afterQueued(afterQueued) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == m_window && !m_painted) {
            m_painted = true;
            // Filters installed later see the paint first, so this comes after their work.
            if (m_afterQueued)
                QTimer::singleShot(0, this, [] { printAndQuit(); });
            else
                printAndQuit();
        }
        return false;
    }

private:
    static void printAndQuit() {
        timespec now{};
        timespec cpu{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
        std::printf("%lld %lld\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                    static_cast<long long>(cpu.tv_sec) * 1000000000LL + cpu.tv_nsec);
        std::fflush(stdout);
        QCoreApplication::quit();
    }

    QWidget* m_window;
    bool m_afterQueued;
    bool m_painted = false;
};

} // namespace bench
