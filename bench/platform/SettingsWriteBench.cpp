// How long the calling (main) thread is held by a change of one setting, with a defaults file of
// 1.3 MB (an installation that still keeps its deployment history there), against the same change
// written as the plain library does it: QSettings::setValue and sync on the calling thread. Both
// run interleaved in one loop over files of the same content; the counters give the mean and the
// longest hold of each, and their ratio.
#include "platform/UserDefaults.h"

#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

void fill(const QString& file) {
    QSettings settings(file, QSettings::IniFormat);
    for (int i = 0; i < 60; ++i)
        settings.setValue(QStringLiteral("setting%1").arg(i), QStringLiteral("value %1").arg(i));
    settings.setValue(QStringLiteral("DeploymentHistory"), QByteArray(1300 * 1024, 'h'));
    settings.sync();
}

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void SettingChangeOnTheCallingThread(benchmark::State& state) {
    QTemporaryDir dir;
    const QString baselineFile = dir.filePath(QStringLiteral("baseline.conf"));
    const QString ownFile = dir.filePath(QStringLiteral("defaults.conf"));
    fill(baselineFile);
    fill(ownFile);
    QSettings baseline(baselineFile, QSettings::IniFormat);
    velmora::UserDefaults defaults(ownFile);
    double baselineTotal = 0, ownTotal = 0, baselineLongest = 0, ownLongest = 0;
    int i = 0;
    for (auto _ : state) {
        const QString value = QStringLiteral("dark %1").arg(++i);
        auto start = Clock::now();
        baseline.setValue(QStringLiteral("theme"), value);
        baseline.sync();
        const double plain = millisecondsSince(start);
        start = Clock::now();
        defaults.set(QStringLiteral("theme"), value);
        const double own = millisecondsSince(start);
        baselineTotal += plain;
        ownTotal += own;
        baselineLongest = std::max(baselineLongest, plain);
        ownLongest = std::max(ownLongest, own);
    }
    defaults.sync();
    const double n = double(state.iterations());
    state.counters["baseline_mean_ms"] = baselineTotal / n;
    state.counters["velmora_mean_ms"] = ownTotal / n;
    state.counters["baseline_longest_ms"] = baselineLongest;
    state.counters["velmora_longest_ms"] = ownLongest;
    state.counters["mean_ratio"] = ownTotal / std::max(baselineTotal, 1e-9);
}
BENCHMARK(SettingChangeOnTheCallingThread)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
