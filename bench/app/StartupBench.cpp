// Time from process start to the first painted main window, with 1,000 sites in the store, against
// a minimal Qt program painting the same kinds of widgets, in the same run.
#include "models/ModelStore.h"
#include "models/ModelContext.h"
#include "platform/HomePaths.h"
#include "platform/MemorySecureStore.h"
#include "platform/SystemLog.h"
#include "platform/UserDefaults.h"
#include "process/PortManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

using namespace velmora;

namespace {

// A home folder whose store holds 1,000 sites in three organizations, onboarding done.
struct Home {
    QTemporaryDir dir;

    Home() {
        qputenv("HOME", dir.path().toUtf8());
        SystemLog::setEcho(false);
        const HomePaths paths(dir.path());
        QDir().mkpath(paths.dataDir());
        MemorySecureStore secureStore;
        PortManager ports;
        auto store = std::move(ModelStore::open(paths.storePath(), secureStore, ports)).value();
        ModelContext& context = store->mainContext();
        QStringList organizations;
        for (const char* name : {"Personal", "Work", "Clients"}) {
            auto* organization = new Organization(QString::fromLatin1(name), QStringLiteral("#007AFF"));
            context.insert(organization);
            organizations << organization->uuidString();
        }
        for (int i = 0; i < 1000; ++i) {
            auto* site = new ProjectSite(QStringLiteral("Site %1").arg(i),
                                         QStringLiteral("/code/site%1").arg(i), std::nullopt,
                                         i % 4 == 3 ? std::nullopt : std::optional(organizations.at(i % 4)));
            context.insert(site);
        }
        if (!context.save())
            qFatal("could not write the benchmark store");
        UserDefaults defaults(paths.settingsFile());
        defaults.set(QStringLiteral("onboardingCompleted"), true);
        defaults.sync();
    }
};

Home& home() {
    static Home instance;
    return instance;
}

// Milliseconds from starting the program to its "painted" line, written at its first paint; -1
// when it failed. The program's exit is waited for but not timed.
double runToFirstPaint(const QString& program) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home().dir.path());
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, {QStringLiteral("--quit-after-first-paint")});
    QByteArray output;
    double elapsed = -1;
    while (elapsed < 0 && process.waitForReadyRead(60000)) {
        output += process.readAllStandardOutput();
        if (output.contains("painted\n"))
            elapsed = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    }
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return -1;
    return elapsed;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Each iteration starts the baseline and then Velmora, so a change in the machine's load hits
// both alike; the counters are the medians and their ratio.
void BM_StartupAgainstBaseline(benchmark::State& state) {
    std::vector<double> velmora;
    std::vector<double> baseline;
    for (auto _ : state) {
        baseline.push_back(runToFirstPaint(QStringLiteral(VELMORA_BASELINE_BINARY)));
        velmora.push_back(runToFirstPaint(QStringLiteral(VELMORA_APP_BINARY)));
        if (baseline.back() < 0 || velmora.back() < 0) {
            state.SkipWithError("a program did not paint and quit");
            return;
        }
    }
    state.counters["baseline_ms"] = median(baseline);
    state.counters["velmora_ms"] = median(velmora);
    state.counters["ratio"] = median(velmora) / median(baseline);
}

} // namespace

BENCHMARK(BM_StartupAgainstBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
