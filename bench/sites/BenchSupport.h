#pragma once

// Small helpers shared by the sites screens' benchmarks.

#include "platform/SystemLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <time.h>
#include <unistd.h>

namespace velmora::bench {

inline double residentMegabytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(::sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

// CPU time the calling thread has used.
inline qint64 threadCpuNanoseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Watches the main thread while it lives: the longest gap between two ticks of a 1 ms timer (how
// long the event loop was kept from everything else, e.g. input and painting) and the resident
// memory, sampled every few ticks. The largest CPU time the thread used within one gap tells work
// from waiting for a processor on a busy machine.
class MainThreadProbe {
public:
    MainThreadProbe() {
        m_startMegabytes = residentMegabytes();
        m_peakMegabytes = m_startMegabytes;
        m_clock.start();
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        m_cpu = threadCpuNanoseconds();
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
            m_maxGapNs = std::max(m_maxGapNs, m_clock.nsecsElapsed());
            m_clock.restart();
            const qint64 cpu = threadCpuNanoseconds();
            m_maxBusyNs = std::max(m_maxBusyNs, cpu - m_cpu);
            m_cpu = cpu;
            if (++m_ticks % 20 == 0)
                m_peakMegabytes = std::max(m_peakMegabytes, residentMegabytes());
        });
        m_timer.start();
    }

    double maxStallMs() const { return double(m_maxGapNs) / 1e6; }
    double maxBusyMs() const { return double(m_maxBusyNs) / 1e6; }
    double peakMegabytes() const { return std::max(m_peakMegabytes, residentMegabytes()); }
    double startMegabytes() const { return m_startMegabytes; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_maxGapNs = 0;
    qint64 m_maxBusyNs = 0;
    qint64 m_cpu = 0;
    qint64 m_ticks = 0;
    double m_startMegabytes = 0;
    double m_peakMegabytes = 0;
};

// Runs the registered benchmarks under a QApplication on the offscreen platform, with a temporary
// home folder and the system log kept off the terminal. `prepare` runs once the application exists;
// what it returns lives until the runs are over.
template <typename Prepare> int runWidgetBenchmarks(int argc, char** argv, Prepare prepare) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home; // nothing here may touch the real home folder
    qputenv("HOME", home.path().toUtf8());
    QApplication app(argc, argv);
    SystemLog::setEcho(false);
    [[maybe_unused]] auto prepared = prepare();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

} // namespace velmora::bench
